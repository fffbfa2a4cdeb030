/*
 * Draws a card that offers an update and switches its buttons and text as the offer moves from one
 * state to the next. setState() is the hub: it stores the state, chooses and labels the buttons,
 * then lays out and repaints. paint() reads the public title, notes, progress and path afresh, so
 * a change to them shows at the next repaint. It also sets the text column that layoutText() moves
 * down, row by row. Clicks leave through two callbacks.
 */
#include "chat/UpdateOverlay.h"

#include "chat/ChatTexts.h"
#include "ui/ThemeColours.h"

using namespace tonvo::ui;

namespace texts = tonvo::chat::texts;

namespace tonvo::chat
{

//==============================================================================
ChatUpdateOverlay::ChatUpdateOverlay()
    : downloadButton (texts::updateDownloadNow),
      laterButton (texts::updateLater),
      fileButton (texts::updateShowFile)
{
    // JUCE does not take ownership of a look-and-feel, so agreeLaf has to stay alive while the two
    // accent buttons use it.
    downloadButton.setLookAndFeel (&agreeLaf);
    fileButton.setLookAndFeel (&agreeLaf);

    downloadButton.onClick = [this]
    {
        // Calling an empty std::function throws, so a click before the callback is set does
        // nothing.
        if (onDownload)
            onDownload();
    };
    // One callback serves both labels of this button, the file one and the page one.
    fileButton.onClick = [this]
    {
        if (onFileOrPage)
            onFileOrPage();
    };
    laterButton.onClick = [this] { setVisible (false); };

    addAndMakeVisible (downloadButton);
    // Added without being shown; setState() below decides when it appears.
    addChildComponent (fileButton);
    addAndMakeVisible (laterButton);
    setState (UpdateOverlayState::offer);
}

ChatUpdateOverlay::~ChatUpdateOverlay()
{
    downloadButton.setLookAndFeel (nullptr);
    fileButton.setLookAndFeel (nullptr);
}

//==============================================================================
void ChatUpdateOverlay::setState (UpdateOverlayState newState)
{
    // Stored first because the button choices below and the next paint() read it. The visibility
    // of the card itself is not touched, so a card hidden by LATER stays hidden through a state
    // change.
    state = newState;

    downloadButton.setVisible (state == UpdateOverlayState::offer);
    fileButton.setVisible (state == UpdateOverlayState::downloaded || state == UpdateOverlayState::failed);
    fileButton.setButtonText (state == UpdateOverlayState::failed ? texts::updateOpenPage : texts::updateShowFile);
    laterButton.setButtonText (state == UpdateOverlayState::downloaded ? texts::updateClose : texts::updateLater);

    // The theme's colours as they are now: a scheme chosen since shows at the next state.
    laterButton.setColour (juce::TextButton::buttonColourId, ThemeColours::surface);
    laterButton.setColour (juce::TextButton::textColourOffId, ThemeColours::textDim);
    laterButton.setColour (juce::TextButton::textColourOnId, ThemeColours::textDim);

    // A change of state does not resize the component, so JUCE would not call this by itself.
    resized();
    repaint();
}

juce::Rectangle<float> ChatUpdateOverlay::cardBounds() const
{
    return centredCardBounds (500, 340);
}

// Works only inside paint(), which sets textPosition and textWidth first. The calls must run from
// top to bottom, since each one starts where the last one ended.
void ChatUpdateOverlay::layoutText (juce::Graphics& g, const juce::String& text, float fontHeight, juce::Colour colour,
                                    bool bold, float spaceAfter)
{
    juce::AttributedString row;
    row.append (text, juce::Font (fontHeight, bold ? juce::Font::bold : juce::Font::plain), colour);
    row.setJustification (juce::Justification::topLeft);

    // A card too narrow for any text still gets a finite layout.
    juce::TextLayout layout;
    layout.createLayout (row, juce::jmax (1.0f, textWidth));
    layout.draw (g, { textPosition.x, textPosition.y, textWidth, layout.getHeight() });
    textPosition.y += layout.getHeight() + spaceAfter;
}

//==============================================================================
void ChatUpdateOverlay::paint (juce::Graphics& g)
{
    const auto card = cardBounds();
    paintCardLook (g, card, backdropAlpha, false);

    textPosition = { card.getX() + 26.0f, card.getY() + 24.0f };
    // Leaves 26 on both sides: a card 500 wide gives a column of 448. The lower limit stops a very
    // narrow card from giving a negative width.
    textWidth = juce::jmax (card.getWidth() - 52.0f, 0.0f);

    layoutText (g, texts::updateHeading, 17.0f, ThemeColours::accent, true, 10.0f);
    layoutText (g, title, 13.5f, ThemeColours::text, false, 10.0f);

    // Empty notes take no row, so what follows moves up.
    if (notes.isNotEmpty())
        layoutText (g, texts::updateNotesPrefix + notes, 12.5f, ThemeColours::textDim, false, 12.0f);

    switch (state)
    {
        case UpdateOverlayState::downloading:
            // A negative progress means the length is unknown, and only the text row is drawn.
            if (progress >= 0.0f)
            {
                const float x = textPosition.x;
                const float y = textPosition.y;
                g.setColour (ThemeColours::surface);
                g.fillRoundedRectangle (x, y, textWidth, 10.0f, 5.0f);
                g.setColour (ThemeColours::accent);
                // At least 10 wide, so the rounded ends with radius 5 keep their shape at the
                // start. At 0.5 in a column of 448 the bar is 224 wide.
                g.fillRoundedRectangle (x, y, juce::jmax (textWidth * progress, 10.0f), 10.0f, 5.0f);
                textPosition.y += 18.0f;

                // The cast cuts off the fraction: 0.999 shows 99%, and 100% needs a progress of 1.
                layoutText (g, texts::updateDownloadingPrefix + juce::String ((int) (progress * 100.0f)) + "%", 12.0f,
                            ThemeColours::textDim, false, 0.0f);
            }
            else
            {
                layoutText (g, texts::updateDownloading, 12.0f, ThemeColours::textDim, false, 0.0f);
            }
            break;

        case UpdateOverlayState::downloaded:
            layoutText (g, texts::updateReady, 12.5f, ThemeColours::text, false, 6.0f);
            layoutText (g, savedTo, 11.0f, ThemeColours::textDim, false, 0.0f);
            break;

        case UpdateOverlayState::failed:
            layoutText (g, texts::updateFailed, 12.5f, ThemeColours::text, false, 0.0f);
            break;

        default:
            break;
    }
}

void ChatUpdateOverlay::resized()
{
    const auto card = cardBounds();
    // The buttons are 34 high and end 18 above the card's lower edge: in a card 340 high they
    // start at 288.
    const int buttonTop = (int) (card.getY() + card.getHeight() - 18.0f) - 34;

    downloadButton.setBounds ((int) card.getX() + 26, buttonTop, 210, 34);
    // Same place as the download button; setState() never shows both at once.
    fileButton.setBounds ((int) card.getX() + 26, buttonTop, 210, 34);
    laterButton.setBounds ((int) (card.getX() + card.getWidth()) - 136, buttonTop, 110, 34);
}

} // namespace tonvo::chat
