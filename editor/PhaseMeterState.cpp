/*
 * Turns the master meter readings into the phase view's smoothed values, texts and colours, and
 * decides what happens to the goniometer. tick() takes one reading at a time: smoothing runs even
 * while the signal is quiet, and the signal gate looks at the sample peak alone. The free
 * functions hold no state. Smoothing and holding count calls, not time, so their speed follows the
 * caller's tick rate.
 */
#include "editor/PhaseMeterState.h"

#include "editor/EditorTexts.h"
#include "platform/NumberText.h"

#include <cmath>

namespace texts = tonvo::editor::texts;

namespace tonvo::editor
{

namespace
{
    constexpr juce::uint32 green = 0xff3fb058;
    constexpr juce::uint32 orange = 0xffe87c3a;
    constexpr juce::uint32 red = 0xffcc3030;
    constexpr juce::uint32 redOrange = 0xffcc6030;
    constexpr juce::uint32 blue = 0xff4a8fe7;

    constexpr float minimumLevel = 1e-6f;
    constexpr float signalGateDb = -60.0f;

    /** One step of a one-pole smoother. Close enough, it lands on a steady target: in
        float the plain step stalls a rounding step short of it, and a fully wide signal
        would never fill its meter. */
    void follow (float& value, float target, float factor) noexcept
    {
        value += (target - value) * factor;

        // The tolerance is absolute for targets up to 1 in size and relative above that, where
        // float steps grow coarser.
        if (std::abs (target - value) <= 1e-6f * juce::jmax (1.0f, std::abs (target)))
            value = target;
    }
}

float stereoWidthOf (float mid, float side) noexcept
{
    // The floor keeps near-silence out of the division. Mid 0.2 with side 0.5 gives 2.5, limited
    // to 2; side alone gives 2, and silence gives 0.
    if (mid > minimumLevel)
        return juce::jlimit (0.0f, 2.0f, side / mid);

    return side > minimumLevel ? 2.0f : 0.0f;
}

PhaseVerdict phaseVerdict (bool noSignal, float correlation) noexcept
{
    if (noSignal)
        return { texts::verdictNoSignal, 0 };

    // The limits are exclusive and tested from the top down: exactly 0.7 is a slight issue, 0 a
    // phase problem and -0.1 already out of phase.
    if (correlation > 0.7f)
        return { texts::verdictInPhase, green };

    if (correlation > 0.3f)
        return { texts::verdictSlightIssue, orange };

    if (correlation > -0.1f)
        return { texts::verdictPhaseProblem, redOrange };

    return { texts::verdictOutOfPhase, red };
}

const char* stereoWidthHint (bool noSignal, float width) noexcept
{
    if (noSignal)
        return texts::hintNoSignal;

    if (width < 0.5f)
        return texts::hintNarrow;

    return width < 1.5f ? texts::hintWidthGood : texts::hintVeryWide;
}

juce::String correlationText (bool noSignal, float correlation)
{
    if (noSignal)
        return texts::noValue;

    const auto number = tonvo::platform::NumberText::fixed ((double) correlation, 2);
    return juce::String (correlation >= 0.0f ? "+" : "") + juce::String (number);
}

juce::String stereoWidthText (bool noSignal, float width)
{
    if (noSignal)
        return texts::noValue;

    return juce::String (tonvo::platform::NumberText::fixed ((double) width, 2));
}

juce::uint32 correlationFillColour (float correlation) noexcept
{
    // These steps are separate from phaseVerdict()'s: 0.6 fills green while its verdict is a
    // slight issue.
    return correlation > 0.5f ? green : correlation > 0.0f ? orange : red;
}

juce::uint32 stereoWidthFillColour (float width) noexcept
{
    return width < 0.3f ? blue : width < 1.5f ? green : orange;
}

//==============================================================================
PhaseMeterState::Goniometer PhaseMeterState::tick (const PhaseMeterReading& reading)
{
    const float m = reading.mid, s = reading.side, c = reading.correlation;

    // A single NaN or infinity would stay in the smoothed values for good, so such a reading
    // leaves all four unchanged.
    if (std::isfinite (m) && std::isfinite (s) && std::isfinite (c))
    {
        const float w = stereoWidthOf (m, s);
        follow (smoothedCorrelation, juce::jlimit (-1.0f, 1.0f, c), 0.1f);
        // Width moves at half the rate of the others: its gap to a steady target halves in about
        // 14 ticks instead of 7.
        follow (smoothedWidth, w, 0.05f);
        follow (smoothedMid, m, 0.1f);
        follow (smoothedSide, s, 0.1f);
    }

    // One tick above the gate ends the silence at once. A NaN peak fails this comparison and
    // counts as quiet.
    if (reading.samplePeakDb > signalGateDb)
    {
        quietTicks = 0;
        noSignal = false;
        signalHeard = true;
        return Goniometer::draw;
    }

    // The count stops at its limit, so a silence returns clear on one tick, and keep before and
    // after it.
    if (quietTicks < quietTicksToNoSignal)
    {
        ++quietTicks;

        if (quietTicks == quietTicksToNoSignal)
        {
            noSignal = true;
            return Goniometer::clear;
        }
    }

    return Goniometer::keep;
}

float PhaseMeterState::holdSpread (float normalisedSide)
{
    // A larger value replaces the held one immediately and restarts the hold. After 0.8, a steady
    // 0.3 still returns 0.8 for 90 calls; the next call takes 0.3.
    if (normalisedSide > heldSpread || spreadHoldTicks < 1)
    {
        heldSpread = normalisedSide;
        spreadHoldTicks = 90;
    }
    else
    {
        --spreadHoldTicks;
    }

    return heldSpread;
}

} // namespace tonvo::editor
