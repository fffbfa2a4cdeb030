#pragma once

#include "reader/ChannelSlotMemory.h"

#include <atomic>
#include <cstdint>

namespace tonvo::reader
{

//==============================================================================
/** One Reader's hold on a slot of the shared block: its owner id, the slot it holds,
    and the claim, heartbeat, switch and release steps of its life.

    The message thread drives it (construction, the 500 ms timer, state restore,
    destruction); the audio thread re-claims when a block finds the lease gone. Every
    change of the held slot happens under one per-Reader claim flag: the audio thread
    only tries it and skips its claim while the message thread holds it, the message
    thread waits the few instructions an audio-thread claim takes. Inside the flag a
    claim first checks whether the lease is already valid again, so the two threads
    can never leave the Reader owning two slots.

    The message thread also keeps the owner lock of the held slot (see
    ChannelSlotMemory::holdOwnerLock): taken right after a claim there, or at the next
    tick after a claim on the audio thread, which makes no system call. A slot whose
    owner died is taken back at once where the Reader asks for it: its saved slot, or
    any such slot when none is free; otherwise the lease rules of live owners hold
    as they are.
*/
class SlotLease
{
public:
    /** Period of the heartbeat, the Reader's timer. */
    static constexpr int heartbeatPeriodMs = 500;

    /** Heartbeat age past which another Reader may take a slot. */
    static constexpr double reapThresholdMs = 10000.0;

    /** How a slot was obtained. */
    enum class Claim
    {
        none,        ///< no slot was claimed (none free, no view, or the Reader already holds one)
        freeSlot,    ///< a free slot was claimed: the Reader may name itself after it
        reapedSlot   ///< a slot was claimed after freeing abandoned ones: the name stays
    };

    /** A lease on `memory` for the given owner id (made by makeOwnerId). */
    SlotLease (ChannelSlotMemory& memory, std::uint64_t ownerId) noexcept;

    SlotLease (const SlotLease&) = delete;
    SlotLease& operator= (const SlotLease&) = delete;

    //==============================================================================
    /** The Reader's owner id. */
    std::uint64_t ownerId() const noexcept   { return owner; }

    /** The held slot 0..31, or -1. */
    int slot() const noexcept                { return held.load (std::memory_order_acquire); }

    /** True while the Reader believes it holds a slot. */
    bool isHeld() const noexcept             { return slot() >= 0; }

    /** True when the block still shows this Reader as the owner of its slot. */
    bool isValid() const noexcept;

    //==============================================================================
    /** Claims the first free slot unless the lease is valid already (either thread;
        the audio thread's call does nothing while the message thread works on the
        lease). True when the Reader holds a slot afterwards. */
    bool claimFirstFreeSlot() noexcept;

    /** Message thread: claims a free slot, else takes back a slot whose owner died,
        else frees abandoned slots and tries once more. Does nothing without a view or
        while a slot is held. */
    Claim ensureSlot() noexcept;

    /** Message thread, every heartbeatPeriodMs: maps the block when it is not mapped
        (and claims), claims when no slot is held, else stamps the heartbeat and drops
        a slot that another Reader took over. */
    Claim tick();

    /** Message thread: moves to `savedSlot` (claimed before the old slot is given
        back, so the Reader is never without one); a saved slot whose owner died is
        taken back at once. True when it moved; false when the slot is the current
        one, out of range, owned by another live Reader or unmapped. */
    bool switchTo (int savedSlot) noexcept;

    /** Message thread: gives the slot back (the destructor's step). */
    void release() noexcept;

private:
    class ClaimGuard;

    bool claimFirstLocked (Claim& how) noexcept;
    Claim ensureSlotLocked() noexcept;
    void takeSlot (int slot) noexcept;
    void keepOwnerLock() noexcept;

    ChannelSlotMemory& memory;
    const std::uint64_t owner;
    std::atomic<int> held { -1 };
    std::atomic_flag claiming;
    int lockedSlot = -1; // message thread only, under the claim flag
};

} // namespace tonvo::reader
