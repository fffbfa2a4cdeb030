// The chat's request dispatcher on its own, against the service stand-in: one request
// in flight, each with the conversation that asked and its number, and only the one
// in flight answered.

#include "chat/RequestDispatcher.h"
#include "tests/chat/AdviceClientTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tonvo::test;
using tonvo::chat::ConversationKey;
using tonvo::chat::RequestDispatcher;
using tonvo::chat::RequestTicket;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
    // One body serves every reply here: "Fine." is what a completion receives as its text, while
    // "rec-9" travels beside it and is read back through lastRecordId().
    const char* const answerJson = R"({"choices":[{"message":{"content":"Fine."}}],"tonvo_record":"rec-9"})";

    // The completions made here hold a pointer to the fixture and read its dispatcher, so they are
    // only good while the fixture lives. The dispatcher is built from settings, which is why
    // settings is declared before it.
    class Dispatcher : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (standIn.start());
            useAdviceAddress (standIn.url());
        }

        /** A completion that records the ticket being answered when it runs. */
        RequestDispatcher::Completion recorder()
        {
            // The ticket has to be copied while the completion runs, because answering() is empty
            // again once the delivery is over. A test that asked later would find nothing to
            // compare.
            return [this] (bool ok, const juce::String& text)
            {
                answered.push_back ({ dispatcher.answering(), ok, text });
            };
        }

        struct Answered
        {
            // Optional, so that a completion run without a ticket shows up as a failed expectation
            // in the test.
            std::optional<RequestTicket> ticket;
            bool ok = false;
            juce::String text;
        };

        FakeAdviceSettings settings;
        AdviceServiceStandIn standIn;
        RequestDispatcher dispatcher { settings };
        std::vector<Answered> answered;
    };
}

TEST_F (Dispatcher, EachRequestCarriesItsAskerAndNumberAndIsAnsweredOnceWithThem)
{
    // Two sends follow, so two replies are scripted, one for each.
    standIn.script ("/ai", { Reply::json (200, answerJson), Reply::json (200, answerJson) });

    const ConversationKey mastering { 2, -1 }, kick { 0, 3 };
    EXPECT_FALSE (dispatcher.inFlight().has_value());

    dispatcher.send (mastering, "{}", recorder());
    ASSERT_TRUE (dispatcher.inFlight().has_value());
    EXPECT_EQ (dispatcher.inFlight()->asker, mastering);
    // Numbers start at 1 for a new dispatcher; the fixture builds a new one for each test.
    EXPECT_EQ (dispatcher.inFlight()->sequence, 1u);
    ASSERT_TRUE (pumpUntil ([this] { return ! answered.empty(); }));

    ASSERT_TRUE (answered[0].ticket.has_value()) << "the completion knows which request it answers";
    EXPECT_EQ (answered[0].ticket->asker, mastering);
    EXPECT_EQ (answered[0].ticket->sequence, 1u);
    EXPECT_TRUE (answered[0].ok);
    EXPECT_EQ (answered[0].text, "Fine.");
    EXPECT_EQ (dispatcher.lastRecordId(), "rec-9");
    EXPECT_FALSE (dispatcher.inFlight().has_value()) << "nothing in flight once answered";
    EXPECT_FALSE (dispatcher.answering().has_value()) << "outside a delivery";

    // The number counts on across conversations: kick has never asked before, yet its request gets
    // 2, not a 1 of its own.
    dispatcher.send (kick, "{}", recorder());
    ASSERT_TRUE (pumpUntil ([this] { return answered.size() == 2; }));
    EXPECT_EQ (answered[1].ticket->asker, kick);
    EXPECT_EQ (answered[1].ticket->sequence, 2u);

    // Runs whatever is still posted, so that a completion called a second time would show as a
    // third entry in answered.
    deliverPostedMessages();
    EXPECT_EQ (answered.size(), 2u) << "each answered once";
}

TEST_F (Dispatcher, ANewRequestReplacesTheOneInFlightWhichIsNeverAnswered)
{
    // The first reply is held until release(), which keeps that request in flight for as long as
    // the test needs; the second is answered straight away.
    standIn.script ("/ai", { Reply::held (Reply::json (200, answerJson)), Reply::json (200, answerJson) });

    dispatcher.send ({ 1, -1 }, "{}", recorder());
    ASSERT_TRUE (pumpUntil ([this] { return standIn.heldNow() == 1; }));

    dispatcher.send ({ 5, -1 }, "{}", recorder());
    ASSERT_TRUE (pumpUntil ([this] { return ! answered.empty(); }));
    // The held reply is let go only now, after the second answer, so that a late first answer gets
    // its chance to arrive. The count of one below shows that it was dropped.
    standIn.release();
    deliverPostedMessages();

    ASSERT_EQ (answered.size(), 1u);
    // The replaced request has used up number 1, so the one answer carries 2.
    EXPECT_EQ (answered[0].ticket->sequence, 2u);
    EXPECT_EQ (answered[0].ticket->asker, (ConversationKey { 5, -1 }));
}

TEST_F (Dispatcher, AnAnswerIsFiledWithTheConversationThatAskedWhateverIsOnScreen)
{
    standIn.script ("/ai", { Reply::json (200, answerJson) });

    const ConversationKey kick { 0, 3 }, mastering { 2, -1 };
    // Empty until the completion has run, so it also serves as the sign that the wait below can
    // end.
    std::optional<ConversationKey> filedIn;
    bool analyze = false;

    // The last argument, true, marks the request as an Analyze. The completion reads it back from
    // the ticket, which it may dereference because it runs inside a delivery.
    dispatcher.send (
        kick, "{}", [&] (bool, const juce::String&)
        {
        filedIn = dispatcher.answerDestination (mastering);   // the user moved on to Mastering
        analyze = dispatcher.answering()->analyze; },
        true);
    ASSERT_TRUE (pumpUntil ([&]
                            { return filedIn.has_value(); }));

    // During the delivery the asker, { 0, 3 }, wins over the { 2, -1 } passed in; the last check
    // shows the same call handing its argument back once the delivery is over.
    EXPECT_EQ (*filedIn, kick);
    EXPECT_TRUE (analyze) << "the ticket says it was an Analyze's";
    EXPECT_EQ (dispatcher.answerDestination (mastering), mastering) << "outside a delivery: the screen's";
}

TEST_F (Dispatcher, WorkWaitsForTheRequestInFlightAndRunsInTurnOnceItIsAnswered)
{
    // The first reply is held so that the work queued below really finds a request in flight.
    standIn.script ("/ai", { Reply::held (Reply::json (200, answerJson)), Reply::json (200, answerJson) });
    std::vector<std::string> ran;

    // The result is checked without pumping any messages, so work given to an idle dispatcher has
    // to run before whenIdle returns.
    dispatcher.whenIdle ([&]
                         { ran.push_back ("at once"); });
    EXPECT_EQ (ran, (std::vector<std::string> { "at once" })) << "nothing in flight: it runs now";

    dispatcher.send ({ 1, -1 }, "{}", recorder());
    // This work sends a request of its own, which makes the dispatcher busy again. The report
    // queued after it must then wait a second time, so waiting work cannot simply all be run as
    // soon as the first answer is in.
    dispatcher.whenIdle ([&]
                         {
        ran.push_back ("the Analyze");
        dispatcher.send ({ 0, 3 }, "{}", recorder(), true); });
    dispatcher.whenIdle ([&]
                         { ran.push_back ("the report"); });
    ASSERT_TRUE (pumpUntil ([this]
                            { return standIn.heldNow() == 1; }));
    // The one entry is "at once", from before the first send.
    EXPECT_EQ (ran.size(), 1u) << "both wait for the request in flight";
    EXPECT_TRUE (dispatcher.hasWaitingWork());

    standIn.release();
    // Two answers are due: the first question's and that of the request sent by the queued work.
    ASSERT_TRUE (pumpUntil ([this]
                            { return answered.size() == 2; }));
    // The report may still be waiting when the second completion has just run, so the remaining
    // messages are delivered before the order is compared.
    deliverPostedMessages();

    EXPECT_EQ (ran, (std::vector<std::string> { "at once", "the Analyze", "the report" }))
        << "the Analyze went once the first was answered, the report once the Analyze was";
    EXPECT_EQ (answered[0].ticket->asker, (ConversationKey { 1, -1 }));
    EXPECT_FALSE (answered[0].ticket->analyze);
    EXPECT_EQ (answered[1].ticket->asker, (ConversationKey { 0, 3 }));
    EXPECT_TRUE (answered[1].ticket->analyze);
    // Work given to whenIdle differs from a plain send, which would have replaced the held
    // request; here its connection stays open until the reply is released.
    EXPECT_EQ (standIn.heldConnectionsClosedByClient(), 0) << "nothing in flight was stopped";
    EXPECT_FALSE (dispatcher.hasWaitingWork());
}

TEST_F (Dispatcher, TheBusyStateEndsPerRequestAndAnAnalyzesWaitWithItsOwnAnswer)
{
    // No request is sent in this test; the marks alone drive the state. A pending analysis is
    // enough to make the dispatcher busy.
    dispatcher.markAnalysisAwaited(); // a capture ended while a question was in flight
    EXPECT_TRUE (dispatcher.isBusy());

    // The argument tells whose answer came in. False ends the wait for an answer but leaves the
    // pending analysis alone, so isBusy() stays true on that account.
    dispatcher.finish (false); // the question's answer
    EXPECT_FALSE (dispatcher.isAwaitingAnswer());
    EXPECT_TRUE (dispatcher.isAnalysisPending() && dispatcher.isBusy()) << "the Analyze is still to come";

    dispatcher.markAwaiting();
    // True ends both the wait for an answer and the pending analysis, and with neither left the
    // dispatcher is idle.
    dispatcher.finish (true); // the Analyze's answer
    EXPECT_FALSE (dispatcher.isBusy());
}
