/*
 * Draws a live spectrum panel by polling the processor on a timer and painting from what the last
 * tick left behind. Each tick fills one reusable buffer of readings, folds it into the view state,
 * which does the peak holding and the ranking of findings, then brings the reference buttons in
 * line and asks for a repaint. Painting chooses between two views and only reads that state, so a
 * click in the header needs no more than a repaint. The user's reference choices are kept apart
 * from the buttons' toggle states, because a button also goes dark when its slot has no curve.
 */
#include "editor/SpectrumPopdown.h"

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
    // About 15 ticks a second. The state's peak hold decays once per tick, so a longer interval
    // also makes the held values fall more slowly.
    constexpr int tickIntervalMs = 66;

    /** The references in the Bands view: colour, dash and gap (px). */
    struct ReferenceMarkStyle
    {
        juce::uint32 colour;
        float dash, gap;
    };

    // One entry per reference slot; the array's size drives the mark and legend loops of the Bands
    // view. The dash patterns differ as well as the colours, so marks at nearly the same height
    // can still be told apart.
    constexpr std::array<ReferenceMarkStyle, 3> referenceMarkStyles {{
        { 0xffffd060, 6.0f, 3.0f }, { 0xff60d0ff, 4.0f, 3.0f }, { 0xffb060ff, 3.0f, 2.0f }
    }};

    /** The references' curves in the FFT view. */
    constexpr std::array<juce::uint32, 3> referenceCurveColours { 0xffe8b84a, 0xff4ec96b, 0xffa07ae0 };

    constexpr juce::uint32 findingTagFill = 0xcc080a10;

    // Positions of the vertical grid lines only. The labels under the plot come from their own
    // list, so the two can change separately.
    constexpr std::array<float, 16> frequencyGridHz {
        20.0f, 30.0f, 50.0f, 80.0f, 100.0f, 200.0f, 300.0f, 500.0f, 800.0f, 1000.0f, 2000.0f, 3000.0f, 5000.0f,
        8000.0f, 10000.0f, 20000.0f
    };

    // Rounds down on both sides of zero, where a plain cast would round towards it: -0.5 gives -1,
    // not 0.
    int floorToInt (float value) noexcept
    {
        return (int) std::floor (value);
    }

    juce::Font plainFont (float height)
    {
        return juce::Font (height, juce::Font::plain);
    }
}

//==============================================================================
SpectrumPopdown::SpectrumPopdown (TonvoAudioProcessor& processorToFollow)
    : processor (processorToFollow),
      readings (std::make_unique<SpectrumReadings>())
{
    closeButton.setButtonText (texts::closeMark);
    bandsButton.setButtonText (texts::bandsButton);
    fftButton.setButtonText (texts::fftButton);

    // With a handler set, the panel does not hide itself; hiding is then up to the handler.
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
        else
            setVisible (false);
    };
    // Nothing is recomputed on a switch, since each tick updates the state for both views
    // whichever is shown.
    bandsButton.onClick = [this]
    {
        view = View::bands;
        repaint();
    };
    fftButton.onClick = [this]
    {
        view = View::fft;
        repaint();
    };

    for (auto* button : { &closeButton, &bandsButton, &fftButton })
        styleButton (*button);

    for (std::size_t k = 0; k < referenceButtons.size(); ++k)
    {
        auto& button = referenceButtons[k];
        button.setButtonText (texts::referenceButtons[k]);
        // The button flips its own toggle state before onClick runs, so the handler below reads
        // the new choice.
        button.setClickingTogglesState (true);
        button.onClick = [this, k]
        {
            referenceVisible[k] = referenceButtons[k].getToggleState();
            repaint();
        };
        addAndMakeVisible (button);
    }

    // Brings the buttons in line with the state at once, so they are not shown wrongly until the
    // first tick.
    showReferenceButtons();
    startTimer (tickIntervalMs);
}

SpectrumPopdown::~SpectrumPopdown()
{
    // The Timer base outlives the state and the readings that the callback uses, so ticking ends
    // before those members are destroyed.
    stopTimer();
}

void SpectrumPopdown::styleButton (juce::TextButton& button)
{
    // The look-and-feel gives buttons surface, textDim, accent and text as the scheme
    // has them now; colours copied into the button would keep the scheme it was built in.
    addAndMakeVisible (button);
}

//==============================================================================
void SpectrumPopdown::timerCallback()
{
    // The order matters: the buttons depend on referenceCopied, which tick may just have changed,
    // and the repaint must show the state after both.
    readSpectrumReadings (processor, state, *readings);
    state.tick (*readings);
    showReferenceButtons();
    repaint();
}

void SpectrumPopdown::showReferenceButtons()
{
    // A button is lit only while its slot has a reference curve to show; the user's
    // choice waits in referenceVisible for the next reference loaded there.
    for (std::size_t k = 0; k < referenceButtons.size(); ++k)
    {
        auto& button = referenceButtons[k];
        const bool there = state.referenceCopied[k];

        if (button.isEnabled() != there)
            button.setEnabled (there);

        // No notification, because onClick would store the unlit state as the user's choice. When
        // a reference is unloaded, its button goes dark while referenceVisible stays true, and the
        // next reference in that slot lights it again.
        if (const bool lit = there && referenceVisible[k]; button.getToggleState() != lit)
            button.setToggleState (lit, juce::dontSendNotification);
    }
}

void SpectrumPopdown::resized()
{
    // These three buttons follow the right edge, while the reference buttons sit at fixed
    // positions ending at x 256. The Bands button starts at width - 112, so the groups stay clear
    // of each other from a width of 368 up.
    const int width = getWidth();
    closeButton.setBounds (width - 22, 2, 20, 14);
    fftButton.setBounds (width - 66, 2, 40, 14);
    bandsButton.setBounds (width - 112, 2, 42, 14);

    for (int k = 0; k < (int) referenceButtons.size(); ++k)
        referenceButtons[(std::size_t) k].setBounds (170 + 30 * k, 2, 26, 14);
}

void SpectrumPopdown::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::panel);
    g.setColour (ThemeColours::divider);
    g.drawRect (getLocalBounds(), 1);

    g.setColour (ThemeColours::textDim);
    g.setFont (plainFont (11.0f));
    // The title's box ends at x 158, short of the first reference button at 170.
    g.drawText (view == View::bands ? texts::bandsTitle : texts::fftTitle, 8, 4, 150, 12,
                juce::Justification::centredLeft, false);

    if (view == View::bands)
        paintBands (g);
    else
        paintFft (g);
}

//==============================================================================
void SpectrumPopdown::paintBands (juce::Graphics& g)
{
    // Margins are 12 px on each side, 54 px above for the band names and 50 px below for the
    // ranges and the legend. A panel of 724 by 404 gives a plot of 700 by 300, columns 100 px
    // apart and a baseline at y 354.
    const int W = getWidth(), H = getHeight();
    const float plotW = (float) (W - 24);
    const float plotH = (float) (H - 104);
    const float colW = plotW / 7.0f;
    const float top = 54.0f;
    const float bottom = plotH + top;
    const auto& rows = state.rows;
    const auto& text = ThemeColours::text;

    // The master's marks are its shape, the strongest band at full height; the bars and
    // the reference marks are plain shares.
    float strongest = 1e-9f;

    // The starting value above zero keeps the later division defined: with a silent master every
    // share is 0, and 0 / 1e-9 puts the marks on the baseline.
    for (const auto share : state.masterBandShares)
        strongest = juce::jmax (strongest, share);

    g.setFont (plainFont (8.0f));

    for (std::size_t i = 0; i < texts::gridLabels.size(); ++i)
    {
        // Each line is a quarter of the plot height above the one before, on the same linear scale
        // as the bars, so the second line marks a share of 0.5.
        const float y = bottom - plotH * 0.25f * (float) (i + 1);
        g.setColour (text.withAlpha (0.08f));
        g.fillRect (juce::Rectangle<float> (12.0f, y, plotW - 4.0f, 1.0f));
        g.setColour (ThemeColours::border.withAlpha (0.5f));
        g.drawText (texts::gridLabels[i], 0, floorToInt (y) - 5, 10, 10, juce::Justification::centredRight, false);
    }

    for (int b = 0; b < SpectrumViewState::numBands; ++b)
    {
        const auto band = (std::size_t) b;
        const float x = 12.0f + (float) b * colW;
        const float innerW = colW - 4.0f;

        g.setColour (text.withAlpha (b % 2 == 0 ? 0.04f : 0.024f));
        g.fillRect (juce::Rectangle<float> (x, top, innerW, plotH));

        // The 4 px strip fills the gap to the next column, so the last column has none.
        if (b < 6)
        {
            g.setColour (text.withAlpha (0.09f));
            g.fillRect (juce::Rectangle<float> (x + innerW, top, 4.0f, plotH));
        }

        g.setColour (ThemeColours::textDim);
        g.setFont (plainFont (12.0f));
        g.drawText (texts::bandLabels[band], floorToInt (x), 28, floorToInt (innerW), 12, juce::Justification::centred, false);
        g.setColour (ThemeColours::textDim.withAlpha (0.45f));
        g.setFont (plainFont (9.0f));
        g.drawText (texts::bandSubLabels[band], floorToInt (x), 41, floorToInt (innerW), 11, juce::Justification::centred,
                    false);

        // The finding, one per band: masking before buildup before hot.
        const auto mark = state.findingMark (b);

        if (mark.kind != BandFindingMark::Kind::none)
        {
            // These starting values suit a hot band. Buildup replaces only the tag, masking both
            // the tag and its colour, since findingMark sets no tag colour for masking.
            juce::Colour tagText (mark.tagColour);
            const char* tag = texts::hotTag;

            if (mark.kind == BandFindingMark::Kind::masking)
            {
                const juce::Colour c (mark.colour);
                const float segH = plotH * 0.25f;

                g.setColour (c.withAlpha (0.22f));

                // Segments are quarters of the plot stacked from the baseline, each inset by 1 px
                // at both ends so that a seam shows between them. At a plot height of 300, three
                // segments reach 225 px up, where the line drawn next caps the stack.
                for (int j = 1; j <= mark.segments; ++j)
                    g.fillRect (juce::Rectangle<float> (x, bottom - (float) j * segH + 1.0f, innerW, segH - 2.0f));

                g.setColour (c.withAlpha (0.85f));
                g.fillRect (juce::Rectangle<float> (x, bottom - (float) mark.segments * segH, innerW, 2.0f));
                tagText = c.brighter (0.35f);
                tag = texts::maskingTag;
            }
            else
            {
                // Buildup and hot tint the whole column whatever their level. Their colours
                // already carry their own alpha, so none is applied here.
                g.setColour (juce::Colour (mark.colour));
                g.fillRect (juce::Rectangle<float> (x, top, innerW, plotH));
                g.setColour (juce::Colour (mark.lineColour));
                g.fillRect (juce::Rectangle<float> (x, top, innerW, 2.0f));

                if (mark.kind == BandFindingMark::Kind::buildup)
                    tag = texts::buildupTag;
            }

            g.setColour (juce::Colour (findingTagFill));
            g.fillRoundedRectangle (x + 2.0f, 57.0f, innerW - 4.0f, 13.0f, 3.0f);
            g.setColour (tagText);
            g.setFont (plainFont (9.0f));
            g.drawText (tag, floorToInt (x), 58, floorToInt (innerW), 13, juce::Justification::centred, true);
        }

        if (! rows.empty())
        {
            // The channels share the column evenly: four rows in 96 px get 24 px each, of which 1
            // px is left as a gap. The check for empty rows above also prevents a division by
            // zero.
            const float barW = innerW / (float) rows.size();

            for (std::size_t j = 0; j < rows.size(); ++j)
            {
                // Shares are indexed by slot, not by position in rows, because rows leaves out
                // absent channels: with Readers in slots 2 and 5, j is 0 and 1.
                const float share = state.channelBandShares[(std::size_t) rows[j].slot][band];
                // The cast selects the overload that takes alpha as 0..255; 204 is an opacity of
                // 0.8.
                g.setColour (channelColourFor (rows[j].slot).withAlpha ((juce::uint8) 204));
                g.fillRect (juce::Rectangle<float> (x + (float) j * barW, bottom - plotH * share, barW - 1.0f, plotH * share));
            }
        }

        // The square root lifts the weaker bands so they stay readable beside the strongest. With
        // a strongest share of 0.4, a band at 0.1 is marked at half height rather than a quarter.
        const float masterMark = std::sqrt (state.masterBandShares[band] / strongest);
        g.setColour (text.withAlpha ((juce::uint8) 140));
        g.fillRect (juce::Rectangle<float> (x, bottom - plotH * masterMark - 1.0f, innerW, 2.0f));

        for (std::size_t k = 0; k < referenceMarkStyles.size(); ++k)
        {
            // The marks need only the band shares, so being analysed is enough; the spectrum need
            // not have been copied.
            if (! state.referenceAnalysed[k])
                continue;

            const auto& style = referenceMarkStyles[k];
            const float y = bottom - plotH * state.referenceBandShares[k][band] - 1.0f;
            g.setColour (juce::Colour (style.colour).withAlpha ((juce::uint8) 191));
            bool dash = true;

            // Alternates dash and gap from the column's left edge and cuts the last piece at its
            // right edge. With 6 and 3 px in a 20 px column, the dashes cover 0 to 6, 9 to 15 and
            // 18 to 20. The dash and gap lengths must not both be zero, or the position would
            // never advance.
            for (float position = x, end = x + innerW; position < end; dash = ! dash)
            {
                const float length = juce::jmin (dash ? style.dash : style.gap, end - position);

                if (dash)
                    g.fillRect (juce::Rectangle<float> (position, y, length, 1.5f));

                position += length;
            }
        }

        g.setColour (ThemeColours::textDim.darker (0.15f));
        g.setFont (plainFont (10.0f));
        g.drawText (texts::bandRangeLabels[band], floorToInt (x), floorToInt (bottom) + 5, floorToInt (innerW), 11,
                    juce::Justification::centred, false);
    }

    // Legend.
    const int legendY = H - 22;

    // The hint takes the place of the whole legend, the master and reference entries included.
    // Returning here also keeps the entry width below from dividing by zero.
    if (rows.empty())
    {
        g.setColour (ThemeColours::border.brighter (0.6f));
        g.setFont (plainFont (13.0f));
        g.drawText (texts::noReadersHint, 0, legendY - 2, W, 14, juce::Justification::centred, false);
        return;
    }

    // Channel entries are at most 90 px wide and shrink when there are many: at a width of 724,
    // seven rows get 90 px and ten get 70. Long names are cut with an ellipsis.
    const float entryW = juce::jmin (90.0f, (float) (W - 24) / (float) rows.size());
    const auto legendText = ThemeColours::textDim.brighter (0.1f);
    float x = 12.0f;
    g.setFont (plainFont (12.0f));

    for (const auto& row : rows)
    {
        g.setColour (channelColourFor (row.slot));
        g.fillRect (juce::Rectangle<float> (x, (float) legendY + 3.0f, 7.0f, 7.0f));
        g.setColour (legendText);
        g.drawText (row.label, floorToInt (x + 10.0f), legendY, floorToInt (entryW - 12.0f), 14,
                    juce::Justification::centredLeft, true);
        x += entryW;
    }

    g.setColour (text.withAlpha ((juce::uint8) 140));
    g.fillRect (juce::Rectangle<float> (x, (float) legendY + 6.0f, 14.0f, 2.0f));
    g.setColour (legendText);
    g.drawText (texts::masterLegend, floorToInt (x + 18.0f), legendY, 44, 14, juce::Justification::centredLeft, false);
    x += 62.0f;

    for (std::size_t k = 0; k < referenceMarkStyles.size(); ++k)
    {
        if (! state.referenceAnalysed[k])
            continue;

        g.setColour (juce::Colour (referenceMarkStyles[k].colour).withAlpha ((juce::uint8) 204));
        // Two short dashes stand for the dashed marks, unlike the master's solid one.
        g.fillRect (juce::Rectangle<float> (x, (float) legendY + 6.0f, 5.0f, 2.0f));
        g.fillRect (juce::Rectangle<float> (x + 7.0f, (float) legendY + 6.0f, 5.0f, 2.0f));
        g.setColour (legendText);
        g.drawText (texts::referenceLegend + juce::String ((int) k + 1), floorToInt (x + 16.0f), legendY, 34, 14,
                    juce::Justification::centredLeft, false);
        x += 54.0f;
    }
}

//==============================================================================
void SpectrumPopdown::paintFft (juce::Graphics& g)
{
    // The plot leaves 40 px on the right for the level labels and 28 px below for the frequency
    // labels.
    const int W = getWidth(), H = getHeight();
    const float plotW = (float) (W - 52);
    const float plotH = (float) (H - 50);
    const float bottom = 22.0f + plotH;
    const juce::Rectangle<float> plot (12.0f, 22.0f, plotW, plotH);
    // Width of one bin: the sample rate divided by 2048, so 23.4 Hz at 48 kHz. Until a rate is
    // known a fixed positive width is used, since a width of 0 would put every bin below 20 Hz and
    // leave no curve.
    const double binHz = state.sampleRate > 0.0 ? state.sampleRate / 2048.0 : 21.5;

    // Logarithmic over three decades, 20 Hz to 20 kHz, so 200 Hz lies a third of the way across
    // and 2 kHz two thirds. Limiting the frequency first keeps the result inside the plot and the
    // logarithm defined.
    const auto xOf = [plotW] (float hz)
    {
        return 12.0f + plotW * std::log (juce::jlimit (20.0f, 20000.0f, hz) / 20.0f) / std::log (1000.0f);
    };
    // Linear in dB over the 72 dB from -84 at the bottom to -12 at the top, so -48 dB lies
    // halfway. Levels outside are drawn on the nearest edge.
    const auto yOf = [plotH] (float db)
    {
        return 22.0f + plotH * (1.0f - (juce::jlimit (-84.0f, -12.0f, db) + 84.0f) / 72.0f);
    };

    /** The points of a spectrum from 20 Hz up to the first bin above 20 kHz. */
    const auto curvePoints = [&] (const std::array<float, tonvo::processor::DisplaySpectrum::numBins>& magnitudes, float gain)
    {
        juce::Array<juce::Point<float>> points;

        for (int k = 1; k < SpectrumViewState::numBins; ++k)
        {
            const auto hz = (float) ((double) k * binHz);

            if (hz < 20.0f)
                continue;

            // Frequencies rise with k, so no later bin can be in range.
            if (hz > 20000.0f)
                break;

            const float magnitude = gain * magnitudes[(std::size_t) k];
            // A magnitude of zero has no finite logarithm, and a NaN fails the comparison too;
            // both land on the bottom line.
            const float level = magnitude > 1e-9f ? 20.0f * std::log10 (magnitude) : -84.0f;
            points.add ({ xOf (hz), yOf (level) });
        }

        return points;
    };

    g.setColour (ThemeColours::surface);
    g.fillRect (plot);
    g.setFont (plainFont (10.0f));

    // A panel lower than 50 px leaves no plot height, and the lines would get a negative size.
    if (plotH > 0.0f)
    {
        g.setColour (ThemeColours::divider.withAlpha (0.5f));

        for (const auto hz : frequencyGridHz)
            g.fillRect (juce::Rectangle<float> ((float) floorToInt (xOf (hz)), 22.0f, 1.0f, plotH));
    }

    if (plotW > 0.0f)
    {
        for (int db = -84; db <= -12; db += 6)
        {
            // The lines at -18 and -48 dB are drawn stronger as landmarks among those every 6 dB.
            g.setColour (ThemeColours::divider.withAlpha (db == -18 || db == -48 ? 0.7f : 0.35f));
            g.fillRect (juce::Rectangle<float> (12.0f, (float) floorToInt (yOf ((float) db)), plotW, 1.0f));
        }
    }

    if (state.masterSilent)
    {
        g.setColour (ThemeColours::border.brighter (0.5f));
        g.setFont (plainFont (13.0f));
        g.drawText (texts::noMasterSignal, plot, juce::Justification::centred, false);
        g.setFont (plainFont (10.0f));
    }
    else if (const auto points = curvePoints (state.masterSpectrum, 1.0f); ! points.isEmpty())
    {
        // Two paths, because the fill has to close along the baseline while the stroke must follow
        // the curve alone.
        juce::Path outline, area;
        area.startNewSubPath (points.getFirst().x, bottom);

        for (int i = 0; i < points.size(); ++i)
        {
            if (i == 0)
                outline.startNewSubPath (points[i]);
            else
                outline.lineTo (points[i]);

            area.lineTo (points[i]);
        }

        area.lineTo (points.getLast().x, bottom);
        area.closeSubPath();

        g.setColour (ThemeColours::infoWash);
        g.fillPath (area);
        g.setColour (ThemeColours::info);
        g.strokePath (outline, juce::PathStrokeType (1.5f));
    }

    for (std::size_t k = 0; k < referenceCurveColours.size(); ++k)
    {
        if (! state.referenceCopied[k] || ! referenceVisible[k])
            continue;

        // Shown at the master's loudness, so the curves compare shape, not level.
        const float master = state.masterIntegratedLufs, reference = state.referenceLoudness[k];
        // A master at -10 LUFS and a reference at -14 give +4 dB, a factor of about 1.58 on each
        // magnitude. If either loudness is -69 or lower, the difference would mean little and the
        // reference is drawn at its own level.
        const float gainDb = master > -69.0f && reference > -69.0f ? master - reference : 0.0f;
        const auto points = curvePoints (state.referenceSpectra[k], std::pow (10.0f, gainDb / 20.0f));

        if (points.isEmpty())
            continue;

        juce::Path curve;
        curve.startNewSubPath (points.getFirst());

        for (int i = 1; i < points.size(); ++i)
            curve.lineTo (points[i]);

        // Copied once the curve is complete, then closed through the plot's bottom corners; the
        // curve itself stays open for the stroke.
        juce::Path area (curve);
        area.lineTo (12.0f + plotW, bottom);
        area.lineTo (12.0f, bottom);
        area.closeSubPath();

        const juce::Colour curveColour (referenceCurveColours[k]);
        g.setColour (curveColour.withAlpha ((juce::uint8) 15));
        g.fillPath (area);
        g.setColour (curveColour.withAlpha ((juce::uint8) 166));
        g.strokePath (curve, juce::PathStrokeType (1.2f));
    }

    // Drawn after the curves, so the frame stays whole where they touch an edge.
    g.setColour (ThemeColours::divider);
    g.drawRect (plot, 1.0f);

    g.setColour (ThemeColours::textDim);

    // Each label is centred on its frequency in a 28 px box. The label and frequency lists are
    // read by the same index, so they must stay equally long and in the same order.
    for (std::size_t i = 0; i < texts::frequencyLabels.size(); ++i)
        g.drawText (texts::frequencyLabels[i], floorToInt (xOf (texts::frequencyLabelHz[i])) - 14, floorToInt (bottom) + 3,
                    28, 11, juce::Justification::centred, false);

    // One label for every second grid line, from -78 to -18, which leaves the plot's top and
    // bottom edges unlabelled.
    for (int db = -78; db <= -18; db += 12)
        g.drawText (juce::String (db), floorToInt (12.0f + plotW) + 4, floorToInt (yOf ((float) db)) - 6, 34, 11,
                    juce::Justification::centredLeft, false);
}

} // namespace tonvo::editor
