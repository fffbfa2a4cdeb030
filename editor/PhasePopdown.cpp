/*
 * Shows the master bus's phase and stereo picture, driven by one 50 ms timer. Each tick passes the
 * processor's readings to the state object, whose answer decides whether the off-screen goniometer
 * image gets another frame, stays as it is or is wiped; a repaint follows in each case. Painting
 * scales that image into the panel and adds points, meters and texts from the smoothed values in
 * the same state. Image, state and random generator are shared by tick and paint without a lock,
 * so both must stay on the message thread.
 */
#include "editor/PhasePopdown.h"

#include "editor/EditorTexts.h"
#include "editor/LiveViewReadings.h"
#include "ui/ThemeColours.h"

#include <cmath>

using namespace tonvo::ui;

namespace texts = tonvo::editor::texts;

namespace tonvo::editor
{

namespace
{
    constexpr int imageSize = 160;
    constexpr int tickIntervalMs = 50;
    constexpr juce::uint32 zeroMarkColour = 0xff2a2d3a;

    /** Red at correlation -1, green at +1. */
    float hueOf (float correlation) noexcept
    {
        // Maps -1..1 onto hue 0..0.33: -1 gives 0 (red), 0 gives 0.165 (yellow), +1 gives 0.33
        // (green). The limit keeps the hue inside that arc for a correlation slightly out of
        // range.
        return (juce::jlimit (-1.0f, 1.0f, correlation) + 1.0f) * 0.5f * 0.33f;
    }
}

//==============================================================================
PhasePopdown::PhasePopdown (TonvoAudioProcessor& processorToFollow)
    : processor (processorToFollow),
      goniometer (juce::Image::ARGB, imageSize, imageSize, true)
{
    // The image is created transparent, so it gets its background before the first paint can show
    // it.
    juce::Graphics (goniometer).fillAll (ThemeColours::background);

    closeButton.setButtonText (texts::closeMark);
    closeButton.setColour (juce::TextButton::buttonColourId, ThemeColours::surface);
    closeButton.setColour (juce::TextButton::textColourOffId, ThemeColours::textDim);
    closeButton.onClick = [this]
    {
        // Looked up at the click, so the owner may set onClose at any time after construction.
        if (onClose)
            onClose();
        else
            setVisible (false);
    };
    addAndMakeVisible (closeButton);

    // The state counts ticks, not time: another interval would also change the 2.25 s until
    // silence shows and the 4.5 s the spread is held.
    startTimer (tickIntervalMs);
}

PhasePopdown::~PhasePopdown()
{
    // Stopped here, while the image and the state still exist; the Timer base is destroyed after
    // them.
    stopTimer();
}

//==============================================================================
void PhasePopdown::timerCallback()
{
    // tick() updates the smoothed values before it returns, so the cloud below is drawn from this
    // tick's reading.
    switch (state.tick (readPhaseMeters (processor)))
    {
        case PhaseMeterState::Goniometer::draw:
            drawGoniometerCloud (state.smoothedCorrelation, state.smoothedMid, state.smoothedSide);
            break;
        case PhaseMeterState::Goniometer::clear:
            clearGoniometer();
            break;
        case PhaseMeterState::Goniometer::keep:
            break;
    }

    repaint();
}

void PhasePopdown::clearGoniometer()
{
    // Full alpha replaces the old picture in one go; a translucent fill would leave traces of the
    // cloud. The held spread goes too, so that its marks do not return with the next sound.
    juce::Graphics (goniometer).fillAll (ThemeColours::background.withAlpha ((juce::uint8) 255));
    state.clearSpread();
}

void PhasePopdown::drawGoniometerCloud (float correlation, float mid, float side)
{
    juce::Graphics g (goniometer);

    // A translucent wash over the last frames fades them out over about a second.
    g.setColour (ThemeColours::background.withAlpha ((juce::uint8) 33));
    // Each frame keeps 222/255 (about 87 %) of the earlier picture, so after 20 ticks about 6 % of
    // a point is left. The wash comes before the new points, which would otherwise be dimmed at
    // once.
    g.fillRect (goniometer.getBounds());

    const float cx = (float) goniometer.getWidth() * 0.5f;
    const float cy = (float) goniometer.getHeight() * 0.5f;
    const float radius = cx * 0.78f;

    // Dividing by the larger value makes the shape follow the ratio, not the loudness: mid 0.2 and
    // side 0.1 give mn = 1 and sn = 0.5. The floor of 1e-6 prevents a division by zero; with both
    // at 0 the points gather in the centre.
    const float larger = juce::jmax (juce::jmax (mid, side), 1e-6f);
    const float mn = mid / larger, sn = side / larger;
    const float hue = hueOf (correlation);

    g.setColour (juce::Colour::fromHSV (hue, 0.8f, 0.9f, 56.0f / 255.0f));

    for (int i = 0; i < 14; ++i)
    {
        // Two values in 0..1 become offsets in -1..1, sideways by side and upwards by mid. With sn
        // = 0.5 and a radius of 62.4 px a point lands within 31.2 px of the centre line; the 1.5
        // centres the 3 px dot.
        const float r1 = random.nextFloat();
        const float r2 = random.nextFloat();
        const float x = cx + (2.0f * r2 - 1.0f) * sn * radius - 1.5f;
        const float y = cy - (2.0f * r1 - 1.0f) * mn * radius - 1.5f;
        g.fillEllipse (x, y, 3.0f, 3.0f);
    }

    // Call this once per drawn frame, as the hold is counted in frames. The two marks mirror each
    // other on the horizontal axis.
    const float held = state.holdSpread (sn);
    g.setColour (juce::Colour::fromHSV (hue, 0.5f, 1.0f, 115.0f / 255.0f));
    g.fillEllipse (cx + held * radius - 2.0f, cy - 2.0f, 4.0f, 4.0f);
    g.fillEllipse (cx - held * radius - 2.0f, cy - 2.0f, 4.0f, 4.0f);
}

//==============================================================================
void PhasePopdown::resized()
{
    closeButton.setBounds (getWidth() - 22, 2, 18, 14);
}

void PhasePopdown::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const float rho = state.smoothedCorrelation;
    const float w = state.smoothedWidth;
    // Also true before any signal has come, when state.noSignal alone is still false.
    const bool noSignal = state.showsNoSignal();

    g.fillAll (ThemeColours::panel);
    g.setColour (ThemeColours::divider);
    g.drawRect (getLocalBounds(), 1);

    g.setColour (ThemeColours::textDim);
    g.setFont (juce::Font (13.0f, juce::Font::plain));
    g.drawText (texts::phaseTitle, 12, 4, 160, 14, juce::Justification::centredLeft, true);

    // The goniometer, scaled into a square of up to 160 px.
    const int v = juce::jmin (imageSize, W - 40);
    // A width of 180 gives v = 140 and gx = 20; from 200 up v stays at 160 and gx centres it. At
    // 40 or less v is not positive and no image is drawn. The rows below are placed from v, so
    // they move up with a smaller square.
    const int gx = (W - v) / 2;

    if (v > 0)
        g.drawImage (goniometer, gx, 22, v, v, 0, 0, goniometer.getWidth(), goniometer.getHeight());

    if (noSignal)
    {
        g.setColour (ThemeColours::border);
        g.setFont (juce::Font (11.0f, juce::Font::plain));
        g.drawText (texts::goniometerNoSignal, gx, v / 2 + 14, v, 16, juce::Justification::centred, true);
    }

    const float cx = (float) gx + (float) v * 0.5f;
    const float cy = 22.0f + (float) v * 0.5f;
    g.setColour (ThemeColours::panel.brighter (0.15f));
    g.drawLine (cx, 26.0f, cx, (float) (v + 18), 0.6f);
    g.drawLine ((float) (gx + 4), cy, (float) (gx + v - 4), cy, 0.6f);

    if (! noSignal)
    {
        // For channels of equal power these are the mid and side parts: correlation 1 gives a = 1,
        // b = 0 (a vertical line), -1 the reverse, 0 gives 0.71 for both. jmax keeps a value just
        // outside -1..1 from making the root NaN.
        const float a = std::sqrt (juce::jmax (0.0f, (rho + 1.0f) * 0.5f));
        const float b = std::sqrt (juce::jmax (0.0f, (1.0f - rho) * 0.5f));
        const float spreadX = b * juce::jlimit (0.1f, 2.0f, w);
        const float radius = (float) v * 0.5f * 0.78f;
        g.setColour (juce::Colour::fromHSV (hueOf (rho), 0.75f, 1.0f, 0.92f));

        for (int i = 0; i < 8; ++i)
        {
            const float r1 = random.nextFloat();
            const float r2 = random.nextFloat();
            // spreadX can reach 2, which is 124.8 px at full size, while the square ends 80 px
            // from its centre. The limits hold such points at the edge with their 4 px dot inside.
            const float px = juce::jlimit ((float) gx + 2.0f, (float) (gx + v) - 2.0f,
                                           cx + (2.0f * r2 - 1.0f) * spreadX * radius);
            const float py = juce::jlimit (24.0f, (float) (v + 20), cy - (2.0f * r1 - 1.0f) * a * radius);
            g.fillEllipse (px - 2.0f, py - 2.0f, 4.0f, 4.0f);
        }
    }

    g.setColour (ThemeColours::divider);
    g.drawRect (gx, 22, v, v, 1);

    g.setColour (ThemeColours::border.brighter (0.6f));
    g.setFont (juce::Font (11.0f, juce::Font::plain));
    g.drawText ("L", gx + 2, v / 2 + 16, 10, 12, juce::Justification::centred, false);
    g.drawText ("R", gx + v - 12, v / 2 + 16, 10, 12, juce::Justification::centred, false);
    g.drawText ("+", gx + v / 2 - 6, 24, 12, 10, juce::Justification::centred, false);
    g.drawText ("-", gx + v / 2 - 6, v + 10, 12, 10, juce::Justification::centred, false);

    // Meters.
    const int innerW = W - 24;
    const int meterW = innerW - 52;
    // The running top of the next row, starting 14 px below the square; every block below advances
    // it.
    int y = v + 36;

    // These helpers leave their colour and font set on g, so each fill after them sets its own
    // colour first.
    const auto caption = [&] (const char* text, int top)
    {
        g.setColour (ThemeColours::textDim);
        g.setFont (juce::Font (11.0f, juce::Font::plain));
        g.drawText (text, 12, top, innerW, 12, juce::Justification::centredLeft, true);
    };

    const auto track = [&] (int top)
    {
        g.setColour (ThemeColours::surface);
        g.fillRect (12, top, meterW, 14);
        g.setColour (ThemeColours::divider);
        g.drawRect (12, top, meterW, 14, 1);
    };

    const auto value = [&] (const juce::String& text, int top)
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (12.0f, juce::Font::plain));
        g.drawText (text, meterW + 16, top, 46, 14, juce::Justification::centredLeft, false);
    };

    caption (texts::correlationCaption, y);
    y += 14;
    track (y);
    g.setColour (juce::Colour (zeroMarkColour));
    g.fillRect (meterW / 2 + 12, y, 1, 14);

    if (! noSignal)
    {
        g.setColour (juce::Colour (correlationFillColour (rho)).withAlpha (0.8f));
        // The whole track stands for -1..1: with meterW = 200 a correlation of 0.5 fills 150 - 2 =
        // 148 px. The 2 px spare the frame, and jmax turns the -2 at correlation -1 into an empty
        // bar.
        g.fillRect (13, y + 1, juce::jmax (0, (int) std::floor ((float) meterW * (rho + 1.0f) * 0.5f) - 2), 12);
    }

    value (correlationText (noSignal, rho), y);

    y += 24;
    caption (texts::widthCaption, y);
    y += 14;
    track (y);
    g.setColour (juce::Colour (stereoWidthFillColour (w)).withAlpha ((juce::uint8) 204));
    // The whole track stands for 0..2, so a width of 1 fills half of it and anything wider than 2
    // stops at the end.
    g.fillRect (13, y + 1, juce::jmax (0, (int) std::floor ((float) meterW * juce::jmin (w * 0.5f, 1.0f)) - 2), 12);
    g.setColour (ThemeColours::border.brighter (0.6f));
    g.fillRect (12 + (int) std::floor (0.3f * (float) meterW), y, 1, 14);
    g.fillRect (12 + (int) std::floor (0.75f * (float) meterW), y, 1, 14);
    value (stereoWidthText (noSignal, w), y);

    // Verdict and hint.
    y += 24;
    const auto verdict = phaseVerdict (noSignal, rho);
    // Without signal the verdict's colour is 0, fully transparent, which would hide the outline,
    // dot and word.
    const auto verdictColour = noSignal ? ThemeColours::border : juce::Colour (verdict.colour);
    const juce::Rectangle<float> box (12.0f, (float) y, (float) innerW, 20.0f);
    g.setColour (verdictColour.withAlpha ((juce::uint8) 38));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (verdictColour);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    g.fillEllipse (20.0f, (float) y + 6.0f, 8.0f, 8.0f);
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.drawText (verdict.word, 34, y, innerW - 26, 20, juce::Justification::centredLeft, true);

    g.setColour (ThemeColours::textDim);
    g.setFont (juce::Font (11.0f, juce::Font::plain));
    // With the full square y is 272 here and the hint ends at 312. Nothing above looks at
    // getHeight(), so a lower panel loses its last lines.
    g.drawText (stereoWidthHint (noSignal, w), 12, y + 28, innerW, 12, juce::Justification::centredLeft, true);
}

} // namespace tonvo::editor
