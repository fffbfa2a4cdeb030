/*
 * Checks the phase meter's arithmetic without a window: the width ratio, the smoothing of
 * readings, the silence gate, the held spread, and the texts and colours chosen from them. The
 * cases drive a fresh PhaseMeterState through tick() and compare its fields as well as the
 * returned Goniometer action. Readings pass from the two helpers into tick(), which smooths them
 * and counts quiet ticks in the same object, so the order of calls inside a case matters. The
 * threshold and text cases call free functions that take a no-signal flag and a value.
 */
#include "editor/PhaseMeterState.h"

#include "tests/support/CommaLocale.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using tonvo::editor::correlationFillColour;
using tonvo::editor::correlationText;
using tonvo::editor::PhaseMeterReading;
using tonvo::editor::PhaseMeterState;
using tonvo::editor::phaseVerdict;
using tonvo::editor::stereoWidthFillColour;
using tonvo::editor::stereoWidthHint;
using tonvo::editor::stereoWidthOf;
using tonvo::editor::stereoWidthText;

namespace
{
    // A reading whose peak of -12 dB lies well above the -60 dB gate, so a tick with it counts as
    // signal whatever the other three values are.
    PhaseMeterReading loud (float mid, float side, float correlation)
    {
        return { mid, side, correlation, -12.0f };
    }

    // A reading for the silence gate: the default of -70 dB is under it, and the cases pass -60 or
    // -59.9 to probe the edge.
    PhaseMeterReading quiet (float peakDb = -70.0f)
    {
        return { 0.0f, 0.0f, 1.0f, peakDb };
    }
}

TEST (PhaseMeterState, WidthIsSideOverMidWithinZeroToTwo)
{
    // The ratio is limited at both ends: 3 / 1 becomes 2 and -1 / 1 becomes 0. With no mid to
    // divide by, the side decides: 0.5 gives the full 2, while 0 or 1e-6 gives 0. Tiny values
    // still divide once the mid is 2e-6.
    const std::tuple<float, float, float> cases[] = {
        // mid, side, width
        { 1.0f, 0.5f, 0.5f }, { 0.5f, 0.5f, 1.0f }, { 1.0f, 3.0f, 2.0f }, { 1.0f, -1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f },
        { 0.0f, 0.5f, 2.0f }, { 1e-6f, 0.5f, 2.0f }, { 0.0f, 0.0f, 0.0f }, { 0.0f, 1e-6f, 0.0f }, { 2e-6f, 1e-6f, 0.5f },
    };

    for (const auto& [mid, side, width] : cases)
        EXPECT_FLOAT_EQ (stereoWidthOf (mid, side), width) << mid << " / " << side;
}

TEST (PhaseMeterState, ReadingsAreSmoothedAndASteadyOneIsReachedExactly)
{
    PhaseMeterState state;
    // The correlation moves a tenth of the way per tick, so a 3.0 taken unlimited would give 0.3
    // here. The width starts at 1 and moves more slowly, by a twentieth: 1 towards 0 gives 0.95.
    EXPECT_EQ (state.tick (loud (1.0f, 0.0f, 3.0f)), PhaseMeterState::Goniometer::draw);
    EXPECT_FLOAT_EQ (state.smoothedCorrelation, 0.1f) << "the correlation limited to 1 first";
    EXPECT_FLOAT_EQ (state.smoothedWidth, 0.95f);
    EXPECT_FLOAT_EQ (state.smoothedMid, 0.1f);
    EXPECT_FLOAT_EQ (state.smoothedSide, 0.0f);

    // Out of phase for long: correlation -1 and width 2 exactly, so the width meter fills.
    for (int i = 0; i < 600; ++i)
        state.tick (loud (0.0f, 0.4f, -1.0f));

    // Compared with EXPECT_EQ on purpose: a plain running average can stall just short of its
    // target, and the meter would then stay slightly under full.
    EXPECT_EQ (state.smoothedCorrelation, -1.0f);
    EXPECT_EQ (state.smoothedWidth, 2.0f);
    EXPECT_EQ (state.smoothedMid, 0.0f);
    EXPECT_EQ (state.smoothedSide, 0.4f);

    // A reading that is not a number is left out; the next good one is followed again.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // One bad field rejects the whole reading. The second has a finite mid of 0.2, yet smoothedMid
    // must stay at 0.
    for (const auto& bad : { loud (nan, 0.4f, -1.0f), loud (0.2f, inf, 0.5f), loud (0.2f, 0.1f, nan) })
    {
        EXPECT_EQ (state.tick (bad), PhaseMeterState::Goniometer::draw) << "the gate still opens";
        EXPECT_EQ (state.smoothedCorrelation, -1.0f);
        EXPECT_EQ (state.smoothedWidth, 2.0f);
        EXPECT_EQ (state.smoothedMid, 0.0f);
        EXPECT_EQ (state.smoothedSide, 0.4f);
    }

    // From -1 a tenth of the distance to 1 is 0.2, hence -0.8. A NaN that had entered the average
    // would have made this NaN too.
    state.tick (loud (1.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ (state.smoothedCorrelation, -0.8f);
}

TEST (PhaseMeterState, FortyFiveQuietTicksSwitchToNoSignalAndClearOnce)
{
    PhaseMeterState state;

    for (int tick = 1; tick <= 44; ++tick)
        ASSERT_EQ (state.tick (quiet (-60.0f)), PhaseMeterState::Goniometer::keep) << "-60 dBFS is silence; tick " << tick;

    EXPECT_FALSE (state.noSignal) << "not on the 44th";
    EXPECT_EQ (state.tick (quiet()), PhaseMeterState::Goniometer::clear);
    EXPECT_TRUE (state.noSignal) << "the 45th";
    EXPECT_EQ (state.tick (quiet()), PhaseMeterState::Goniometer::keep) << "cleared once";
    // 46 quiet ticks have run by now; the count stops at 45.
    EXPECT_EQ (state.quietTicks, 45);

    // The gate opens strictly above -60 dB, and a single tick is enough.
    EXPECT_EQ (state.tick (quiet (-59.9f)), PhaseMeterState::Goniometer::draw);
    EXPECT_FALSE (state.noSignal);
    EXPECT_EQ (state.quietTicks, 0);

    // A louder tick in between starts the count again.
    for (int tick = 1; tick <= 30; ++tick)
        state.tick (quiet());

    state.tick (loud (0.5f, 0.1f, 0.9f));

    // Together with the 30 before the loud tick this makes 74 quiet ticks, so the gate would be
    // closed if the count had not gone back to 0.
    for (int tick = 1; tick <= 44; ++tick)
        state.tick (quiet());

    EXPECT_FALSE (state.noSignal);
}

TEST (PhaseMeterState, NothingHeardYetShowsAsNoSignal)
{
    // The gate counts from the start as before, but what the view shows has no
    // reading until a tick with signal: silence is not a correlation of 0.
    PhaseMeterState state;
    EXPECT_TRUE (state.showsNoSignal()) << "before any tick";

    // The two flags differ here: noSignal reports the gate, which has not closed yet, while
    // showsNoSignal() also covers a state that has had no signal so far.
    for (int tick = 1; tick <= 44; ++tick)
    {
        state.tick (quiet());
        ASSERT_FALSE (state.noSignal) << tick;
        ASSERT_TRUE (state.showsNoSignal()) << tick;
    }

    state.tick (loud (0.5f, 0.1f, 0.9f));
    EXPECT_FALSE (state.showsNoSignal());

    // Heard once, a short silence keeps the reading until the gate closes.
    for (int tick = 1; tick <= 44; ++tick)
    {
        state.tick (quiet());
        ASSERT_FALSE (state.showsNoSignal()) << tick;
    }

    state.tick (quiet());
    EXPECT_TRUE (state.noSignal);
    EXPECT_TRUE (state.showsNoSignal());
}

TEST (PhaseMeterState, TheHeldSpreadWaitsNinetyFramesBeforeItFalls)
{
    PhaseMeterState state;
    EXPECT_FLOAT_EQ (state.holdSpread (0.5f), 0.5f);

    // Narrower frames leave the held 0.5 alone for 90 calls; the 91st drops straight to the
    // current spread instead of sliding down.
    for (int frame = 1; frame <= 90; ++frame)
        ASSERT_FLOAT_EQ (state.holdSpread (0.2f), 0.5f) << frame;

    EXPECT_FLOAT_EQ (state.holdSpread (0.2f), 0.2f) << "the hold ran out";
    EXPECT_FLOAT_EQ (state.holdSpread (0.7f), 0.7f) << "a wider spread at once";
    state.clearSpread();
    EXPECT_FLOAT_EQ (state.heldSpread, 0.0f);
}

TEST (PhaseMeterState, VerdictsHintsAndMeterColoursByTheirThresholds)
{
    // The bounds belong to the worse verdict: exactly 0.7 is already a slight issue, 0.3 a problem
    // and -0.1 out of phase.
    const std::tuple<float, const char*, juce::uint32> verdicts[] = {
        { 1.0f, "IN PHASE", 0xff3fb058 }, { 0.71f, "IN PHASE", 0xff3fb058 }, { 0.7f, "SLIGHT ISSUE", 0xffe87c3a },
        { 0.31f, "SLIGHT ISSUE", 0xffe87c3a }, { 0.3f, "PHASE PROBLEM", 0xffcc6030 }, { -0.09f, "PHASE PROBLEM", 0xffcc6030 },
        { -0.1f, "OUT OF PHASE", 0xffcc3030 }, { -1.0f, "OUT OF PHASE", 0xffcc3030 },
    };

    for (const auto& [rho, word, colour] : verdicts)
    {
        EXPECT_STREQ (phaseVerdict (false, rho).word, word) << rho;
        EXPECT_EQ (phaseVerdict (false, rho).colour, colour) << rho;
    }

    // The flag outranks the value: a correlation of 1.0 would otherwise read "IN PHASE".
    EXPECT_STREQ (phaseVerdict (true, 1.0f).word, "NO SIGNAL");

    // Here a bound belongs to the wider band, so 0.5 is good and 1.5 very wide.
    const std::pair<float, const char*> hints[] = {
        { 0.0f, "Narrow - consider widening" }, { 0.49f, "Narrow - consider widening" }, { 0.5f, "Width looks good" },
        { 1.49f, "Width looks good" }, { 1.5f, "Very wide - check mono compatibility" },
        { 2.0f, "Very wide - check mono compatibility" },
    };

    for (const auto& [width, hint] : hints)
        EXPECT_STREQ (stereoWidthHint (false, width), hint) << width;

    EXPECT_STREQ (stereoWidthHint (true, 1.0f), "Play audio for a reading");

    // The bar has its own bounds of 0.5 and 0, apart from the verdict's: at 0.51 the fill is green
    // while the verdict says "SLIGHT ISSUE".
    const std::pair<float, juce::uint32> correlationFills[] = {
        { 0.51f, 0xff3fb058 }, { 0.5f, 0xffe87c3a }, { 0.01f, 0xffe87c3a }, { 0.0f, 0xffcc3030 }, { -1.0f, 0xffcc3030 },
    };

    for (const auto& [rho, colour] : correlationFills)
        EXPECT_EQ (correlationFillColour (rho), colour) << rho;

    const std::pair<float, juce::uint32> widthFills[] = {
        { 0.0f, 0xff4a8fe7 }, { 0.29f, 0xff4a8fe7 }, { 0.3f, 0xff3fb058 }, { 1.49f, 0xff3fb058 }, { 1.5f, 0xffe87c3a },
    };

    for (const auto& [width, colour] : widthFills)
        EXPECT_EQ (stereoWidthFillColour (width), colour) << width;
}

TEST (PhaseMeterState, MeterValuesPrintTheSameInEveryLocale)
{
    // Run once per locale with the same expected strings. A formatter that follows the locale
    // would write "+0,87" in the second run. Zero carries a plus sign, and without signal the text
    // is a dash whatever the value.
    const auto check = [] (const char* where)
    {
        SCOPED_TRACE (where);
        EXPECT_EQ (correlationText (false, 0.0f), "+0.00");
        EXPECT_EQ (correlationText (false, -0.5f), "-0.50");
        EXPECT_EQ (correlationText (false, 0.87f), "+0.87");
        EXPECT_EQ (correlationText (false, -0.12f), "-0.12");
        EXPECT_EQ (correlationText (false, 1.0f), "+1.00");
        EXPECT_EQ (correlationText (true, 0.5f), "-");
        EXPECT_EQ (stereoWidthText (false, 1.05f), "1.05");
        EXPECT_EQ (stereoWidthText (false, 2.0f), "2.00");
        EXPECT_EQ (stereoWidthText (false, 0.0f), "0.00");
        EXPECT_EQ (stereoWidthText (true, 1.0f), "-");
    };

    check ("C locale");
    TONVO_USE_COMMA_LOCALE (comma);
    check ("de_DE.UTF-8");
}
