/*
 * Times two estimators on one shared synthetic signal. Whichever benchmark runs first builds it
 * through threeMinutes(), ahead of its timed loop, and both read the same buffers through an array
 * of two channel pointers. Every iteration repeats the whole estimate on unchanged input.
 */
#include "analyzer/keytempo/KeyTempoEstimation.h"
#include "tests/analyzer/EngineTestSignals.h"

#include <benchmark/benchmark.h>

using tonvo::analyzer::estimateKey;
using tonvo::analyzer::estimateTempo;

// The tempo and key estimators on three minutes of stereo at 48 kHz, as a reference
// track or a full mix reaches them: pink noise with a bass line, a triad and a beat.

using namespace tonvo::test;

namespace
{
    constexpr double rate = 48000.0;

    const StereoSignal& threeMinutes()
    {
        // Built on the first call and kept until the process ends, so the channel pointers taken
        // from it stay valid.
        static const StereoSignal audio = []
        {
            auto s = noise (-30.0, 180.0, rate, true, 17);
            // In Hz: C2 below C4, E4 and G4, a C major triad.
            const double notes[] = { 65.41, 261.63, 329.63, 392.0 };

            for (std::size_t i = 0; i < s.left.size(); ++i)
            {
                const double t = (double) i / rate;
                // Restarts every 0.5 s, a beat of 120 BPM: t = 1.3 s gives 0.3.
                const double sinceBeat = std::fmod (t, 0.5);
                // The burst has decayed to exp (-12.5) by the next beat, so the restart makes no
                // audible step.
                double x = 0.5 * std::exp (-sinceBeat / 0.04) * std::sin (2.0 * std::numbers::pi * 60.0 * sinceBeat);

                for (double hz : notes)
                    x += 0.08 * std::sin (2.0 * std::numbers::pi * hz * t);

                s.left[i] += (float) x;
                s.right[i] += (float) (0.9 * x);
            }

            return s;
        }();
        return audio;
    }

    void estimateTempoOfThreeMinutes (benchmark::State& state)
    {
        const auto& audio = threeMinutes();
        const float* channels[] = { audio.left.data(), audio.right.data() };

        for (auto _ : state)
            benchmark::DoNotOptimize (estimateTempo (channels, 2, (int) audio.size(), rate));
    }

    void estimateKeyOfThreeMinutes (benchmark::State& state)
    {
        const auto& audio = threeMinutes();
        const float* channels[] = { audio.left.data(), audio.right.data() };

        for (auto _ : state)
            benchmark::DoNotOptimize (estimateKey (channels, 2, (int) audio.size(), rate));
    }
}

BENCHMARK (estimateTempoOfThreeMinutes)->Unit (benchmark::kMillisecond);
BENCHMARK (estimateKeyOfThreeMinutes)->Unit (benchmark::kMillisecond);
