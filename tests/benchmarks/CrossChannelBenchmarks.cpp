/*
 * Times one tick of the cross-channel analysis for a mix of 32 channels and its master. MixFeed
 * makes up spectra and writes them into one ring per channel and one for the master;
 * CrossChannelAnalysis drains those rings, has the aligner cut cells and passes them to the
 * masking monitor and the buildup analyser. Each round calls advance() before pump(), so that the
 * rings hold the newest frames. The identities and frame lengths on the writing and the reading
 * side are written out separately and have to agree.
 */
#include "analyzer/crosschannel/BuildupAnalyser.h"
#include "analyzer/crosschannel/CrossChannelAligner.h"
#include "analyzer/crosschannel/MaskingMonitor.h"
#include "analyzer/crosschannel/MasterErbRing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using tonvo::analyzer::AlignedErbFrame;
using tonvo::analyzer::BuildupAnalyser;
using tonvo::analyzer::BuildupEvent;
using tonvo::analyzer::BuildupParams;
using tonvo::analyzer::CrossChannelAligner;
using tonvo::analyzer::MaskingEvent;
using tonvo::analyzer::MaskingMonitor;
using tonvo::analyzer::MaskingParams;
using tonvo::analyzer::MasterErbRing;

namespace
{
    constexpr int channelCount = 32;
    constexpr double sampleRate = 48000.0;
    constexpr std::int64_t pumpSamples = 3168;   // 66 ms at 48 kHz
    // A pump is shorter than a hop, so it completes either one frame or none, about 0.77 on
    // average (3168 / 4096).
    constexpr std::int64_t hop = 4096;

    /** A mix of 32 channels and its master, each writing ERB frames into its own ring as
        the engines would, with spectra that move from frame to frame so that the
        dominant maskers keep changing. */
    class MixFeed
    {
    public:
        MixFeed()
        {
            master.setIdentity (1, 1, 0);

            for (int c = 0; c < channelCount; ++c)
            {
                slots.push_back (std::make_unique<MasterErbRing>());
                slots.back()->setIdentity (0, 1, 0);

                // Each channel has a home region (kick, bass, keys, vocal, hats ...).
                const int home = (c * 7) % tonvo::analyzer::ErbBands::numBands;
                // The level is -18 dB at the home band and falls by 1.2 dB a band, so a band 10
                // away starts at -30 dB.
                for (int b = 0; b < tonvo::analyzer::ErbBands::numBands; ++b)
                    shape[(std::size_t) c][(std::size_t) b] = -18.0f - 1.2f * (float) std::abs (b - home);
            }
        }

        /** Advances the timeline by one pump and writes every frame completed meanwhile. */
        void advance()
        {
            const auto end = timeline + pumpSamples;

            // The first two pumps end at 3168 and 6336 and write nothing; the third ends at 9504
            // and writes the frame at 8192.
            for (; nextFrame <= end; nextFrame += hop)
            {
                std::array<double, tonvo::analyzer::ErbBands::numBands> masterPower {};

                for (int c = 0; c < channelCount; ++c)
                {
                    std::array<float, tonvo::analyzer::ErbBands::numBands> levels {};
                    for (int b = 0; b < tonvo::analyzer::ErbBands::numBands; ++b)
                    {
                        levels[(std::size_t) b] = shape[(std::size_t) c][(std::size_t) b] + wobble();
                        // Powers are added, not decibels: two channels at -18 dB give about -15 dB
                        // in the master.
                        masterPower[(std::size_t) b] += std::pow (10.0, levels[(std::size_t) b] / 10.0);
                    }

                    slots[(std::size_t) c]->writeRecord (levels.data(), nextFrame);
                }

                std::array<float, tonvo::analyzer::ErbBands::numBands> masterLevels {};
                for (int b = 0; b < tonvo::analyzer::ErbBands::numBands; ++b)
                    masterLevels[(std::size_t) b] = (float) (10.0 * std::log10 (masterPower[(std::size_t) b]));

                master.writeRecord (masterLevels.data(), nextFrame);
            }

            timeline = end;
        }

        MasterErbRing master;
        std::vector<std::unique_ptr<MasterErbRing>> slots;

    private:
        // The upper 24 bits of the generator, which a float holds exactly, are scaled to at least
        // -4 and less than 4 dB. The fixed seed repeats the same spectra in every run.
        float wobble()
        {
            seed = seed * 1664525u + 1013904223u;
            return (float) (seed >> 8) / (float) (1u << 24) * 8.0f - 4.0f;
        }

        std::array<std::array<float, tonvo::analyzer::ErbBands::numBands>, channelCount> shape {};
        std::int64_t timeline = 0;
        std::int64_t nextFrame = 8192;
        std::uint32_t seed = 12345;
    };

    /** The aligning and analysing half of one cross-channel pump tick: drain every ring,
        cut the cells, feed the masking monitor and the buildup analyser, and take the
        three event lists as the pump publishes them. */
    struct CrossChannelAnalysis
    {
        CrossChannelAligner aligner;
        MaskingMonitor monitor;
        BuildupAnalyser buildup;
        std::vector<AlignedErbFrame> cells = std::vector<AlignedErbFrame> (CrossChannelAligner::maxCellsPerBuild);
        std::vector<MaskingEvent> windowed, cumulative;
        std::vector<BuildupEvent> buildupEvents;

        CrossChannelAnalysis()
        {
            aligner.setLengths (8192, (std::int32_t) hop, CrossChannelAligner::cellLengthForRate (sampleRate));
            aligner.reset();

            std::array<float, tonvo::analyzer::ErbBands::numBands> limits;
            limits.fill (-16.0f);
            buildup.configure (BuildupParams {}, limits.data());
            monitor.configure (MaskingParams {}, MaskingMonitor::defaultWindowFrames, MaskingMonitor::defaultStaleFrames);
        }

        // Returns the number of cells cut. All the rings are drained before the cells are built,
        // so that each build has every channel's new frames to work on.
        int pump (MixFeed& mix)
        {
            aligner.drainMasterRing (mix.master, 1, 1, 0);

            for (int c = 0; c < channelCount; ++c)
                aligner.drainSlotRing (*mix.slots[(std::size_t) c], c, 0, 1, 0, 0);

            const int n = aligner.buildAlignedFrames (cells.data(), (int) cells.size());

            // With no cell to add, the monitor is still updated, so every tick reaches it.
            if (n == 0)
                monitor.update();

            for (int i = 0; i < n; ++i)
            {
                const auto& cell = cells[(std::size_t) i];
                monitor.addFrame (cell);

                // Buildup is measured with the master's frame, so a cell without one goes to the
                // monitor alone.
                if (cell.masterPresent)
                {
                    buildup.clearSourceFrames();
                    buildup.setMasterFrame (cell.masterErb.data(), cell.masterLevel);
                    // s counts the sources present in the cell; sourceSlots turns it into the
                    // channel's slot.
                    for (int s = 0; s < cell.sourceCount; ++s)
                        buildup.addSourceFrame (cell.sourceSlots[(std::size_t) s], cell.sourceErb[(std::size_t) s].data());
                    buildup.processFrame();
                }
            }

            windowed = monitor.getWindowedEvents();
            cumulative = monitor.getCumulativeEvents();

            // Without new cells, the list from the last tick that had some stays in place.
            if (n > 0)
                buildupEvents = buildup.collectEvents();

            return n;
        }
    };
}

// One 66-ms pump's worth of aligning and analysing with 32 channels and the master, after
// 20 s of the capture have built up the engines' cells.
static void BM_CrossChannelPump32Channels (benchmark::State& state)
{
    MixFeed mix;
    CrossChannelAnalysis analysis;

    for (int warmUp = 0; warmUp < 300; ++warmUp)
    {
        mix.advance();
        analysis.pump (mix);
    }

    std::int64_t cells = 0;

    for (auto _ : state)
    {
        // Feeding the rings is inside the timed loop, so the reported time covers advance() as
        // well as pump().
        mix.advance();
        cells += analysis.pump (mix);
        benchmark::DoNotOptimize (analysis.cumulative.data());
    }

    state.counters["cells_per_pump"] = benchmark::Counter ((double) cells, benchmark::Counter::kAvgIterations);
    // The size of the list after the last pump, not an average over the iterations.
    state.counters["masking_events"] = (double) analysis.cumulative.size();
    state.counters["buildup_events"] = (double) analysis.buildupEvents.size();
}
BENCHMARK (BM_CrossChannelPump32Channels)->Unit (benchmark::kMicrosecond);
