#include "processor/TonvoAudioProcessor.h"
#include "tests/processor/ProcessorTestAccess.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

using tonvo::processor::StemSlot;

namespace
{
    constexpr int numStems = 8;
    constexpr double stemSeconds = 30.0;

    /** One stem of a song: a kick, a bass line, chords, hats... each its own part, half
        of them at 44.1 kHz (so the mix resamples them) and two of those mono. */
    juce::AudioBuffer<float> makeStem (int index, double rate)
    {
        const int channels = index == 5 || index == 7 ? 1 : 2;
        const int length = (int) (stemSeconds * rate);
        juce::AudioBuffer<float> audio (channels, length);
        std::mt19937 random ((unsigned) index + 1);
        std::normal_distribution<float> noise (0.0f, 0.01f);

        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const double beat = std::fmod (t, 0.5);
            double value = 0.0;

            switch (index)
            {
                case 0:  value = 0.7 * std::exp (-beat * 30.0) * std::sin (2.0 * M_PI * 55.0 * beat); break;
                case 1:  value = 0.3 * std::sin (2.0 * M_PI * 41.2 * t); break;
                case 2:  value = 0.1 * (std::sin (2.0 * M_PI * 220.0 * t) + std::sin (2.0 * M_PI * 277.2 * t)); break;
                case 3:  value = std::exp (-std::fmod (t, 0.25) * 80.0) * noise (random) * 20.0; break;
                case 4:  value = 0.15 * std::sin (2.0 * M_PI * 440.0 * t + 3.0 * std::sin (2.0 * M_PI * 5.0 * t)); break;
                case 5:  value = 0.2 * std::sin (2.0 * M_PI * 110.0 * t) * (0.5 + 0.5 * std::sin (2.0 * M_PI * 0.25 * t)); break;
                case 6:  value = 0.08 * std::sin (2.0 * M_PI * 1760.0 * t); break;
                default: value = 0.05 * std::sin (2.0 * M_PI * 3520.0 * t); break;
            }

            for (int ch = 0; ch < channels; ++ch)
                audio.setSample (ch, i, (float) value + noise (random));
        }

        return audio;
    }

    /** A processor on a 48 kHz host with eight 30-second stems loaded. */
    struct StemsSession
    {
        StemsSession()
        {
            processor.prepareToPlay (48000.0, 512);
            processor.setGenre ("Techno");
            const char* names[numStems] = { "Kick", "Bass", "Keys", "Hats", "Lead Synth", "Pad", "Bells", "Air FX" };
            for (int i = 0; i < numStems; ++i)
            {
                const double rate = i % 2 == 0 ? 48000.0 : 44100.0;
                processor.sources().putStemAudio (i, "/stems/" + juce::String (names[i]) + ".wav",
                                                  std::make_shared<const tonvo::processor::BufferSourceAudio> (makeStem (i, rate), rate));
                tonvo::test::ProcessorTestAccess::editStem (processor.sources(), i, [&] (StemSlot& stem) { stem.displayName = names[i]; });
            }
        }

        juce::ScopedJuceInitialiser_GUI juce;
        TonvoAudioProcessor processor { "/TONVO_benchmark.unused" };
    };

    StemsSession& session()
    {
        static StemsSession instance;
        return instance;
    }

    void reportRealtimeFactor (benchmark::State& state, double audioSecondsPerIteration)
    {
        state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * audioSecondsPerIteration,
                                                                benchmark::Counter::kIsRate);
    }
}

// The full-mix text of eight 30-second stems: the mix (four stems resampled from
// 44.1 kHz), its tempo and key over the whole mix, the analysis of 30 seconds and the
// cross-stem report. "realtime_factor" is seconds of mixed song per second of work.
static void BM_FullMixAnalysisText (benchmark::State& state)
{
    auto& processor = session().processor;

    for (auto _ : state)
        benchmark::DoNotOptimize (processor.buildFullMixAnalysisText());

    reportRealtimeFactor (state, stemSeconds);
}
BENCHMARK (BM_FullMixAnalysisText)->Unit (benchmark::kMillisecond);

// The stems text of the same eight stems: tempo, key and a 30-second analysis of each,
// its block with the tolerance lookups, and the cross-stem report. "realtime_factor" is
// seconds of stem audio per second of work.
static void BM_StemsAnalysisText (benchmark::State& state)
{
    auto& processor = session().processor;

    for (auto _ : state)
        benchmark::DoNotOptimize (processor.buildStemsAnalysisText());

    reportRealtimeFactor (state, numStems * stemSeconds);
}
BENCHMARK (BM_StemsAnalysisText)->Unit (benchmark::kMillisecond);
