/*
 * Renders the advice panel off screen and checks its pixels against positions and colours worked
 * out by hand from the layout, next to checks of its stored content, buttons and timer. The Panel
 * fixture joins a look-and-feel with the component, and small builders supply cards and bars. A
 * test typically sets content, renders one image, then searches strips and rectangles of it for
 * exact or nearly matching colours. The palette is process-wide and building a TonvoLookAndFeel
 * reloads the stored scheme into it, so the order of building a fixture and choosing a scheme
 * matters. Several literals are the Dark scheme's values.
 */
#include "ui/ThemeColours.h"
#include "ui/TonvoLookAndFeel.h"
#include "ui/VisualAdvicePanel.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using namespace tonvo::test;

namespace
{
    // The expected in-range and watch colours are written out as literals because they stay the
    // same across schemes; the full-content test looks for both in dark and in light.
    constexpr juce::uint32 green = 0xff3fb058;
    constexpr juce::uint32 orange = 0xffe07b00;

    /** A panel of the given size in the look-and-feel, as the chat holds it. */
    struct Panel
    {
        // Declared before the panel so that it is destroyed after it: the panel holds a plain
        // pointer to this object while it lives.
        TonvoLookAndFeel lookAndFeel;
        VisualAdvicePanel panel;

        explicit Panel (int width = 600, int height = 500)
        {
            // Set before the size, so the layout that setSize triggers already runs under this
            // look-and-feel.
            panel.setLookAndFeel (&lookAndFeel);
            panel.setSize (width, height);
        }

        // A look-and-feel must not be destroyed while a component still refers to it, so the link
        // is cut before either member goes.
        ~Panel() { panel.setLookAndFeel (nullptr); }

        juce::Image render() { return renderComponent (panel); }
    };

    VisualAdviceCard card (const char* title, const char* line1, VisualAdviceStatus status)
    {
        return { title, line1, "target -14 LUFS", status };
    }

    VisualAdviceBar bar (float value, VisualAdviceStatus status = VisualAdviceStatus::inRange)
    {
        // Fields not set here keep their defaults, including the axis limits. The tests rely on
        // 0.5 landing in the middle of the track with them.
        VisualAdviceBar b;
        b.label = "Sub";
        b.text = "in range";
        b.value = value;
        b.status = status;
        return b;
    }

    /** The columns of a row where the colour lies exactly. */
    juce::Rectangle<int> runOf (const juce::Image& image, int row, juce::Colour colour, int fromX = 0, int toX = -1)
    {
        // A negative toX means the image's right edge, otherwise toX is exclusive: 12 to 150
        // searches 138 columns. The result is a bounding box, so a gap inside the run would not
        // show in it.
        return boundsOfColour (image, { fromX, row, (toX < 0 ? image.getWidth() : toX) - fromX, 1 }, colour, 0);
    }

    /** What the legend's labels measure in its own font and way. */
    int legendWidth (const char* label)
    {
        juce::GlyphArrangement glyphs;
        // The font must match the one the legend is painted with, as the expected positions are
        // built up from these widths.
        glyphs.addLineOfText (juce::Font (10.5f, juce::Font::plain), label, 0.0f, 0.0f);
        // The -1 takes in all glyphs and true counts white space. The cast drops the fraction, so
        // a width of 50.8 counts as 50, and the legend test allows one pixel for it.
        return (int) glyphs.getBoundingBox (0, -1, true).getWidth();
    }

    /** A full content: five cards, seven bars in every status with targets, a footer. */
    void fillCompletely (VisualAdvicePanel& panel)
    {
        std::vector<VisualAdviceCard> cards {
            card ("INTEGRATED LUFS", "-14.2", VisualAdviceStatus::inRange),
            card ("TRUE PEAK", "-0.4 dBTP", VisualAdviceStatus::watch),
            card ("LOUDNESS RANGE", "3.1 LU", VisualAdviceStatus::actHere),
            card ("STEREO WIDTH", "0.42", VisualAdviceStatus::neutral),
            card ("CHANNELS", "6 live", VisualAdviceStatus::inRange),
        };

        const char* names[] = { "Sub", "Mud", "Box", "Mid", "Presence", "Harsh", "Air" };
        const char* ranges[] = { "20-80 Hz", "80-300 Hz", "300-600 Hz", "600 Hz-2 kHz", "2-5 kHz", "5-8 kHz", "8-20 kHz" };
        const VisualAdviceStatus statuses[] = { VisualAdviceStatus::inRange, VisualAdviceStatus::watch, VisualAdviceStatus::actHere,
                                                VisualAdviceStatus::neutral, VisualAdviceStatus::inRange, VisualAdviceStatus::watch,
                                                VisualAdviceStatus::actHere };
        std::vector<VisualAdviceBar> bars;

        // Status and value are independent here: bar 0 is in range although its value 0.1 lies
        // below its target 0.2 to 0.4. Bar 6 ends at value 0.82 with a target of 0.5 to 0.7, so
        // everything stays between 0 and 1.
        for (int i = 0; i < 7; ++i)
        {
            VisualAdviceBar b;
            b.label = names[i];
            b.sublabel = ranges[i];
            b.text = juce::String (10 + i * 3) + "% share";
            b.targetLow = 0.2f + 0.05f * (float) i;
            b.targetHigh = b.targetLow + 0.2f;
            b.value = 0.1f + 0.12f * (float) i;
            b.hasTarget = true;
            b.status = statuses[i];
            bars.push_back (b);
        }

        panel.setContent ("MASTER BUS", std::move (cards), "BAND BALANCE", std::move (bars),
                          "Averaged over 15 s of playback.");
    }
}

TEST (VisualAdvicePanel, AFreshPanelShowsItsPlaceholderCentredInTextDim)
{
    Panel p;
    EXPECT_EQ (p.panel.getPlaceholder(), "Run an analysis and the visual view fills in here.");
    EXPECT_FALSE (p.panel.resetButton.isVisible());
    EXPECT_FALSE (p.panel.modeButton.isVisible());

    const auto image = p.render();
    writeArtefact (image, "visual-advice-placeholder-dark");

    const auto text = boundsOfColour (image, image.getBounds(), ThemeColours::textDim, 20);
    ASSERT_FALSE (text.isEmpty());
    // The message box is the panel less 30 px on each side: 600 - 60 = 540 by 500 - 60 = 440.
    EXPECT_TRUE (juce::Rectangle<int> (30, 30, 540, 440).contains (text));
    EXPECT_NEAR (text.getCentreX(), 300, 3);
    EXPECT_NEAR (text.getCentreY(), 250, 3);
    // Pixels that differ from the background are counted in the whole image and again around the
    // text. Equal counts mean nothing was drawn elsewhere; the 2 px of margin takes in the
    // antialiased glyph edges that the colour search may miss.
    EXPECT_EQ (countOtherThan (image, image.getBounds(), ThemeColours::inset, 0),
               countOtherThan (image, text.expanded (2), ThemeColours::inset, 0)) << "nothing but the message";

    // At most four lines, however long the message.
    Panel narrow (300, 400);
    juce::String longMessage;

    for (int i = 0; i < 40; ++i)
        longMessage << "Listening window number " << i << " ";

    narrow.panel.clear (longMessage);
    const auto crowded = boundsOfColour (narrow.render(), { 0, 0, 300, 400 }, ThemeColours::textDim, 60);
    // Four lines of 13.5 px text at 1.25 line spacing make 67.5, cut to 67. Forty repeats of the
    // phrase would need far more lines than that at this width.
    EXPECT_LE (crowded.getHeight(), (int) (4 * 13.5f * 1.25f));
    EXPECT_GE (crowded.getX(), 30);
    EXPECT_LE (crowded.getRight(), 270);

    // Under 60 px wide there is no box for the text at all.
    Panel tiny (58, 300);
    // With 30 px taken off each side, 58 px leaves a width of -2, so the image has to be plain
    // background.
    EXPECT_EQ (countOtherThan (tiny.render(), { 0, 0, 58, 300 }, ThemeColours::inset, 0), 0);
}

TEST (VisualAdvicePanel, ClearShowsOnlyTheMessageEvenWithAButtonShowing)
{
    // Starts from full content, so that the empty getters and the bare image below show that clear
    // removed something.
    Panel p;
    fillCompletely (p.panel);
    p.panel.modeButton.setVisible (true);
    p.panel.clear ("No channel selected.");

    EXPECT_TRUE (p.panel.getTitle().isEmpty());
    EXPECT_TRUE (p.panel.getCards().empty());
    EXPECT_TRUE (p.panel.getBars().empty());
    EXPECT_TRUE (p.panel.getFooter().isEmpty());

    const auto image = p.render();
    const auto buttonArea = p.panel.modeButton.getBounds();
    // The button ends 12 px from the right edge: 600 - 12 - 58 = 530.
    EXPECT_EQ (buttonArea, juce::Rectangle<int> (530, 6, 58, 18));

    // What remains is the margin around the message box without the button. Subtracting splits it
    // into several rectangles, which are checked one by one.
    juce::RectangleList<int> rest (image.getBounds());
    rest.subtract (buttonArea);
    rest.subtract (juce::Rectangle<int> (30, 30, 540, 440));

    for (const auto& area : rest)
        EXPECT_EQ (countOtherThan (image, area, ThemeColours::inset, 0), 0);

    // The loop above leaves out the message box. Comparing the surface pixels of the whole image
    // with those of the button covers that box as well, as a leftover card would add to the first
    // count.
    EXPECT_EQ (countColour (image, image.getBounds(), ThemeColours::surface, 0),
               countColour (image, buttonArea, ThemeColours::surface, 0)) << "no card is left";
}

TEST (VisualAdvicePanel, CardsFillRowsOfFourAndPushTheChartDown)
{
    // One card: W - 24 wide at (12, 38); the row 4 px into it is surface from x 13 to
    // 586 (the outline blends into x 12 and 587).
    {
        Panel p;
        p.panel.setContent ("MASTER", { card ("LUFS", "-14.2", VisualAdviceStatus::inRange) }, {}, {}, {});
        const auto image = p.render();
        EXPECT_EQ (runOf (image, 42, ThemeColours::surface), juce::Rectangle<int> (13, 42, 574, 1));
        EXPECT_EQ (argbAt (image, 300, 36), ThemeColours::inset.getARGB());
        EXPECT_EQ (argbAt (image, 300, 101), ThemeColours::inset.getARGB());
        // Surface at y 98 and background at y 101 place the card's bottom edge between the two.
        EXPECT_EQ (argbAt (image, 300, 98), ThemeColours::surface.getARGB());
    }

    // Five cards: four of (600 - 48) / 4 = 138 in the first row, one in the second,
    // and the chart's title at 38 + 140 + 6 = 184.
    {
        Panel p;
        std::vector<VisualAdviceCard> cards (5, card ("T", "1", VisualAdviceStatus::neutral));
        p.panel.setContent ("MASTER", std::move (cards), "BANDS", {}, {});
        const auto image = p.render();

        // The step is 138 for a card plus a gap of 8, so cards start at 12, 158, 304 and 450, and
        // the last ends at 588, which is 12 px from the right edge. The outline blends into one
        // column on each side, leaving 136 exact ones.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (runOf (image, 42, ThemeColours::surface, 12 + i * 146, 12 + i * 146 + 138),
                       juce::Rectangle<int> (13 + i * 146, 42, 136, 1)) << i;

        // The second row lies 70 px lower, so y 42 becomes 112. The search spans the whole width,
        // so this also shows that a lone card in a row keeps its quarter width when there are more
        // cards than one row holds.
        EXPECT_EQ (runOf (image, 112, ThemeColours::surface), juce::Rectangle<int> (13, 112, 136, 1));

        const auto sectionText = boundsOfColour (image, { 12, 150, 200, 60 }, ThemeColours::text, 30);
        EXPECT_GE (sectionText.getY(), 184);
        EXPECT_LT (sectionText.getBottom(), 184 + 15);
    }

    // No cards: the chart's title is at 38.
    {
        Panel p;
        p.panel.setContent ("MASTER", {}, "BANDS", {}, {});
        // The title line takes the place of the first card row when the list is empty, with no gap
        // reserved for it.
        const auto sectionText = boundsOfColour (p.render(), { 12, 32, 200, 30 }, ThemeColours::text, 30);
        EXPECT_GE (sectionText.getY(), 38);
        EXPECT_LT (sectionText.getBottom(), 38 + 15);
    }
}

TEST (VisualAdvicePanel, ACardsValueIsDrawnInItsStatusColour)
{
    // The last case is a number outside the enumerators shown here and has to fall back to the
    // neutral colour.
    const std::pair<VisualAdviceStatus, juce::uint32> cases[] = {
        { VisualAdviceStatus::inRange, green }, { VisualAdviceStatus::watch, orange },
        { VisualAdviceStatus::actHere, 0xffc01e36 }, { VisualAdviceStatus::neutral, 0xff6a728a },
        { static_cast<VisualAdviceStatus> (7), 0xff6a728a },
    };

    for (const auto& [status, colour] : cases)
    {
        Panel p;
        p.panel.setContent ({}, { { "TITLE", "88.8", "", status } }, {}, {}, {});
        const auto image = p.render();
        // Glyph edges are antialiased, so the check asks for more than 40 nearly matching pixels
        // instead of an exact shape.
        EXPECT_GT (countColour (image, { 21, 58, 100, 22 }, juce::Colour (colour), 10), 40) << (int) status;
        EXPECT_EQ (visualAdviceStatusColour (status).getARGB(), colour) << (int) status;
    }

    // Act here follows the scheme at paint time.
    setThemeColours (3);
    EXPECT_EQ (visualAdviceStatusColour (VisualAdviceStatus::actHere).getARGB(), 0xff1e60c0u);
    // Dark's good entry has the same value as this green, so only another scheme can tell them
    // apart: in scheme 3 that entry is 0xffe87c3a, yet the status colour stays.
    EXPECT_EQ (visualAdviceStatusColour (VisualAdviceStatus::inRange).getARGB(), green) << "fixed in every scheme";
}

TEST (VisualAdvicePanel, TheLegendReadsInRangeWatchActHereGenreTarget)
{
    Panel p;
    p.panel.setContent ({}, {}, "BAND BALANCE", {}, {});
    const auto image = p.render();

    // Right to left from W - 12, by the labels' glyph widths, 28 px between items.
    const std::pair<const char*, juce::Colour> items[] = {
        { "genre target", blendedOver (ThemeColours::inset, ThemeColours::divider.withAlpha (0.25f)) },
        { "act here", ThemeColours::accent },
        { "watch", juce::Colour (orange) },
        { "in range", juce::Colour (green) },
    };

    int right = 600 - 12;

    for (const auto& [label, colour] : items)
    {
        const int width = legendWidth (label);
        // Moves from the label's right edge to its left edge; the first one starts at 588 less its
        // own width.
        right -= width;

        // The square, 9 x 9 at (x - 13, y + 4) with y = 38.
        const juce::Rectangle<int> square (right - 13, 42, 9, 9);
        // All 81 pixels of the 9 x 9 square must match. The same count in the area grown by one
        // pixel shows that the square is not larger or shifted.
        EXPECT_EQ (countColour (image, square, colour, 1), 81) << label;
        EXPECT_EQ (countColour (image, square.expanded (1), colour, 1), 81) << label;

        const auto text = boundsOfColour (image, { right - 2, 38, width + 4, 15 }, ThemeColours::textDim, 40);
        EXPECT_FALSE (text.isEmpty()) << label;
        EXPECT_GE (text.getX(), right) << label;
        EXPECT_LE (text.getRight(), right + width + 1) << label;
        // Of these 28 px, 13 hold this item's square and its 4 px gap to the label, which leaves
        // 15 px before the next label ends.
        right -= 28;
    }

    // Nothing of the legend left of it.
    EXPECT_EQ (countColour (image, { 120, 38, right - 120, 15 }, ThemeColours::textDim, 40), 0);
}

TEST (VisualAdvicePanel, AnEmptyChartTitleDrawsNoTitleLineNorLegendAndBarsFollowTheCards)
{
    Panel p;
    p.panel.setContent ({}, { card ("LUFS", "-14", VisualAdviceStatus::inRange) }, {}, { bar (0.5f) }, {});
    const auto image = p.render();

    // The cards end at 38 + 70 + 6 = 114; the first bar's track is (134, 119, 294, 16).
    EXPECT_EQ (runOf (image, 127, ThemeColours::surface, 134, 270), juce::Rectangle<int> (134, 127, 136, 1));
    // The last track column is 134 + 294 - 1 = 427.
    EXPECT_EQ (argbAt (image, 427, 127), ThemeColours::surface.getARGB());
    EXPECT_EQ (argbAt (image, 428, 127), ThemeColours::inset.getARGB());
    EXPECT_EQ (argbAt (image, 200, 118), ThemeColours::inset.getARGB());
    EXPECT_EQ (countColour (image, { 300, 100, 300, 20 }, juce::Colour (orange), 1), 0) << "no legend";
    EXPECT_EQ (countColour (image, { 0, 108, 600, 6 }, ThemeColours::text, 40), 0) << "no title line";
}

TEST (VisualAdvicePanel, BarsMapValuesOntoTheTrackAndClampAtItsEnds)
{
    // W = 600: value column 150, track (134, y + 5, 294, 16), text in (438, y + 3, 150, 20).
    Panel p;
    // Both values lie far outside the default axis, in opposite directions, so each must be held
    // at one end of the track.
    auto below = bar (-3.0f, VisualAdviceStatus::watch);
    auto above = bar (9.0f, VisualAdviceStatus::actHere);
    auto flat = bar (2.0f);
    flat.axisMin = flat.axisMax = 2.0f;
    auto flatAbove = flat;
    flatAbove.value = 2.5f;
    // The value 0.9 puts the marker near x 399, well away from the band at 281, so neither covers
    // the other.
    auto band = bar (0.9f);
    band.targetLow = band.targetHigh = 0.5f;
    band.hasTarget = true;

    p.panel.setContent ({}, {}, {}, { bar (0.5f), below, above, flat, flatAbove, band }, "footer line");
    const auto image = p.render();
    writeArtefact (image, "visual-advice-bar-edges");

    // With neither cards nor a chart title the first row starts at 38, and rows follow every 30
    // px. The marker row is 12 px into a row, inside the track that begins 5 px into it.
    const auto rowTop = [] (int i) { return 38 + 30 * i; };
    const auto markerRow = [&] (int i) { return rowTop (i) + 12; };

    // Row 0: 0.5 of 294 from 134 is 281; the marker spans 279.5 .. 282.5.
    EXPECT_EQ (runOf (image, markerRow (0), juce::Colour (green), 250, 320), juce::Rectangle<int> (280, markerRow (0), 2, 1));
    EXPECT_EQ (argbAt (image, 281, rowTop (0) + 1), ThemeColours::inset.getARGB()) << "3 px above the track";
    EXPECT_EQ (argbAt (image, 281, rowTop (0) + 4), juce::Colour (green).getARGB()) << "the marker stands out of the track";
    EXPECT_EQ (argbAt (image, 134, markerRow (0)), ThemeColours::surface.getARGB());
    EXPECT_EQ (argbAt (image, 133, markerRow (0)), ThemeColours::inset.getARGB());

    // The verdict text right-aligned in (438, y + 3, 150, 20).
    const auto text = boundsOfColour (image, { 300, rowTop (0), 300, 26 }, juce::Colour (green), 30);
    EXPECT_GE (text.getX(), 438);
    EXPECT_LE (text.getRight(), 588);
    EXPECT_GE (text.getRight(), 584);

    // Below axisMin: the marker sits on the left end; above axisMax on the right end.
    EXPECT_EQ (runOf (image, markerRow (1), juce::Colour (orange), 100, 438), juce::Rectangle<int> (133, markerRow (1), 2, 1));
    EXPECT_EQ (runOf (image, markerRow (2), ThemeColours::accent, 100, 438), juce::Rectangle<int> (427, markerRow (2), 2, 1));

    // axisMin equal to axisMax: a span of 0.001, so the value itself is the left end and
    // anything above it the right end.
    EXPECT_EQ (runOf (image, markerRow (3), juce::Colour (green), 100, 438), juce::Rectangle<int> (133, markerRow (3), 2, 1));
    // The value is 0.5 above the axis start, which is 500 times the substitute span, and is
    // therefore held at the right end.
    EXPECT_EQ (runOf (image, markerRow (4), juce::Colour (green), 100, 438), juce::Rectangle<int> (427, markerRow (4), 2, 1));

    // A band whose ends coincide is 2 px wide, in divider moved 20 % toward white.
    EXPECT_EQ (runOf (image, markerRow (5), juce::Colour (0xff4b4d59), 100, 438), juce::Rectangle<int> (281, markerRow (5), 2, 1));

    // The footer, 4 px below the last row.
    const auto footerText = boundsOfColour (image, { 12, rowTop (6), 300, 30 }, ThemeColours::textDim, 40);
    EXPECT_GE (footerText.getY(), rowTop (6) + 4);
    EXPECT_LT (footerText.getBottom(), rowTop (6) + 4 + 15);
}

TEST (VisualAdvicePanel, ButtonsShareOnePlaceAndReportTheirClicks)
{
    Panel p;
    EXPECT_EQ (p.panel.resetButton.getBounds(), juce::Rectangle<int> (530, 6, 58, 18));
    EXPECT_EQ (p.panel.modeButton.getBounds(), juce::Rectangle<int> (530, 6, 58, 18));
    EXPECT_EQ (p.panel.resetButton.getButtonText(), "RESET");
    EXPECT_EQ (p.panel.modeButton.getButtonText(), "AVG");
    EXPECT_EQ (p.panel.resetButton.findColour (juce::TextButton::buttonColourId).getARGB(), ThemeColours::accentDeep.getARGB());
    EXPECT_EQ (p.panel.modeButton.findColour (juce::TextButton::buttonColourId).getARGB(), ThemeColours::surface.getARGB());

    std::vector<bool> modes;
    int resets = 0;
    p.panel.onModeChanged = [&] (bool peak) { modes.push_back (peak); };
    p.panel.onReset = [&] { ++resets; };

    // The handler is called directly, which needs no mouse events or message loop. It flips the
    // mode first and then reports the new state, true standing for peak.
    p.panel.modeButton.onClick();
    EXPECT_EQ (p.panel.modeButton.getButtonText(), "PEAK");
    EXPECT_TRUE (p.panel.peak);
    p.panel.modeButton.onClick();
    EXPECT_EQ (p.panel.modeButton.getButtonText(), "AVG");
    EXPECT_EQ (modes, (std::vector<bool> { true, false }));

    p.panel.resetButton.onClick();
    EXPECT_EQ (resets, 1);

    // Without callbacks the clicks do their own part only.
    VisualAdvicePanel bare;
    bare.modeButton.onClick();
    bare.resetButton.onClick();
    EXPECT_EQ (bare.modeButton.getButtonText(), "PEAK");

    // The panel takes no clicks itself; its buttons do.
    p.panel.setVisible (true);
    p.panel.modeButton.setVisible (true);
    EXPECT_FALSE (p.panel.hitTest (100, 100));
    EXPECT_EQ (p.panel.getComponentAt (100, 100), nullptr);
    // Both buttons share these bounds, but the reset button is still hidden, so the lookup finds
    // the mode button.
    EXPECT_EQ (p.panel.getComponentAt (550, 15), &p.panel.modeButton);
}

TEST (VisualAdvicePanel, ItsTimerTicksEvery700MsForItsWholeLife)
{
    Panel p;
    EXPECT_TRUE (p.panel.isTimerRunning());
    EXPECT_EQ (p.panel.getTimerInterval(), 700);
    // The panel was never shown, so the timer does not depend on visibility.
    EXPECT_FALSE (p.panel.isVisible());

    p.panel.timerCallback();   // no callback yet: skipped

    int ticks = 0;
    p.panel.onTick = [&] { ++ticks; };

    // Ticks are made by direct calls, so the count is exact and the test does not wait for the 700
    // ms interval.
    for (int i = 0; i < 3; ++i)
        p.panel.timerCallback();

    EXPECT_EQ (ticks, 3);
    fillCompletely (p.panel);
    EXPECT_TRUE (p.panel.isTimerRunning()) << "content does not stop it";
}

TEST (VisualAdvicePanel, AFullContentInDarkAndLight)
{
    for (int scheme : { 0, 2 })
    {
        setThemeColours (scheme);
        Panel p (640, 560);
        // Building the Panel applied the stored scheme to the shared palette, so the wanted one is
        // applied again here. This also refreshes the colours that the look-and-feel holds as
        // copies.
        p.lookAndFeel.applyColourScheme (scheme);
        fillCompletely (p.panel);
        p.panel.modeButton.setVisible (true);
        const auto image = p.render();
        writeArtefact (image, scheme == 0 ? "visual-advice-full-dark" : "visual-advice-full-light");

        // x 5 lies in the 12 px side margin, where neither cards nor bars reach.
        EXPECT_EQ (argbAt (image, 5, 300), ThemeColours::inset.getARGB());
        EXPECT_GT (countColour (image, image.getBounds(), ThemeColours::surface, 0), 5000);

        // The strip starts below the chart's title line, which five cards push down to 184, so the
        // matches come from the chart and not from the card values.
        for (const auto colour : { juce::Colour (green), juce::Colour (orange), ThemeColours::accent, ThemeColours::textDim })
            EXPECT_GT (countColour (image, { 0, 200, 640, 240 }, colour, 10), 30) << scheme;

        Panel placeholder (640, 300);
        writeArtefact (placeholder.render(), scheme == 0 ? "visual-advice-placeholder-dark" : "visual-advice-placeholder-light");
    }
}
