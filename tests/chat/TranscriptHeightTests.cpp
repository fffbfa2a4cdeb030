#include "chat/ChatHistoryComponent.h"
#include "ui/ThemeColours.h"

#include "tests/support/ComponentImages.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::chat::ChatHistoryComponent;
using tonvo::chat::TranscriptEntry;

using tonvo::prompts::ChatMessage;

using namespace tonvo::test;

namespace
{
    /** The transcript as the chat holds it: 600 wide inside its viewport. */
    struct Transcript
    {
        ChatHistoryComponent component;

        Transcript() { component.setSize (600, 10); }

        int measureAlone (const juce::String& text, bool isUser)
        {
            TranscriptEntry entry;
            entry.text = text;
            entry.isUser = isUser;
            juce::Image image (juce::Image::ARGB, 1, 1, true);
            juce::Graphics g (image);
            return component.renderMessage (g, entry, 0, component.getWidth() - 20, true);
        }
    };

    std::vector<ChatMessage> conversation()
    {
        return { { "How loud is my master?", true },
                 { "Master\n-14.2 LUFS integrated -> OUT_LOW\n- Sub: 3 dB over", false },
                 { "And the low end?", true },
                 { "Kick\n[LOW END] Boomy below 100 Hz\nmore text", false } };
    }
}

TEST (TranscriptHeights, AnEmptyTranscriptIs60HighAndPaintsOnlyInset)
{
    ensureJuceInitialised();
    Transcript t;
    t.component.relayout();
    EXPECT_EQ (t.component.getHeight(), 60);

    const auto image = renderComponent (t.component);
    EXPECT_EQ (countOtherThan (image, image.getBounds(), ThemeColours::inset, 0), 0);
    EXPECT_EQ (t.component.paintCount, 1);
}

TEST (TranscriptHeights, CardsMeasureByTheirLinesAndTheTextSize)
{
    ensureJuceInitialised();
    Transcript t;

    // An empty answer: K = max(10 s + 24, 30), plus 12 below it.
    EXPECT_EQ (t.measureAlone ({}, false), 46);
    chatTextScale = 1.5f;
    EXPECT_EQ (t.measureAlone ({}, false), 51);
    chatTextScale = 1.0f;

    // Three plain lines of a question: K = 10 s + 24 + 3 x 19 s. At s = 1.5 the line
    // height and name row grow by half, the fixed 24 px do not.
    EXPECT_EQ (t.measureAlone ("one\ntwo\nthree", true), 10 + 24 + 57 + 12);
    chatTextScale = 1.5f;
    EXPECT_EQ (t.measureAlone ("one\ntwo\nthree", true), (int) (15.0f + 24.0f + 85.5f + 12.0f));
    chatTextScale = 1.0f;

    // Blank lines add half a line, a rule 0.6 of one, a bullet after the first line 3 px.
    EXPECT_EQ (t.measureAlone ("one\n\ntwo", true), (int) (10 + 24 + 19 + 9.5f + 19 + 12));
    EXPECT_EQ (t.measureAlone ("one\n---\n- two", true), (int) (10 + 24 + 19 + 11.4f + 3 + 19 + 12));

    // A sectioned answer is the sum of its cards.
    EXPECT_EQ (t.measureAlone ("Kick\n[LOW END] Boomy below 100 Hz\nmore text", false),
               t.measureAlone ("Kick", false) + t.measureAlone ("[LOW END] Boomy below 100 Hz\nmore text", false));

    // One message of height h makes the transcript max(h + 20, 60) high.
    t.component.addMessage ("one\ntwo\nthree", true);
    EXPECT_EQ (t.component.getHeight(), 103 + 20);
    t.component.setMessages ({ { "", false } });
    EXPECT_EQ (t.component.getHeight(), 66);
}

TEST (TranscriptHeights, EachEntryIsMeasuredOnceForAWidthAndTextSize)
{
    ensureJuceInitialised();
    Transcript t;
    t.component.setMessages (conversation());
    EXPECT_EQ (t.component.measurementCount, 4);
    const int height = t.component.getHeight();

    // Painting and laying out again measure nothing.
    renderComponent (t.component);
    t.component.relayout();
    EXPECT_EQ (t.component.measurementCount, 4);

    // A new text size: every entry once at the next paint, then nothing.
    chatTextScale = 1.25f;
    renderComponent (t.component);
    EXPECT_EQ (t.component.measurementCount, 8);
    renderComponent (t.component);
    t.component.relayout();
    EXPECT_EQ (t.component.measurementCount, 8);
    EXPECT_GT (t.component.getHeight(), height);

    // Widening: every entry once more.
    t.component.setSize (800, t.component.getHeight());
    EXPECT_EQ (t.component.measurementCount, 12);

    for (const auto& entry : t.component.getEntries())
    {
        EXPECT_EQ (entry.cachedWidth, 780);
        EXPECT_EQ (entry.cachedScale, 1.25f);
        EXPECT_GT (entry.cachedHeight, 0);
    }

    // Appending measures only the new entry.
    t.component.addMessage ("Thanks", true);
    EXPECT_EQ (t.component.measurementCount, 13);
}

TEST (TranscriptHeights, ASmallClipDrawsOnlyTheEntriesCrossingItAndCountsOnePaint)
{
    ensureJuceInitialised();
    FakeClock clock;
    Transcript t;
    t.component.setMessages (conversation());
    const auto& entries = t.component.getEntries();

    // The third entry's span.
    const int third = 10 + entries[0].cachedHeight + entries[1].cachedHeight;
    juce::Image image (juce::Image::ARGB, 600, t.component.getHeight(), true);

    {
        juce::Graphics g (image);
        g.reduceClipRegion (0, third + 5, 600, 4);
        t.component.paint (g);
    }

    EXPECT_EQ (t.component.entriesDrawnLastPaint, 1);
    EXPECT_EQ (t.component.paintCount, 1);

    // A clip touching two entries draws both; the whole component draws all four.
    {
        juce::Graphics g (image);
        g.reduceClipRegion (0, third - 2, 600, 4);
        t.component.paint (g);
    }

    EXPECT_EQ (t.component.entriesDrawnLastPaint, 2);
    renderComponent (t.component);
    EXPECT_EQ (t.component.entriesDrawnLastPaint, 4);
    EXPECT_EQ (t.component.paintCount, 3);

    // Timed on the one clock: a frozen fake clock gives paints of no time.
    EXPECT_EQ (t.component.paintMsTotal, 0.0);
    EXPECT_EQ (t.component.paintMsMax, 0.0);
}

TEST (TranscriptHeights, UntrustedTextLaysOutAndStaysFlat)
{
    ensureJuceInitialised();
    Transcript t;

    // One huge word overflows on its own line, thousands of lines, control characters.
    const auto hugeWord = juce::String::repeatedString ("W", 5000);
    juce::String manyLines;

    for (int i = 0; i < 3000; ++i)
        manyLines << "- line " << i << ": 3 dB\n";

    juce::String controls;

    for (juce::juce_wchar c = 1; c < 32; ++c)
        controls += juce::String::charToString (c);

    t.component.setMessages ({ { hugeWord, false }, { hugeWord + " tail words here", true }, { manyLines, false },
                               { controls + "\n" + controls, false }, { juce::String::charToString (0x2014), false } });

    const auto& entries = t.component.getEntries();
    EXPECT_EQ (entries[0].cachedHeight, t.measureAlone ("W", false)) << "one line, overflowing";
    EXPECT_GT (entries[1].cachedHeight, t.measureAlone ("W", true)) << "the tail wraps below the word";
    EXPECT_GT (entries[2].cachedHeight, 3000 * 19);
    EXPECT_EQ (t.component.getNumChildComponents(), 0);
    renderComponent (t.component);
}

TEST (TranscriptHeights, TenThousandAnswersAddNoComponent)
{
    ensureJuceInitialised();
    Transcript t;
    std::vector<ChatMessage> messages;

    for (int i = 0; i < 10000; ++i)
        messages.push_back ({ "Kick " + juce::String (i) + " dB", (i % 2) == 0 });

    t.component.setMessages (messages);
    EXPECT_EQ (t.component.getNumChildComponents(), 0);
    EXPECT_EQ (t.component.getEntries().size(), 10000u);
    EXPECT_EQ (t.component.measurementCount, 10000);
}
