#include "tests/chat/CaptureRig.h"

#include "chat/AnalyzeTexts.h"
#include "chat/TranscriptText.h"
#include "evidence/session/EvidenceSession.h"
#include "evidence/tolerances/GenreToleranceStore.h"

#include <gtest/gtest.h>

using tonvo::evidence::GenreToleranceStore;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
    const char* const analyzeContent = "Analyze this capture. The measured evidence, the calibrated ranges and the "
                                       "deterministic verdicts are in the structured evidence object.";

    /** The panel's request was answered (or ended otherwise). */
    bool answered (ChatComponent& panel)
    {
        return pumpMessagesUntil ([&panel]
                                  { return ! panel.requests().isAwaitingAnswer(); });
    }

    // The body is decoded as UTF-8. Where the order of members or their exact text matters, the
    // tests search the raw body instead of this parsed value.
    juce::var parseBody (const AdviceServiceStandIn::Request& request)
    {
        return juce::JSON::parse (juce::String::fromUTF8 (request.body.data(), (int) request.body.size()));
    }

    class ChatEvidenceRequests : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The service has to be running before its address is handed out.
            ASSERT_TRUE (standIn.start());
            useAdviceAddress (standIn.url());
            standIn.script ("/ai", { Reply::json (200, R"({"choices":[{"message":{"content":"Tight kick."}}]})") });
            // The reader's name matters as much as its slot: the stem type comes from "Kick", and
            // dismissed topics are stored under it.
            rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
            rig.processor().setGenre ("Techno");
        }

        void TearDown() override
        {
            // The store is one instance for the whole process, so a type chosen in one test would
            // otherwise reach the next. The first pass of the type test relies on this, as it
            // expects "user_selected" to be false.
            GenreToleranceStore::instance().rememberStemType ("Kick", {});
            // A request still on its way is given time to finish before the panel and the service
            // are destroyed. The result is ignored, since there is nothing left to check.
            pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); });
            ChatPanelRig::settle();
        }

        ChatComponent& chat() { return rig.panel(); }

        /** One Stem Analyze of the chip through a whole capture. */
        void analyzeStem (int chip)
        {
            // The mode and chip are set before arming, so the capture belongs to the right
            // channel. The 15000 ms below fill the whole fixed window of a Stem capture, after
            // which the request is sent without a further call.
            chat().setMode (ChatMode::stem, chip);
            rig.armAndStartPlaying();
            rig.tickFor (15000, 1000);
        }

        // Members are destroyed in reverse order, so the rig and its panel go first and the
        // service they talk to outlives them.
        AdviceServiceStandIn standIn;
        CaptureRig rig;
    };
}

//==============================================================================
TEST_F (ChatEvidenceRequests, AStemAnalyzeSendsTheEvidenceWithTheChannelTypesAndTheCapturesSnapshot)
{
    // Both passes use the same panel, and the order matters: the type taken from the name has to
    // be tested before the store remembers a choice.
    for (const bool userChose : { false, true })
    {
        SCOPED_TRACE (userChose ? "type chosen by the user" : "type from the name");

        if (userChose)
            GenreToleranceStore::instance().rememberStemType ("Kick", "kick");

        analyzeStem (3);
        // The request is already out, but its answer needs the message loop, which has not been
        // pumped yet. This is the one moment when the pending state can be seen.
        ASSERT_TRUE (chat().requests().isAwaitingAnswer() && chat().promptState().v2RequestPending);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));

        const auto request = standIn.requests().back();
        EXPECT_EQ (request.header ("X-TONVO-Kind"), "analyze");
        EXPECT_EQ (request.header ("X-TONVO-Context"), "stem");
        EXPECT_EQ (request.header ("X-TONVO-Stem"), "kick");

        const auto body = parseBody (request);
        EXPECT_EQ (body["messages"][0]["content"].toString(), analyzeContent);
        EXPECT_EQ (body["tonvo"]["kind"].toString(), "analyze");
        EXPECT_EQ (body["tonvo"]["subject"].toString(), "chip:4");
        EXPECT_TRUE (body["tonvo"]["slots"]["evidence_v1"].isObject());

        // Both passes send the same stem type, and the flag alone tells where it came from. The
        // exact text is searched for, so the order of the members counts too.
        const std::string chipTypes = std::string (R"("chip_types":[{"name":"Kick","stem_type":"kick","user_selected":)")
                                      + (userChose ? "true" : "false") + "}]";
        EXPECT_NE (request.body.find (chipTypes), std::string::npos);

        // The capture's payload is recorded and is the request's snapshot.
        const auto generation = rig.processor().getCaptureGeneration();
        // The capture generation serves as the run id, which ties the recorded payload to the
        // capture that produced it.
        EXPECT_EQ (chat().evidence().lastRecordedRunId(), generation);
        const auto* entry = chat().evidence().payloads().find (generation);
        ASSERT_NE (entry, nullptr);
        // The recorded JSON has to appear in the body character for character. The surrounding
        // commas show that it is a complete member with others on both sides.
        EXPECT_NE (request.body.find (",\"snapshot\":" + entry->json + ","), std::string::npos);

        // Once captured, the channel is listed as frozen and no longer counts as live.
        EXPECT_TRUE (chat().promptState().frozenChannels.count (3) == 1);
        EXPECT_FALSE (chat().promptState().channelLive[3]);
        EXPECT_TRUE (chat().conversations().hasCapture());
        EXPECT_EQ (chat().promptState().lastAnalyzeMessageIndex, 0) << "set by the first Analyze only";
        EXPECT_EQ (rig.lastMessage(), "Tight kick.");
    }

    EXPECT_EQ (standIn.requestCount(), 2);
}

TEST_F (ChatEvidenceRequests, RefusedEvidenceIsShownHereAndTheCaptureStillKept)
{
    analyzeStem (7);   // no Reader in slot 7

    // The evidence is refused before anything is sent, so the panel is back at rest as soon as the
    // ticks are done, with no messages pumped.
    EXPECT_FALSE (chat().requests().isAwaitingAnswer() || chat().requests().isAnalysisPending());
    EXPECT_FALSE (chat().isTimerRunning());
    EXPECT_TRUE (ChatAccess::analyzeButton (chat()).isEnabled() && ChatAccess::sendButton (chat()).isEnabled());
    EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "Analyze");

    const auto shown = rig.lastMessage();
    // Without this check an empty list would make the expected text empty as well, and the
    // comparison below would prove nothing.
    ASSERT_FALSE (chat().evidence().blockers().empty());
    juce::StringArray expected;

    for (const auto& line : chat().evidence().blockers())
        expected.add ("- " + juce::String::fromUTF8 (line.c_str()));

    // One line per message as the session wrote it (the transcript shows dashes as it
    // shows every answer's).
    EXPECT_EQ (shown, normaliseDashes (expected.joinIntoString ("\n")));
    EXPECT_TRUE (shown.contains ("chip:8"));

    // The run is recorded and the channel frozen just as after an accepted capture, although no
    // request was made.
    EXPECT_EQ (chat().evidence().lastRecordedRunId(), rig.processor().getCaptureGeneration());
    EXPECT_TRUE (chat().promptState().frozenChannels.count (7) == 1);
    EXPECT_FALSE (chat().promptState().channelLive[7]);

    // Pending work gets the chance to run first. A count of zero taken straight away could just
    // mean that a request had not arrived yet.
    ChatPanelRig::settle();
    EXPECT_EQ (standIn.requestCount(), 0);
}

TEST_F (ChatEvidenceRequests, AQuestionThatDropsATopicIsAnsweredByTheSessionAndOthersGoAsFollowUps)
{
    analyzeStem (3);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));

    // The reply is checked with no pumping in between, so it has to come from the session within
    // this call. The request count stays at 1, the Analyze.
    chat().sendUserMessage ("stop mentioning the reverb");
    EXPECT_EQ (rig.lastMessage(), "Noted, I won't raise that again for this track.")
        << "the session's dismissal (the transcript shows the dashes as a comma)";
    EXPECT_FALSE (chat().requests().isAwaitingAnswer());
    EXPECT_TRUE (ChatAccess::analyzeButton (chat()).isEnabled() && ChatAccess::sendButton (chat()).isEnabled());
    EXPECT_EQ (standIn.requestCount(), 1);

    // The question mark decides here: the dismissal test further down sends "keep it" without one,
    // and that is taken as a dismissal and not sent to the service.
    chat().sendUserMessage ("keep it?");
    EXPECT_TRUE (chat().requests().isAwaitingAnswer());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));
    ASSERT_EQ (standIn.requestCount(), 2);

    const auto request = standIn.requests().back();
    EXPECT_EQ (request.header ("X-TONVO-Kind"), "followup");
    EXPECT_EQ (parseBody (request)["messages"][0]["content"].toString(), "keep it?");
    // A follow-up doesn't move the index, which still points at the Analyze message.
    EXPECT_EQ (chat().promptState().lastAnalyzeMessageIndex, 0);
    EXPECT_EQ (rig.processor().session().getLegacyPromptCount(), 0);
}

TEST_F (ChatEvidenceRequests, TheLanguageTextsGoAsSlotsOfTheEvidenceBody)
{
    // The language is set before the capture so that the request built at its end already carries
    // it.
    chat().setLanguage ("German", true);
    analyzeStem (3);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));

    const auto body = parseBody (standIn.requests().back());
    auto* slots = body["tonvo"]["slots"].getDynamicObject();
    ASSERT_NE (slots, nullptr);
    const auto& properties = slots->getProperties();
    // The three slots checked by position come first, and at least one more has to follow them.
    ASSERT_GE (properties.size(), 4);
    EXPECT_EQ (properties.getName (0).toString(), "lang_directive");
    EXPECT_EQ (properties.getName (1).toString(), "lang_block");
    EXPECT_EQ (properties.getName (2).toString(), "chip_types");
    // The expected texts come from the panel's own builders, so this test checks that they are
    // passed on unchanged and not how they are worded.
    EXPECT_EQ (properties.getValueAt (0).toString(), chat().buildLanguageDirective());
    EXPECT_EQ (properties.getValueAt (1).toString(), chat().buildOutputLanguageLine());
    EXPECT_EQ (standIn.requests().back().header ("X-TONVO-Lang"), "German");
}

TEST_F (ChatEvidenceRequests, AnEvidenceRequestAsksForTheEvidenceModelInItsBody)
{
    // The product's own constant, as the request carries it: the body opens with the
    // model, then the fixed temperature and seed. The model header is for the model
    // the user chose with an own key, of which there is none here.
    EXPECT_STREQ (tonvo::chat::texts::evidenceModel, "gpt-4o");

    analyzeStem (3);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));
    chat().sendUserMessage ("what about the low end");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));

    const auto requests = standIn.requests();
    ASSERT_EQ (requests.size(), 2u);

    for (const auto& request : requests)
    {
        SCOPED_TRACE (request.header ("X-TONVO-Kind"));
        // A reverse search that starts at position 0 can only match there, so this is a test for a
        // prefix. It fixes the order of the members and the way the numbers are written.
        EXPECT_EQ (request.body.rfind (R"({"model":"gpt-4o","temperature":0,"seed":42,"messages":[)", 0), 0u);
        EXPECT_EQ (parseBody (request)["model"].toString(), tonvo::chat::texts::evidenceModel);
        EXPECT_EQ (request.headerCount ("X-TONVO-Model"), 0);
    }
}

//==============================================================================
TEST_F (ChatEvidenceRequests, ADismissedTopicGoesWithTheLaterRequestsOfItsSubjectAndWithTheProject)
{
    // The text path's words for the topics not to raise again.
    const auto dismissedSlot = [] (std::initializer_list<const char*> topics)
    {
        juce::String text ("\n\nDO NOT REPEAT: The user has already heard and dismissed advice on the following topics "
                           "for this stem. Do not mention them again:\n");

        // Each topic gets a line of its own, in the order given, so the comparisons below also
        // check the order in which topics were dismissed.
        for (const auto* topic : topics)
            text << "- " << topic << "\n";

        return text + "Focus your analysis on something else.";
    };

    const auto slotsOfLastRequest = [] (AdviceServiceStandIn& service)
    {
        // The value is returned as a copy that shares ownership of its object, so the slots stay
        // valid after the parsed body is gone.
        return parseBody (service.requests().back())["tonvo"]["slots"];
    };

    // A second channel is needed to show that dismissals stay with the one they were made for.
    rig.connectPlayingReader (5, "Snare", -18.0f, -12.0f);
    analyzeStem (3);
    ASSERT_TRUE (answered (chat()));
    EXPECT_FALSE (slotsOfLastRequest (standIn).hasProperty ("dismissed")) << "nothing dismissed yet";

    // Dismissed on the kick's tab: kept with the processor's dismissed advice and its
    // saved lines, in the text path's form.
    chat().sendUserMessage ("stop mentioning the reverb");
    ASSERT_EQ (rig.lastMessage(), "Noted, I won't raise that again for this track.");
    // The topic is the user's whole sentence with the channel's name in front. The saved line adds
    // "DIS|" before that, and the request slot leaves the name out again.
    EXPECT_EQ (rig.processor().getDismissedAdvice(), juce::StringArray ("Kick:stop mentioning the reverb"));
    EXPECT_TRUE (rig.savedLines().contains ("DIS|Kick:stop mentioning the reverb"));

    // The kick's next question carries it, with a topic the text path dismissed.
    chat().sendUserMessage ("keep it");
    chat().sendUserMessage ("is the attack fine?");
    ASSERT_TRUE (answered (chat()));
    ASSERT_EQ (standIn.requestCount(), 2);
    EXPECT_EQ (slotsOfLastRequest (standIn)["dismissed"].toString(),
               dismissedSlot ({ "stop mentioning the reverb", "general_advice" }));

    // The snare's request carries none of the kick's.
    analyzeStem (5);
    ASSERT_TRUE (answered (chat()));
    ASSERT_EQ (standIn.requestCount(), 3);
    EXPECT_EQ (parseBody (standIn.requests().back())["tonvo"]["subject"].toString(), "chip:6");
    EXPECT_FALSE (slotsOfLastRequest (standIn).hasProperty ("dismissed"));

    // The project is saved (the window open, as a host saves it), then reopened in a new
    // processor with a new panel: the kick's next Analyze still carries both.
    juce::MemoryBlock state;
    rig.processor().getStateInformation (state);

    // The new rig's panel is closed before the state is loaded and opened after it, so the panel
    // is built on the restored state as in a reopened project.
    CaptureRig reopened;
    reopened.closePanel();
    reopened.processor().setStateInformation (state.getData(), (int) state.getSize());
    reopened.openPanel();
    ASSERT_NE (reopened.panel().evidence().session(), nullptr);
    // The name has to be "Kick" again, because the restored topics carry it as their prefix.
    reopened.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    reopened.panel().setMode (ChatMode::stem, 3);
    reopened.armAndStartPlaying();
    reopened.tickFor (15000, 1000);
    ASSERT_TRUE (answered (reopened.panel()));

    // Both rigs talk to the same service, so the count goes on from the three requests of the
    // first.
    ASSERT_EQ (standIn.requestCount(), 4);
    EXPECT_EQ (parseBody (standIn.requests().back())["tonvo"]["subject"].toString(), "chip:4");
    EXPECT_EQ (slotsOfLastRequest (standIn)["dismissed"].toString(),
               dismissedSlot ({ "stop mentioning the reverb", "general_advice" }));
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma.
    EXPECT_EQ (reopened.processor().getDismissedAdvice(),
               (juce::StringArray { "Kick:stop mentioning the reverb", "Kick:general_advice" }));
}
