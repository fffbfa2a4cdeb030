#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tonvo::editor
{

//==============================================================================
/**
    The plug-in window's modal notice: it dims the whole window and shows one centred
    card with a bold title, a wrapped body text and a "GOT IT" button that closes it.

    The editor adds it hidden and gives it the whole window's bounds. While it shows it
    takes every click in the window itself, so nothing beneath it can be clicked. There
    is no queue: a new notice replaces the one showing. The body is not clipped to the
    card: a long text runs on below it, under the button. Message thread only.
*/
class NoticeCardOverlay : public juce::Component
{
public:
    /** Hidden, with its GOT IT button in accent and white. */
    NoticeCardOverlay();

    /** Shows a notice at once: stores title and body (an empty line separates
        paragraphs), gives the button back its text and accent colour, makes the card
        visible and brings it to the front with the keyboard focus. */
    void showNotice (juce::String newTitle, juce::String newBody);

    /** The card in this component: at most 430 x 215, 12 px from the edges at least,
        centred. */
    juce::Rectangle<float> cardBounds() const;

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getBody() const noexcept  { return body; }

    /** Backdrop, card, accent strip, outline, title and body. */
    void paint (juce::Graphics& g) override;
    /** Places GOT IT: 120 x 30, centred, 16 px above the card's bottom. */
    void resized() override;

    juce::TextButton gotItButton { "GOT IT" };  ///< hides the card

private:
    juce::String title, body;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoticeCardOverlay)
};

} // namespace tonvo::editor
