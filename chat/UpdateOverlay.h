#pragma once

#include "chat/OverlayCardLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace tonvo::chat
{

//==============================================================================
/**
    The update offer card: the new version, its notes, and what the user can do about
    it in each state of the offer: offer (0: download, or open the download page when
    no installer address is known), downloading (1: a progress bar and percentage, or
    "Downloading..." while the length is unknown), downloaded (2: where the installer
    was saved, and SHOW FILE) and failed (3: OPEN UPDATE PAGE). LATER or CLOSE hides the
    card and leaves a running download running. Message thread only.
*/
class ChatUpdateOverlay : public ChatOverlayCard
{
public:
    using AgreeBtnLaf = OverlayAccentButtonLaf;

    /** The offer's states. */
    enum class UpdateOverlayState : std::int32_t
    {
        offer = 0,
        downloading = 1,
        downloaded = 2,
        failed = 3
    };

    ChatUpdateOverlay();
    /** Takes the look-and-feel off the two accent buttons before they go. */
    ~ChatUpdateOverlay() override;

    //==============================================================================
    /** Enters a state: which buttons show and what they say; lays out and repaints. */
    void setState (UpdateOverlayState newState);

    /** The card: min(W - 24, 500) x min(H - 24, 340), centred in the overlay. */
    juce::Rectangle<float> cardBounds() const;

    /** Lays the text out at the text column's width, draws it at the running position
        and moves the position down by its height plus `spaceAfter`. */
    void layoutText (juce::Graphics& g, const juce::String& text, float fontHeight, juce::Colour colour, bool bold,
                     float spaceAfter);

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    std::function<void()> onDownload;
    std::function<void()> onFileOrPage;
    juce::String title;
    juce::String notes;
    juce::String savedTo;
    bool hasDirectInstaller = false;
    UpdateOverlayState state = UpdateOverlayState::offer;
    float progress = -1.0f;                 ///< 0..1 of a download, -1 while its length is unknown
    AgreeBtnLaf agreeLaf;
    juce::TextButton downloadButton;
    juce::TextButton laterButton;
    juce::TextButton fileButton;

private:
    juce::Point<float> textPosition;        ///< where layoutText puts the next text
    float textWidth = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (ChatUpdateOverlay)
};

} // namespace tonvo::chat
