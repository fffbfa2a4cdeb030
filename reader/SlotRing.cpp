#include "reader/SlotRing.h"

#include <atomic>

namespace tonvo::reader
{

namespace
{
    constexpr std::uint64_t capacity = (std::uint64_t) ChannelSlot::ringCapacity;
    constexpr int bands = ErbRingRecord::bandCount;
}

void writeRingRecord (ChannelSlot& slot, const RingIdentity& identity, std::uint32_t frameIndex,
                      std::int64_t timelineSample, const float* bandLevels) noexcept
{
    const auto index = slot.ring_write_index.load (std::memory_order_relaxed);
    auto& record = slot.ring[index & (capacity - 1)];

    // Odd while the payload changes; the fence keeps the payload stores after it.
    const auto writing = record.record_seq.load (std::memory_order_relaxed) | 1u;
    record.record_seq.store (writing, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    record.frame_index.store (frameIndex);
    record.timeline_sample.store (timelineSample);
    record.owner_id.store (identity.ownerId);
    record.capture_id.store (identity.captureId);
    record.capture_generation.store (identity.generation);
    record.transport_epoch.store (identity.epoch);

    for (int band = 0; band < bands; ++band)
        record.erb_band_db[band].store (bandLevels[band]);

    record.record_seq.store (writing + 1, std::memory_order_release);
    slot.ring_write_index.store (index + 1, std::memory_order_release);
}

int readRingRecords (const ChannelSlot& slot, RingCursor& cursor, RingFrame* destination,
                     const RingIdentity& expected) noexcept
{
    if (destination == nullptr)
        return 0;

    const auto written = slot.ring_write_index.load (std::memory_order_acquire);

    if (! cursor.initialised)
    {
        cursor.position = written > capacity ? written - capacity : 0;
        cursor.initialised = true;
    }

    if (written < cursor.position)
    {
        cursor.position = written;
        return 0;
    }

    if (written - cursor.position > capacity)
    {
        cursor.overrun += written - cursor.position - capacity;
        cursor.position = written - capacity;
    }

    int accepted = 0;

    while (cursor.position < written && accepted < (int) capacity)
    {
        const auto& record = slot.ring[cursor.position & (capacity - 1)];
        ++cursor.position;

        const auto before = record.record_seq.load (std::memory_order_acquire);

        if ((before & 1u) != 0)
        {
            ++cursor.torn;
            continue;
        }

        auto& frame = destination[accepted];
        RingIdentity identity;

        for (int band = 0; band < bands; ++band)
            frame.erbBandDb[band] = record.erb_band_db[band].load();

        frame.frameIndex = record.frame_index.load();
        frame.timelineSample = record.timeline_sample.load();
        identity.ownerId = record.owner_id.load();
        identity.captureId = record.capture_id.load();
        identity.generation = record.capture_generation.load();
        identity.epoch = record.transport_epoch.load();

        // The payload loads stay before the second look at the sequence.
        std::atomic_thread_fence (std::memory_order_acquire);

        if (record.record_seq.load (std::memory_order_relaxed) != before)
            ++cursor.torn;
        else if (identity != expected)
            ++cursor.stale;
        else
            ++accepted;
    }

    return accepted;
}

} // namespace tonvo::reader
