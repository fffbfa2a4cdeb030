#pragma once

#include "chat/ChatOverlays.h"
#include "chat/SystemNoticeOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace tonvo::test { struct ChatCardsTestAccess; }

namespace tonvo::chat
{

//==============================================================================
/**
    The chat's cards over the whole plug-in window: the keyed system notices (one on
    screen, the others queued), the welcome, training-consent, update-offer and bug
    report cards. A card shown is put over the top-level window, in front; any card but
    the notice drops the waiting notices and hides the one on screen.

    The flows that use a card (notices, onboarding, the update offer, the bug report)
    say what it shows through the operations here; the cards' own buttons act on them.

    Threads: message thread only. Ownership: the cards are owned here and start as
    hidden children of the panel (the welcome card and the notice) or of nothing; the
    panel, which outlives this part's use, is where the walk to the top-level window
    starts. A card shown is a child of the top-level window until it is destroyed with
    the panel.
*/
class ChatCards
{
public:
    using WelcomeOverlay = ChatWelcomeOverlay;
    using ConsentOverlay = ChatConsentOverlay;
    using UpdateOverlay = ChatUpdateOverlay;
    using BugReportOverlay = ChatBugReportOverlay;

    /** The cards for the panel, all hidden. */
    explicit ChatCards (juce::Component& panelToUse) noexcept : panel (panelToUse) {}

    /** Adds the welcome card and the notice to the panel as hidden children. */
    void addToPanel();

    //==============================================================================
    /** Shows a keyed notice, or queues it behind the one on screen; nothing for a
        suppressed key or the key already on screen. */
    void showSystemNotice (const juce::String& key, const juce::String& title, const juce::String& body);

    /** Puts a card over the whole top-level window, in front and visible. Any card but
        the system notice drops the waiting notices and hides the notice on screen. */
    void showOverlay (juce::Component& overlay);

    /** The notice of that key is on screen or waits. */
    bool isNoticeUp (const juce::String& key) const;

    /** Takes down a notice that no longer belongs on screen: it leaves the queue, and on
        screen it is put away as by GOT IT (the next waiting one shows). */
    void withdrawNotice (const juce::String& key);

    /** The panel was laid out: the notice covers the top-level window while it shows,
        every other card fills the parent it has. */
    void layOut();

    /** The palette changed: the bug report's text box follows it. */
    void lookAndFeelChanged();

    //==============================================================================
    /** Opens the bug report card: empty, idle, its text box focused; `onSend` hears the
        trimmed text of a press of SEND REPORT. */
    void openBugReport (std::function<void (const juce::String&)> onSend);
    /** What became of the report sent. */
    void setBugReportState (BugReportOverlay::BugReportState state);

    /** The training-consent card, whose agreement calls `onAccepted`. */
    void showConsent (std::function<void()> onAccepted);
    /** The welcome card, whose dismissal says whether "Don't show again" was ticked. */
    void showWelcome (std::function<void (bool dontShowAgain)> onDismiss);

    /** The update card's offer of a version (its title and notes): DOWNLOAD NOW with a
        direct installer, else OPEN DOWNLOAD PAGE. */
    void offerUpdate (const juce::String& title, const juce::String& notes, bool hasDirectInstaller,
                      std::function<void()> onDownload, std::function<void()> onFileOrPage);
    /** A download running: its share 0..1, or -1 while its length is unknown. */
    void showUpdateDownloading (float progress);
    /** The running download's share, repainted. */
    void showUpdateProgress (float progress);
    /** The download passed its checks and was saved there. */
    void showUpdateDownloaded (const juce::String& savedTo);
    /** The download did not start, or failed, or failed its checks. */
    void showUpdateFailed();
    /** Hides the update card (a running download goes on). */
    void hideUpdate();

    //==============================================================================
    const SystemNoticeOverlay& notice() const noexcept      { return systemNotice; }
    const WelcomeOverlay& welcome() const noexcept          { return welcomeOverlay; }
    const ConsentOverlay& consent() const noexcept          { return consentOverlay; }
    const UpdateOverlay& update() const noexcept            { return updateOverlay; }
    const BugReportOverlay& bugReport() const noexcept      { return bugReportOverlay; }

private:
    friend struct tonvo::test::ChatCardsTestAccess;

    juce::Component& panel;

    WelcomeOverlay welcomeOverlay;
    ConsentOverlay consentOverlay;
    UpdateOverlay updateOverlay;
    BugReportOverlay bugReportOverlay;
    SystemNoticeOverlay systemNotice;
};

} // namespace tonvo::chat
