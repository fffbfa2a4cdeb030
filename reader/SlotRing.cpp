/*
 * Writes and reads the records of a slot's ring without a lock. The writer marks a record's
 * sequence word odd, stores the payload, makes the word even again and only then advances the
 * write index. The reading side offers single steps: a caller takes the write count, reads an
 * entry's sequence, copies the entry and reads the sequence again to learn whether the copy is
 * whole.
 */
#include "reader/SlotRing.h"

using tonvo::analyzer::ErbRingIdentity;
using tonvo::analyzer::ErbRingRecordCopy;

namespace tonvo::reader
{

namespace
{
    constexpr std::uint64_t capacity = (std::uint64_t) ChannelSlot::ringCapacity;
    constexpr int bands = ErbRingRecord::bandCount;

    // The payload travels by release stores and acquire loads: a reader that sees one
    // value of a rewrite also sees the sequence word made odd before it, so its check
    // after the copy fails. On x86 these are plain moves, and the thread sanitizer can
    // follow them, which it cannot do for fences.
    constexpr auto payloadStore = std::memory_order_release;
    constexpr auto payloadLoad = std::memory_order_acquire;

    const ErbRingRecord& entryOf (const ChannelSlot& slot, std::uint64_t entry) noexcept
    {
        // Masking wraps the running index into the ring, which equals a modulo only while the
        // capacity is a power of two.
        return slot.ring[entry & (capacity - 1)];
    }
}

void writeRingRecord (ChannelSlot& slot, const ErbRingIdentity& identity, std::uint32_t frameIndex,
                      std::int64_t timelineSample, const float* bandLevels) noexcept
{
    const auto index = slot.ring_write_index.load (std::memory_order_relaxed);
    auto& record = slot.ring[index & (capacity - 1)];

    // Setting bit 0 gives an odd value from either state: 4 becomes 5 and ends at 6, while a 5
    // left by an unfinished write stays 5 and also ends at 6.
    const auto writing = record.record_seq.load (std::memory_order_relaxed) | 1u;
    record.record_seq.store (writing, std::memory_order_relaxed);

    record.frame_index.store (frameIndex, payloadStore);
    record.timeline_sample.store (timelineSample, payloadStore);
    record.owner_id.store (identity.ownerId, payloadStore);
    record.capture_id.store (identity.captureId, payloadStore);
    record.capture_generation.store (identity.generation, payloadStore);
    record.transport_epoch.store (identity.epoch, payloadStore);

    for (int band = 0; band < bands; ++band)
        record.erb_band_db[band].store (bandLevels[band], payloadStore);

    record.record_seq.store (writing + 1, std::memory_order_release);
    // Last, so that a reader that acquires the new count finds the record complete. The index
    // itself is not wrapped; only its use as a position is.
    slot.ring_write_index.store (index + 1, std::memory_order_release);
}

//==============================================================================
std::uint64_t SlotRingReader::writeCount() const noexcept
{
    return slot.ring_write_index.load (std::memory_order_acquire);
}

std::uint32_t SlotRingReader::entrySequence (std::uint32_t entry) const noexcept
{
    return entryOf (slot, entry).record_seq.load (std::memory_order_acquire);
}

// Copies without judging: the result may mix two records until the caller has compared the
// sequence before and after. The acquire loads keep that second sequence read behind the copy.
void SlotRingReader::copyEntry (std::uint32_t entry, ErbRingRecordCopy& destination) const noexcept
{
    const auto& record = entryOf (slot, entry);

    for (int band = 0; band < bands; ++band)
        destination.frame.erbBandDb[(size_t) band] = record.erb_band_db[band].load (payloadLoad);

    destination.frame.frameIndex = record.frame_index.load (payloadLoad);
    destination.frame.timelineSample = record.timeline_sample.load (payloadLoad);
    destination.identity.ownerId = record.owner_id.load (payloadLoad);
    destination.identity.captureId = record.capture_id.load (payloadLoad);
    destination.identity.generation = record.capture_generation.load (payloadLoad);
    destination.identity.epoch = record.transport_epoch.load (payloadLoad);
}

} // namespace tonvo::reader
