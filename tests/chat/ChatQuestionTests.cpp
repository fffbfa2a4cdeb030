#include "tests/chat/CaptureRig.h"

#include <gtest/gtest.h>

using tonvo::chat::ChatComponent;

using tonvo::prompts::ChatMessage;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
    const char* const moveOnAnswer = "Got it. I'll leave that alone and look for something else next time you analyze.";

    /** Typed questions on a panel made with the text path only: every question that is
        not answered here raises the processor's legacy count when it goes out. */
    class ChatQuestions : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (standIn.start());
            useAdviceAddress (standIn.url());
            // This one scripted reply serves every request of a test, which is why tests that send
            // several questions see "Compared." after each.
            standIn.script ("/ai", { Reply::json (200, R"({"choices":[{"message":{"content":"Compared."}}]})") });
            rig.makePanel();
            // Without an evidence session, questions take the text path. If there were one, the
            // legacy count would no longer tell whether a question was sent.
            ASSERT_EQ (chat().evidence().session(), nullptr);
        }

        void TearDown() override
        {
            pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); });
            ChatPanelRig::settle();
        }

        ChatComponent& chat() { return rig.panel(); }

        /** The question sent has its answer: the next one goes out (one at a time). */
        void waitForTheAnswer()
        {
            // A failed ASSERT returns from this helper only; the calling test carries on after it.
            ASSERT_TRUE (pumpMessagesUntil ([this]
                                            { return ! chat().requests().isAwaitingAnswer(); }));
        }

        int legacyHits() { return rig.processor().session().getLegacyPromptCount(); }

        /** Reference slots 0..2 that hold a file (analysed, so no report decodes anything). */
        void loadReferences (std::initializer_list<int> slots)
        {
            // Slots count from 0 while file names count from 1, so slot 0 gets /music/ref1.wav.
            // Slots not listed keep what they had, so calls add up.
            for (int slot : slots)
                ProcessorTestAccess::editReference (rig.processor().sources(), slot, [slot] (auto& reference)
                {
                    reference.filePath = "/music/ref" + juce::String (slot + 1) + ".wav";
                    reference.loaded = true;
                    reference.analysed = true;
                });
        }

        ScopedVariable legacy { "TONVO_V2_FORCE_LEGACY", "1" };
        AdviceServiceStandIn standIn;
        CaptureRig rig;
    };
}

//==============================================================================
TEST_F (ChatQuestions, MoveOnStatementsAboutAChannelAreAnsweredHereEverythingElseIsSent)
{
    rig.connectReader (3, "Kick");
    rig.connectReader (5, "Snare");

    // A null dismissed means the text must be sent. Otherwise it is the topic to be stored, made
    // of the channel's name and the subject of the last answer: chip 3 with mud gives Kick:mud.
    // With no earlier answer the subject falls back to general_advice. A question mark, further
    // words or a missing channel (chip -1) each turn a statement into a question that goes out.
    const struct { ChatMode mode; int chip; const char* lastAnswer; const char* text; const char* dismissed; } cases[] = {
        { ChatMode::stem, 3, "There is some mud at 250 Hz.", "keep it", "Kick:mud" },
        { ChatMode::stem, 3, "There is some mud at 250 Hz.", "keep it?", nullptr },
        { ChatMode::stem, 3, "There is some mud at 250 Hz.", "what else is there", nullptr },
        { ChatMode::stem, 3, "There is some mud at 250 Hz.", "i tried it, doesn't work, skip", nullptr },
        { ChatMode::fullMix, -1, "There is some mud at 250 Hz.", "keep it", nullptr },
        { ChatMode::stem, -1, "There is some mud at 250 Hz.", "keep it", nullptr },
        { ChatMode::stem, 5, nullptr, "Leave it, it's intentional", "Snare:general_advice" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The loop never waits for the answer to a sent row; a new panel lets the next row's
        // question go out all the same.
        rig.makePanel();
        chat().setMode (c.mode, c.chip);

        if (c.lastAnswer != nullptr)
            chat().addMessage (c.lastAnswer, false);

        // Both are taken just before sending, because the count and the topics carry over from
        // earlier rows. The topics are a copy, so the message cannot change them.
        const auto hits = legacyHits();
        const auto topics = rig.processor().getDismissedAdvice();
        chat().sendUserMessage (c.text);

        if (c.dismissed != nullptr)
        {
            EXPECT_EQ (legacyHits(), hits);
            EXPECT_EQ (rig.processor().getDismissedAdvice().size(), topics.size() + 1);
            // New topics go at the end, so the old size is the index of the new one.
            EXPECT_EQ (rig.processor().getDismissedAdvice()[topics.size()], c.dismissed);
            const auto all = rig.messages();
            // Guards the index below: with fewer than two messages the unsigned size() - 2 would
            // wrap round.
            ASSERT_GE (all.size(), 2u);
            EXPECT_EQ (all[all.size() - 2], (ChatMessage { c.text, true }));
            EXPECT_EQ (all.back(), (ChatMessage { moveOnAnswer, false }));
            EXPECT_FALSE (chat().requests().isAwaitingAnswer());
            EXPECT_TRUE (rig.savedLines().contains (juce::String ("DIS|") + c.dismissed));
        }
        else
        {
            EXPECT_EQ (legacyHits(), hits + 1) << "sent";
            EXPECT_EQ (rig.processor().getDismissedAdvice(), topics);
        }
    }

    // The same topic twice is kept once.
    rig.makePanel();
    chat().setMode (ChatMode::stem, 3);
    chat().addMessage ("Still muddy.", false);
    chat().sendUserMessage ("keep it");
    const auto topics = rig.processor().getDismissedAdvice();
    EXPECT_EQ (std::count (topics.begin(), topics.end(), juce::String ("Kick:mud")), 1);
}

TEST_F (ChatQuestions, AMeasurementQuestionBeforeAnythingWasMeasuredIsAnsweredHere)
{
    // No reader is connected and nothing is captured, so a question about loudness has no reading
    // to rest on.
    chat().sendUserMessage ("too loud");
    EXPECT_EQ (rig.messages(), (std::vector<ChatMessage> {
                                   { "too loud", true },
                                   { "I haven't taken any measurements yet for this session.\nClick the Analyze button "
                                     "and I'll measure the actual readings, then give you specific feedback based on "
                                     "the real data.", false } }));
    EXPECT_EQ (legacyHits(), 0);
    EXPECT_FALSE (chat().requests().isAwaitingAnswer());

    chat().sendUserMessage ("hello there");   // no measurement word
    EXPECT_EQ (legacyHits(), 1);
    waitForTheAnswer();

    // A connected reader is enough for the same words to go out this time.
    rig.connectReader (6, "Vox");
    chat().sendUserMessage ("too loud");
    EXPECT_EQ (legacyHits(), 2);
}

TEST_F (ChatQuestions, WithOneReferenceLoadedAskingForAnotherGetsAHint)
{
    loadReferences ({ 0 });

    chat().sendUserMessage ("compare the refs");
    EXPECT_EQ (rig.lastMessage(), "You have 1 reference track loaded.  Load a second reference and I'll compare them "
                                  "side by side, loudness, spectral balance, dynamics, stereo width, and feel.")
        << "the transcript shows the dashes as commas";
    EXPECT_FALSE (chat().requests().isAwaitingAnswer());
    EXPECT_TRUE (ChatAccess::analyzeButton (chat()).isEnabled() && ChatAccess::sendButton (chat()).isEnabled());
    EXPECT_EQ (legacyHits(), 0);

    // Naming ref 2 against the track is not caught by the hint, even though only the first
    // reference is loaded.
    chat().sendUserMessage ("ref 2 vs my track");
    EXPECT_EQ (legacyHits(), 1);
    waitForTheAnswer();

    // Slot 0 is still loaded from above, so this makes two references.
    loadReferences ({ 1 });
    chat().sendUserMessage ("compare the refs");
    EXPECT_EQ (legacyHits(), 2) << "with two references the question goes out";
}

TEST_F (ChatQuestions, ANoteTypedAfterLoadingAReferenceIsItsNoteAndIsSent)
{
    loadReferences ({ 1 });
    // Loading a reference makes the panel take the next typed text as the note for that slot.
    chat().referenceLoaded (1, "ref2.wav");

    chat().sendUserMessage ("  the warm low end ");

    juce::String path, note;
    // References are numbered from 1 here, so 2 is slot 1 above. The note is stored without its
    // surrounding spaces.
    ASSERT_TRUE (rig.processor().getReferenceInfo (2, path, note));
    EXPECT_EQ (note, "the warm low end");
    // -1 means no slot is waiting for a note, so the next text is an ordinary question.
    EXPECT_EQ (chat().referenceNoteSlot(), -1);
    EXPECT_EQ (ChatAccess::input (chat()).getTextToShowWhenEmpty(), "Ask TONVO anything about your mix...");
    EXPECT_EQ (legacyHits(), 1);

    chat().sendUserMessage ("and the punch");
    ASSERT_TRUE (rig.processor().getReferenceInfo (2, path, note));
    EXPECT_EQ (note, "the warm low end") << "only the first text is the note";
}

TEST_F (ChatQuestions, AReferenceQuestionGoesAsARefcompareRequest)
{
    loadReferences ({ 0, 1 });

    chat().sendUserMessage ("compare ref 1 and ref 2");
    EXPECT_TRUE (chat().requests().isAwaitingAnswer());
    EXPECT_FALSE (chat().promptState().v2RequestPending);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));

    const auto requests = standIn.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("X-TONVO-Kind"), "refcompare");
    // The length is passed along because the body is a counted byte string. The kind is checked in
    // both the header and the body, which have to agree.
    const auto body = juce::JSON::parse (juce::String::fromUTF8 (requests[0].body.data(), (int) requests[0].body.size()));
    EXPECT_EQ (body["tonvo"]["kind"].toString(), "refcompare");
    // Only the end is compared, so the reference report ahead of the question can change without
    // breaking this test.
    EXPECT_TRUE (body["messages"][0]["content"].toString().endsWith ("Question: compare ref 1 and ref 2"));
    EXPECT_EQ (legacyHits(), 1);
    EXPECT_EQ (rig.lastMessage(), "Compared.");
}

TEST_F (ChatQuestions, AQuestionGoesWithTheBodyOfItsModeAsAFollowUp)
{
    rig.connectReader (2, "Pad");
    int sent = 0;

    // Only the stem mode takes a channel; the others pass -1.
    const std::pair<ChatMode, int> modes[] = {
        { ChatMode::stemsOverview, -1 }, { ChatMode::fullMix, -1 }, { ChatMode::mastering, -1 },
        { ChatMode::spectrum, -1 },      { ChatMode::stem, 2 },
    };

    for (const auto& [mode, chip] : modes)
    {
        SCOPED_TRACE ((int) mode);
        chat().setMode (mode, chip);
        chat().sendUserMessage ("what should I change first");
        // Checked first, since the wait below would end at once if nothing had been sent.
        ASSERT_TRUE (chat().requests().isAwaitingAnswer());
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));
        ASSERT_EQ (standIn.requestCount(), ++sent);

        const auto request = standIn.requests().back();
        EXPECT_EQ (request.header ("X-TONVO-Kind"), "followup");
        const auto body = juce::JSON::parse (juce::String::fromUTF8 (request.body.data(), (int) request.body.size()));
        EXPECT_TRUE (body["messages"].isArray());
        EXPECT_EQ (legacyHits(), sent);
        EXPECT_EQ (rig.lastMessage(), "Compared.");
    }
}

TEST_F (ChatQuestions, SendAndReturnTakeTheTrimmedInputAndLeaveTheVisualView)
{
    rig.connectReader (3, "Kick");
    chat().setMode (ChatMode::stem, 3);
    chat().setVisualMode (true);

    // Trimmed, this is empty, so Send must neither add a message nor leave the visual view.
    ChatAccess::input (chat()).setText ("  \t ");
    ChatAccess::sendButton (chat()).onClick();
    EXPECT_TRUE (rig.messages().empty()) << "nothing to send";
    EXPECT_TRUE (chat().visualMode());

    // A move-on statement about a channel is answered in the panel, so no request is left waiting
    // before the next step.
    ChatAccess::input (chat()).setText ("  keep it \n");
    ChatAccess::input (chat()).onReturnKey();
    EXPECT_FALSE (chat().visualMode());
    EXPECT_TRUE (ChatAccess::input (chat()).isEmpty());
    ASSERT_GE (rig.messages().size(), 2u);
    EXPECT_EQ (rig.messages()[rig.messages().size() - 2], (ChatMessage { "keep it", true }));

    // Sets the waiting state by hand, with no request behind it.
    ChatAccess::requests (chat()).markAwaiting();
    ChatAccess::input (chat()).setText ("later");
    ChatAccess::sendButton (chat()).onClick();
    EXPECT_EQ (ChatAccess::input (chat()).getText(), "later") << "nothing goes while an answer is awaited";
    // No answer will come to end this state, so without this call TearDown would wait until its
    // time ran out.
    ChatAccess::requests (chat()).clearAwaiting();
}
