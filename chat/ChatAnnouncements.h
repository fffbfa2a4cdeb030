#pragma once

#include "chat/ChatCards.h"
#include "chat/client/Downloads.h"
#include "chat/client/ServiceAnnouncements.h"
#include "platform/BackgroundJobs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tonvo::chat
{

/** What a tolerance refresh job hands back to the message thread: the version it
    fetched and whether it was installed. */
struct ToleranceInstallResult
{
    juce::String version;
    bool installed = false;
};

//==============================================================================
/**
    What the advice service announces to a running chat panel, and what comes of it:

    - a newer version, offered once per panel (a message and the update card), whose
      installer is downloaded and checked in the background, or whose page opens;
    - a notice, shown once per panel as an answer;
    - a newer tolerance document, fetched and proved against its digest in the
      background, then recorded and loaded here.

    Each kind announced replaces the one kept. The update step runs on the visual
    panel's 700 ms tick: the offer, then the poll of a running download.

    Threads: message thread; the download and the refresh run on jobs of the module's
    list and touch nothing here. Ownership: a running download belongs to this part
    and is cancelled and waited for when it goes, so no partial file is left; a refresh
    result reaches this part only while the panel (whose lifetime is this part's)
    exists. The cards are the panel's and outlive this part.
*/
class ChatAnnouncements
{
public:
    /** Shows a message of the chat (as an answer in the conversation on screen). */
    using PostMessage = std::function<void (const juce::String& text)>;

    ChatAnnouncements (juce::Component& panelToUse, ChatCards& cardsToUse, PostMessage postToUse);

    /** Keeps what a successful reply announced, then shows the notice (which checks the
        tolerance announcement). */
    void receive (const ServiceAnnouncements& announced);

    /** The offer, once per panel, of a version other than this one; then the poll of a
        running installer download. */
    void runUpdateStep();

    /** The card's DOWNLOAD NOW: the installer as a background job into the Downloads
        folder, or, without an installer address, the update page in the browser. */
    void downloadUpdate();

    /** The card's SHOW FILE (the saved installer's folder) or OPEN UPDATE PAGE. */
    void showUpdateFileOrPage();

    /** The notice once per panel as an answer, then the tolerance check. */
    void showServerNotice();

    /** Starts the tolerance refresh when the announcement is usable, differs from the
        installed version and no refresh runs. */
    void checkToleranceRefresh();

    /** The refresh's result: the version written and the store reloaded when the file
        was installed. */
    void onToleranceCacheInstalled (const ToleranceInstallResult& result);

    //==============================================================================
    const UpdateNotice& updateNotice() const noexcept             { return announcedUpdate; }
    bool updateNoticeShown() const noexcept                       { return updateOffered; }
    bool serverNoticeShown() const noexcept                       { return noticeShown; }
    bool toleranceRefreshRunning() const noexcept                 { return refreshRunning; }
    /** The installer download running or finished and not yet polled; nullptr else. */
    const InstallerDownload* downloadTask() const noexcept        { return updateDownloadTask.get(); }

private:
    juce::Component& panel;
    ChatCards& cards;
    PostMessage post;

    std::shared_ptr<tonvo::platform::BackgroundJobs> jobs { tonvo::platform::BackgroundJobs::shared() };

    // The announcements kept from the service's replies, and the update as offered.
    UpdateNotice announcedUpdate;
    UpdateNotice offeredUpdate;
    ServerNotice serverNotice;
    ToleranceAnnouncement toleranceAnnouncement;

    /** A running or finished installer download; destroying it cancels and waits. */
    std::unique_ptr<InstallerDownload> updateDownloadTask;
    juce::File updateFile; ///< the installer saved; empty until one passed

    bool updateOffered = false;
    bool noticeShown = false;
    bool refreshRunning = false;
};

} // namespace tonvo::chat
