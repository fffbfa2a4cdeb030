#include "analyzer/crosschannel/CrossChannelAligner.h"
#include "analyzer/crosschannel/MasterErbRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    constexpr int hop = 4096;

    /** The levels a record of frame k carries: every band tells the frame it belongs to,
        so a copy mixing two records shows. */
    float levelFor (std::int64_t frame, int band)
    {
        return -100.0f + (float) (frame % 50) + 0.25f * (float) band;
    }
}

// The audio thread pushes master records (changing its epoch once, as a locate does)
// while the message thread drains, aligns and checks every frame it gets: no copy may mix
// two records, frames stay in timeline order, and every record written is either taken
// or counted as lost.
TEST (MasterErbRingStress, ConcurrentPushAndDrainLoseNothingUncounted)
{
    constexpr std::int64_t recordCount = 60000;
    constexpr std::int64_t epochChangeAt = recordCount / 2;

    MasterErbRing ring;
    ring.setIdentity (5, 1, 0);
    std::atomic<bool> writerDone { false };

    CrossChannelAligner aligner;
    aligner.setLengths (8192, hop, 3200);
    aligner.reset();

    std::vector<AlignedErbFrame> cells (64);
    std::uint64_t added = 0;
    std::uint64_t cellCount = 0;
    int badFrames = 0;
    int badCells = 0;

    auto drainOnce = [&]
    {
        const auto identity = ring.currentIdentity();
        if (! identity.has_value())
            return;

        added += (std::uint64_t) aligner.drainMasterRing (ring, identity->captureId, (std::int32_t) identity->generation,
                                                          (std::int32_t) identity->epoch);

        const auto& frames = aligner.getMasterHistory().frames;
        for (std::size_t i = 0; i < frames.size(); ++i)
        {
            const auto k = frames[i].timeline / hop - 2;
            bool whole = frames[i].timeline % hop == 0;

            for (int b = 0; b < 34 && whole; ++b)
                whole = frames[i].erbDb[(std::size_t) b] == levelFor (k, b);

            if (! whole || (i > 0 && frames[i - 1].timeline >= frames[i].timeline))
                ++badFrames;
        }

        const int n = aligner.buildAlignedFrames (cells.data(), (int) cells.size());
        cellCount += (std::uint64_t) n;

        for (int i = 0; i < n; ++i)
            if (! std::isfinite (cells[(std::size_t) i].masterLevel))
                ++badCells;
    };

    drainOnce();   // places the cursor at record 0 before anything is written

    std::thread writer ([&]
    {
        MasterErbFeed feed { &ring, 0, 0, true };
        std::array<float, 34> levels {};

        for (std::int64_t k = 0; k < recordCount; ++k)
        {
            if (k == epochChangeAt)
                ring.setIdentity (5, 1, 1);

            for (int b = 0; b < 34; ++b)
                levels[(std::size_t) b] = levelFor (k, b);

            pushMasterErbRecord (&feed, levels.data(), 34, (std::uint32_t) k, (k + 2) * hop);

            if (k % 4 == 0)
                std::this_thread::yield();
        }

        writerDone.store (true, std::memory_order_release);
    });

    while (! writerDone.load (std::memory_order_acquire))
        drainOnce();

    writer.join();
    drainOnce();
    drainOnce();

    EXPECT_EQ (badFrames, 0);
    EXPECT_EQ (badCells, 0);
    EXPECT_GT (cellCount, 0u);
    EXPECT_GE (aligner.getEra(), 1u);
    EXPECT_EQ (ring.writeCount(), (std::uint64_t) recordCount);
    EXPECT_EQ (added + aligner.getOverrunTotal() + aligner.getTornTotal() + aligner.getStaleTotal(),
               (std::uint64_t) recordCount);
}
