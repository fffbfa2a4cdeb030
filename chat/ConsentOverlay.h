#pragma once

#include "chat/OverlayCardLook.h"

#include <functional>

namespace tonvo::chat
{

//==============================================================================
/**
    The training-data consent card: what the service keeps of a session and what it
    never sees, and one button to accept. It has no other way out: a click beside the
    card does nothing. The card is at most 540 px wide and as high as its text laid
    out at that width, so a narrow window narrows it and wraps the text anew.
    Message thread only.
*/
class ChatConsentOverlay : public ChatOverlayCard
{
public:
    using AgreeBtnLaf = OverlayAccentButtonLaf;

    ChatConsentOverlay();
    /** Takes the button's look-and-feel off it before both go. */
    ~ChatConsentOverlay() override;

    //==============================================================================
    /** The height of the text laid out by the framework at that width, in the
        default typeface at the height, bold or regular. */
    static float layoutText (const juce::String& text, float fontHeight, bool bold, float width);

    /** The card: width min(W - 24, 540), the text 68 px narrower, its height the laid
        out rows plus their margins (at most H - 24), centred in the overlay. */
    juce::Rectangle<float> computeCard() const;

    /** Draws one row at the running position and moves the position below it. */
    void drawText (juce::Graphics& g, const juce::String& text, float fontHeight, juce::Colour colour, bool bold,
                   float spaceAfter);

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    std::function<void()> onAccepted;
    AgreeBtnLaf agreeLaf;
    juce::TextButton agreeButton;

private:
    juce::Point<float> textPosition;   ///< where drawText puts the next row
    float textWidth = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ChatConsentOverlay)
};

} // namespace tonvo::chat
