// However a host splits the audio into blocks, the engine measures the same take: the
// same minute of programme fed whole, sample by sample and in blocks of many sizes
// gives bit-identical snapshots and ERB frames.

#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::RealtimeSnapshot;
using tonvo::analyzer::toRealtimeSnapshot;

using namespace tonvo::test;

namespace
{
    /** A minute of varied programme: pink noise at several levels, a bright sawtooth
        (pitch and harmonics), clicks on a noise bed (transients), a near-silent stretch
        (silence ratio, noise floor), a chord with a wide image and a loud ending. */
    StereoSignal minuteOfProgramme (double rate)
    {
        StereoSignal s = noise (-20.0, 10.0, rate, true, 21);

        StereoSignal saw = silence (10.0, rate);
        for (std::size_t i = 0; i < saw.left.size(); ++i)
        {
            const double phase = std::fmod (220.0 * (double) i / rate, 1.0);
            saw.left[i] = (float) (0.3 * (2.0 * phase - 1.0));
            saw.right[i] = 0.8f * saw.left[i];
        }
        s.append (saw);

        StereoSignal clicks = noise (-45.0, 10.0, rate, false, 22);
        const auto period = (std::size_t) std::llround (0.5 * rate);
        for (std::size_t start = period / 3; start + 200 < clicks.left.size(); start += period)
            for (std::size_t i = 0; i < 200; ++i)
                clicks.left[start + i] = clicks.right[start + i] += (float) (0.7 * std::exp (-(double) i / 40.0));
        s.append (clicks);

        s.append (silence (2.0, rate)).append (noise (-58.0, 8.0, rate, false, 23));

        StereoSignal chord = sine (261.63, -18.0, 10.0, rate);
        const auto upper = sine (392.0, -20.0, 10.0, rate, 0.5);
        const auto side = noise (-30.0, 10.0, rate, true, 24);
        for (std::size_t i = 0; i < chord.left.size(); ++i)
        {
            chord.left[i] += upper.left[i] + side.left[i];
            chord.right[i] += 0.6f * upper.left[i] - side.right[i];
        }
        s.append (chord);

        return s.append (noise (-6.0, 10.0, rate, true, 25));
    }

    struct Take
    {
        RealtimeSnapshot final, live;
        std::string confidenceNote;
        std::vector<float> erbFrames;   // every accepted frame's 34 levels, then its counters
    };

    void recordFrame (void* context, const float* levels, int numBands, std::uint32_t accepted, std::int64_t samples)
    {
        auto& frames = static_cast<Take*> (context)->erbFrames;
        frames.insert (frames.end(), levels, levels + numBands);
        frames.push_back ((float) accepted);
        frames.push_back ((float) samples);
    }

    /** The take measured with blocks of the sizes `nextBlock` hands out. */
    template <typename NextBlock>
    Take measureInBlocks (const StereoSignal& signal, double rate, NextBlock&& nextBlock)
    {
        Take take;
        MeasurementCoreV2 engine;
        engine.prepare (rate, 2, {});
        engine.setErbFrameCallback (&recordFrame, &take);

        for (std::int64_t done = 0; done < signal.size();)
        {
            const auto count = std::min<std::int64_t> (nextBlock(), signal.size() - done);
            const float* channels[2] = { signal.left.data() + done, signal.right.data() + done };
            engine.process (channels, 2, (int) count);
            done += count;
        }

        const auto final = engine.buildSnapshot();
        take.final = toRealtimeSnapshot (final);
        take.live = toRealtimeSnapshot (engine.liveSnapshot());
        take.confidenceNote = final.confidenceNote;
        return take;
    }
}

TEST (EngineBlockSplitting, EveryBlockSizeMeasuresTheSameTake)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto signal = minuteOfProgramme (rate);
        const auto whole = measureInBlocks (signal, rate, [&] { return signal.size(); });

        // The take must exercise what block boundaries could disturb.
        ASSERT_TRUE (whole.final.validityFlags.validLoudness);
        ASSERT_TRUE (whole.final.validityFlags.validLra);
        ASSERT_TRUE (whole.final.validityFlags.validTransient);
        ASSERT_GT (whole.erbFrames.size(), 600u * 36u);

        std::mt19937 random (7);
        std::uniform_int_distribution<int> anySize (1, 9000);

        struct Split { std::string name; std::function<std::int64_t()> next; };
        const Split splits[] = {
            { "1", [] { return 1; } },
            { "37", [] { return 37; } },
            { "512", [] { return 512; } },
            { "4096", [] { return 4096; } },
            { "4801", [] { return 4801; } },
            { "random", [&] { return anySize (random); } },
        };

        for (const auto& split : splits)
        {
            SCOPED_TRACE ("blocks of " + split.name);
            const auto take = measureInBlocks (signal, rate, split.next);
            EXPECT_TRUE (take.final == whole.final);
            EXPECT_TRUE (take.live == whole.live);
            EXPECT_EQ (take.confidenceNote, whole.confidenceNote);
            EXPECT_TRUE (take.erbFrames == whole.erbFrames);
        }

        // The offline driver's own chunking too.
        const float* channels[2] = { signal.left.data(), signal.right.data() };
        EXPECT_TRUE (toRealtimeSnapshot (MeasurementCoreV2::analyseBuffer (channels, 2, signal.size(), rate, {}, {}))
                     == whole.final);
    }
}
