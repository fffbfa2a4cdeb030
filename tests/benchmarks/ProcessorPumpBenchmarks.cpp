#include "processor/TonvoAudioProcessor.h"
#include "tests/benchmarks/RollingPlayHead.h"
#include "reader/SlotName.h"
#include "reader/SlotRing.h"
#include "tests/reader/support/ScratchBlock.h"

#include "platform/MonotonicClock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

using tonvo::reader::ChannelSlotMemory;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int readerCount = 32;
    constexpr int blocksPerTick = 6;    // about 66 ms of audio

    /** A session of 32 Readers on a block of the benchmark's own, written as their
        publications write it (a live summary and one ring record per 4096-sample hop),
        and a main processor measuring the master between its pump ticks. */
    class Session
    {
    public:
        Session()
        {
            readers.openForWriting();
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (rate, blockSize);
            processor.setGenre ("Techno");

            for (int slot = 0; slot < readerCount; ++slot)
            {
                auto& s = *readers.writableSlot (slot);
                s.owner_id.store ((std::uint64_t) slot + 1);
                s.summary_seq.fetchAdd (1);
                tonvo::reader::writeSlotName (s, tonvo::reader::SlotName::from ("Channel " + std::to_string (slot + 1)));
                s.summary_valid.store (1);
                s.summary_seq.fetchAdd (1);

                // Each channel has a home region (kick, bass, keys, vocal, hats ...).
                const int home = (slot * 7) % tonvo::analyzer::ErbBands::numBands;

                for (int b = 0; b < tonvo::analyzer::ErbBands::numBands; ++b)
                    shape[(size_t) slot][(size_t) b] = -18.0f - 1.2f * (float) std::abs (b - home);
            }
        }

        /** Plays one tick of audio into the master and the Readers' rings. */
        void advance()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int block = 0; block < blocksPerTick; ++block)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const double t = (double) (playHead.position + i) / rate;
                    const auto value = (float) (0.2 * std::sin (2.0 * M_PI * 82.4 * t) + 0.05 * std::sin (2.0 * M_PI * 1760.0 * t));
                    buffer.setSample (0, i, value);
                    buffer.setSample (1, i, value);
                }

                processor.processBlock (buffer, midi);
                playHead.position += blockSize;
            }

            const auto now = tonvo::platform::MonotonicClock::nowMs();

            for (; nextFrameEnd <= playHead.position; nextFrameEnd += 4096, ++frameIndex)
                for (int slot = 0; slot < readerCount; ++slot)
                {
                    std::array<float, tonvo::analyzer::ErbBands::numBands> levels;

                    for (int b = 0; b < tonvo::analyzer::ErbBands::numBands; ++b)
                        levels[(size_t) b] = shape[(size_t) slot][(size_t) b] + wobble();

                    tonvo::reader::writeRingRecord (*readers.writableSlot (slot), { (std::uint64_t) slot + 1, 0, 0, 0 },
                                                    frameIndex, nextFrameEnd, levels.data());
                }

            for (int slot = 0; slot < readerCount; ++slot)
            {
                readers.writableSlot (slot)->heartbeat_ms.store (now);
                readers.writableSlot (slot)->last_publication_ms.store (now);
            }
        }

        tonvo::test::ScratchBlockName name;
        ChannelSlotMemory readers { name.get() };
        TonvoAudioProcessor processor { name.get() };

    private:
        float wobble()
        {
            seed = seed * 1664525u + 1013904223u;
            return (float) (seed >> 8) / (float) (1u << 24) * 8.0f - 4.0f;
        }

        tonvo::test::RollingPlayHead playHead;
        std::array<std::array<float, tonvo::analyzer::ErbBands::numBands>, readerCount> shape {};
        std::int64_t nextFrameEnd = 8192;
        std::uint32_t frameIndex = 0;
        std::uint32_t seed = 12345;
    };
}

// One 66-ms tick of the processor's cross-channel pump with 32 live Readers on the
// shared block and the master, 20 s into a capture: the summaries read under their
// sequence locks, the rings drained, the cells aligned and analysed, and the event
// lists published. The audio between ticks is not timed.
static void BM_ProcessorPumpTick32Readers (benchmark::State& state)
{
    auto session = std::make_unique<Session>();

    for (int warmUp = 0; warmUp < 300; ++warmUp)
    {
        session->advance();
        session->processor.pumpCrossChannelAnalysis();
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        session->advance();
        state.ResumeTiming();

        session->processor.pumpCrossChannelAnalysis();
    }

    state.counters["masking_events"] = (double) session->processor.getCumulativeMaskingEvents().size();
    state.counters["buildup_events"] = (double) session->processor.getBuildupEvents().size();
    state.counters["live_channels"] = (double) session->processor.countLiveChannels();
}
BENCHMARK (BM_ProcessorPumpTick32Readers)->Unit (benchmark::kMicrosecond);
