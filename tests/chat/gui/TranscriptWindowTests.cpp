#include "chat/ChatHistoryComponent.h"
#include "ui/ThemeColours.h"

#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::chat::ChatHistoryComponent;
using tonvo::chat::TranscriptEntry;

using namespace tonvo::test;

namespace
{
    constexpr juce::uint32 green = 0xff3fb058;
    constexpr juce::uint32 orange = 0xffe07b00;
    constexpr int width = 600;   // content width W = 580

    class TranscriptWindow : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (hasTestDisplay()) << "these cases need an X server with XTEST (run under xvfb-run)";
        }

        /** The top of entry `index`, stacked from y 10 by the cached heights. */
        int topOf (int index) const
        {
            int y = 10;

            for (int i = 0; i < index; ++i)
                y += transcript.getEntries()[(size_t) i].cachedHeight;

            return y;
        }

        /** The window showing the transcript as it is now (its own height). */
        juce::Image show (const juce::String& artefact)
        {
            TestWindow window (transcript, { 20, 20, width, transcript.getHeight() });
            auto image = window.capture();
            writeArtefact (image, artefact);
            return image;
        }

        ChatHistoryComponent transcript;
    };
}

TEST_F (TranscriptWindow, BadgesAndCardsOfAnswersAndQuestions)
{
    transcript.setSize (width, 10);
    transcript.setMessages ({ { "Master\nThe mix sits at -14.2 LUFS.", false }, { "Question here", true } });
    const auto image = show ("transcript-badges-and-cards");
    const int answer = topOf (0), question = topOf (1);
    const int answerHeight = transcript.getEntries()[0].cachedHeight - 12;

    // The answer: badge (10, y + 1, 26, 26) in accentDeep outlined in accentBright; the
    // card from x 46 in surface with its divider outline.
    EXPECT_TRUE (isCloseTo (image.getPixelAt (10, answer + 14), ThemeColours::accentBright, 8));
    EXPECT_EQ (argbAt (image, 13, answer + 14), ThemeColours::accentDeep.getARGB());
    EXPECT_EQ (argbAt (image, 13, answer + 18), ThemeColours::accentDeep.getARGB());
    EXPECT_EQ (argbAt (image, 23, answer + 28), ThemeColours::inset.getARGB()) << "the badge is 26 high";
    EXPECT_EQ (argbAt (image, 40, answer + 14), ThemeColours::inset.getARGB());
    EXPECT_TRUE (isCloseTo (image.getPixelAt (46, answer + 30), ThemeColours::divider, 8));
    EXPECT_EQ (argbAt (image, 50, answer + 30), ThemeColours::surface.getARGB());
    EXPECT_EQ (argbAt (image, 580, answer + 30), ThemeColours::surface.getARGB()) << "to x 46 + W - 36 = 590";
    EXPECT_EQ (argbAt (image, 591, answer + 30), ThemeColours::inset.getARGB());
    EXPECT_EQ (argbAt (image, 300, answer + answerHeight + 2), ThemeColours::inset.getARGB()) << "12 px below the card";

    // "TONVO" in accent on the name row from x 58.
    const auto name = boundsOfColour (image, { 46, answer, 200, 22 }, ThemeColours::accent, 20);
    EXPECT_GE (name.getX(), 58);
    EXPECT_GE (name.getY(), answer + 9);

    // The question: badge at (W - 16, y + 1) in 0xff1e2130, the card from x 10 in panel.
    EXPECT_EQ (argbAt (image, 567, question + 14), 0xff1e2130u);
    EXPECT_EQ (argbAt (image, 562, question + 14), ThemeColours::inset.getARGB());
    EXPECT_EQ (argbAt (image, 14, question + 20), ThemeColours::panel.getARGB());
    EXPECT_EQ (argbAt (image, 550, question + 20), ThemeColours::panel.getARGB());
    EXPECT_EQ (argbAt (image, 556, question + 20), ThemeColours::inset.getARGB()) << "the card ends at W - 26";
    EXPECT_EQ (argbAt (image, 5, question + 20), ThemeColours::inset.getARGB());
}

TEST_F (TranscriptWindow, ValuesTakeTheirVerdictsColour)
{
    // Questions draw every line as spans, and nothing else of theirs is accent.
    transcript.setSize (width, 10);
    transcript.setMessages ({ { "-14.2 LUFS integrated -> OUT_LOW", true },
                              { "-14.2 LUFS integrated -> OUT_LOW (taste)", true },
                              { "-14.2 LUFS -> IN_SPEC", true },
                              { "Width 0.42 -> IN_SPEC", true } });
    const auto image = show ("transcript-verdict-colours");

    const auto lineOf = [&] (int index) { return juce::Rectangle<int> (22, topOf (index) + 24, 520, 19); };
    const auto strong = ThemeColours::text.brighter (0.45f);

    EXPECT_GT (countColour (image, lineOf (0), ThemeColours::accent, 10), 15);
    EXPECT_EQ (countColour (image, lineOf (0), juce::Colour (orange), 10), 0);

    EXPECT_GT (countColour (image, lineOf (1), juce::Colour (orange), 10), 15);
    EXPECT_EQ (countColour (image, lineOf (1), ThemeColours::accent, 10), 0);

    EXPECT_GT (countColour (image, lineOf (2), juce::Colour (green), 10), 15);

    // A plain word before the number: nothing takes the verdict's colour.
    EXPECT_EQ (countColour (image, lineOf (3), juce::Colour (green), 10), 0);
    EXPECT_GT (countColour (image, lineOf (3), strong, 10), 10) << "0.42 in the strong colour";

    // The colour sits on the highlighted value at the line's start.
    const auto coloured = boundsOfColour (image, lineOf (0), ThemeColours::accent, 10);
    EXPECT_LT (coloured.getRight(), 22 + 90);
}

TEST_F (TranscriptWindow, ALargerTextSizeGrowsFontsNotOffsets)
{
    transcript.setSize (width, 10);
    transcript.setMessages ({ { "Master\n-14.2 LUFS integrated", false } });
    const auto normal = show ("transcript-scale-1");
    // The ink of the name row (y + 9, 10 s + 2 high) of the one card at y 10.
    const auto inkOf = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Rectangle<int> ink;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! isCloseTo (image.getPixelAt (x, y), ThemeColours::surface, 40))
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

        return ink;
    };
    const auto normalName = inkOf (normal, { 50, 19, 200, 12 });

    chatTextScale = 1.5f;
    transcript.relayout();
    const auto large = show ("transcript-scale-1.5");
    const auto largeName = inkOf (large, { 50, 19, 200, 17 });

    // The badge and card stay where they were.
    EXPECT_EQ (argbAt (large, 13, 10 + 14), ThemeColours::accentDeep.getARGB());
    EXPECT_EQ (argbAt (large, 23, 10 + 28), ThemeColours::inset.getARGB());
    EXPECT_EQ (argbAt (large, 50, 10 + 30), ThemeColours::surface.getARGB());
    EXPECT_EQ (argbAt (large, 44, 10 + 30), ThemeColours::inset.getARGB());

    // The name starts at x 58 and y + 9 in both; its glyphs grow by half.
    EXPECT_GE (largeName.getX(), 58);
    EXPECT_LE (largeName.getX(), normalName.getX() + 1);
    EXPECT_GE (largeName.getY(), 10 + 9);
    EXPECT_NEAR (largeName.getHeight(), normalName.getHeight() * 1.5, 2.0);
    EXPECT_NEAR (largeName.getWidth(), normalName.getWidth() * 1.5, 3.0);
    EXPECT_GT (countColour (large, largeName, ThemeColours::accent, 12), 0) << "the name in accent";

    // The heading grows too: its glyphs start lower (the name row is 15 px, not 10).
    const auto heading = [] (const juce::Image& image)
    {
        return boundsOfColour (image, { 58, 30, 300, 40 }, ThemeColours::accentBright, 20);
    };
    EXPECT_GT (heading (large).getHeight(), heading (normal).getHeight());
    EXPECT_GT (heading (large).getY(), heading (normal).getY());
}

TEST_F (TranscriptWindow, EverySchemePaintsItsOwnColours)
{
    transcript.setSize (width, 10);
    transcript.setMessages ({ { "Master\n-14.2 LUFS -> IN_SPEC", false }, { "Question", true } });

    for (int scheme = 0; scheme < 4; ++scheme)
    {
        setThemeColours (scheme);
        transcript.repaint();
        const auto image = show (juce::String ("transcript-scheme-") + colourSchemeNames[(size_t) scheme]);

        EXPECT_EQ (argbAt (image, 3, 3), ThemeColours::inset.getARGB()) << scheme;
        EXPECT_EQ (argbAt (image, 13, topOf (0) + 14), ThemeColours::accentDeep.getARGB()) << scheme;
        EXPECT_EQ (argbAt (image, 50, topOf (0) + 30), ThemeColours::surface.getARGB()) << scheme;
        EXPECT_EQ (argbAt (image, 14, topOf (1) + 20), ThemeColours::panel.getARGB()) << scheme;
        EXPECT_GT (countColour (image, { 58, topOf (0), 520, 60 }, ThemeColours::accentBright, 20), 10) << scheme;
    }
}

TEST_F (TranscriptWindow, AnAnswerWithMarkupIsDrawnAsSectionCards)
{
    transcript.setSize (width, 10);
    const juce::String answer = "Kick\n"
                                "[LOW END] Boomy below 100 Hz\n"
                                "more text\n"
                                "WHAT TO DO\n"
                                "- **Kick:** 12 dB\n"
                                "- LUFS: -14.2 LUFS -> IN_SPEC\n"
                                "---\n"
                                "-- Level: 3 dB\n"
                                "SETTINGS: ratio 4:1";
    transcript.setMessages ({ { answer, false } });
    const auto image = show ("transcript-markup");

    // Two cards, each with its badge: "Kick" alone, then the section from "[LOW END]".
    TranscriptEntry first;
    first.text = "Kick";
    juce::Image scratch (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (scratch);
    const int secondTop = 10 + transcript.renderMessage (g, first, 0, width - 20, true);

    for (const int top : { 10, secondTop })
    {
        EXPECT_EQ (argbAt (image, 13, top + 14), ThemeColours::accentDeep.getARGB()) << top;
        EXPECT_EQ (argbAt (image, 50, top + 30), ThemeColours::surface.getARGB()) << top;
    }

    EXPECT_EQ (argbAt (image, 50, secondTop - 6), ThemeColours::inset.getARGB()) << "the gap between the cards";

    // The second card's title in accentBright, its tail's "100 Hz" in the strong colour.
    const int titleRow = secondTop + 24;
    EXPECT_GT (countColour (image, { 58, titleRow, 90, 16 }, ThemeColours::accentBright, 20), 20) << "[LOW END]";
    EXPECT_GT (countColour (image, { 58, titleRow + 16, 400, 20 }, ThemeColours::text.brighter (0.45f), 20), 10) << "100 Hz";

    // Two bullets' dots in accent at alpha 166 over surface.
    const auto dot = blendedOver (ThemeColours::surface, ThemeColours::accent.withAlpha ((juce::uint8) 166));
    EXPECT_GE (countColour (image, { 58, secondTop, 12, 400 }, dot, 3), 2 * 9);
}
