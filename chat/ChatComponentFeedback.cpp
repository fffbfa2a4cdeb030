// The chat panel's feedback to the advice service (bug reports, ratings, the consent
// post) and its first-run cards (consent and welcome).

#include "chat/ChatComponent.h"

#include "chat/ChatTexts.h"
#include "chat/StoredAdviceSettings.h"
#include "chat/client/AdviceClientTexts.h"
#include "chat/client/AdviceServiceAddress.h"
#include "editor/shared/ThemeColours.h"
#include "processor/SettingsStore.h"
#include "processor/TonvoAudioProcessor.h"
#include "processor/state/SettingsKeys.h"
#include "reader/ChannelSlotLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <sys/utsname.h>

namespace texts = tonvo::chat::texts;
namespace settings = tonvo::processor::settings;
using tonvo::platform::BackgroundJobs;
using tonvo::processor::SettingsStore;

bool ChatComponent::consentSyncStartedThisRun = false;
bool ChatComponent::welcomeCheckedThisRun = false;

namespace
{
    /** The machine as the kernel names it ("x86_64", "aarch64"); empty when unknown. */
    juce::String machineArchitecture()
    {
        struct utsname names {};

        if (::uname (&names) != 0)
            return {};

        names.machine[sizeof (names.machine) - 1] = '\0';
        return juce::String::fromUTF8 (names.machine);
    }

    /** A number for the JSON writer: null when it is not finite. */
    juce::var finiteNumber (double value)
    {
        return std::isfinite (value) ? juce::var (value) : juce::var();
    }
}

void tonvo::chat::markTrainingConsentSynced()
{
    SettingsStore::write (settings::trainingConsentSynced, true);
}

//==============================================================================
tonvo::chat::FeedbackEndpoint ChatComponent::feedbackEndpoint() const
{
    const auto address = tonvo::chat::AdviceServiceAddress::processWide (tonvo::chat::StoredAdviceSettings::processWide());
    return { address.feedbackUrl(), feedbackConnectionTimeoutMs };
}

bool ChatComponent::launchFeedbackJob (BackgroundJobs::Body job)
{
    return feedbackJobs != nullptr && feedbackJobs->launch (std::move (job));
}

//==============================================================================
void ChatComponent::showBugReport()
{
    ++bugReportOpenings;
    bugReportOverlay.onSend = [this] (const juce::String& report) { submitBugReport (report); };
    showOverlay (bugReportOverlay);

    bugReportOverlay.reportEditor.clear();
    bugReportOverlay.setState (BugReportOverlay::idle);
    bugReportOverlay.repaint();
    bugReportOverlay.setVisible (true);
    bugReportOverlay.toFront (false);
    bugReportOverlay.reportEditor.grabKeyboardFocus();
    bugReportOverlay.resized();
}

void ChatComponent::submitBugReport (juce::String text)
{
    const auto diagnostics = buildDiagnosticsJson();

    // The result goes to the card it was sent from: a card opened again meanwhile
    // holds a new report, which a late result must not mark as sent.
    auto deliver = [chat = juce::Component::SafePointer<ChatComponent> (this), opening = bugReportOpenings] (bool stored)
    {
        if (chat != nullptr && chat->bugReportOpenings == opening)
            chat->bugReportOverlay.setState (stored ? BugReportOverlay::sent : BugReportOverlay::failed);
    };

    const bool started = launchFeedbackJob ([endpoint = feedbackEndpoint(), text, diagnostics, deliver] (BackgroundJobs::Job& job)
    {
        tonvo::chat::submitBugReportJob (job, endpoint, text, diagnostics, deliver);
    });

    if (! started)
        bugReportOverlay.setState (BugReportOverlay::failed);
}

juce::String ChatComponent::buildDiagnosticsJson()
{
    using juce::SystemStats;

    // A dynamic object keeps the members in the order they are set.
    auto* members = new juce::DynamicObject();
    const juce::var diagnostics (members);

    members->setProperty ("plugin_version", texts::clientVersion);
    members->setProperty ("shm_schema", (int) ChannelSlotHeader::schemaVersion);
    members->setProperty ("juce_version", SystemStats::getJUCEVersion());
    members->setProperty ("os", SystemStats::getOperatingSystemName());
    members->setProperty ("arch", machineArchitecture());
    members->setProperty ("cpu", tonvo::chat::trimWhiteSpace (SystemStats::getCpuModel()));
    members->setProperty ("cpu_cores", SystemStats::getNumCpus());
    members->setProperty ("ram_mb", SystemStats::getMemorySizeInMegabytes() + 1);
    members->setProperty ("daw", juce::PluginHostType().getHostDescription());
    members->setProperty ("sample_rate", finiteNumber (processor.getSampleRate()));
    members->setProperty ("buffer_size", processor.getBlockSize());
    members->setProperty ("active_readers", processor.countLiveChannels());
    members->setProperty ("skill", skillLevel);
    members->setProperty ("language", answers.language());
    members->setProperty ("ai_model", aiModel);
    members->setProperty ("font_scale", finiteNumber ((double) chatTextScale));
    members->setProperty ("v2_active", evidencePath.isOn());
    members->setProperty ("v2_legacy_hits", processor.session().getLegacyPromptCount());
    members->setProperty ("v2_master_read_fail", processor.master().getSnapshotReadFailures());
    members->setProperty ("v2_capture_gen", processor.getCaptureGeneration());

    return juce::JSON::toString (diagnostics, true, 15);
}

//==============================================================================
void ChatComponent::rateAdvice (bool up)
{
    if (rateableRecordId.isEmpty())
        return;

    launchFeedbackJob ([endpoint = feedbackEndpoint(), body = tonvo::chat::ratingPostBody (rateableRecordId, up)] (BackgroundJobs::Job& job)
    {
        tonvo::chat::postRateEvent (job, endpoint, body);
    });

    setRateableRecord ({});

    if (! ratingThanksShown)
    {
        ratingThanksShown = true;
        addMessage (texts::ratingThanks, false);
    }
}

//==============================================================================
void ChatComponent::advanceOnboarding()
{
    if (! SettingsStore::readBool (settings::trainingConsent, false))
    {
        consentOverlay.onAccepted = [this] { consentAccepted(); };
        showOverlay (consentOverlay);
        consentOverlay.resized();
        return;
    }

    if (! SettingsStore::readBool (settings::trainingConsentSynced, false) && ! consentSyncStartedThisRun)
    {
        consentSyncStartedThisRun = true;
        launchConsentSync();
    }

    if (welcomeCheckedThisRun)
        return;

    welcomeCheckedThisRun = true;

    if (! SettingsStore::readBool (settings::shownWelcome, false))
    {
        // Ticked, the card is done for good; otherwise it comes again next run.
        welcomeOverlay.onDismiss = [] (bool dontShowAgain)
        {
            if (dontShowAgain)
                SettingsStore::write (settings::shownWelcome, true);
        };

        showOverlay (welcomeOverlay);
        welcomeOverlay.resized();
    }
}

void ChatComponent::consentAccepted()
{
    SettingsStore::writeAll ({ { settings::trainingConsent, true },
                               { settings::trainingConsentTime, juce::String (juce::Time::currentTimeMillis()) } });

    // Sent from here whatever the run's flag says; the next step may send it once more
    // before this one is marked, with the same body.
    launchConsentSync();
    advanceOnboarding();
}

void ChatComponent::launchConsentSync()
{
    launchFeedbackJob ([endpoint = feedbackEndpoint()] (BackgroundJobs::Job& job)
    {
        tonvo::chat::syncTrainingConsentJob (job, endpoint, [] { tonvo::chat::markTrainingConsentSynced(); });
    });
}
