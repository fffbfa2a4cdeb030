// The engine's pitch reading of lone tones: within the pitch range it reads the tone,
// far above it nothing (a subharmonic at the top of the range is no pitch).

#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using tonvo::analyzer::MeasurementCoreV2;

using namespace tonvo::test;

namespace
{
    MeasurementCoreV2::Snapshot measureTone (double hz, double seconds, double amplitude)
    {
        constexpr double rate = 48000.0;
        return measure (sine (hz, 20.0 * std::log10 (amplitude), seconds, rate), rate);
    }
}

TEST (PitchRange, PureSinesInTheRangeReadWithinThreeCents)
{
    for (double hz : { 55.0, 73.42, 110.0, 164.81, 220.0, 440.0, 587.33, 880.0, 1318.5, 1760.0 })
    {
        SCOPED_TRACE (hz);
        const auto s = measureTone (hz, 5.0, 0.5);
        ASSERT_TRUE (s.validityFlags.validPitch);
        EXPECT_NEAR (1200.0 * std::log2 (s.pitchHz / hz), 0.0, 3.0);
    }
}

TEST (PitchRange, TonesFarAboveTheRangeHaveNoPitch)
{
    for (double hz : { 4000.0, 8000.0, 10000.0, 16000.0 })
    {
        SCOPED_TRACE (hz);
        const auto s = measureTone (hz, 5.0, 0.5);
        EXPECT_GT (s.spectralFrames, 0u);
        EXPECT_FALSE (s.validityFlags.validPitch) << s.pitchHz << " Hz";
        EXPECT_EQ (s.pitchCoverage, 0.0f);
    }
}
