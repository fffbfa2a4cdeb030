#pragma once

#include "chat/OverlayCardLook.h"

#include <cstdint>
#include <functional>

namespace tonvo::chat
{

//==============================================================================
/**
    The bug report card: the user types what happened and sends it, with the
    diagnostics the chat attaches, to the advice service.

    States: idle (0; typing), sending (1; the editor is locked), sent (2; the card
    thanks and its button closes it) and failed (3; passing: the button says "TRY
    AGAIN" and the card is idle again at once, the text still there to send again).
    "CANCEL" hides the card in every state; a post still running delivers its result
    to the hidden card. Message thread only.
*/
class ChatBugReportOverlay : public ChatOverlayCard
{
public:
    /** The card's states. */
    enum class BugReportState : std::int32_t
    {
        idle = 0,
        sending = 1,
        sent = 2,
        failed = 3
    };

    ChatBugReportOverlay();
    ~ChatBugReportOverlay() override;

    //==============================================================================
    /** The click on "SEND REPORT": in idle, sends the trimmed text when there is
        any; in sent, hides the card; while sending, nothing. */
    void sendClicked();

    /** Enters a state: its button text, the editor enabled only when idle; failed
        shows "TRY AGAIN" and leaves the card idle. */
    void setState (BugReportState newState);

    /** The card: at most 520 x 420, 12 px from the overlay's edges, centred. */
    juce::Rectangle<float> cardBounds() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    std::function<void (const juce::String& report)> onSend;   ///< with the trimmed text
    juce::TextEditor reportEditor;
    juce::TextButton sendReportButton;
    juce::TextButton cancelButton;
    BugReportState state = BugReportState::idle;

    JUCE_DECLARE_NON_COPYABLE (ChatBugReportOverlay)
};

} // namespace tonvo::chat
