#include "reader/SlotRing.h"

#include <atomic>

namespace tonvo::reader
{

namespace
{
    constexpr std::uint64_t capacity = (std::uint64_t) ChannelSlot::ringCapacity;
    constexpr int bands = ErbRingRecord::bandCount;

    static_assert (capacity == tonvo::ErbRingReader::capacity && bands == tonvo::analyzer::ErbBands::numBands);
}

void writeRingRecord (ChannelSlot& slot, const RingIdentity& identity, std::uint32_t frameIndex,
                      std::int64_t timelineSample, const float* bandLevels) noexcept
{
    const auto index = slot.ring_write_index.load (std::memory_order_relaxed);
    auto& record = slot.ring[index & (capacity - 1)];

    // Odd while the payload changes. The payload goes out by release stores, so a
    // reader whose acquire load sees any of it also sees the odd sequence (no fence,
    // which the thread sanitizer could not follow).
    const auto writing = record.record_seq.load (std::memory_order_relaxed) | 1u;
    record.record_seq.store (writing, std::memory_order_relaxed);
    constexpr auto order = std::memory_order_release;

    record.frame_index.store (frameIndex, order);
    record.timeline_sample.store (timelineSample, order);
    record.owner_id.store (identity.ownerId, order);
    record.capture_id.store (identity.captureId, order);
    record.capture_generation.store (identity.generation, order);
    record.transport_epoch.store (identity.epoch, order);

    for (int band = 0; band < bands; ++band)
        record.erb_band_db[band].store (bandLevels[band], order);

    record.record_seq.store (writing + 1, std::memory_order_release);
    slot.ring_write_index.store (index + 1, std::memory_order_release);
}

//==============================================================================
std::uint64_t SlotRingReader::writeCount() const noexcept
{
    return slot.ring_write_index.load (std::memory_order_acquire);
}

std::uint32_t SlotRingReader::entrySequence (std::uint32_t entry) const noexcept
{
    return slot.ring[entry & (capacity - 1)].record_seq.load (std::memory_order_acquire);
}

void SlotRingReader::copyEntry (std::uint32_t entry, tonvo::ErbRingRecordCopy& destination) const noexcept
{
    // Acquire loads: a value of a rewrite in progress brings the odd sequence with it,
    // so the reader's second look at the sequence fails.
    const auto& record = slot.ring[entry & (capacity - 1)];
    constexpr auto order = std::memory_order_acquire;

    for (int band = 0; band < bands; ++band)
        destination.frame.erbBandDb[(std::size_t) band] = record.erb_band_db[band].load (order);

    destination.frame.frameIndex = record.frame_index.load (order);
    destination.frame.timelineSample = record.timeline_sample.load (order);
    destination.identity.ownerId = record.owner_id.load (order);
    destination.identity.captureId = record.capture_id.load (order);
    destination.identity.generation = record.capture_generation.load (order);
    destination.identity.epoch = record.transport_epoch.load (order);
}

int readRingRecords (const ChannelSlot& slot, RingCursor& cursor, RingFrame* destination,
                     const RingIdentity& expected) noexcept
{
    return tonvo::readErbRingRecords (SlotRingReader (slot), cursor, expected, destination,
                                      (int) ChannelSlot::ringCapacity);
}

} // namespace tonvo::reader
