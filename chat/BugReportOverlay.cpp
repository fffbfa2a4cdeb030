/*
 * Shows a card where the user writes a report and hands the trimmed text to a callback. One button
 * serves the whole exchange: its click is judged by the current state, and setState changes its
 * label, the editor's lock and the painted question together. The owner reports the outcome by
 * calling setState again, since the card itself never leaves the sending state.
 */
#include "chat/BugReportOverlay.h"

#include "chat/ChatTexts.h"
#include "chat/client/FeedbackPosts.h"
#include "ui/ThemeColours.h"

using namespace tonvo::ui;

namespace texts = tonvo::chat::texts;

namespace tonvo::chat
{

//==============================================================================
ChatBugReportOverlay::ChatBugReportOverlay()
    : sendReportButton (texts::sendReport),
      cancelButton (texts::cancel)
{
    reportEditor.setMultiLine (true, true);
    reportEditor.setReturnKeyStartsNewLine (true);
    addAndMakeVisible (reportEditor);

    sendReportButton.onClick = [this] { sendClicked(); };
    cancelButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (sendReportButton);
    addAndMakeVisible (cancelButton);
}

ChatBugReportOverlay::~ChatBugReportOverlay() = default;

//==============================================================================
void ChatBugReportOverlay::sendClicked()
{
    if (state == BugReportState::sent)
    {
        setVisible (false);
        return;
    }

    if (state != BugReportState::idle)
        return;

    // Trimmed first, so a report of nothing but spaces or line breaks counts as empty and the card
    // stays idle.
    const auto report = tonvo::chat::trimWhiteSpace (reportEditor.getText());

    if (report.isEmpty())
        return;

    // Set before the callback runs: a second click then stops at the idle test, and an outcome set
    // from inside onSend is not overwritten by sending.
    setState (BugReportState::sending);

    if (onSend)
        onSend (report);
}

void ChatBugReportOverlay::setState (BugReportState newState)
{
    // Indexed by the state's number, so the order must follow the enum: failed is 3 and picks the
    // fourth text.
    static constexpr const char* buttonTexts[] = { texts::sendReport, texts::sending, texts::close, texts::tryAgain };

    state = newState;
    sendReportButton.setButtonText (buttonTexts[(int) newState]);

    // The button already has its retry text. Going back to idle before the editor is enabled below
    // unlocks it and lets the next click pass the idle test in sendClicked.
    if (state == BugReportState::failed)
        state = BugReportState::idle;

    reportEditor.setEnabled (state == BugReportState::idle);
    repaint();
}

juce::Rectangle<float> ChatBugReportOverlay::cardBounds() const
{
    return centredCardBounds (520, 420);
}

//==============================================================================
void ChatBugReportOverlay::paint (juce::Graphics& g)
{
    const auto card = cardBounds();
    paintCardLook (g, card, backdropAlpha, false);

    const float x = card.getX() + 24.0f;
    const float width = card.getWidth() - 48.0f;

    g.setColour (ThemeColours::accent);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (texts::reportTitle, juce::Rectangle<float> (x, card.getY() + 18.0f, width, 22.0f),
                juce::Justification::centredLeft, false);

    g.setColour (ThemeColours::text);
    g.setFont (juce::Font (12.0f));
    g.drawText (state == BugReportState::sent ? texts::reportSent : texts::reportQuestion,
                juce::Rectangle<float> (x, card.getY() + 46.0f, width, 18.0f), juce::Justification::centredLeft, false);

    g.setColour (ThemeColours::textDim);
    g.setFont (juce::Font (10.0f));
    // Placed from the editor's bottom edge, so it follows whatever height resized gave the editor.
    g.drawText (texts::reportAttached,
                juce::Rectangle<float> (x, (float) reportEditor.getBottom() + 6.0f, width, 30.0f),
                juce::Justification::centredLeft, false);
}

void ChatBugReportOverlay::resized()
{
    const auto card = cardBounds();
    const int centreX = (int) (card.getX() + card.getWidth() / 2.0f);
    // Laid out from the bottom up. For a 420 px card at y = 100 the buttons start at 100 + 420 -
    // 16 - 32 = 472, the editor at 186, and its height is 472 - 186 - 52 = 234.
    const int rowTop = (int) (card.getY() + card.getHeight() - 16.0f) - 32;

    sendReportButton.setBounds (centreX + 6, rowTop, 150, 32);
    cancelButton.setBounds (centreX - 156, rowTop, 150, 32);

    const float editorTop = card.getY() + 86.0f;
    // The 52 px left free hold the 30 px line that paint draws 6 px below the editor; jmax keeps a
    // very small card from giving negative sizes.
    reportEditor.setBounds ((int) (card.getX() + 24.0f), (int) editorTop, juce::jmax (0, (int) (card.getWidth() - 48.0f)),
                            juce::jmax (0, (int) ((float) rowTop - editorTop - 52.0f)));
}

} // namespace tonvo::chat
