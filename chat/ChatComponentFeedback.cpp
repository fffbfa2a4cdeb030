// The chat panel's feedback to the advice service (bug reports with their diagnostics,
// ratings, the consent post) and its first-run cards (consent and welcome).

#include "chat/ChatComponent.h"

#include "chat/ChatTexts.h"
#include "chat/client/AdviceClientTexts.h"
#include "processor/SettingsStore.h"
#include "processor/TonvoAudioProcessor.h"
#include "processor/state/SettingsKeys.h"
#include "reader/ChannelSlotLayout.h"
#include "ui/ThemeColours.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <sys/utsname.h>

using namespace tonvo::ui;

using tonvo::reader::ChannelSlotHeader;

namespace texts = tonvo::chat::texts;
namespace settings = tonvo::processor::settings;

namespace tonvo::chat
{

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

//==============================================================================
void ChatComponent::showBugReport()
{
    chatFeedback.openBugReport ([this] (const juce::String& report) { submitBugReport (report); });
}

void ChatComponent::submitBugReport (juce::String text)
{
    chatFeedback.submitBugReport (text, buildDiagnosticsJson());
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
    members->setProperty ("skill", proficiency);
    members->setProperty ("language", answers.language());
    members->setProperty ("ai_model", modelName);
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
    if (! chatFeedback.rate (up))
        return;

    setRateableRecord ({});

    if (chatFeedback.takeFirstRatingThanks())
        addMessage (texts::ratingThanks, false);
}

//==============================================================================
void ChatComponent::advanceOnboarding()
{
    if (! SettingsStore::readBool (settings::trainingConsent, false))
    {
        chatCards.showConsent ([this] { consentAccepted(); });
        return;
    }

    if (! SettingsStore::readBool (settings::trainingConsentSynced, false) && ! consentSyncStartedThisRun)
    {
        consentSyncStartedThisRun = true;
        chatFeedback.syncTrainingConsent();
    }

    if (welcomeCheckedThisRun)
        return;

    welcomeCheckedThisRun = true;

    // Ticked, the card is done for good; otherwise it comes again next run.
    if (! SettingsStore::readBool (settings::shownWelcome, false))
        chatCards.showWelcome ([] (bool dontShowAgain)
        {
            if (dontShowAgain)
                SettingsStore::write (settings::shownWelcome, true);
        });
}

void ChatComponent::tellSettingsDamage()
{
    // A message of the conversation, not a card: the first-run cards that may open
    // over the panel close every card waiting.
    const auto damage = SettingsStore::takeDamage();

    if (! damage)
        return;

    auto text = texts::settingsDamagedStart + damage->keptAs.getFullPathName();

    if (damage->salvagedKeys.isEmpty())
        text += texts::settingsDamagedNoneKept;
    else
        text += texts::settingsDamagedKept + damage->salvagedKeys.joinIntoString (", ") + texts::settingsDamagedKeptEnd;

    addMessage (text, false);
}

void ChatComponent::consentAccepted()
{
    SettingsStore::writeAll ({ { settings::trainingConsent, true },
                               { settings::trainingConsentTime, juce::String (juce::Time::currentTimeMillis()) } });

    // Sent from here whatever the run's flag says; the next step may send it once more
    // before this one is marked, with the same body.
    chatFeedback.syncTrainingConsent();
    advanceOnboarding();
}

} // namespace tonvo::chat
