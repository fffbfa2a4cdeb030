#include "tests/chat/AdviceClientTestSupport.h"
#include "tests/chat/ChatPanelRig.h"

#include <gtest/gtest.h>

using tonvo::prompts::ChatMessage;

using namespace tonvo::test;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
    class ChatStemsRequest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (standIn.start());
            // The rig has already made its panel by now, so the address only needs to be set
            // before the first request.
            useAdviceAddress (standIn.url());
        }

        /** Runs the message loop until the panel's request has come back. */
        void awaitAnswer()
        {
            ASSERT_TRUE (pumpMessagesUntil ([this] { return ! rig.chat->requests().isAwaitingAnswer(); }, 30000));
            ChatPanelRig::settle();
        }

        // Declared before the rig so that it is destroyed after it: the panel goes while its
        // service still exists.
        AdviceServiceStandIn standIn;
        ChatPanelRig rig;
    };
}

TEST_F (ChatStemsRequest, PostsThePlainStemsBodyAndShowsTheAnswerAsRateable)
{
    // The tonvo_record in the reply is what makes the answer rateable; its value comes back as
    // rateableRecord() below.
    standIn.script ("/ai", { Reply::json (200, R"({"choices":[{"message":{"content":"Kick and bass sit well."}}],"tonvo_record":"rec-7"})") });

    rig.chat->sendStemsRequest ("S", "", "Techno");
    EXPECT_TRUE (rig.chat->requests().isAwaitingAnswer());
    EXPECT_FALSE (ChatAccess::analyzeButton (*rig.chat).isEnabled() || ChatAccess::sendButton (*rig.chat).isEnabled());
    awaitAnswer();

    const auto requests = standIn.requests();
    ASSERT_EQ (requests.size(), 1u);
    // Compared as a whole string, so the order of keys and the number format count too. With
    // English the slots stay empty, and an empty reference text leaves out its whole section.
    EXPECT_EQ (requests[0].body, R"({"model":"gpt-4o","temperature":0,"seed":42,"messages":[{"role":"user","content":"Here are my stems to analyze:\n\nS\n\nGenre context: Techno"}],"tonvo":{"kind":"stems","slots":{}}})");
    EXPECT_EQ (requests[0].header ("X-TONVO-Kind"), "stems");
    EXPECT_EQ (requests[0].header ("X-TONVO-Context"), "stems_overview");
    EXPECT_EQ (requests[0].header ("X-TONVO-Lang"), "English");

    // The answer is the only message: a stems request adds no user line to the transcript.
    EXPECT_EQ (rig.messages(), (std::vector<ChatMessage> { { "Kick and bass sit well.", false } }));
    EXPECT_TRUE (ChatAccess::analyzeButton (*rig.chat).isEnabled() && ChatAccess::sendButton (*rig.chat).isEnabled());
    EXPECT_EQ (ChatAccess::analyzeButton (*rig.chat).getButtonText(), "Analyze");
    EXPECT_EQ (rig.chat->feedback().rateableRecord(), "rec-7");
    EXPECT_TRUE (ChatAccess::ratingLabel (*rig.chat).isVisible());
}

TEST_F (ChatStemsRequest, ReferencesAndTheLanguageSlotsGoInTheirPlaces)
{
    standIn.script ("/ai", { Reply::json (200, R"({"choices":[{"message":{"content":"Gut."}}]})") });
    rig.chat->setLanguage ("German", true);
    // Gives the rating row something to lose; otherwise the check for an empty record below would
    // pass without any clearing.
    rig.chat->setRateableRecord ("earlier");

    rig.chat->sendStemsRequest ("STEMS \"A\"\r\n", juce::String::fromUTF8 ("Ref 1: caf\xc3\xa9.wav"), "Drum & Bass");
    // Checked before the loop runs, so it is the sending that clears the record and not the
    // answer.
    EXPECT_TRUE (rig.chat->feedback().rateableRecord().isEmpty()) << "a new request clears the rating row";
    awaitAnswer();

    const auto requests = standIn.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("X-TONVO-Lang"), "German");
    // The genre passed to the call goes into the message text only; this header takes its value
    // from elsewhere.
    EXPECT_EQ (requests[0].header ("X-TONVO-Genre"), "Unknown") << "no capture yet: the master analysis' genre";

    const auto body = juce::JSON::parse (juce::String::fromUTF8 (requests[0].body.data(), (int) requests[0].body.size()));
    const auto content = body["messages"][0]["content"].toString();
    EXPECT_EQ (content, juce::String::fromUTF8 ("Here are my stems to analyze:\n\nSTEMS \"A\"\n\nReference tracks for "
                                                "comparison:\nRef 1: caf\xc3\xa9.wav\n\nGenre context: Drum & Bass"))
        << "the carriage return is dropped";

    auto* slots = body["tonvo"]["slots"].getDynamicObject();
    ASSERT_NE (slots, nullptr);
    // Stops here unless there are exactly two entries, since the lines below read them by
    // position.
    ASSERT_EQ (slots->getProperties().size(), 2);
    EXPECT_EQ (slots->getProperties().getName (0).toString(), "lang_directive");
    EXPECT_EQ (slots->getProperties().getName (1).toString(), "lang_block");
    // Compared with what the panel builds itself, so the wording can change without touching this
    // test.
    EXPECT_EQ (slots->getProperty ("lang_directive").toString(), rig.chat->buildLanguageDirective());
    EXPECT_TRUE (slots->getProperty ("lang_block").toString().isNotEmpty());
    EXPECT_EQ (body["tonvo"]["kind"].toString(), "stems");
}

TEST_F (ChatStemsRequest, AFailureIsShownAsItCameAndEndsTheBusyState)
{
    standIn.script ("/ai", { Reply::json (500, R"({"error":"server_error"})") });

    rig.chat->sendStemsRequest ("S", "", "Pop");
    awaitAnswer();

    ASSERT_EQ (rig.messages().size(), 1u);
    EXPECT_FALSE (rig.messages()[0].isUser);
    // The wording is left open; only one non-user message with some text is required.
    EXPECT_TRUE (rig.messages()[0].text.isNotEmpty());
    EXPECT_TRUE (rig.chat->feedback().rateableRecord().isEmpty());
    EXPECT_TRUE (ChatAccess::analyzeButton (*rig.chat).isEnabled() && ChatAccess::sendButton (*rig.chat).isEnabled());
}

TEST_F (ChatStemsRequest, ClosingThePanelWithARequestInFlightCancelsIt)
{
    standIn.script ("/ai", { Reply::held (Reply::json (200, R"({"choices":[{"message":{"content":"late"}}]})")) });

    rig.chat->sendStemsRequest ("S", "", "Pop");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return standIn.heldNow() == 1; }));

    rig.closePanel();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return standIn.heldConnectionsClosedByClient() == 1; }));
    // Let go only after the client has hung up, so the held answer comes too late for the closed
    // panel.
    standIn.release();
    ChatPanelRig::settle();

    // The next panel shows what the first one saved, and no late answer.
    rig.openPanel();
    // An empty transcript shows that the late answer was neither displayed nor saved.
    EXPECT_TRUE (rig.messages().empty());
}
