#include "tests/analyzer/EngineTestSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using tonvo::analyzer::MeasurementCoreV2;

// The measurement engine's speed on a minute of programme material, at the start of a
// take and with its lists near their 1200-s capacity, against libebur128 measuring
// integrated loudness, loudness range and true peak of the same audio.

using namespace tonvo::test;

namespace
{
    constexpr double rate = 48000.0;
    constexpr double programmeSeconds = 60.0;
    constexpr int blockSize = 512;

    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    /** A minute of programme: pink noise swelling by 12 dB, a sub-bass tone, a hit every half second. */
    const StereoSignal& programme()
    {
        static const StereoSignal audio = []
        {
            auto s = noise (-20.0, programmeSeconds, rate, true, 42);
            const auto bass = sine (55.0, -14.0, programmeSeconds, rate);

            for (std::size_t i = 0; i < s.left.size(); ++i)
            {
                const double t = (double) i / rate;
                const float swell = (float) dbToGain (6.0 * std::sin (2.0 * std::numbers::pi * t / 8.0));
                const double sinceHit = std::fmod (t, 0.5);
                const float hit = (float) (0.6 * std::exp (-sinceHit / 0.03) * std::sin (2.0 * std::numbers::pi * 90.0 * sinceHit));
                s.left[i] = s.left[i] * swell + bass.left[i] + hit;
                s.right[i] = s.right[i] * swell + bass.left[i] * 0.8f + hit;
            }

            return s;
        }();

        return audio;
    }

    void feedProgramme (MeasurementCoreV2& engine)
    {
        feed (engine, programme(), blockSize);
    }

    /** An engine that has measured 1140 s: every list is within a minute of its capacity. */
    MeasurementCoreV2& engineNearCapacity()
    {
        static MeasurementCoreV2 engine;
        static const bool filled = []
        {
            engine.prepare (rate, 2, {});

            for (int minute = 0; minute < 19; ++minute)
                feedProgramme (engine);

            return true;
        }();

        (void) filled;
        return engine;
    }

    double runReferenceMeter (const std::vector<float>& interleaved)
    {
        const auto start = Clock::now();
        auto* state = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
        ebur128_add_frames_float (state, interleaved.data(), interleaved.size() / 2);
        double integrated = 0, range = 0, peakLeft = 0, peakRight = 0;
        ebur128_loudness_global (state, &integrated);
        ebur128_loudness_range (state, &range);
        ebur128_true_peak (state, 0, &peakLeft);
        ebur128_true_peak (state, 1, &peakRight);
        ebur128_destroy (&state);
        benchmark::DoNotOptimize (integrated + range + peakLeft + peakRight);
        return secondsSince (start);
    }

    const std::vector<float>& interleavedProgramme()
    {
        static const std::vector<float> interleaved = []
        {
            const auto& s = programme();
            std::vector<float> v (s.left.size() * 2);

            for (std::size_t i = 0; i < s.left.size(); ++i)
            {
                v[2 * i] = s.left[i];
                v[2 * i + 1] = s.right[i];
            }

            return v;
        }();

        return interleaved;
    }
}

//==============================================================================
// The whole engine over a minute from the start of a take; xRealtime is seconds of
// audio per second of processing on one core.
static void EngineStartOfTake (benchmark::State& state)
{
    programme();
    MeasurementCoreV2 engine;
    engine.prepare (rate, 2, {});

    for (auto _ : state)
    {
        engine.reset ({});
        feedProgramme (engine);
        benchmark::DoNotOptimize (engine.liveSnapshot().integratedLufs);
    }

    state.counters["xRealtime"] = benchmark::Counter (programmeSeconds * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK (EngineStartOfTake)->Unit (benchmark::kMillisecond);

// The next minutes of a take whose lists are near (then at) capacity, with the worst
// single 512-sample block among them.
static void EngineNearCapacity (benchmark::State& state)
{
    programme();
    auto& engine = engineNearCapacity();
    const auto& audio = programme();
    double worstBlock = 0.0;

    for (auto _ : state)
    {
        const auto start = Clock::now();

        for (std::int64_t done = 0; done < audio.size(); done += blockSize)
        {
            const int count = (int) std::min<std::int64_t> (blockSize, audio.size() - done);
            const float* channels[2] = { audio.left.data() + done, audio.right.data() + done };
            const auto blockStart = Clock::now();
            engine.process (channels, 2, count);
            worstBlock = std::max (worstBlock, secondsSince (blockStart));
        }

        state.SetIterationTime (secondsSince (start));
    }

    state.counters["xRealtime"] = benchmark::Counter (programmeSeconds * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate);
    state.counters["worstBlockUs"] = worstBlock * 1.0e6;
    state.counters["takeSeconds"] = (double) engine.liveSnapshot().durationSec;
}
BENCHMARK (EngineNearCapacity)->UseManualTime()->Iterations (3)->Unit (benchmark::kMillisecond);

// One 100-ms step close with its live refresh, lists near capacity: the single sample
// that completes a step.
static void EngineStepRefreshNearCapacity (benchmark::State& state)
{
    programme();
    auto& engine = engineNearCapacity();
    const auto& audio = programme();
    const int stepLength = (int) std::lround (0.1 * rate);
    std::int64_t position = 0;

    // Line the take up on a step boundary.
    const auto misalignment = (std::int64_t) (engine.liveSnapshot().sampleCount % (std::uint64_t) stepLength);

    if (misalignment != 0)
    {
        const float* channels[2] = { audio.left.data(), audio.right.data() };
        engine.process (channels, 2, (int) (stepLength - misalignment));
        position = stepLength - misalignment;
    }

    for (auto _ : state)
    {
        if (position + stepLength > audio.size())
            position = 0;

        const float* leading[2] = { audio.left.data() + position, audio.right.data() + position };
        engine.process (leading, 2, stepLength - 1);
        position += stepLength - 1;

        const float* closing[2] = { audio.left.data() + position, audio.right.data() + position };
        const auto start = Clock::now();
        engine.process (closing, 2, 1);
        state.SetIterationTime (secondsSince (start));
        position += 1;
    }
}
BENCHMARK (EngineStepRefreshNearCapacity)->UseManualTime()->Unit (benchmark::kMicrosecond);

// The reference meter alone: integrated loudness, loudness range and true peak.
static void Ebur128LoudnessRangeTruePeak (benchmark::State& state)
{
    const auto& interleaved = interleavedProgramme();

    for (auto _ : state)
        state.SetIterationTime (runReferenceMeter (interleaved));

    state.counters["xRealtime"] = benchmark::Counter (programmeSeconds * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK (Ebur128LoudnessRangeTruePeak)->UseManualTime()->Unit (benchmark::kMillisecond);

// Both in the same iteration, on the same minute of programme; engineOverEbur128 is
// the engine's time over the reference meter's (libebur128 measuring integrated
// loudness, loudness range and true peak only), at the start of a take (argument 0)
// and over the last minute before the engine's lists reach their 1200-s capacity
// (argument 1, one minute per run). Run with --benchmark_repetitions=5 for medians.
static void EngineVersusEbur128 (benchmark::State& state)
{
    const auto& interleaved = interleavedProgramme();
    const bool nearCapacity = state.range (0) != 0;

    // Near capacity, every run measures the 20th minute of a take of its own.
    MeasurementCoreV2 engine;
    engine.prepare (rate, 2, {});

    if (nearCapacity)
        for (int minute = 0; minute < 19; ++minute)
            feedProgramme (engine);

    double engineSeconds = 0.0, referenceSeconds = 0.0;

    for (auto _ : state)
    {
        if (! nearCapacity)
            engine.reset ({});

        const auto start = Clock::now();
        feedProgramme (engine);
        const double e = secondsSince (start);
        const double r = runReferenceMeter (interleaved);
        engineSeconds += e;
        referenceSeconds += r;
        state.SetIterationTime (e);
    }

    state.SetLabel (nearCapacity ? "near capacity" : "start of take");
    state.counters["engineOverEbur128"] = engineSeconds / referenceSeconds;
    state.counters["ebur128xRealtime"] = programmeSeconds * (double) state.iterations() / referenceSeconds;
    state.counters["takeSeconds"] = (double) engine.liveSnapshot().durationSec;
}
BENCHMARK (EngineVersusEbur128)->Arg (0)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (EngineVersusEbur128)->Arg (1)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

//==============================================================================
// A session: the master and 32 Readers, 33 engines, each fed 10 s of its own stereo
// programme at 48 kHz, one 512-sample block of each in turn as a host calls its
// plug-ins. coreShare is the work's share of one core over the 10 s of real time.
// Every engine has a frame callback, as the master's and the Readers' do.
static void ThirtyThreeEngines (benchmark::State& state)
{
    constexpr int engineCount = 33;
    constexpr double sessionSeconds = 10.0;
    const auto& audio = programme();
    const auto sessionLength = (std::int64_t) (sessionSeconds * rate);

    struct Channel
    {
        MeasurementCoreV2 engine;
        std::int64_t offset = 0;   // where in the programme this channel's audio starts
        float bands[MeasurementCoreV2::numErbBands] {};
    };

    std::vector<std::unique_ptr<Channel>> channels;

    for (int c = 0; c < engineCount; ++c)
    {
        auto channel = std::make_unique<Channel>();
        channel->engine.prepare (rate, 2, {});
        channel->offset = (std::int64_t) c * 4801 % (audio.size() - sessionLength);
        channel->engine.setErbFrameCallback ([] (void* context, const float* levels, int count, std::uint32_t, std::int64_t)
                                             { std::copy (levels, levels + count, static_cast<float*> (context)); },
                                             channel->bands);
        channels.push_back (std::move (channel));
    }

    double seconds = 0.0;

    for (auto _ : state)
    {
        for (auto& channel : channels)
            channel->engine.reset ({});

        const auto start = Clock::now();

        for (std::int64_t done = 0; done < sessionLength; done += blockSize)
        {
            const int count = (int) std::min<std::int64_t> (blockSize, sessionLength - done);

            for (auto& channel : channels)
            {
                const auto at = channel->offset + done;
                const float* pair[2] = { audio.left.data() + at, audio.right.data() + at };
                channel->engine.process (pair, 2, count);
            }
        }

        const double elapsed = secondsSince (start);
        seconds += elapsed;
        state.SetIterationTime (elapsed);
    }

    state.counters["coreShare"] = seconds / ((double) state.iterations() * sessionSeconds);
}
BENCHMARK (ThirtyThreeEngines)->UseManualTime()->Unit (benchmark::kMillisecond);
