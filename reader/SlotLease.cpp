#include "reader/SlotLease.h"

#include "platform/MonotonicClock.h"

#include <thread>

namespace tonvo::reader
{

//==============================================================================
/** Holds the claim flag for one change of the lease. */
class SlotLease::ClaimGuard
{
public:
    enum class Wait { no, yes };

    ClaimGuard (std::atomic_flag& flagToUse, Wait wait) noexcept : flag (flagToUse)
    {
        // The audio thread never waits. The message thread only ever waits for an
        // audio-thread claim, which is a few dozen atomic operations long.
        while (flag.test_and_set (std::memory_order_acquire))
        {
            if (wait == Wait::no)
                return;

            std::this_thread::yield();
        }

        owned = true;
    }

    ~ClaimGuard()
    {
        if (owned)
            flag.clear (std::memory_order_release);
    }

    bool isOwned() const noexcept { return owned; }

private:
    std::atomic_flag& flag;
    bool owned = false;
};

//==============================================================================
SlotLease::SlotLease (ChannelSlotMemory& memoryToUse, std::uint64_t ownerId) noexcept
    : memory (memoryToUse), owner (ownerId)
{
}

bool SlotLease::isValid() const noexcept
{
    const auto* mine = memory.slot (slot());
    return mine != nullptr && owner != 0 && mine->owner_id.load (std::memory_order_acquire) == owner;
}

bool SlotLease::claimFirstFreeSlot() noexcept
{
    const ClaimGuard guard (claiming, ClaimGuard::Wait::no);

    if (! guard.isOwned())
        return false;

    Claim how;
    return claimFirstLocked (how);
}

SlotLease::Claim SlotLease::ensureSlot() noexcept
{
    const ClaimGuard guard (claiming, ClaimGuard::Wait::yes);
    const auto how = ensureSlotLocked();
    keepOwnerLock();
    return how;
}

SlotLease::Claim SlotLease::tick()
{
    if (! memory.isMapped())
        return memory.openForWriting() ? ensureSlot() : Claim::none;

    const ClaimGuard guard (claiming, ClaimGuard::Wait::yes);
    const int current = slot();
    auto how = Claim::none;

    if (current < 0)
        how = ensureSlotLocked();

    // A heartbeat that finds another owner means the slot was reaped while this Reader
    // stalled: drop it, and the next tick or audio block claims a new one.
    else if (! memory.heartbeat (current, owner, platform::MonotonicClock::nowMsPrecise()))
        held.store (-1, std::memory_order_release);

    keepOwnerLock();
    return how;
}

bool SlotLease::switchTo (int savedSlot) noexcept
{
    const ClaimGuard guard (claiming, ClaimGuard::Wait::yes);
    const int previous = slot();

    // The saved slot of a dead owner is this channel's chip: it is taken back at once.
    if (savedSlot < 0 || savedSlot >= ChannelSlotBlock::slotCount || savedSlot == previous
        || ! memory.isMapped()
        || ! (memory.claimSlot (savedSlot, owner) || memory.reclaimDeadSlot (savedSlot, owner)))
        return false;

    takeSlot (savedSlot);

    if (previous >= 0)
        memory.releaseSlot (previous, owner);

    keepOwnerLock();
    return true;
}

void SlotLease::release() noexcept
{
    const ClaimGuard guard (claiming, ClaimGuard::Wait::yes);
    const int current = slot();

    if (current >= 0 && memory.isMapped())
        memory.releaseSlot (current, owner);

    held.store (-1, std::memory_order_release);
    keepOwnerLock();
}

//==============================================================================
bool SlotLease::claimFirstLocked (Claim& how) noexcept
{
    how = Claim::none;

    if (! memory.isMapped())
        return false;

    // The other thread may have claimed since our caller looked.
    if (isValid())
        return true;

    for (int i = 0; i < ChannelSlotBlock::slotCount; ++i)
    {
        if (memory.claimSlot (i, owner))
        {
            takeSlot (i);
            how = Claim::freeSlot;
            return true;
        }
    }

    held.store (-1, std::memory_order_release);
    return false;
}

SlotLease::Claim SlotLease::ensureSlotLocked() noexcept
{
    if (! memory.isMapped() || isValid())
        return Claim::none;

    Claim how;

    if (claimFirstLocked (how))
        return how;

    // Free slots go first: a slot whose owner died may be some other channel's saved
    // slot, which its Reader asks for when the host restores it.
    for (int i = 0; i < ChannelSlotBlock::slotCount; ++i)
    {
        if (memory.reclaimDeadSlot (i, owner))
        {
            takeSlot (i);
            return Claim::reapedSlot;
        }
    }

    if (memory.reapAbandonedSlots (platform::MonotonicClock::nowMsPrecise(), reapThresholdMs) > 0
        && claimFirstLocked (how))
        return Claim::reapedSlot;

    return Claim::none;
}

void SlotLease::takeSlot (int index) noexcept
{
    held.store (index, std::memory_order_release);
    memory.heartbeat (index, owner, platform::MonotonicClock::nowMsPrecise());
}

void SlotLease::keepOwnerLock() noexcept
{
    // The lock follows the slot the block shows as ours; a slot lost or given back lets
    // its lock go (record first), and a lock another process still holds (the slot's
    // previous owner, not yet aware it lost it) is tried again at the next tick.
    const int current = isValid() ? slot() : -1;

    if (lockedSlot == current)
        return;

    if (lockedSlot >= 0)
        memory.releaseOwnerLock (lockedSlot, owner);

    lockedSlot = current >= 0 && memory.holdOwnerLock (current, owner) ? current : -1;
}

} // namespace tonvo::reader
