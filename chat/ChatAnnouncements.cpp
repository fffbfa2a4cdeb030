/*
 * Turns what a service reply announces into chat messages, an update card and background
 * downloads. Replies enter through receive, which stores them and goes straight on to the notice
 * and the tolerance check, while the update waits for the next runUpdateStep. That step also polls
 * the installer download, so a finished file shows on the card only at a tick. The tolerance
 * refresh instead posts its result back to the message thread, where the flag that blocks a second
 * refresh is cleared.
 */
#include "chat/ChatAnnouncements.h"

#include "chat/ChatTexts.h"
#include "chat/client/AdviceClientTexts.h"
#include "chat/client/ToleranceDownload.h"
#include "evidence/tolerances/GenreToleranceStore.h"
#include "platform/BrowserLauncher.h"
#include "processor/SettingsStore.h"
#include "processor/state/SettingsKeys.h"

#include <juce_events/juce_events.h>

using tonvo::evidence::GenreToleranceStore;

namespace texts = tonvo::chat::texts;
namespace settings = tonvo::processor::settings;
using tonvo::chat::InstallerDownload;
using tonvo::platform::BackgroundJobs;
using tonvo::platform::BrowserLauncher;
using tonvo::processor::SettingsStore;

namespace
{
    /** Opens an announced page; anything but https is not opened. */
    void openPage (const juce::String& address, BackgroundJobs* reapers)
    {
        if (reapers != nullptr)
            BrowserLauncher::openWebPage (address.toStdString(), *reapers);
    }
}

namespace tonvo::chat
{

ChatAnnouncements::ChatAnnouncements (juce::Component& panelToUse, ChatCards& cardsToUse, PostMessage postToUse)
    : panel (panelToUse), cards (cardsToUse), post (std::move (postToUse))
{
}

//==============================================================================
void ChatAnnouncements::receive (const ServiceAnnouncements& announced)
{
    // A reply that lacks one of the three leaves the value kept from an earlier reply in place.
    if (announced.update)
        announcedUpdate = *announced.update;

    if (announced.notice)
        serverNotice = *announced.notice;

    if (announced.tolerances)
        toleranceAnnouncement = *announced.tolerances;

    showServerNotice();
}

//==============================================================================
void ChatAnnouncements::runUpdateStep()
{
    // The versions are compared for difference only, not for which is higher.
    if (! updateOffered && announcedUpdate.version.isNotEmpty() && announcedUpdate.version != texts::clientVersion)
    {
        updateOffered = true;
        // The card's buttons work from this copy, so a later reply that replaces announcedUpdate
        // cannot change the address or digest behind an offer already on screen.
        offeredUpdate = announcedUpdate;

        juce::String message;
        message << texts::updateMessageStart << offeredUpdate.version << texts::updateMessageYouHave
                << texts::clientVersion << texts::updateMessageYouHaveEnd << "\n";

        if (offeredUpdate.notes.isNotEmpty())
            message << texts::updateMessageNotes << offeredUpdate.notes << "\n";

        message << texts::updateMessageDownload << offeredUpdate.pageUrl << "\n" << texts::updateMessageEnd;
        post (message);

        cards.offerUpdate (texts::updateTitleStart + offeredUpdate.version + texts::updateTitleMiddle
                               + texts::clientVersion + texts::updateTitleEnd,
                           offeredUpdate.notes, offeredUpdate.installerUrl.isNotEmpty(), [this] { downloadUpdate(); },
                           [this] { showUpdateFileOrPage(); });
    }

    if (updateDownloadTask == nullptr)
        return;

    if (! updateDownloadTask->isDone())
    {
        const auto total = updateDownloadTask->totalLength();
        // With 30 of 120 million bytes received this gives 0.25. An unknown length gives -1, the
        // same value the card gets when a download starts, and the limit holds the share at 1 if
        // more bytes arrive than announced.
        cards.showUpdateProgress (total > 0 ? juce::jlimit (0.0f, 1.0f, (float) ((double) updateDownloadTask->bytesReceived()
                                                                                  / (double) total))
                                            : -1.0f);
        return;
    }

    // Both results are read before reset destroys the task. With the pointer empty, the next tick
    // returns early, so an outcome is shown once.
    const bool passed = updateDownloadTask->passed();
    const auto saved = updateDownloadTask->savedFile();
    updateDownloadTask.reset();

    // A pass without a file is treated as a failure, since there would be nothing to show.
    if (passed && saved != juce::File())
    {
        updateFile = saved;
        cards.showUpdateDownloaded (texts::updateSavedToPrefix + saved.getFullPathName());
    }
    else
    {
        cards.showUpdateFailed();
    }
}

void ChatAnnouncements::downloadUpdate()
{
    if (offeredUpdate.installerUrl.isEmpty())
    {
        openPage (offeredUpdate.pageUrl, jobs.get());
        cards.hideUpdate();
        return;
    }

    // A new download replaces one still running: that one is cancelled first.
    updateDownloadTask.reset();
    // Forgets the earlier file, so a failed second attempt cannot leave the card pointing at the
    // first one's result.
    updateFile = juce::File();

    if (jobs != nullptr)
        updateDownloadTask = InstallerDownload::start (*jobs, { offeredUpdate.installerUrl, offeredUpdate.installerSha256,
                                                                downloadsFolder(), installerConnectionTimeoutMs });

    // Reached with a null task when there is no job list as well as when start returns none;
    // either way the card says so at once, because runUpdateStep would have nothing to poll.
    if (updateDownloadTask == nullptr)
    {
        cards.showUpdateFailed();
        return;
    }

    cards.showUpdateDownloading (-1.0f);
}

void ChatAnnouncements::showUpdateFileOrPage()
{
    // Both are needed to open the folder; in every other state of the card the same click opens
    // the offered page.
    if (cards.update().state == ChatCards::UpdateOverlay::downloaded && updateFile != juce::File())
    {
        // The folder of a file we saved ourselves: a path of ours, never the server's.
        if (jobs != nullptr)
            BrowserLauncher::openFolder (updateFile.getParentDirectory().getFullPathName().toStdString(), *jobs);

        return;
    }

    openPage (offeredUpdate.pageUrl, jobs.get());
}

//==============================================================================
void ChatAnnouncements::showServerNotice()
{
    if (! noticeShown && serverNotice.text.isNotEmpty())
    {
        noticeShown = true;
        // The address is added to a copy, so the kept notice stays as it was announced.
        auto message = serverNotice.text;

        if (serverNotice.url.isNotEmpty())
            message << texts::serverNoticeUpdateHere << serverNotice.url;

        post (message);
    }

    // Runs even when no notice was shown, because receive reaches the tolerance check only through
    // here.
    checkToleranceRefresh();
}

void ChatAnnouncements::checkToleranceRefresh()
{
    const auto announced = toleranceAnnouncement;

    if (announced.version.isEmpty() || refreshRunning || ! announced.usable)
        return;

    // The setting is written only after a successful install, so a version whose download failed
    // still differs here and is tried again when the next reply comes in.
    if (SettingsStore::readText (settings::toleranceCachedVersion) == announced.version)
        return;

    // A SHA-256 digest written in hexadecimal has 64 characters; any other length is turned away
    // before a job starts.
    if (announced.url.isEmpty() || announced.sha256.length() != 64 || jobs == nullptr)
        return;

    refreshRunning = true;

    // The result reaches this part only while the panel, whose member it is, exists.
    const ToleranceDownload::Request request { announced.url, announced.sha256, announced.size,
                                               ToleranceDownload::connectionTimeoutMs };
    // The job works on copied values and does not touch this object. The guard is tested only
    // inside the posted call, on the message thread, where the panel is also destroyed, so it
    // cannot vanish between the test and the use of part.
    const bool started = jobs->launch ([guard = juce::Component::SafePointer<juce::Component> (&panel), part = this,
                                        request, version = announced.version] (BackgroundJobs::Job& job)
    {
        const bool installed = ToleranceDownload::run (job, request);

        // A stopping list means the module goes: nobody is left to hear the result.
        if (job.shouldStop())
            return;

        juce::MessageManager::callAsync ([guard, part, result = ToleranceInstallResult { version, installed }]
        {
            if (guard != nullptr)
                part->onToleranceCacheInstalled (result);
        });
    });

    // Without a job no result will ever arrive to clear the flag, and leaving it set would block
    // every later refresh of this panel.
    if (! started)
        refreshRunning = false;
}

void ChatAnnouncements::onToleranceCacheInstalled (const ToleranceInstallResult& result)
{
    // Cleared for failures too, so a later reply can start another attempt.
    refreshRunning = false;

    if (! result.installed)
        return;

    SettingsStore::write (settings::toleranceCachedVersion, result.version);
    // Makes the running store read the installed document now instead of keeping what it had
    // loaded before.
    GenreToleranceStore::instance().load();
}

} // namespace tonvo::chat
