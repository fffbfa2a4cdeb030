#pragma once

#include "chat/ChatCards.h"
#include "chat/ChatConversation.h"
#include "chat/client/FeedbackPosts.h"
#include "platform/BackgroundJobs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tonvo::test { struct ChatFeedbackTestAccess; }

namespace tonvo::chat
{

class AdviceClientSettings;

//==============================================================================
/**
    The chat's feedback to the advice service: the bug report sent from its card, the
    rating of the last answer and the delivery of the training consent, each a post to
    "/rate" on a job of the module's list, never on the request thread and never
    blocking the message thread. It keeps which answer the rating row rates, whether
    this panel has thanked for a rating, and which opening of the bug report card a
    post's result belongs to.

    Threads: message thread, but for the posts themselves (the jobs' threads), which own
    copies of what they send and read the service's address themselves: it comes from
    the settings file, which the message thread never waits on, and it is read for
    every post, so a source mended while the app runs counts from the next one.
    Ownership: the jobs belong to the module's list, which the processor holds too, so
    a post outlives the panel that started it, never the module; a result returns to
    the message thread and reaches the card only while the panel exists and the card
    holds the report it was for. The cards are the panel's and outlive this part.
*/
class ChatFeedback
{
public:
    /** Feedback for the panel (whose lifetime guards the results) and its cards. */
    ChatFeedback (juce::Component& panelToUse, ChatCards& cardsToUse);

    /** Opens the bug report card afresh; its SEND REPORT hands the text to `onSend`. */
    void openBugReport (std::function<void (const juce::String&)> onSend);

    /** Sends the report with the diagnostics as a job; the card of this opening hears
        whether the service stored it, or at once that it failed when no job starts. */
    void submitBugReport (const juce::String& text, const juce::String& diagnostics);

    /** The record id of the answer the rating row rates (empty: none), and the
        conversation that answer was filed in: the row shows under it only. */
    void setRateableRecord (juce::String id, ConversationKey filedIn = {})
    {
        rateableRecordId = std::move (id);
        ratedConversation = filedIn;
    }
    const juce::String& rateableRecord() const noexcept          { return rateableRecordId; }
    ConversationKey rateableConversation() const noexcept { return ratedConversation; }

    /** Sends a rating of the rateable answer; false when there is none (nothing sent).
        The caller then clears the record. */
    bool rate (bool up);

    /** The first rating of this panel: true once, when it should thank. */
    bool takeFirstRatingThanks() noexcept;

    /** Sends the training consent; its success marks it delivered in the settings. */
    void syncTrainingConsent();

    /** The module's job list the chat starts its background work on (none: jobs
        cannot start). */
    tonvo::platform::BackgroundJobs* jobs() const noexcept       { return feedbackJobs.get(); }

    /** showBugReport calls so far: a result belongs to its opening. */
    int bugReportOpenings() const noexcept                        { return openings; }

private:
    friend struct tonvo::test::ChatFeedbackTestAccess;

    /** Starts a job that resolves the feedback endpoint as configured then (on its own
        thread: the address is read from the settings file) and runs `post` with it;
        false when it could not start. */
    bool launch (std::function<void (tonvo::platform::BackgroundJobs::Job&, const FeedbackEndpoint&)> post);

    juce::Component& panel;
    ChatCards& cards;

    std::shared_ptr<tonvo::platform::BackgroundJobs> feedbackJobs { tonvo::platform::BackgroundJobs::shared() };
    const AdviceClientSettings* settings; ///< where the jobs read the address; outlives them
    int connectionTimeoutMs = texts::feedbackConnectionTimeoutMs;
    int openings = 0;
    juce::String rateableRecordId;
    ConversationKey ratedConversation;
    bool ratingThanksShown = false;
};

/** Marks the consent as delivered in the settings ("training_consent_synced_v4").
    Message thread; touches nothing but the settings, so it may run after every panel
    has gone. */
void markTrainingConsentSynced();

} // namespace tonvo::chat
