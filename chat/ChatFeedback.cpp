/*
 * Sends bug reports, ratings and the training consent as background posts, all started through one
 * launch function that looks up the endpoint inside the job. Only a bug report brings its result
 * back to the card. A rating's outcome is not followed up, and a delivered consent just sets a
 * flag in the settings.
 */
#include "chat/ChatFeedback.h"

#include "chat/StoredAdviceSettings.h"
#include "chat/client/AdviceServiceAddress.h"
#include "processor/SettingsStore.h"
#include "processor/state/SettingsKeys.h"

namespace settings = tonvo::processor::settings;
using tonvo::platform::BackgroundJobs;
using tonvo::processor::SettingsStore;

namespace tonvo::chat
{

void markTrainingConsentSynced()
{
    SettingsStore::write (settings::trainingConsentSynced, true);
}

//==============================================================================
ChatFeedback::ChatFeedback (juce::Component& panelToUse, ChatCards& cardsToUse)
    : panel (panelToUse),
      cards (cardsToUse),
      settings (&StoredAdviceSettings::processWide())
{
}

bool ChatFeedback::launch (std::function<void (BackgroundJobs::Job&, const FeedbackEndpoint&)> post)
{
    if (feedbackJobs == nullptr)
        return false;

    // The job captures copies and the settings pointer, not this object, so it can still run after
    // the panel has gone.
    return feedbackJobs->launch ([from = settings, timeoutMs = connectionTimeoutMs, post = std::move (post)] (BackgroundJobs::Job& job)
    {
        const auto address = AdviceServiceAddress::processWide (*from);
        post (job, { address.feedbackUrl(), timeoutMs });
    });
}

//==============================================================================
void ChatFeedback::openBugReport (std::function<void (const juce::String&)> onSend)
{
    // Counted before the card opens, so results of earlier reports stop matching: one sent at
    // opening 3 is dropped once the count is 4.
    ++openings;
    cards.openBugReport (std::move (onSend));
}

void ChatFeedback::submitBugReport (const juce::String& text, const juce::String& diagnostics)
{
    // The result goes to the card it was sent from: a card opened again meanwhile
    // holds a new report, which a late result must not mark as sent. This part lives
    // as long as the panel, which the safe pointer watches.
    auto deliver = [guard = juce::Component::SafePointer<juce::Component> (&panel), feedback = this,
                    opening = openings] (bool stored)
    {
        // The guard is tested first because feedback may only be dereferenced while the panel
        // exists.
        if (guard != nullptr && feedback->openings == opening)
            feedback->cards.setBugReportState (stored ? ChatCards::BugReportOverlay::BugReportState::sent
                                                      : ChatCards::BugReportOverlay::BugReportState::failed);
    };

    const bool started = launch ([text, diagnostics, deliver] (BackgroundJobs::Job& job, const FeedbackEndpoint& target)
    {
        submitBugReportJob (job, target, text, diagnostics, deliver);
    });

    if (! started)
        cards.setBugReportState (ChatCards::BugReportOverlay::BugReportState::failed);
}

bool ChatFeedback::rate (bool up)
{
    if (rateableRecordId.isEmpty())
        return false;

    // The body is built here from the current record id, so the caller may clear the record
    // straight afterwards. The result of launch is not looked at: true means there was an answer
    // to rate.
    launch ([body = ratingPostBody (rateableRecordId, up)] (BackgroundJobs::Job& job, const FeedbackEndpoint& target)
    {
        postRateEvent (job, target, body);
    });

    return true;
}

bool ChatFeedback::takeFirstRatingThanks() noexcept
{
    if (ratingThanksShown)
        return false;

    ratingThanksShown = true;
    return true;
}

void ChatFeedback::syncTrainingConsent()
{
    launch ([] (BackgroundJobs::Job& job, const FeedbackEndpoint& target)
    {
        syncTrainingConsentJob (job, target, [] { markTrainingConsentSynced(); });
    });
}

} // namespace tonvo::chat
