#pragma once

#include "chat/OverlayCardLook.h"

#include <functional>

namespace tonvo::chat
{

//==============================================================================
/**
    The first-run welcome card: the logo, a tagline and the three analysis modes,
    with "Don't show again" and "Get started". It is always 500 x 430, centred, and
    not shrunk for a small window (it may be cut off). A click on the card does
    nothing; "Get started" or a click on the dimmed backdrop dismisses it, handing the
    tick box's state on. Message thread only.
*/
class ChatWelcomeOverlay : public ChatOverlayCard
{
public:
    using StartBtnLaf = OverlayAccentButtonLaf;

    static constexpr int cardWidth = 500;
    static constexpr int cardHeight = 430;

    ChatWelcomeOverlay();
    /** Takes the button's look-and-feel off it before both go. */
    ~ChatWelcomeOverlay() override;

    //==============================================================================
    /** Hands the tick box's state to onDismiss (when set), then hides the card. */
    void dismiss();

    /** The card: 500 x 430 at ((W - 500) / 2, (H - 430) / 2), whole pixels. */
    juce::Rectangle<int> cardBounds() const;

    /** A release on the backdrop dismisses; one on the card does nothing. */
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    std::function<void (bool dontShowAgain)> onDismiss;
    StartBtnLaf startLaf;
    juce::ToggleButton dontShowAgain;
    juce::TextButton startButton;

    /** The logo of the current colour scheme; the wordmark is drawn when it gives
        an invalid image. */
    std::function<juce::Image()> logoImage;

    JUCE_DECLARE_NON_COPYABLE (ChatWelcomeOverlay)
};

} // namespace tonvo::chat
