#pragma once

#include "reader/MappedWord.h"

#include <cstdint>
#include <string>

namespace tonvo::reader
{

//==============================================================================
/** The owner records of the lock file: the id of the Reader that holds slot i's lock
    lives at byte 8 i. */
struct SlotOwnerRecords
{
    /** One record and one lock byte per slot of the block. */
    static constexpr int slotCount = 32;

    MappedWord<std::uint64_t> owner[slotCount];
};

static_assert (sizeof (SlotOwnerRecords) == 256);

//==============================================================================
/** The kernel's word on whether a slot's owner is still alive.

    A heartbeat cannot tell a dead owner from a stalled one until long after the fact,
    and a crashed host leaves its slots owned with heartbeats that look fresh for
    seconds. So beside the block lives a small per-user file ("<block>.lock", mode
    0600, opened without following links) with one lock byte and one owner record per
    slot. A Reader holds an open-file-description write lock on its slot's byte for as
    long as it owns the slot and writes its owner id into the slot's record after
    taking the lock; it clears the record before it lets the lock go. The kernel drops
    the lock when the Reader's process dies, however it dies. A slot whose owner is
    the one recorded but whose byte nobody locks therefore belongs to a dead process,
    now and for good.

    A slot whose owner is not the one recorded (a Reader that does not know this file,
    or one that claimed on its audio thread and has not taken its lock yet) says
    nothing here: its liveness is its heartbeat's, as before.

    The file lives and goes with the block: it is opened only by a holder of the block
    (under the block's shared or exclusive flock), reset by the writer that finds
    itself alone with the block, and removed, before the block, by the last holder.

    Threads: never the audio thread (every operation is a system call or follows one).
    One holder per open file description, so each ChannelSlotMemory has its own.
*/
class SlotOwnerLocks
{
public:
    /** How the file is opened. */
    enum class Access
    {
        reading,   ///< read-only, never created (the main plug-in)
        writing,   ///< created when missing (a Reader joining a block)
        resetting  ///< created or emptied (the Reader that found itself alone)
    };

    /** The lock file's name for a block name. */
    static std::string nameFor (const std::string& blockName);

    SlotOwnerLocks() = default;

    /** Closes the file (the kernel drops this holder's locks). */
    ~SlotOwnerLocks();

    SlotOwnerLocks (const SlotOwnerLocks&) = delete;
    SlotOwnerLocks& operator= (const SlotOwnerLocks&) = delete;

    /** Opens the lock file of the block; call it only while holding the block. False
        when the file is missing (reading), not ours, of the wrong size or cannot be
        mapped; then every question here answers "nothing known". */
    bool open (const std::string& blockName, Access access);

    /** Closes the file; every lock this holder held is dropped. */
    void close() noexcept;

    /** Removes the lock file's name (the last holder of the block, before the block's). */
    static void remove (const std::string& blockName) noexcept;

    /** True while the file is open and mapped. */
    bool isOpen() const noexcept { return records != nullptr; }

    //==============================================================================
    /** Takes the lock of `slot` for this holder and records ownerId. False when the
        file is not open for writing, the arguments are out of range, or another holder
        has the lock. */
    bool hold (int slot, std::uint64_t ownerId) noexcept;

    /** Clears the record when it is ownerId's, then lets the lock of `slot` go. */
    void letGo (int slot, std::uint64_t ownerId) noexcept;

    /** True when ownerId (not 0) is the owner recorded for `slot` and no holder has its
        lock: that owner's process is gone. */
    bool isDead (int slot, std::uint64_t ownerId) const noexcept;

private:
    bool isLockedByAnother (int slot) const noexcept;

    int descriptor = -1;
    SlotOwnerRecords* records = nullptr;
    bool writable = false;
};

} // namespace tonvo::reader
