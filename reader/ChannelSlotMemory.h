#pragma once

#include "reader/ChannelSlotLayout.h"
#include "reader/SlotOwnerLocks.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace tonvo::reader
{

//==============================================================================
/** The holder of one process's view of the shared channel-slot block, used on both
    sides: writable in a Reader, read-only in the main plug-in.

    The block is a POSIX shared-memory object, one per user
    ("/TONVO_SharedMemory_V18.<uid>", mode 0600, exactly sizeof (ChannelSlotBlock)
    bytes). Its lifetime follows its holders, as a named mapping's does: every holder
    keeps a shared flock while it is mapped; a writer that finds itself alone (it gets
    the exclusive lock) zero-fills whatever a crashed session left behind; and the
    holder that gets the exclusive lock when it closes is the last one and unlinks
    the object.

    Whether a slot's owner is alive is the kernel's to say, not only its heartbeat's:
    every holder also opens the lock file beside the block (SlotOwnerLocks), in which
    a Reader locks its slot's byte for as long as it owns the slot. A slot whose owner
    died with its process is then free to be taken back at once, and the main plug-in
    treats it as gone at once, whichever plug-in mapped the block first.

    Threads: open and close run on the message thread, and close only when no other
    thread uses the view any more (the owning processor's destructor). The view
    pointer is published atomically, so the audio thread may test and use the view
    while the message thread opens it. The lease operations may run on any thread;
    they coordinate with other Readers only through the slot's words. The owner-lock
    operations are system calls: message thread only, never the audio thread.
*/
class ChannelSlotMemory
{
public:
    /** The block of the user running this process. */
    static std::string defaultName();

    /** A holder of the named block (tests pass names of their own); maps nothing yet. */
    explicit ChannelSlotMemory (std::string blockName = defaultName());

    /** Closes the view. */
    ~ChannelSlotMemory();

    ChannelSlotMemory (const ChannelSlotMemory&) = delete;
    ChannelSlotMemory& operator= (const ChannelSlotMemory&) = delete;

    //==============================================================================
    /** Maps the block for writing, creating it when it does not exist and stamping a
        new block with the schema. True when mapped with schema 18; true at once while a
        view is held. */
    bool openForWriting();

    /** Maps an existing block read-only; never creates it. True when mapped with
        schema 18; true at once while a view is held. */
    bool openForReading();

    /** Unmaps the view; the block itself lives on while other holders keep theirs. */
    void close();

    /** Raises the header's capture generation of the named block by one through a
        writable view held only for this call. Nothing when the block does not exist
        or cannot be mapped with schema 18; else the generation after the increment. */
    static std::optional<std::uint32_t> incrementCaptureGeneration (const std::string& blockName);

    //==============================================================================
    /** The block's name. */
    const std::string& name() const noexcept        { return blockName; }

    /** True while a view is held. */
    bool isMapped() const noexcept                  { return view.load (std::memory_order_acquire) != nullptr; }

    /** True when this holder maps for writing (a Reader). */
    bool isWritable() const noexcept                { return writable.load (std::memory_order_acquire); }

    /** The mapped block, or nullptr. */
    const ChannelSlotBlock* block() const noexcept  { return view.load (std::memory_order_acquire); }

    /** The mapped block when the view is writable, else nullptr. */
    ChannelSlotBlock* writableBlock() noexcept;

    /** Slot 0..31 of the mapped block; nullptr for any other index or without a view. */
    const ChannelSlot* slot (int index) const noexcept;

    /** Slot 0..31 of a writable view; nullptr otherwise. */
    ChannelSlot* writableSlot (int index) noexcept;

    /** The header's capture generation; 0 while unmapped. */
    std::uint32_t captureGeneration() const noexcept;

    /** The schema word the last open found in the block, for diagnostics; nothing when
        no block was found. */
    std::optional<std::uint32_t> lastSchemaSeen() const noexcept;

    //==============================================================================
    /** Takes a free slot for ownerId. False when the slot is owned, the view is not
        writable, the index is outside 0..31, or ownerId is 0 or all ones. */
    bool claimSlot (int slot, std::uint64_t ownerId) noexcept;

    /** Stamps the owner's heartbeat. True when ownerId still owns the slot after the
        write; false, writing nothing, when it does not. */
    bool heartbeat (int slot, std::uint64_t ownerId, double nowMs) noexcept;

    /** Frees the owner's slot. False when a publication holds the writer lock (the
        slot stays owned), when someone else owns it, or when the view is not writable. */
    bool releaseSlot (int slot, std::uint64_t ownerId) noexcept;

    /** Frees every slot whose heartbeat is more than thresholdMs old; a slot whose
        writer lock is stuck is freed only past twice the threshold. Returns how many
        were freed. */
    int reapAbandonedSlots (double nowMs, double thresholdMs) noexcept;

    /** Number of owned slots whose heartbeat is more than thresholdMs old (heartbeats
        of 0 do not count); 0 without a view. */
    int countAbandonedSlots (double nowMs, double thresholdMs) const noexcept;

    //==============================================================================
    /** True when the slot's owner died: it recorded itself in the lock file and no
        process holds its lock any more. False for a free slot, for an owner that never
        recorded itself (its heartbeat decides), without a view or without the lock
        file. One system call. */
    bool isOwnerDead (int slot) const noexcept;

    /** Takes the owner lock of a slot ownerId owns, so that the slot is known to be
        free the moment this process dies. False when ownerId does not own the slot,
        the view is not writable, there is no lock file, or another process still
        holds the lock (try again later). */
    bool holdOwnerLock (int slot, std::uint64_t ownerId) noexcept;

    /** Gives the owner lock of the slot back (clearing ownerId's record first). */
    void releaseOwnerLock (int slot, std::uint64_t ownerId) noexcept;

    /** Frees the slot of a dead owner (isOwnerDead) and claims it for ownerId: a writer
        lock the owner died holding is broken and the odd sequence it left is closed.
        False when the owner is not dead, a release or another reclaim is at work, or
        another claimant took the freed slot first. */
    bool reclaimDeadSlot (int slot, std::uint64_t ownerId) noexcept;

private:
    enum class Access { createForWriting, existingForWriting, existingForReading };

    bool open (Access access);
    bool mapOnce (Access access, bool& retry);
    void unmapAndRelease() noexcept;

    std::string blockName;
    std::atomic<ChannelSlotBlock*> view { nullptr };
    std::atomic<bool> writable { false };
    int descriptor = -1;
    std::int64_t schemaSeen = -1;
    tonvo::reader::SlotOwnerLocks ownerLocks;
};

} // namespace tonvo::reader
