#include "processor/TonvoAudioProcessor.h"
#include "tests/benchmarks/RollingPlayHead.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    /** Music-like test audio: a kick every half second over a bass line, a chord and
        noise, different on the two sides, so that every measurement has work to do. */
    struct TestMusic
    {
        explicit TestMusic (int seconds) : length ((size_t) (seconds * rate))
        {
            std::mt19937 random (3);
            std::normal_distribution<float> noise (0.0f, 0.02f);
            left.resize (length);
            right.resize (length);

            for (size_t i = 0; i < length; ++i)
            {
                const double t = (double) i / rate;
                const double beat = std::fmod (t, 0.5);
                const double kick = 0.6 * std::exp (-beat * 30.0) * std::sin (2.0 * M_PI * 55.0 * beat);
                const double bass = 0.2 * std::sin (2.0 * M_PI * 82.4 * t);
                const double chord = 0.05 * (std::sin (2.0 * M_PI * 440.0 * t) + std::sin (2.0 * M_PI * 554.4 * t));
                left[i] = (float) (kick + bass + chord) + noise (random);
                right[i] = (float) (kick + bass - chord) + noise (random);
            }
        }

        void fill (juce::AudioBuffer<float>& buffer, std::int64_t position) const
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto index = (size_t) ((position + i) % (std::int64_t) length);
                buffer.setSample (0, i, left[index]);
                buffer.setSample (1, i, right[index]);
            }
        }

        size_t length;
        std::vector<float> left, right;
    };

    /** A processor that has already measured `seconds` of a take, so that the
        engine's stored lists hold that much (its capacity is 1200 s). */
    struct WarmProcessor
    {
        explicit WarmProcessor (int seconds)
        {
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (rate, blockSize);

            for (std::int64_t done = 0; done < (std::int64_t) (seconds * rate); done += blockSize)
                processBlock();
        }

        void processBlock()
        {
            music.fill (buffer, playHead.position);
            processor.processBlock (buffer, midi);
            playHead.position += blockSize;
        }

        TonvoAudioProcessor processor { "/TONVO_benchmark.unused" };
        tonvo::test::RollingPlayHead playHead;
        TestMusic music { 30 };
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
    };

    WarmProcessor& warmProcessor (int seconds)
    {
        // Built once per take length: filling 19 minutes of lists takes a while. Both
        // JUCE and the processors stay alive until the process ends: run as exit
        // handlers, their destructors would meet JUCE statics already destroyed.
        static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
        static auto* processors = new std::map<int, std::unique_ptr<WarmProcessor>>();
        juce::ignoreUnused (juceInitialiser);
        auto& slot = (*processors)[seconds];

        if (slot == nullptr)
            slot = std::make_unique<WarmProcessor> (seconds);

        return *slot;
    }

    /** A host transport that stands, far from the top of the timeline: the master
        engine rests, and no block restarts the meters. */
    struct StoppedPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSamples ((std::int64_t) (60.0 * rate));
            info.setIsPlaying (false);
            return info;
        }
    };
}

// The audio thread's cost of one 512-sample block at 48 kHz on the master bus: the
// measurement engine, the publication, the meters, the Master Bus channel and the
// display spectrum. The argument is the take's length before the timed blocks; at
// 1150 s the engine's lists are near their 1200 s capacity. A block lasts 10.67 ms
// of real time; "realtime_factor" is how many seconds of audio one second of work
// measures.
static void BM_MasterProcessBlock (benchmark::State& state)
{
    auto& warm = warmProcessor ((int) state.range (0));

    for (auto _ : state)
        warm.processBlock();

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                            benchmark::Counter::kIsRate);
}
BENCHMARK (BM_MasterProcessBlock)->Arg (10)->Arg (1150)->Unit (benchmark::kMicrosecond);

// The same block with the transport stopped: the engine receives nothing, so what is
// left is what runs whether the host plays or not, the publication, the meters, the
// Master Bus channel and the display spectrum, with the 2048-point display FFT a large
// share of it. The argument is the block size (a 2048-sample block completes a frame
// of that FFT every time, a 512-sample block every fourth time).
static void BM_MasterProcessBlockStopped (benchmark::State& state)
{
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInitialiser);

    const int size = (int) state.range (0);
    auto processor = std::make_unique<TonvoAudioProcessor> ("/TONVO_benchmark.unused");
    StoppedPlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (rate, size);

    TestMusic music { 4 };
    juce::AudioBuffer<float> buffer { 2, size };
    juce::MidiBuffer midi;
    std::int64_t position = 0;

    for (auto _ : state)
    {
        music.fill (buffer, position);
        processor->processBlock (buffer, midi);
        position += size;
    }

    state.SetItemsProcessed (state.iterations() * size);
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * size / rate,
                                                            benchmark::Counter::kIsRate);
}
BENCHMARK (BM_MasterProcessBlockStopped)->Arg (512)->Arg (2048)->Unit (benchmark::kMicrosecond);
