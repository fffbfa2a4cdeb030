#pragma once

#include "analyzer/crosschannel/CrossChannelAligner.h"
#include "analyzer/spectral/ErbBands.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/** What a ring stress run saw on the reading side. */
struct ErbRingStressOutcome
{
    std::uint64_t written = 0;      ///< records the writer wrote
    std::uint64_t accounted = 0;    ///< frames taken plus every loss the aligner counted
    std::uint64_t taken = 0;        ///< frames that went into the history
    std::uint64_t cells = 0;        ///< cells built
    std::uint64_t era = 0;          ///< the aligner's era at the end
    int mixedFrames = 0;            ///< frames whose levels belong to two records, or out of order
    int badCells = 0;               ///< cells with a level that is not finite
};

/** The levels record k carries: every band tells the record it belongs to, so a copy
    that mixes two records shows. */
inline float stressLevel (std::int64_t record, int band)
{
    return -100.0f + (float) (record % 50) + 0.25f * (float) band;
}

/** Runs a writer thread (the audio thread) against a reading thread (the pump).

    write (k, epoch, levels, timeline) writes record k of `recordCount`, changing the
    epoch once halfway as a locate does; drain (aligner) drains the ring into the aligner
    and returns {frames added, the history they went to}. The reader checks every frame
    it holds after each drain and builds cells as the pump does. */
template <typename Write, typename Drain>
ErbRingStressOutcome runErbRingStress (std::int64_t recordCount, std::int64_t hop, Write&& write, Drain&& drain)
{
    analyzer::CrossChannelAligner aligner;
    aligner.setLengths (8192, (std::int32_t) hop, 3200);
    aligner.reset();

    std::vector<analyzer::AlignedErbFrame> cells (analyzer::CrossChannelAligner::maxCellsPerBuild);
    ErbRingStressOutcome outcome;
    std::atomic<bool> writerDone { false };

    auto drainOnce = [&]
    {
        const auto [added, history] = drain (aligner);
        outcome.taken += (std::uint64_t) added;

        const auto& frames = history->frames;
        for (std::size_t i = 0; i < frames.size(); ++i)
        {
            const auto record = frames[i].timeline / hop - 2;
            bool whole = frames[i].timeline % hop == 0;

            for (int b = 0; b < tonvo::analyzer::ErbBands::numBands && whole; ++b)
                whole = frames[i].erbDb[(std::size_t) b] == stressLevel (record, b);

            if (! whole || (i > 0 && frames[i - 1].timeline >= frames[i].timeline))
                ++outcome.mixedFrames;
        }

        const int n = aligner.buildAlignedFrames (cells.data(), (int) cells.size());
        outcome.cells += (std::uint64_t) n;

        for (int i = 0; i < n; ++i)
        {
            const auto& cell = cells[(std::size_t) i];
            for (int s = 0; s < cell.sourceCount; ++s)
                if (! std::isfinite (cell.sourceErb[(std::size_t) s][0]))
                    ++outcome.badCells;
            if (cell.masterPresent && ! std::isfinite (cell.masterLevel))
                ++outcome.badCells;
        }
    };

    drainOnce();   // places the cursor at record 0 before anything is written

    std::thread writer ([&]
    {
        std::array<float, analyzer::ErbBands::numBands> levels {};

        for (std::int64_t k = 0; k < recordCount; ++k)
        {
            for (int b = 0; b < tonvo::analyzer::ErbBands::numBands; ++b)
                levels[(std::size_t) b] = stressLevel (k, b);

            write (k, k < recordCount / 2 ? 0u : 1u, levels.data(), (k + 2) * hop);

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

    outcome.written = (std::uint64_t) recordCount;
    outcome.accounted = outcome.taken + aligner.getOverrunTotal() + aligner.getTornTotal() + aligner.getStaleTotal();
    outcome.era = aligner.getEra();
    return outcome;
}

} // namespace tonvo::test
