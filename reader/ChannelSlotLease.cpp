// The lease words of ChannelSlotMemory: how Readers in any number of processes share
// the 32 slots with nothing but compare-and-swap on the slots' own words.

#include "reader/ChannelSlotMemory.h"

namespace tonvo::reader
{

namespace
{
    using std::memory_order_acquire;
    using std::memory_order_release;

    constexpr auto lockedForLease = ChannelSlot::lockedForLease;

    bool isUsableOwnerId (std::uint64_t ownerId) noexcept
    {
        return ownerId != 0 && ownerId != lockedForLease;
    }

    // Milliseconds as the block stores them: truncated, never 0 (which means "never"),
    // saturated instead of overflowing.
    std::uint64_t storedMs (double ms) noexcept
    {
        if (! (ms >= 1.0))
            return 1;

        if (ms >= 18446744073709549568.0)
            return ~std::uint64_t { 0 };

        return (std::uint64_t) ms;
    }

    // The words that start from nothing whenever the slot changes hands.
    void clearTenancy (ChannelSlot& slot) noexcept
    {
        slot.summary_valid.store (0, memory_order_release);
        slot.publication_count.store (0, memory_order_release);
        slot.last_publication_ms.store (0, memory_order_release);
        slot.heartbeat_ms.store (0, memory_order_release);
    }

    // Age of the slot's heartbeat, or nothing when it has none (a slot claimed but
    // never stamped is never judged abandoned).
    bool isOlderThan (const ChannelSlot& slot, double nowMs, double ageMs) noexcept
    {
        const auto beat = slot.heartbeat_ms.load (memory_order_acquire);
        return beat != 0 && nowMs - (double) beat > ageMs;
    }
}

//==============================================================================
bool ChannelSlotMemory::claimSlot (int index, std::uint64_t ownerId) noexcept
{
    auto* slot = writableSlot (index);

    if (slot == nullptr || ! isUsableOwnerId (ownerId))
        return false;

    std::uint64_t expected = 0;

    if (! slot->owner_id.compareExchange (expected, ownerId))
        return false;

    clearTenancy (*slot);
    return true;
}

bool ChannelSlotMemory::heartbeat (int index, std::uint64_t ownerId, double nowMs) noexcept
{
    auto* slot = writableSlot (index);

    if (slot == nullptr || ownerId == 0 || slot->owner_id.load (memory_order_acquire) != ownerId)
        return false;

    slot->heartbeat_ms.store (storedMs (nowMs), memory_order_release);
    return slot->owner_id.load (memory_order_acquire) == ownerId;
}

bool ChannelSlotMemory::releaseSlot (int index, std::uint64_t ownerId) noexcept
{
    auto* slot = writableSlot (index);

    if (slot == nullptr || ownerId == 0)
        return false;

    std::uint64_t unlocked = 0;

    if (! slot->writer_lock.compareExchange (unlocked, lockedForLease))
        return false; // a publication is in progress; the slot stays owned

    std::uint64_t owner = ownerId;
    const bool released = slot->owner_id.compareExchange (owner, 0);

    if (released)
        clearTenancy (*slot);

    slot->writer_lock.store (0, memory_order_release);
    return released;
}

int ChannelSlotMemory::reapAbandonedSlots (double nowMs, double thresholdMs) noexcept
{
    auto* mapped = writableBlock();

    if (mapped == nullptr)
        return 0;

    int freed = 0;

    for (auto& slot : mapped->slots)
    {
        const auto owner = slot.owner_id.load (memory_order_acquire);

        if (owner == 0 || ! isOlderThan (slot, nowMs, thresholdMs))
            continue;

        std::uint64_t unlocked = 0;

        if (! slot.writer_lock.compareExchange (unlocked, lockedForLease))
        {
            // A writer that died inside a publication leaves its lock behind. Only
            // long after its heartbeat stopped do we break the lock, and we close the
            // sequence it left odd so that readers accept the slot's next summary.
            if (! isOlderThan (slot, nowMs, 2.0 * thresholdMs))
                continue;

            slot.writer_lock.store (lockedForLease, memory_order_release);

            if ((slot.summary_seq.load (memory_order_acquire) & 1u) != 0)
                slot.summary_seq.fetchAdd (1);
        }

        // The owner may have come back, or another Reader reaped it, meanwhile.
        std::uint64_t expected = owner;

        if (slot.owner_id.load (memory_order_acquire) == owner
            && isOlderThan (slot, nowMs, thresholdMs)
            && slot.owner_id.compareExchange (expected, 0))
        {
            ++freed;
            clearTenancy (slot);
        }

        slot.writer_lock.store (0, memory_order_release);
    }

    return freed;
}

int ChannelSlotMemory::countAbandonedSlots (double nowMs, double thresholdMs) const noexcept
{
    const auto* mapped = block();

    if (mapped == nullptr)
        return 0;

    int count = 0;

    for (const auto& slot : mapped->slots)
        if (slot.owner_id.load (memory_order_acquire) != 0 && isOlderThan (slot, nowMs, thresholdMs))
            ++count;

    return count;
}

//==============================================================================
bool ChannelSlotMemory::isOwnerDead (int index) const noexcept
{
    const auto* slot = this->slot (index);
    return slot != nullptr && ownerLocks.isDead (index, slot->owner_id.load (memory_order_acquire));
}

bool ChannelSlotMemory::holdOwnerLock (int index, std::uint64_t ownerId) noexcept
{
    const auto* slot = writableSlot (index);

    return slot != nullptr && isUsableOwnerId (ownerId)
        && slot->owner_id.load (memory_order_acquire) == ownerId
        && ownerLocks.hold (index, ownerId);
}

void ChannelSlotMemory::releaseOwnerLock (int index, std::uint64_t ownerId) noexcept
{
    if (writableSlot (index) != nullptr)
        ownerLocks.letGo (index, ownerId);
}

bool ChannelSlotMemory::reclaimDeadSlot (int index, std::uint64_t ownerId) noexcept
{
    auto* slot = writableSlot (index);

    if (slot == nullptr || ! isUsableOwnerId (ownerId))
        return false;

    const auto dead = slot->owner_id.load (memory_order_acquire);

    if (dead == 0 || dead == ownerId || ! ownerLocks.isDead (index, dead))
        return false;

    // Reclaimers exclude each other through the writer lock, as reaps do. An owner
    // that died inside a publication left its own id there: nobody else can ever give
    // that lock back, so it is ours to take at once (exactly one claimant wins it).
    std::uint64_t expected = 0;

    if (! slot->writer_lock.compareExchange (expected, lockedForLease)
        && ! (expected == dead && slot->writer_lock.compareExchange (expected, lockedForLease)))
        return false;

    // Nobody can write the summary now: its owner is dead and the lock is ours. A
    // sequence left odd by the dead writer is closed, so readers accept the next one.
    if ((slot->summary_seq.load (memory_order_acquire) & 1u) != 0)
        slot->summary_seq.fetchAdd (1);

    std::uint64_t owner = dead;
    const bool freed = slot->owner_id.compareExchange (owner, 0);

    if (freed)
        clearTenancy (*slot);

    slot->writer_lock.store (0, memory_order_release);

    // Another claimant may take the freed slot first; then it is theirs.
    return freed && claimSlot (index, ownerId);
}

} // namespace tonvo::reader
