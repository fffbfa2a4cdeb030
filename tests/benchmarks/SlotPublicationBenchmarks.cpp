/*
 * Times three costs of publishing: a name and summary written under one SummaryPublication, a
 * single ring record, and a 512-sample block through ReaderPublication. The first two write to a
 * ChannelSlot on the heap, while the third needs a ChannelSlotMemory and a lease on it, and is
 * skipped with an error when the claim yields none. Its test tone is filled in while the timer is
 * paused.
 */
#include "reader/ReaderPublication.h"
#include "reader/SlotName.h"
#include "reader/SlotRing.h"
#include "reader/SlotSummary.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using tonvo::reader::ChannelSlot;
using tonvo::reader::ChannelSlotMemory;
using tonvo::reader::ErbRingRecord;

using tonvo::analyzer::MeasurementCoreV2;

using tonvo::platform::TraceRing;

// What the Reader's audio thread spends on the shared block per block: the summary
// under its sequence lock (about 780 bytes), one ring record per spectral frame, and
// the whole publication of a 512-sample block with its engine.

static void BM_SummaryPublication (benchmark::State& state)
{
    auto slot = std::make_unique<ChannelSlot>();
    // The same id goes to SummaryPublication below, so the loop times a publication by the slot's
    // owner.
    slot->owner_id.store (7);
    MeasurementCoreV2::Snapshot snapshot;
    const auto name = tonvo::reader::SlotName::from ("Kick In");

    for (auto _ : state)
    {
        const tonvo::reader::SummaryPublication publication (*slot, 7);
        tonvo::reader::writeSlotName (*slot, name);
        tonvo::reader::writeSummaryFields (*slot, snapshot, { 0, 0, nullptr });
        benchmark::DoNotOptimize (publication.stillOwned());
    }
}
BENCHMARK (BM_SummaryPublication);

static void BM_RingRecordWrite (benchmark::State& state)
{
    auto slot = std::make_unique<ChannelSlot>();
    const float bands[ErbRingRecord::bandCount] {};
    std::uint32_t frame = 0;

    for (auto _ : state)
    {
        ++frame;
        // The frame is widened before the multiplication: in 32 bits the product would wrap to 0
        // at frame 1048576 (2^20 * 4096 = 2^32).
        tonvo::reader::writeRingRecord (*slot, { 7, 0, 1, 0 }, frame, (std::int64_t) frame * 4096, bands);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_RingRecordWrite);

static void BM_ReaderPublishOneBlock (benchmark::State& state)
{
    constexpr int blockLength = 512;
    // The process id keeps two benchmark runs at the same time from using one name.
    ChannelSlotMemory memory ("/TONVO_benchmark." + std::to_string ((long) ::getpid()));
    tonvo::reader::SlotLease lease (memory, 7);
    auto ring = std::make_unique<TraceRing>();
    tonvo::reader::ReaderPublication publication (memory, lease, *ring);

    if (lease.tick() == tonvo::reader::SlotLease::Claim::none)
    {
        state.SkipWithError ("no shared block");
        return;
    }

    publication.prepare (48000.0);

    std::vector<float> left (blockLength), right (blockLength);
    const float* channels[] = { left.data(), right.data() };
    std::int64_t position = 0;

    for (auto _ : state)
    {
        state.PauseTiming();

        // The phase counts from the running position, so block two starts at sample 512 and the
        // tone has no jump at block edges.
        for (int i = 0; i < blockLength; ++i)
            left[(size_t) i] = right[(size_t) i] = 0.1f * (float) std::sin (0.13 * (double) (position + i));

        state.ResumeTiming();

        const tonvo::reader::PlayHeadState head { true, true, position };
        publication.publish (channels, 2, blockLength, &head);
        position += blockLength;
    }

    state.SetItemsProcessed (state.iterations() * blockLength);
}
BENCHMARK (BM_ReaderPublishOneBlock);
