#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace tonvo::editor
{

//==============================================================================
/** The master values the phase view follows, as the audio thread last published them. */
struct PhaseMeterReading
{
    float mid = 0.0f;             ///< RMS of (L + R) / 2, linear
    float side = 0.0f;            ///< RMS of (R - L) / 2, linear
    float correlation = 0.0f;     ///< -1..1
    float samplePeakDb = -70.0f;  ///< the last block's sample peak, dBFS
};

/** Side over mid, limited to 0..2; with no mid (at most 1e-6) 2 when there is side,
    else 0. */
float stereoWidthOf (float mid, float side) noexcept;

//==============================================================================
/** The verdict line of a correlation, in its colour (0 for "NO SIGNAL", which is drawn
    in the scheme's border colour). */
struct PhaseVerdict
{
    const char* word;
    juce::uint32 colour;
};

PhaseVerdict phaseVerdict (bool noSignal, float correlation) noexcept;

/** The hint under the verdict, by the smoothed width. */
const char* stereoWidthHint (bool noSignal, float width) noexcept;

/** The correlation as printed beside its meter: "+" for 0 and above, two decimals
    ("+0.87", "-0.12"); "-" without signal. Never depends on the process locale. */
juce::String correlationText (bool noSignal, float correlation);

/** The width as printed beside its meter: two decimals ("1.05"); "-" without signal. */
juce::String stereoWidthText (bool noSignal, float width);

/** The correlation meter's fill: green above 0.5, orange above 0, else red. */
juce::uint32 correlationFillColour (float correlation) noexcept;

/** The width meter's fill: blue below 0.3, green below 1.5, else orange. */
juce::uint32 stereoWidthFillColour (float width) noexcept;

//==============================================================================
/**
    What the phase and stereo view shows, as plain data: the smoothed correlation,
    width, mid and side, the silence gate and the held spread of the goniometer cloud.

    The gate: a tick with the master sample peak above -60 dBFS has signal; 45 ticks in
    a row without (2.25 s at 50 ms) switch to no signal and clear the goniometer once;
    the first tick with signal switches back. Until the first tick with signal there is
    no reading at all, so the view shows no signal from its start (a silent master is
    not a correlation of 0, which would read as a phase problem). A reading that is not finite (the host's
    audio is outside input) leaves the smoothed values as they are for that tick.
    Smoothing is one-pole (correlation, mid and side by 0.1 a tick, width by 0.05) and
    lands exactly on a steady reading once within a millionth of it.
*/
class PhaseMeterState
{
public:
    /** What a tick does to the goniometer image. */
    enum class Goniometer
    {
        draw,   ///< draw one frame of the cloud from the smoothed values
        keep,   ///< leave the image as it is (silent, not yet for long)
        clear   ///< silent for long enough: clear it now
    };

    /** Ticks without signal that switch to no signal. */
    static constexpr int quietTicksToNoSignal = 45;

    /** One tick: smoothing, then the gate. */
    Goniometer tick (const PhaseMeterReading& reading);

    /** The spread hold of the cloud (`normalisedSide` 0..1): a wider spread, or one
        whose hold ran out, is held for 90 frames (4.5 s). Returns the held spread. */
    float holdSpread (float normalisedSide);

    /** The held spread back to 0, as a cleared goniometer has it. */
    void clearSpread() noexcept   { heldSpread = 0.0f; }

    /** What the view shows: no signal while the gate says so, and before the first tick
        with signal. */
    bool showsNoSignal() const noexcept { return noSignal || ! signalHeard; }

    float smoothedCorrelation = 0.0f;
    float smoothedWidth = 1.0f;
    float smoothedMid = 0.0f;
    float smoothedSide = 0.0f;
    std::int32_t quietTicks = 0;
    bool noSignal = false;
    bool signalHeard = false; ///< a tick with signal came since construction
    float heldSpread = 0.0f;
    std::int32_t spreadHoldTicks = 0;
};

} // namespace tonvo::editor
