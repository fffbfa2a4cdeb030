/*
 * Checks what the chat panel looks like and where its transcript stands: widget colours per
 * scheme, the size of typed text, and the scroll position after messages, direct scroll calls and
 * a layout. Colours and text scale are shared values outside the panel, so the cases set them
 * first and then call sendLookAndFeelChange before looking at the widgets. Scrolls that addMessage
 * and the post methods cause arrive as messages, so settle has to run before the view position is
 * read; the direct scroll calls take effect at once.
 */
#include "tests/chat/ChatPanelRig.h"

#include "tests/support/ComponentImages.h"
#include "ui/ThemeColours.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::chat::ChatComponent;

using namespace tonvo::test;

namespace
{
    /** The height of the ink (pixels clearly off the background) in a column range. */
    int inkHeight (const juce::Image& image, juce::Range<int> columns, juce::Colour background)
    {
        // Starting values beyond both ends let the first ink pixel set both. Without ink the
        // result is negative: for a height of 32 it is -1 - 32 + 1 = -32.
        int top = image.getHeight(), bottom = -1;

        for (int x = columns.getStart(); x < columns.getEnd(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (! isCloseTo (image.getPixelAt (x, y), background, 60))
                {
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        // Both rows are inclusive, hence the + 1: ink from row 3 to row 13 is 11 high.
        return bottom - top + 1;
    }

    juce::Range<int> columnsOf (juce::TextEditor& editor, juce::Range<int> characters)
    {
        const auto bounds = editor.getTextBounds (characters).getBounds();
        // getRight is the first column after the text, which fits the exclusive end of the loop in
        // inkHeight.
        return { bounds.getX(), bounds.getRight() };
    }

    class ChatPanelLook : public testing::Test
    {
    protected:
        ChatComponent& chat() { return *rig.chat; }
        juce::Viewport& viewport() { return ChatAccess::transcriptViewport (chat()); }
        int viewY() { return viewport().getViewPositionY(); }
        // The view position that shows the transcript's end. It is negative while the transcript
        // is shorter than the viewport, so compare against it only after making sure of enough
        // content.
        int endY() { return ChatAccess::transcript (chat()).getHeight() - viewport().getHeight(); }

        ChatPanelRig rig;
    };
}

TEST_F (ChatPanelLook, TheWidgetsFollowTheSchemeAfterALookAndFeelChange)
{
    for (int scheme : { 2, 1, 3, 0 })
    {
        setThemeColours (scheme);
        chat().sendLookAndFeelChange();

        // The colours are held by reference and the table is built after setThemeColours, so the
        // comparison uses the values of the scheme just set.
        const struct { juce::Component& widget; int id; juce::Colour& colour; } cases[] = {
            { ChatAccess::input (chat()), juce::TextEditor::backgroundColourId, ThemeColours::surface },
            { ChatAccess::input (chat()), juce::TextEditor::textColourId, ThemeColours::text },
            { ChatAccess::input (chat()), juce::TextEditor::outlineColourId, ThemeColours::divider },
            { ChatAccess::input (chat()), juce::TextEditor::focusedOutlineColourId, ThemeColours::accent },
            { ChatAccess::bugReportOverlay (chat()).reportEditor, juce::TextEditor::backgroundColourId, ThemeColours::surface },
            { ChatAccess::bugReportOverlay (chat()).reportEditor, juce::TextEditor::textColourId, ThemeColours::text },
            { ChatAccess::bugReportOverlay (chat()).reportEditor, juce::TextEditor::outlineColourId, ThemeColours::divider },
            { ChatAccess::analyzeButton (chat()), juce::TextButton::buttonColourId, ThemeColours::accentDeep },
            { ChatAccess::analyzeButton (chat()), juce::TextButton::buttonOnColourId, ThemeColours::accent },
            { ChatAccess::ratingLabel (chat()), juce::Label::textColourId, ThemeColours::textDim },
            { ChatAccess::yesButton (chat()), juce::TextButton::buttonColourId, ThemeColours::surface },
            { ChatAccess::noButton (chat()), juce::TextButton::buttonColourId, ThemeColours::surface },
        };

        for (const auto& c : cases)
            EXPECT_EQ (c.widget.findColour (c.id), c.colour) << "scheme " << scheme << ", " << c.widget.getName() << " id "
                                                             << c.id;
    }
}

TEST_F (ChatPanelLook, TextTypedAfterATextSizeChangeIsLargerAndEarlierTextKeepsItsSize)
{
    auto& input = ChatAccess::input (chat());
    EXPECT_FLOAT_EQ (input.getFont().getHeight(), 15.0f);
    input.insertTextAtCaret ("HH");

    // The scale is set before the call that makes the input take it: 15 * 1.5 = 22.5. Text already
    // in the editor is expected to keep its own font.
    chatTextScale = 1.5f;
    chat().sendLookAndFeelChange();
    EXPECT_FLOAT_EQ (input.getFont().getHeight(), 22.5f);
    input.insertTextAtCaret ("HH");

    // One image holds all four letters; characters 0 to 1 were typed before the change, 2 to 3
    // after it. An H has no part below the baseline, so its ink height is the height of a capital.
    const auto image = renderComponent (input);
    const int before = inkHeight (image, columnsOf (input, { 0, 2 }), ThemeColours::surface);
    const int after = inkHeight (image, columnsOf (input, { 2, 4 }), ThemeColours::surface);

    // The capitals of the later text are half as tall again as the earlier ones.
    EXPECT_NEAR ((double) after / (double) before, 1.5, 0.17) << before << " and " << after;
}

TEST_F (ChatPanelLook, AShortTranscriptStaysAtTheTopWhateverScrolls)
{
    chat().addMessage ("one line", true);
    chat().addMessage ("a short answer", false);
    ChatPanelRig::settle();
    // Guards the case: with a transcript taller than the view, the zeros below would not be the
    // right answer.
    ASSERT_LT (ChatAccess::transcript (chat()).getHeight(), viewport().getHeight());

    chat().scrollToEnd();
    EXPECT_EQ (viewY(), 0);
    // Eight pixels above 100 would be 92, but with nothing to scroll the view stays at 0.
    chat().scrollToMessageStart (100);
    EXPECT_EQ (viewY(), 0);
    chat().postScrollToEnd();
    ChatPanelRig::settle();
    EXPECT_EQ (viewY(), 0);
}

TEST_F (ChatPanelLook, ScrollsPlaceTheEndTheTopOrAMessageStartEightPixelsDown)
{
    for (int i = 0; i < 30; ++i)
        chat().addMessage ("question " + juce::String (i), true);

    ChatPanelRig::settle();
    // The end has to lie well beyond 192, or the first row of the table below would be stopped by
    // the end and not by its own target.
    ASSERT_GT (endY(), 300);
    EXPECT_EQ (viewY(), endY()) << "a user message scrolls to the end";

    // The view goes to the message top less 8: 200 gives 192 and 8 gives 0. For 5 and 0 the result
    // would be -3 and -8, which is held at 0.
    const struct { int messageTop; int view; } cases[] = { { 200, 192 }, { 8, 0 }, { 5, 0 }, { 0, 0 } };

    for (const auto& c : cases)
    {
        chat().scrollToMessageStart (c.messageTop);
        EXPECT_EQ (viewY(), c.view) << c.messageTop;
    }

    chat().scrollToEnd();
    EXPECT_EQ (viewY(), endY());
    chat().scrollToTop();
    EXPECT_EQ (viewY(), 0);
    chat().scrollToMessageStart (100000);
    EXPECT_EQ (viewY(), endY()) << "never past the end";
}

TEST_F (ChatPanelLook, ANewAnswerIsReadFromItsFirstLine)
{
    for (int i = 0; i < 30; ++i)
        chat().addMessage ("question " + juce::String (i), true);

    ChatPanelRig::settle();
    // Taken before the answer is added, because the answer starts where the transcript ended until
    // now.
    const int heightBefore = ChatAccess::transcript (chat()).getHeight();
    chat().addMessage (juce::String::repeatedString ("A long answer line.\n", 40), false);
    ChatPanelRig::settle();

    // Makes sure the expected position lies before the end; a shorter answer would be stopped at
    // endY and the next check would prove nothing. With the 8 pixels of space above a message,
    // heightBefore - 16 means a message top of heightBefore - 8.
    ASSERT_GT (endY(), heightBefore - 16);
    EXPECT_EQ (viewY(), heightBefore - 16);

    // A layout with messages goes to the end again.
    chat().setSize (300, 420);
    ChatPanelRig::settle();
    EXPECT_EQ (viewY(), endY());
}

TEST_F (ChatPanelLook, AScrollPostedJustBeforeThePanelGoesDoesNothing)
{
    chat().addMessage ("question", true);
    chat().postScrollToEnd();
    chat().postScrollToMessageStart (40);
    chat().postScrollToTop();
    // Destroyed without a settle in between, so the three posted scrolls are still queued. From
    // here on rig.chat is null and chat() must not be called.
    rig.chat.reset();

    // Its own message is queued behind the three scrolls, so they have been delivered when it
    // returns.
    ChatPanelRig::settle();
    SUCCEED() << "the posted scrolls found no panel (ASan would report a use after free)";
}
