#include "EngineTestSignals.h"

#include <gtest/gtest.h>

using namespace tonvo::test;

namespace
{
    constexpr double rate = 48000.0;

    /** Single-sample clicks over silence at the given times. */
    StereoSignal clicks (std::initializer_list<double> times, double seconds, float amplitude = 0.9f)
    {
        auto s = silence (seconds, rate);

        for (double t : times)
            s.left[(std::size_t) samplesFor (t, rate)] = s.right[(std::size_t) samplesFor (t, rate)] = amplitude;

        return s;
    }

    /** 1 kHz bursts: a linear rise over riseMs, then an exponential fall with decay constant tauMs. */
    StereoSignal bursts (int count, double periodSec, double riseMs, double tauMs, double peak = 0.8,
                         double firstAt = 0.5)
    {
        auto s = silence (firstAt + count * periodSec, rate);

        for (int b = 0; b < count; ++b)
        {
            const auto start = samplesFor (firstAt + b * periodSec, rate);
            const auto length = samplesFor (periodSec, rate);

            for (std::int64_t i = 0; i < length; ++i)
            {
                const double t = (double) i / rate * 1000.0;
                const double envelope = t < riseMs ? t / riseMs : std::exp (-(t - riseMs) / tauMs);
                const float v = (float) (peak * envelope * std::sin (2.0 * std::numbers::pi * 1000.0 * (double) i / rate));
                s.left[(std::size_t) (start + i)] = s.right[(std::size_t) (start + i)] = v;
            }
        }

        return s;
    }
}

TEST (Envelope, SilenceNeverFiresAnOnset)
{
    const auto s = measure (silence (5.0, rate), rate);
    EXPECT_EQ (s.attackUsableCount, 0u);
    EXPECT_EQ (s.attackFloorLimitedCount, 0u);
    EXPECT_EQ (s.attackTimeMs, 0.0f);
    EXPECT_FALSE (s.validityFlags.validAttack);
    EXPECT_FALSE (s.validityFlags.validDecay);
    EXPECT_FALSE (s.validityFlags.validWetness);
    EXPECT_TRUE (s.validityFlags.validTransient);
    EXPECT_EQ (s.transientIndexDb, 0.0f);
}

TEST (Envelope, OnsetsInTheWarmUpAreIgnored)
{
    // The first 0.25 s after reset only learn the baseline.
    EXPECT_EQ (measure (clicks ({ 0.05, 0.2 }, 2.0), rate).attackUsableCount, 0u);
    EXPECT_EQ (measure (clicks ({ 0.05, 0.2, 0.8 }, 2.0), rate).attackUsableCount, 1u);
}

TEST (Envelope, ClicksGiveUsableAttacksTooFastToBeValid)
{
    const auto s = measure (clicks ({ 0.5, 1.0, 1.5, 2.0, 2.5 }, 3.0), rate);
    EXPECT_EQ (s.attackUsableCount, 5u);
    EXPECT_EQ (s.attackFloorLimitedCount, 0u);
    EXPECT_GT (s.attackTimeMs, 0.0f);
    EXPECT_LT (s.attackTimeMs, 5.0f);
    EXPECT_FALSE (s.validityFlags.validAttack) << "an attack under 5 ms is a click, not a measurable rise";
    EXPECT_EQ (s.lastAttackTimeMs, s.attackTimeMs);
}

TEST (Envelope, AttackTimeFollowsTheRise)
{
    for (double riseMs : { 10.0, 20.0, 40.0 })
    {
        const auto s = measure (bursts (4, 0.6, riseMs, 60.0), rate);
        EXPECT_EQ (s.attackUsableCount, 4u) << riseMs;
        EXPECT_TRUE (s.validityFlags.validAttack) << riseMs;
        EXPECT_NEAR (s.attackTimeMs, riseMs, 0.1 * riseMs + 1.0);
    }
}

TEST (Envelope, HitsCloseToTheFloorAreFloorLimited)
{
    // Bursts 15 dB over a noise bed: they fire onsets, but rise less than 20 dB over the floor.
    auto s = noise (-35.0, 4.0, rate, false, 4, true);
    const auto hits = bursts (5, 0.6, 5.0, 60.0, 0.1);

    for (std::size_t i = 0; i < hits.left.size() && i < s.left.size(); ++i)
    {
        s.left[i] += hits.left[i];
        s.right[i] += hits.right[i];
    }

    const auto m = measure (s, rate);
    EXPECT_GE (m.attackFloorLimitedCount, 4u);
    EXPECT_EQ (m.attackUsableCount, 0u);
    EXPECT_FALSE (m.validityFlags.validAttack);
}

TEST (Envelope, DecayGrowsWithTheDecayConstant)
{
    float previous = 0.0f;

    for (double tauMs : { 40.0, 80.0, 160.0, 320.0 })
    {
        const auto s = measure (bursts (4, 2.0, 5.0, tauMs), rate);
        ASSERT_TRUE (s.validityFlags.validDecay) << tauMs;

        // The fall to 10 % of an exponential takes tau ln 10, plus the fast follower's lag.
        EXPECT_NEAR (s.decayTimeMs, tauMs * std::log (10.0), 0.15 * tauMs * std::log (10.0) + 10.0) << tauMs;
        EXPECT_GT (s.decayTimeMs, previous);
        EXPECT_NEAR (s.lastDecayTimeMs, s.decayTimeMs, 0.05 * s.decayTimeMs);
        previous = s.decayTimeMs;
    }

    // Clicks fall with the fast follower alone (20 ms to 10 % in 46 ms): not a real decay.
    const auto c = measure (clicks ({ 0.5, 1.0, 1.5 }, 2.0), rate);
    EXPECT_GT (c.decayTimeMs, 40.0f);
    EXPECT_LT (c.decayTimeMs, 60.0f);
    EXPECT_FALSE (c.validityFlags.validDecay);
}

TEST (Envelope, WetnessNeedsThreeTailsAtLeastAFifthOfASecondLong)
{
    // A tail is measured at the next onset, when the gap since the hit is at least 0.2 s.
    const auto four = measure (clicks ({ 0.5, 0.75, 1.0, 1.25 }, 2.0), rate);
    EXPECT_TRUE (four.validityFlags.validWetness);
    EXPECT_EQ (four.wetnessTailDb, -100.0f) << "clicks over silence fall to nothing";

    const auto three = measure (clicks ({ 0.5, 0.75, 1.0 }, 2.0), rate);
    EXPECT_FALSE (three.validityFlags.validWetness);
    EXPECT_EQ (three.wetnessTailDb, 0.0f);

    // Hits exactly 0.2 s apart leave gaps just short of it (the gap starts when the attack ends).
    const auto tight = measure (clicks ({ 0.5, 0.7, 0.9, 1.1, 1.3 }, 2.0), rate);
    EXPECT_FALSE (tight.validityFlags.validWetness);

    // Bursts that ring into a bed give a tail level near the bed.
    auto wet = noise (-50.0, 3.0, rate, false, 8, true);
    const auto hits = bursts (5, 0.5, 2.0, 30.0, 0.5);

    for (std::size_t i = 0; i < hits.left.size(); ++i)
    {
        wet.left[i] += hits.left[i];
        wet.right[i] += hits.right[i];
    }

    const auto w = measure (wet, rate);
    ASSERT_TRUE (w.validityFlags.validWetness);
    EXPECT_LT (w.wetnessTailDb, -25.0f);
    EXPECT_GT (w.wetnessTailDb, -60.0f);
}

TEST (Envelope, TransientMeasuresSeparateSteadyFromPercussiveMaterial)
{
    const auto steady = measure (sine (440.0, -12.0, 4.0, rate), rate);
    EXPECT_TRUE (steady.validityFlags.validTransient);
    EXPECT_LE (steady.transientIndexDb, 2.0f) << "the fast follower ripples on a low tone";

    const auto hits = measure (bursts (24, 0.15, 1.0, 15.0), rate);
    EXPECT_TRUE (hits.validityFlags.validTransient);
    EXPECT_GT (hits.transientIndexDb, 6.0f) << hits.transientIndexDb;
    EXPECT_GT (hits.transientLevelDb, 0.0f);
    EXPECT_LE (hits.transientIndexDb, 40.0f);
}
