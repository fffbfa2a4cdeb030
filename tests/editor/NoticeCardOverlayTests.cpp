/*
 * Checks the notice card's layout, painting and behaviour by sizing it, rendering it to an image
 * and reading pixels back. A notice enters through showNotice, which sets title and body, makes
 * the card visible and restores its button; the button's click hides it again. The expected
 * numbers follow from one layout: a centred card of at most 430 by 215, kept 12 px from the
 * window's edges, with a text column inset 26 px on both sides. Colours come from the shared
 * ThemeColours, which the last test changes before showing a notice.
 */
#include "editor/NoticeCardOverlay.h"
#include "ui/ThemeColours.h"
#include "ui/TonvoLookAndFeel.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::editor::NoticeCardOverlay;

using namespace tonvo::test;

namespace
{
    const juce::String noChannelsTitle = "No channels detected";
    // Two paragraphs split by a blank line, the first long enough to wrap, which the body height
    // check relies on.
    const juce::String noChannelsBody = "Place TONVO Reader on each channel strip in your DAW, then click Analyze to start "
                                        "the listening window.\n\nTo work on the master bus on its own, switch to the "
                                        "Mastering tab.";

    // Holds a card together with the look-and-feel it paints in. The look-and-feel is declared
    // first, so it is destroyed after the card that points to it.
    struct Card
    {
        TonvoLookAndFeel lookAndFeel;
        NoticeCardOverlay card;

        Card (int width, int height)
        {
            card.setLookAndFeel (&lookAndFeel);
            card.setSize (width, height);
        }

        // JUCE expects a look-and-feel to be detached from its components before it is deleted.
        ~Card() { card.setLookAndFeel (nullptr); }
    };
}

TEST (NoticeCardOverlay, TheCardIsCentredAtMost430By215WithItsButton)
{
    Card c (1020, 680);
    EXPECT_FALSE (c.card.isVisible()) << "hidden until the first notice";

    // Centred: (1020 - 430) / 2 = 295 and (680 - 215) / 2 = 232.5.
    EXPECT_EQ (c.card.cardBounds(), juce::Rectangle<float> (295.0f, 232.5f, 430.0f, 215.0f));
    // The button is centred too, (1020 - 120) / 2 = 450, and ends 16 px above the card's bottom:
    // 447.5 - 16 - 30 = 401.5, cut to 401.
    EXPECT_EQ (c.card.gotItButton.getBounds(), juce::Rectangle<int> (450, 401, 120, 30));
    EXPECT_EQ (c.card.gotItButton.getButtonText(), "GOT IT");

    // A narrow window: the card is the window less 24 px.
    c.card.setSize (400, 300);
    EXPECT_EQ (c.card.cardBounds(), juce::Rectangle<float> (12.0f, 42.5f, 376.0f, 215.0f));
    c.card.setSize (400, 100);
    // Now the height is limited as well: 100 - 24 = 76. The bottom edge is at 88, which puts the
    // button at 88 - 16 - 30 = 42.
    EXPECT_EQ (c.card.cardBounds(), juce::Rectangle<float> (12.0f, 12.0f, 376.0f, 76.0f));
    EXPECT_EQ (c.card.gotItButton.getBounds(), juce::Rectangle<int> (140, 42, 120, 30));
}

TEST (NoticeCardOverlay, PaintsBackdropCardStripTitleAndWrappedBody)
{
    Card c (1020, 680);
    c.card.showNotice (noChannelsTitle, noChannelsBody);
    const auto image = renderComponent (c.card);
    writeArtefact (image, "notice-card-no-channels-detected");

    // Over transparency the backdrop is background at alpha 217 in its own colour.
    const auto backdrop = image.getPixelAt (20, 20);
    EXPECT_EQ (backdrop.getAlpha(), 217);
    // The tolerance of 1 allows for rounding, as JUCE stores ARGB pixels premultiplied by their
    // alpha.
    EXPECT_TRUE (isCloseTo (backdrop.withAlpha ((juce::uint8) 255), ThemeColours::background, 1));

    // x 310 lies between the card's edge at 295 and the text column at 321, so no glyph can cover
    // this pixel.
    EXPECT_EQ (argbAt (image, 310, 300), ThemeColours::panel.getARGB());
    // The card starts at y 232.5, so row 232 is only half covered and 233 is the first full row.
    // By row 236 the strip has ended.
    EXPECT_EQ (argbAt (image, 510, 233), ThemeColours::accent.getARGB()) << "the accent strip along the top";
    EXPECT_EQ (argbAt (image, 510, 236), ThemeColours::panel.getARGB());

    // Title from x 321, y 250.5 .. 270.5; body from y 280.5 in a column of 378 px.
    const auto title = boundsOfColour (image, { 295, 232, 430, 60 }, ThemeColours::text, 30);
    EXPECT_GE (title.getX(), 321);
    EXPECT_GE (title.getY(), 250);
    EXPECT_LE (title.getBottom(), 271);

    const auto body = boundsOfColour (image, { 295, 270, 430, 178 }, ThemeColours::textDim, 30);
    EXPECT_GE (body.getX(), 321);
    EXPECT_LE (body.getRight(), 321 + 378);
    EXPECT_GE (body.getY(), 280);
    // A wrapped first paragraph plus the second make at least three lines, counted here at 12 px
    // each.
    EXPECT_GE (body.getHeight(), 3 * 12) << "two paragraphs, the first wrapped";

    // The GOT IT button in accent with white text.
    EXPECT_EQ (argbAt (image, 455, 416), ThemeColours::accent.getARGB());
    EXPECT_GT (countColour (image, { 450, 401, 120, 30 }, juce::Colour (0xffffffff), 40), 20);
}

TEST (NoticeCardOverlay, TheTextColumnShrinksWithTheCardAndTheBodyIsNotClipped)
{
    // 400 px wide: card 376, text column 324 from x 38.
    {
        Card c (400, 680);
        c.card.showNotice (noChannelsTitle, noChannelsBody);
        const auto image = renderComponent (c.card);
        const auto body = boundsOfColour (image, { 0, 280, 400, 200 }, ThemeColours::textDim, 30);
        EXPECT_GE (body.getX(), 38);
        EXPECT_LE (body.getRight(), 38 + 324);
        // Without this lower bound, text wrapped far too narrowly would still pass the two limits
        // above.
        EXPECT_GT (body.getRight(), 38 + 250) << "the lines fill the column";
    }

    // At a card width of 52 the column has no width left: no text is drawn.
    {
        // 76 - 24 leaves a card of 52 px, and the two 26 px insets use all of it.
        Card c (76, 680);
        c.card.showNotice (noChannelsTitle, noChannelsBody);
        const auto image = renderComponent (c.card);
        EXPECT_EQ (c.card.cardBounds().getWidth(), 52.0f);
        EXPECT_EQ (countColour (image, { 0, 0, 76, 680 }, ThemeColours::textDim, 30), 0);
        // The search stops at y 400, just above the button at 401, so its white label cannot be
        // taken for title text.
        EXPECT_EQ (countColour (image, { 0, 0, 76, 400 }, ThemeColours::text, 30), 0);
    }

    // A body longer than the card runs on below its bottom edge, under the button.
    {
        Card c (1020, 680);
        juce::String longBody;

        for (int i = 0; i < 8; ++i)
            longBody << "Paragraph " << i << ": the listening window needs the transport running on every channel.\n\n";

        c.card.showNotice ("Long", longBody);
        const auto image = renderComponent (c.card);
        writeArtefact (image, "notice-card-long-body");
        // The region starts at y 450, below the card's bottom edge at 447.5, so the body pixels
        // found here belong to lines that ran past the card.
        EXPECT_GT (countColour (image, { 321, 450, 378, 200 }, ThemeColours::textDim, 30), 50);
    }
}

TEST (NoticeCardOverlay, ANewNoticeReplacesTheShowingOneAndGotItHidesIt)
{
    Card c (1020, 680);
    juce::Component window;
    window.setSize (1020, 680);
    // Added without being made visible, so the visibility checked below comes from showNotice.
    window.addChildComponent (c.card);

    c.card.showNotice ("First", "One.");
    c.card.showNotice ("Second", "Two.");
    EXPECT_TRUE (c.card.isVisible());
    EXPECT_EQ (c.card.getTitle(), "Second");
    EXPECT_EQ (c.card.getBody(), "Two.");

    // Two notices were shown but one click is enough: the second replaced the first and nothing is
    // queued behind it.
    c.card.gotItButton.onClick();
    EXPECT_FALSE (c.card.isVisible()) << "one click";

    // A new notice restores the button's text and its colour, in the current accent.
    c.card.gotItButton.setButtonText ("...");
    c.card.gotItButton.setColour (juce::TextButton::buttonColourId, juce::Colours::grey);
    // The theme changes before the notice is shown, since showNotice is what gives the button the
    // accent of that moment in place of the grey.
    setThemeColours (3);
    c.card.showNotice ("Third", "Three.");
    EXPECT_TRUE (c.card.isVisible());
    EXPECT_EQ (c.card.gotItButton.getButtonText(), "GOT IT");
    EXPECT_EQ (c.card.gotItButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff1e60c0u);
    EXPECT_EQ (c.card.gotItButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffffffffu);

    window.removeChildComponent (&c.card);
}
