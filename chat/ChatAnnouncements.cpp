// What the advice service announces to a running chat panel: a newer version, offered
// once per panel with its installer downloaded and checked in the background (or its
// page opened in the browser); a notice shown once per panel; and a newer tolerance
// document, fetched, proved against its digest and installed in the background, then
// recorded and loaded here on the message thread.

#include "chat/ChatComponent.h"

#include "chat/ChatTexts.h"
#include "chat/client/AdviceClientTexts.h"
#include "chat/client/ToleranceDownload.h"
#include "evidence/tolerances/GenreToleranceStore.h"
#include "platform/BrowserLauncher.h"
#include "processor/SettingsStore.h"
#include "processor/state/SettingsKeys.h"

#include <juce_events/juce_events.h>

namespace texts = tonvo::chat::texts;
namespace settings = tonvo::processor::settings;
using tonvo::chat::InstallerDownload;
using tonvo::platform::BackgroundJobs;
using tonvo::platform::BrowserLauncher;
using tonvo::processor::SettingsStore;
using UpdateState = ChatComponent::UpdateOverlay::UpdateOverlayState;

namespace
{
    /** Opens an announced page; anything but https is not opened. */
    void openPage (const juce::String& address, BackgroundJobs* reapers)
    {
        if (reapers != nullptr)
            BrowserLauncher::openWebPage (address.toStdString(), *reapers);
    }
}

//==============================================================================
void ChatComponent::receiveAnnouncements (const tonvo::chat::ServiceAnnouncements& announced)
{
    if (announced.update)
        updateNotice = *announced.update;

    if (announced.notice)
        serverNotice = *announced.notice;

    if (announced.tolerances)
        toleranceAnnouncement = *announced.tolerances;

    showServerNotice();
}

//==============================================================================
void ChatComponent::runUpdateStep()
{
    if (! updateNoticeShown && updateNotice.version.isNotEmpty() && updateNotice.version != texts::clientVersion)
    {
        updateNoticeShown = true;
        offeredUpdate = updateNotice;

        juce::String message;
        message << texts::updateMessageStart << offeredUpdate.version << texts::updateMessageYouHave
                << texts::clientVersion << texts::updateMessageYouHaveEnd << "\n";

        if (offeredUpdate.notes.isNotEmpty())
            message << texts::updateMessageNotes << offeredUpdate.notes << "\n";

        message << texts::updateMessageDownload << offeredUpdate.pageUrl << "\n" << texts::updateMessageEnd;
        addMessage (message, false);

        auto& card = updateOverlay;
        card.title = texts::updateTitleStart + offeredUpdate.version + texts::updateTitleMiddle + texts::clientVersion
                     + texts::updateTitleEnd;
        card.notes = offeredUpdate.notes;
        card.hasDirectInstaller = offeredUpdate.installerUrl.isNotEmpty();
        card.downloadButton.setButtonText (card.hasDirectInstaller ? texts::updateDownloadNow
                                                                   : texts::updateOpenDownloadPage);
        card.onDownload = [this] { downloadUpdate(); };
        card.onFileOrPage = [this] { showUpdateFileOrPage(); };
        card.setState (UpdateState::offer);
        showOverlay (card);
        card.resized();
    }

    if (updateDownloadTask == nullptr)
        return;

    auto& card = updateOverlay;

    if (! updateDownloadTask->isDone())
    {
        const auto total = updateDownloadTask->totalLength();
        card.progress = total > 0 ? juce::jlimit (0.0f, 1.0f, (float) ((double) updateDownloadTask->bytesReceived() / (double) total))
                                  : -1.0f;
        card.repaint();
        return;
    }

    const bool passed = updateDownloadTask->passed();
    const auto saved = updateDownloadTask->savedFile();
    updateDownloadTask.reset();

    if (passed && saved != juce::File())
    {
        updateFile = saved;
        card.savedTo = texts::updateSavedToPrefix + saved.getFullPathName();
        card.setState (UpdateState::downloaded);
    }
    else
    {
        card.setState (UpdateState::failed);
    }
}

void ChatComponent::downloadUpdate()
{
    if (offeredUpdate.installerUrl.isEmpty())
    {
        openPage (offeredUpdate.pageUrl, feedbackJobs.get());
        updateOverlay.setVisible (false);
        return;
    }

    // A new download replaces one still running: that one is cancelled first.
    updateDownloadTask.reset();
    updateFile = juce::File();

    if (feedbackJobs != nullptr)
        updateDownloadTask = InstallerDownload::start (*feedbackJobs, { offeredUpdate.installerUrl,
                                                                        offeredUpdate.installerSha256,
                                                                        tonvo::chat::downloadsFolder(),
                                                                        installerConnectionTimeoutMs });

    if (updateDownloadTask == nullptr)
    {
        updateOverlay.setState (UpdateState::failed);
        return;
    }

    updateOverlay.progress = -1.0f;
    updateOverlay.setState (UpdateState::downloading);
}

void ChatComponent::showUpdateFileOrPage()
{
    if (updateOverlay.state == UpdateState::downloaded && updateFile != juce::File())
    {
        // The folder of a file we saved ourselves: a path of ours, never the server's.
        if (feedbackJobs != nullptr)
            BrowserLauncher::openFolder (updateFile.getParentDirectory().getFullPathName().toStdString(), *feedbackJobs);

        return;
    }

    openPage (offeredUpdate.pageUrl, feedbackJobs.get());
}

//==============================================================================
void ChatComponent::showServerNotice()
{
    if (! serverNoticeShown && serverNotice.text.isNotEmpty())
    {
        serverNoticeShown = true;
        auto message = serverNotice.text;

        if (serverNotice.url.isNotEmpty())
            message << texts::serverNoticeUpdateHere << serverNotice.url;

        addMessage (message, false);
    }

    checkToleranceRefresh();
}

void ChatComponent::checkToleranceRefresh()
{
    const auto announced = toleranceAnnouncement;

    if (announced.version.isEmpty() || toleranceRefreshRunning || ! announced.usable)
        return;

    if (SettingsStore::readText (settings::toleranceCachedVersion) == announced.version)
        return;

    if (announced.url.isEmpty() || announced.sha256.length() != 64 || feedbackJobs == nullptr)
        return;

    toleranceRefreshRunning = true;

    const tonvo::chat::ToleranceDownload::Request request { announced.url, announced.sha256, announced.size,
                                                           toleranceConnectionTimeoutMs };
    const bool started = feedbackJobs->launch ([chat = juce::Component::SafePointer<ChatComponent> (this), request,
                                                version = announced.version] (BackgroundJobs::Job& job)
    {
        const bool installed = tonvo::chat::ToleranceDownload::run (job, request);

        // A stopping list means the module goes: nobody is left to hear the result.
        if (job.shouldStop())
            return;

        juce::MessageManager::callAsync ([result = tonvo::chat::ToleranceInstallResult { chat, version, installed }]
        {
            if (auto* target = result.chat.getComponent())
                target->onToleranceCacheInstalled (result);
        });
    });

    if (! started)
        toleranceRefreshRunning = false;
}

void ChatComponent::onToleranceCacheInstalled (const tonvo::chat::ToleranceInstallResult& result)
{
    toleranceRefreshRunning = false;

    if (! result.installed)
        return;

    SettingsStore::write (settings::toleranceCachedVersion, result.version);
    GenreToleranceStore::instance().load();
}
