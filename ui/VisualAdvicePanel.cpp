/*
 * Stores the content handed over by setContent or clear and paints it as one top-to-bottom column.
 * Both calls replace that state whole and ask for a repaint, and the placeholder decides what
 * paint shows: while it is non-empty it is the sole text, and once empty paintContent draws the
 * title, cards, chart and footer. Nothing is cached between paints, so sizes follow the current
 * width and colours the current palette. The timer and the two buttons leave the content alone and
 * only report outward through the callbacks.
 */
#include "ui/VisualAdvicePanel.h"

#include "ui/ThemeColours.h"

namespace tonvo::ui
{

namespace
{
    // These two stay outside the palette and are shared by the status colours and the legend, so
    // the key cannot drift from the marks it explains.
    constexpr juce::uint32 inRangeGreen = 0xff3fb058;
    constexpr juce::uint32 watchOrange = 0xffe07b00;

    // Uses whatever font and colour are set on g, so callers set both first. The final false means
    // text too wide for its box is cut without an ellipsis.
    void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                   juce::Justification justification = juce::Justification::centredLeft)
    {
        g.drawText (text, box, justification, false);
    }

    /** Each of red, green and blue moved 20 % toward 255, truncated; alpha kept. */
    juce::Colour lightened (juce::Colour colour)
    {
        // For example 100 becomes 255 - 155 * 0.8 = 131, 0 becomes 51 and 255 stays 255, so the
        // result never leaves the byte range.
        const auto lift = [] (juce::uint8 c) { return (juce::uint8) (255.0 - (255.0 - c) * 0.8); };
        return juce::Colour (lift (colour.getRed()), lift (colour.getGreen()), lift (colour.getBlue()), colour.getAlpha());
    }

    /** The width of a text in a font by its glyph bounds, in whole pixels. */
    int glyphWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return (int) glyphs.getBoundingBox (0, -1, true).getWidth();
    }
}

juce::Colour visualAdviceStatusColour (VisualAdviceStatus status)
{
    switch (status)
    {
        case VisualAdviceStatus::inRange:  return juce::Colour (inRangeGreen);
        case VisualAdviceStatus::watch:    return juce::Colour (watchOrange);
        case VisualAdviceStatus::actHere:  return ThemeColours::accent;
        case VisualAdviceStatus::neutral:  break;
    }

    return ThemeColours::textDim;
}

//==============================================================================
VisualAdvicePanel::VisualAdvicePanel()
{
    // setColour stores a copy of the palette's value as it is now, whereas paint reads the palette
    // each time.
    resetButton.setColour (juce::TextButton::buttonColourId, ThemeColours::accentDeep);
    resetButton.setColour (juce::TextButton::textColourOffId, ThemeColours::text);
    resetButton.onClick = [this]
    {
        if (onReset)
            onReset();
    };

    modeButton.setColour (juce::TextButton::buttonColourId, ThemeColours::surface);
    modeButton.setColour (juce::TextButton::textColourOffId, ThemeColours::text);
    modeButton.onClick = [this]
    {
        // Flipped before the callback, so a listener sees the same new state in its argument, in
        // peak and in the button's text.
        peak = ! peak;
        modeButton.setButtonText (peak ? "PEAK" : "AVG");

        if (onModeChanged)
            onModeChanged (peak);
    };

    // addChildComponent, unlike addAndMakeVisible, leaves the button hidden until someone shows
    // it.
    addChildComponent (resetButton);
    addChildComponent (modeButton);
    setInterceptsMouseClicks (false, true);
    startTimer (700);
}

VisualAdvicePanel::~VisualAdvicePanel()
{
    // Members are destroyed before the Timer base, so ticking ends here while onTick still exists.
    stopTimer();
}

void VisualAdvicePanel::setContent (juce::String newTitle, std::vector<VisualAdviceCard> newCards,
                                    juce::String newSectionTitle, std::vector<VisualAdviceBar> newBars,
                                    juce::String newFooter)
{
    title = std::move (newTitle);
    cards = std::move (newCards);
    sectionTitle = std::move (newSectionTitle);
    bars = std::move (newBars);
    footer = std::move (newFooter);
    // An empty placeholder is what makes paint choose the content.
    placeholder.clear();
    repaint();
}

void VisualAdvicePanel::clear (juce::String message)
{
    title.clear();
    sectionTitle.clear();
    footer.clear();
    cards.clear();
    bars.clear();
    // An empty message sends paint to the content branch, where the emptied lists and strings
    // leave just the background.
    placeholder = std::move (message);
    repaint();
}

void VisualAdvicePanel::timerCallback()
{
    if (onTick)
        onTick();
}

void VisualAdvicePanel::resized()
{
    const juce::Rectangle<int> place (getWidth() - 70, 6, 58, 18);
    resetButton.setBounds (place);
    modeButton.setBounds (place);
}

//==============================================================================
void VisualAdvicePanel::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::inset);

    if (placeholder.isEmpty())
    {
        paintContent (g);
        return;
    }

    // A 30 px margin on each side; the jmax stops a panel under 60 px from giving a negative size.
    const juce::Rectangle<int> box (30, 30, juce::jmax (getWidth() - 60, 0), juce::jmax (getHeight() - 60, 0));

    if (box.isEmpty())
        return;

    g.setColour (ThemeColours::textDim);
    g.setFont (juce::Font (13.5f, juce::Font::plain));
    g.drawFittedText (placeholder, box, juce::Justification::centred, 4);
}

// y is the running top of the next section. Only sections that are present move it, so without
// cards the chart's title starts at 38, and the footer follows the last section instead of sitting
// at the bottom edge.
void VisualAdvicePanel::paintContent (juce::Graphics& g) const
{
    const int width = getWidth();
    const juce::Font small (10.5f, juce::Font::plain);

    g.setColour (ThemeColours::text);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    drawLine (g, title, { 12, 10, width - 24, 20 });

    // Cards: up to four in a row, 70 px a row.
    int y = 38;

    if (! cards.empty())
    {
        const int perRow = juce::jlimit (1, 4, (int) cards.size());
        // Leaves 12 px at both sides and 8 px between cards: at width 600 with four cards, (600 -
        // 48) / 4 = 138, and the last card ends at 588.
        const int cardWidth = (width - (perRow * 8 + 16)) / perRow;
        int x = 12, inRow = 0;

        for (const auto& card : cards)
        {
            const auto tile = juce::Rectangle<int> (x, y, cardWidth, 62).toFloat();
            g.setColour (ThemeColours::surface);
            g.fillRoundedRectangle (tile, 6.0f);
            g.setColour (ThemeColours::divider);
            g.drawRoundedRectangle (tile, 6.0f, 0.75f);

            g.setFont (small);
            g.setColour (ThemeColours::textDim);
            drawLine (g, card.title, { x + 9, y + 6, cardWidth - 18, 13 });
            drawLine (g, card.line2, { x + 9, y + 44, cardWidth - 18, 13 });

            g.setFont (juce::Font (19.0f, juce::Font::bold));
            g.setColour (visualAdviceStatusColour (card.status));
            drawLine (g, card.line1, { x + 9, y + 20, cardWidth - 18, 22 });

            x += cardWidth + 8;

            if (++inRow == perRow)
            {
                inRow = 0;
                x = 12;
                y += 70;
            }
        }

        // A full last row has already moved y, so only a partly filled one is added here: five
        // cards advance 70 in the loop and 70 here.
        if (inRow != 0)
            y += 70;

        y += 6;
    }

    // The chart's title with the legend on its line, read left to right: in range,
    // watch, act here, genre target.
    if (sectionTitle.isNotEmpty())
    {
        g.setColour (ThemeColours::text);
        g.setFont (juce::Font (11.5f, juce::Font::bold));
        drawLine (g, sectionTitle, { 12, y, width - 24, 15 });

        // Listed in reverse because the loop places entries from the right edge leftward.
        const std::pair<const char*, juce::Colour> legend[] = {
            { "genre target", ThemeColours::divider.withAlpha (0.25f) },
            { "act here", ThemeColours::accent },
            { "watch", juce::Colour (watchOrange) },
            { "in range", juce::Colour (inRangeGreen) },
        };

        g.setFont (small);
        int right = width - 12;

        for (const auto& [label, colour] : legend)
        {
            // With right at 588 and a 50 px label, the text starts at 538, its swatch covers 525
            // to 534, and the next label ends at 510.
            const int labelWidth = glyphWidth (small, label);
            right -= labelWidth;
            g.setColour (ThemeColours::textDim);
            drawLine (g, label, { right, y, labelWidth, 15 });
            g.setColour (colour);
            g.fillRect (right - 13, y + 4, 9, 9);
            right -= 28;
        }

        y += 24;
    }

    // Bars: label column, the bar from x 134, the verdict text column at the right.
    if (! bars.empty())
    {
        const int valueWidth = juce::jmin (width / 4, 185);
        // The 156 is the 134 px before the bar, a 10 px gap and the 12 px right margin. At width
        // 600 the text column is 150, the bar runs from 134 to 428 and the text from 438 to 588.
        const int barWidth = width - valueWidth - 156;
        const int textX = width - valueWidth - 12;
        const auto bandColour = lightened (ThemeColours::divider);

        for (const auto& bar : bars)
        {
            // The floor keeps an empty or reversed axis from dividing by zero or a negative span.
            const float span = juce::jmax (bar.axisMax - bar.axisMin, 0.001f);
            const auto positionOf = [&] (float p)
            {
                // On an axis of -24 to 0 with a 294 px bar, -6 lands at 134 + 294 * 0.75 = 354.5;
                // values off the axis stick to the nearer end.
                return 134.0f + (float) barWidth * juce::jlimit (0.0f, 1.0f, (p - bar.axisMin) / span);
            };

            const auto statusColour = visualAdviceStatusColour (bar.status);
            const bool hasSublabel = bar.sublabel.isNotEmpty();

            g.setColour (ThemeColours::text);
            g.setFont (juce::Font (12.5f, juce::Font::plain));
            // Without a sublabel the taller box centres the label on y + 13, the middle of the
            // bar.
            drawLine (g, bar.label, { 12, y, 112, hasSublabel ? 15 : 26 }, juce::Justification::centredRight);

            if (hasSublabel)
            {
                g.setColour (ThemeColours::textDim);
                g.setFont (juce::Font (10.0f, juce::Font::plain));
                drawLine (g, bar.sublabel, { 12, y + 15, 112, 12 }, juce::Justification::centredRight);
            }

            g.setColour (ThemeColours::surface);
            g.fillRoundedRectangle (134.0f, (float) y + 5.0f, (float) barWidth, 16.0f, 4.0f);

            if (bar.hasTarget)
            {
                const float low = positionOf (bar.targetLow);
                const float high = positionOf (bar.targetHigh);
                g.setColour (bandColour);
                // At least 2 px wide, so a single-value target, or one clamped wholly to one end,
                // still shows.
                g.fillRoundedRectangle (low, (float) y + 5.0f, juce::jmax (high - low, 2.0f), 16.0f, 3.0f);
            }

            g.setColour (statusColour);
            // Drawn after the band so it stays on top, centred on the value and 2 px taller than
            // the bar at both edges.
            g.fillRoundedRectangle (positionOf (bar.value) - 1.5f, (float) y + 3.0f, 3.0f, 20.0f, 1.5f);

            g.setFont (juce::Font (11.5f, juce::Font::plain));
            drawLine (g, bar.text, { textX, y + 3, valueWidth, 20 }, juce::Justification::centredRight);

            y += 30;
        }
    }

    if (footer.isNotEmpty())
    {
        g.setColour (ThemeColours::textDim);
        g.setFont (juce::Font (11.0f, juce::Font::plain));
        drawLine (g, footer, { 12, y + 4, width - 24, 15 });
    }
}

} // namespace tonvo::ui
