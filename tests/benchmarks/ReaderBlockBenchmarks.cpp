#include "reader/plugin/ReaderAudioProcessor.h"
#include "tests/benchmarks/RollingPlayHead.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// One Reader on a channel for a whole 20-minute take at 48 kHz in 512-sample blocks:
// its processBlock (the engine, whose lists fill to their 1200-s capacity over the
// take, the slot summary and the ring records) timed block by block. A block lasts
// 10.67 ms of real time; what matters on the audio thread is the slow tail, so the
// median, the 99.9th percentile and the largest block are reported. A run plays the
// take three times; see the counters below. Run with --benchmark_repetitions=5 for
// medians over runs.

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double takeSeconds = 1200.0;
    constexpr int takesPerRun = 3;

    /** A minute of channel audio: a kick every half second over a bass line, a chord and noise. */
    struct ChannelAudio
    {
        ChannelAudio() : left (length), right (length)
        {
            std::mt19937 random (11);
            std::normal_distribution<float> noise (0.0f, 0.03f);

            for (std::size_t i = 0; i < length; ++i)
            {
                const double t = (double) i / rate;
                const double beat = std::fmod (t, 0.5);
                const double swell = std::pow (10.0, 0.3 * std::sin (2.0 * M_PI * t / 8.0));
                const double kick = 0.6 * std::exp (-beat * 30.0) * std::sin (2.0 * M_PI * 55.0 * beat);
                const double bass = 0.2 * std::sin (2.0 * M_PI * 82.4 * t);
                const double chord = 0.05 * (std::sin (2.0 * M_PI * 440.0 * t) + std::sin (2.0 * M_PI * 554.4 * t));
                left[i] = (float) (kick + bass + chord + swell * noise (random));
                right[i] = (float) (kick + bass - chord + swell * noise (random));
            }
        }

        static constexpr std::size_t length = (std::size_t) (60.0 * rate);
        std::vector<float> left, right;
    };

    double percentile (std::vector<double> values, double p)
    {
        const auto index = std::min (values.size() - 1, (std::size_t) std::ceil (p * (double) values.size()) - 1);
        std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) index, values.end());
        return values[index];
    }
}

static void ReaderProcessBlockTake (benchmark::State& state)
{
    // JUCE stays alive until the process ends (its statics must outlive every processor).
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);
    static const ChannelAudio audio;

    ReaderAudioProcessor reader ("/TONVO_benchmark.reader." + std::to_string ((long) ::getpid()));
    tonvo::test::RollingPlayHead playHead;
    reader.setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto blocks = (std::size_t) (takeSeconds * rate / blockSize);
    std::vector<double> blockSeconds (blocks * takesPerRun), quietest (blocks);

    for (auto _ : state)
    {
        double total = 0.0;
        std::fill (quietest.begin(), quietest.end(), 1.0e9);

        for (int take = 0; take < takesPerRun; ++take)
        {
            // prepareToPlay starts a new take: every take does the same work block by block.
            reader.prepareToPlay (rate, blockSize);
            playHead.position = 0;

            for (std::size_t b = 0; b < blocks; ++b)
            {
                const auto at = (std::size_t) playHead.position % ChannelAudio::length;
                const auto count = std::min<std::size_t> (blockSize, ChannelAudio::length - at);
                buffer.copyFrom (0, 0, audio.left.data() + at, (int) count);
                buffer.copyFrom (1, 0, audio.right.data() + at, (int) count);

                if (count < blockSize)
                {
                    buffer.copyFrom (0, (int) count, audio.left.data(), blockSize - (int) count);
                    buffer.copyFrom (1, (int) count, audio.right.data(), blockSize - (int) count);
                }

                const auto start = std::chrono::steady_clock::now();
                reader.processBlock (buffer, midi);
                const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

                blockSeconds[(std::size_t) take * blocks + b] = seconds;
                quietest[b] = std::min (quietest[b], seconds);
                total += seconds;
                playHead.position += blockSize;
            }
        }

        state.SetIterationTime (total / takesPerRun);
    }

    // Every block as timed, over all takes of the run; and each block's quickest of its
    // takes, which leaves out most of what other programs on a shared machine cost it
    // (an estimate of the block on an idle core).
    state.counters["medianBlockUs"] = percentile (blockSeconds, 0.5) * 1.0e6;
    state.counters["p99BlockUs"] = percentile (blockSeconds, 0.99) * 1.0e6;
    state.counters["p999BlockUs"] = percentile (blockSeconds, 0.999) * 1.0e6;
    state.counters["largestBlockUs"] = *std::max_element (blockSeconds.begin(), blockSeconds.end()) * 1.0e6;
    state.counters["quietestP999Us"] = percentile (quietest, 0.999) * 1.0e6;
    state.counters["quietestLargestUs"] = *std::max_element (quietest.begin(), quietest.end()) * 1.0e6;
    state.counters["blocks"] = (double) blocks;
}
BENCHMARK (ReaderProcessBlockTake)->UseManualTime()->Iterations (1)->Unit (benchmark::kMillisecond);
