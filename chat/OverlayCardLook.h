#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tonvo::chat
{

//==============================================================================
/**
    Base of the chat's full-window cards (welcome, consent, update offer, bug report):
    built hidden, it takes every click itself and lets its children take theirs, so
    while it shows nothing beneath it can be clicked. The chat's showOverlay puts it
    over the whole plug-in window.

    The cards share one look, painted by paintCardLook from the theme's colours as they
    are at paint time: the whole overlay dimmed in `background`, for the consent and
    welcome cards a soft shadow of five steps, the card in `panel`, a 3 px accent strip
    on its top and a thin divider outline. Message thread only.
*/
class ChatOverlayCard : public juce::Component
{
public:
    ChatOverlayCard();

    /** The backdrop's alpha over the window: the bug report, consent and update cards. */
    static constexpr juce::uint8 backdropAlpha = 0xe0;
    /** The welcome card lets a little more of the window show through. */
    static constexpr juce::uint8 welcomeBackdropAlpha = 0xd1;

    /** Paints the backdrop over the whole overlay and the card at `card` (overlay
        coordinates); `withShadow` adds the shadow steps below the card. Text and
        children go on top. */
    void paintCardLook (juce::Graphics& g, juce::Rectangle<float> card, juce::uint8 backdrop, bool withShadow) const;

protected:
    /** The card of the update offer and the bug report: at most `maxWidth` x
        `maxHeight`, 12 px from the overlay's edges, centred (overlay coordinates). */
    juce::Rectangle<float> centredCardBounds (int maxWidth, int maxHeight) const;
};

//==============================================================================
/**
    The accent buttons of the cards ("GOT IT, LET'S GO", "Get started", the update
    card's download): a rounded fill in `accent`, `accentBright` under the mouse and
    `accentDeep` while pressed (the button's own colour is ignored), and the text in
    bold `background`, the same in every state.
*/
class OverlayAccentButtonLaf : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
};

} // namespace tonvo::chat
