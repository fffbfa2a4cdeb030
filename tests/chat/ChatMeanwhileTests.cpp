// What the panel does with a capture and a request while the user goes on working: a
// question typed during a capture, a switch of tab or channel while an answer is on its
// way, a second press from the analysis window's view, silence played by mistake, the
// cards a press puts up and the rating row. Every answer, refusal and error belongs to
// the conversation that asked; a capture is never ended by a question or a switch.

#include "tests/chat/CaptureRig.h"

#include "chat/ChatHistoryLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using tonvo::chat::ChatComponent;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using tonvo::chat::ConversationKey;
using Reply = AdviceServiceStandIn::Reply;
using Request = AdviceServiceStandIn::Request;

namespace
{
// The silence test compares these texts whole with the message on screen, so a change of wording
// in the panel has to be made here too. The first is expected for stem and Full Mix, the second
// for mastering.
const char* const noSignalReaders =
    "No audio signal detected. Make sure your stems are playing back and the TONVO Reader plugin is inserted on "
    "each channel, then click Analyze again.";
const char* const noSignalMaster =
    "No audio signal detected on the master bus. Make sure your mix is playing back and routed correctly, then "
    "click Analyze again.";

// The first number is a ChatMode as an int and the second the channel, or -1 where there is none.
// kick is therefore ChatMode::stem with chip 3. The tests cast in both directions, so renumbering
// the enum would make these keys point at the wrong conversations.
constexpr ConversationKey fullMix { 1, -1 }, mastering { 2, -1 }, kick { 0, 3 }, snare { 0, 5 };

class ChatMeanwhile : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (standIn.start());
        useAdviceAddress (standIn.url());

        // Each request is answered with what it was: a question's answer says so, an
        // Analyze's says which conversation it came from. A question is held while
        // holdQuestions is set (until release).
        standIn.setHandler ("/ai", [this] (const Request& request)
                            {
                // The answer is built from the request's own headers, so its text proves which
                // request it belongs to: kind "followup" with context "stem" gives "Answer to the
                // followup of stem."
                const auto kind = request.header ("X-TONVO-Kind");
                const auto answer = Reply::answer ("Answer to the " + kind + " of " + request.header ("X-TONVO-Context") + ".");
                // The flag is read when the request arrives, so a test must set it before sending.
                // Only questions are held by it; a test that needs a held Analyze or a held error
                // scripts that reply itself.
                return kind == "followup" && holdQuestions ? Reply::held (answer) : answer; });
    }

    void TearDown() override
    {
        // A test may stop early with a question still on its way to being held. Waiting until it
        // is held, or until nothing is pending, makes the release below come after it; the second
        // wait then lets the panel take the released answer before the rig goes away.
        pumpMessagesUntil ([this]
                           { return standIn.heldNow() > 0 || ! busy(); },
                           30000);
        standIn.release();
        pumpMessagesUntil ([this]
                           { return ! busy(); },
                           30000);
        ChatPanelRig::settle();
    }

    ChatComponent& chat() { return rig.panel(); }

    // Both states count because an Analyze can be pending behind a question that is still in
    // flight. Waiting only for the answer could stop between the two, before the Analyze has been
    // sent and answered.
    bool busy() { return chat().requests().isAwaitingAnswer() || chat().requests().isAnalysisPending(); }

    /** A mode entered with its notice put away. */
    void enter (ChatMode mode, int chip = -1)
    {
        chat().setMode (mode, chip);
        putAwayCards();
    }

    void putAwayCards()
    {
        // The waiting cards go first, so that dismissing the one on screen leaves no other to take
        // its place.
        ChatAccess::systemNotice (chat()).queue.clear();
        ChatAccess::systemNotice (chat()).dismiss();
    }

    /** The key of the notice on screen, then the waiting ones. */
    juce::StringArray notices() { return ChatAccess::noticeKeys (chat()); }

    /** Messages as "user: text" and "answer: text", the way a failure shows them. */
    static std::vector<std::string> lines (const std::vector<tonvo::prompts::ChatMessage>& messages)
    {
        // Whatever is not the user's gets the "answer: " prefix, and that includes error texts and
        // refusals, not just answers of the service.
        std::vector<std::string> shown;

        for (const auto& message : messages)
            shown.push_back ((message.isUser ? "user: " : "answer: ") + message.text.toStdString());

        return shown;
    }

    /** The messages of a conversation, on screen or put away. */
    std::vector<std::string> messagesOf (ConversationKey key)
    {
        // The conversation on screen is kept apart from the ones put away, so both places have to
        // be looked at. A key found in neither gives an empty list, the same as a conversation
        // without messages.
        if (chat().conversations().isOnScreen (key))
            return lines (chat().conversations().messages());

        const auto found = chat().conversations().putAway().find (key);
        return found != chat().conversations().putAway().end() ? lines (found->second.messages)
                                                               : std::vector<std::string>();
    }

    /** The messages of a conversation as the processor holds them for the project. */
    std::vector<std::string> savedMessagesOf (ConversationKey key)
    {
        // The saved lines are parsed by the reader for the project's history, so comparing this
        // with messagesOf also checks that the messages survive being written and read back.
        const auto restored = tonvo::chat::readChatHistoryLines (rig.savedLines(), {});
        const auto found = restored.conversations.find (key);
        return found != restored.conversations.end() ? lines (found->second.messages) : std::vector<std::string>();
    }

    /** The kinds of the requests that reached the stand-in, in order. */
    std::vector<std::string> requestKinds()
    {
        // Each entry is the kind, a space and the context, such as "analyze stem". The list covers
        // the whole test, so requests made by analyzeOnce are in it as well.
        std::vector<std::string> kinds;

        for (const auto& request : standIn.requests())
            kinds.push_back (request.header ("X-TONVO-Kind") + " " + request.header ("X-TONVO-Context"));

        return kinds;
    }

    /** One Analyze of the conversation, answered: its questions go out from then on
            (before one they are refused here). Mastering plays its master and is ended
            by a press. */
    void analyzeOnce (ChatMode mode, int chip = -1)
    {
        // Entering the mode first puts away its notice, and the second call after the press puts
        // away the press's card, so later checks start without leftovers from here.
        enter (mode, chip);
        chat().analyzeClicked();
        putAwayCards();

        if (mode == ChatMode::mastering)
        {
            // A master with sound in it is needed, since a silent one is refused without a
            // request. The second press below is what ends this capture and sends it.
            rig.playMaster (2000, 0.25f);
            rig.setMasterPeak (-10.0f);
            rig.tick();
            rig.tickFor (6000, 200);
            chat().analyzeClicked();
        }
        else
        {
            // The single tick lets the panel see the playback and start recording; the 15000 ms
            // after it then fill the fixed window exactly, in 30 steps of 500 ms.
            rig.setPlaying (true);
            rig.tick();
            rig.tickFor (15000, 500);
        }

        // ASSERT macros return from the function they stand in, which is why this helper returns
        // void. A failure here leaves the helper, while the calling test carries on with its next
        // line.
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return ! busy(); }));
        // rfind with position 0 looks only at the start of the text, so this is a "begins with"
        // check. The prefix stops before the context, which lets one line serve every mode.
        ASSERT_EQ (lastOf ({ (int) mode, chip }).rfind ("answer: Answer to the analyze", 0), 0u);
    }

    /** The last message of a conversation (as the processor saved it), empty when
            it has none. */
    std::string lastOf (ConversationKey key, bool saved = false)
    {
        const auto all = saved ? savedMessagesOf (key) : messagesOf (key);
        return all.empty() ? std::string() : all.back();
    }

    /** Types a question and presses Send, as the user does. */
    void typeAndSend (const juce::String& text)
    {
        // The handler is called directly, which passes by the button's enabled state. A test can
        // therefore try to send while Send is disabled and check that the panel itself holds the
        // question back.
        ChatAccess::input (chat()).setText (text);
        ChatAccess::sendButton (chat()).onClick();
    }

    bool ratingRowShows() { return ChatAccess::ratingLabel (chat()).isVisible(); }

    /** One reference slot loaded and analysed, as a dropped file leaves it. */
    void loadOneReference()
    {
        // The slot is marked both loaded and analysed without reading a file; the path is only a
        // label here. With it the panel can answer a question about the references itself, without
        // a request.
        ProcessorTestAccess::editReference (rig.processor().sources(), 0, [] (auto& reference)
                                            {
                reference.filePath = "/music/ref1.wav";
                reference.loaded = true;
                reference.analysed = true; });
    }

    AdviceServiceStandIn standIn;
    std::atomic<bool> holdQuestions { false };
    CaptureRig rig;
};
}

//==============================================================================
TEST_F (ChatMeanwhile, AQuestionRefusedHereDuringTheFirstCaptureLeavesItRecording)
{
    // Before any Analyze of the channel a question is refused here, not sent.
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    enter (ChatMode::stem, 3);
    rig.armAndStartPlaying();
    // These 3000 ms are the first part of the 15000 ms window; the 12000 ms further down complete
    // it. The question falls between them, well inside the recording.
    rig.tickFor (3000, 30);

    EXPECT_TRUE (ChatAccess::sendButton (chat()).isEnabled()) << "a question may be asked while the capture runs";
    typeAndSend ("Is the kick too loud?");
    // This has to hold before the count below means anything: with no answer awaited, a count of 0
    // says that nothing was sent, not that a request is still on its way.
    ASSERT_FALSE (chat().requests().isAwaitingAnswer());
    EXPECT_EQ (standIn.requestCount(), 0);

    EXPECT_TRUE (chat().capture().isRecording()) << "the refusal leaves the capture running";
    EXPECT_TRUE (chat().isTimerRunning());
    EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "* Analyze");
    EXPECT_TRUE (ChatAccess::analyzeButton (chat()).isEnabled());

    rig.tickFor (12000, 30);
    EXPECT_EQ (chat().capture().triggerText(), "fixed_window");
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return ! busy(); }));
    // The refused question leaves no "followup" entry, and the capture still sends its one
    // Analyze.
    EXPECT_EQ (requestKinds(), (std::vector<std::string> { "analyze stem" }));
    EXPECT_EQ (lastOf (kick), "answer: Answer to the analyze of stem.");
}

// The opposite case to the refusal above: the channel has been analysed once, so the question
// really goes out and is answered while a second capture records.
TEST_F (ChatMeanwhile, AQuestionAnsweredDuringAStemCaptureLeavesItRecordingToItsFixedWindow)
{
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    analyzeOnce (ChatMode::stem, 3);

    // Playback is still on from analyzeOnce, so the next tick already starts the recording and the
    // window counts from there.
    chat().analyzeClicked();
    rig.tick();
    rig.tickFor (3000, 30);
    ASSERT_TRUE (chat().capture().isRecording());

    EXPECT_TRUE (ChatAccess::sendButton (chat()).isEnabled()) << "a question may be asked while the capture runs";
    typeAndSend ("Is the kick too loud?");
    // This waits for the question alone, because the capture is meant to be still recording
    // afterwards. Capture time moves with the rig's ticks, so the time spent waiting here does not
    // use up the window.
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return ! chat().requests().isAwaitingAnswer(); }));

    EXPECT_TRUE (chat().capture().isRecording()) << "the question's answer leaves the capture running";
    EXPECT_TRUE (chat().isTimerRunning());
    EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "* Analyze");
    EXPECT_TRUE (ChatAccess::analyzeButton (chat()).isEnabled() && ChatAccess::sendButton (chat()).isEnabled());

    // 3000 ms were recorded before the question, and 11970 more make 14970: one step short of the
    // window. The single 30 ms tick after the check reaches 15000, so a question that restarted or
    // shortened the window would fail one of the two checks.
    rig.tickFor (12000 - 30, 30);
    EXPECT_TRUE (chat().capture().isRecording()) << "just before 15000 ms";
    rig.tick (30);
    EXPECT_EQ (chat().capture().triggerText(), "fixed_window");
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return ! busy(); }));

    EXPECT_EQ (requestKinds(), (std::vector<std::string> { "analyze stem", "followup stem", "analyze stem" }))
        << "exactly one Analyze for the capture";
    // The Analyze answer comes after the question's, since the capture was sent only when its
    // window ended. The capture itself adds no user line.
    EXPECT_EQ (messagesOf (kick), (std::vector<std::string> { "answer: Answer to the analyze of stem.",
                                                              "user: Is the kick too loud?",
                                                              "answer: Answer to the followup of stem.",
                                                              "answer: Answer to the analyze of stem." }));
    EXPECT_FALSE (chat().isTimerRunning());
    EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "Analyze");
}

TEST_F (ChatMeanwhile, AQuestionStillInFlightWhenTheWindowEndsIsAnsweredFirstThenTheAnalyzeGoes)
{
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    analyzeOnce (ChatMode::stem, 3);

    // Set only after analyzeOnce and before the question is typed, as the handler decides on
    // arrival whether to hold a request.
    holdQuestions = true;
    chat().analyzeClicked();
    rig.tick();
    rig.tickFor (6000, 30);

    typeAndSend ("Is the kick too loud?");
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return standIn.heldNow() == 1; }));
    EXPECT_FALSE (ChatAccess::sendButton (chat()).isEnabled()) << "one request at a time";

    // 6000 ms before the question and 9000 here make the full 15000, so the capture ends while the
    // question is still held.
    rig.tickFor (9000, 30);
    EXPECT_EQ (chat().capture().triggerText(), "fixed_window") << "the window ends on time";
    EXPECT_FALSE (chat().capture().isRecording());
    EXPECT_TRUE (chat().requests().isAnalysisPending());
    EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "Asking...");
    // A request sent too early would need a moment to arrive, so the messages are pumped before
    // counting. The 2 are the Analyze of analyzeOnce and the held question; the new Analyze would
    // be the third.
    pumpMessages (200);
    EXPECT_EQ (standIn.requestCount(), 2) << "the Analyze waits for the question in flight";
    EXPECT_EQ (standIn.heldConnectionsClosedByClient(), 0) << "the question is not dropped";

    // The flag is cleared before the release, so nothing that arrives from here on is held again.
    holdQuestions = false;
    standIn.release();
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return ! busy(); }));

    EXPECT_EQ (requestKinds(), (std::vector<std::string> { "analyze stem", "followup stem", "analyze stem" }));
    EXPECT_EQ (messagesOf (kick), (std::vector<std::string> { "answer: Answer to the analyze of stem.",
                                                              "user: Is the kick too loud?",
                                                              "answer: Answer to the followup of stem.",
                                                              "answer: Answer to the analyze of stem." }));
    EXPECT_FALSE (chat().isTimerRunning());
    EXPECT_TRUE (ChatAccess::analyzeButton (chat()).isEnabled() && ChatAccess::sendButton (chat()).isEnabled());
}

//==============================================================================
TEST_F (ChatMeanwhile, ASecondPressFromTheAnalysisWindowEndsAMasteringRecordingByHand)
{
    enter (ChatMode::mastering);
    chat().analyzeClicked();
    rig.playMaster (2000, 0.25f);
    rig.setMasterPeak (-10.0f);
    rig.tick();
    rig.tickFor (6000, 100);
    // The press is meant to end a running, sustained recording. If the capture were still waiting
    // for playback, a press would cancel it instead and the checks below would test something
    // else.
    ASSERT_TRUE (chat().capture().isRecording() && chat().capture().isSustained());

    chat().setMode (ChatMode::spectrum, -1); // the analysis window opened
    // Read after the switch and just before the press, so that a difference afterwards can only
    // come from the press arming a new capture.
    const auto generation = rig.processor().getCaptureGeneration();
    chat().analyzeClicked();

    EXPECT_EQ (chat().capture().triggerText(), "manual");
    EXPECT_FALSE (chat().capture().isRecording() || chat().capture().isWaitingForPlayback()) << "not armed again";
    EXPECT_EQ (rig.processor().getCaptureGeneration(), generation) << "the master's take is not restarted";
    // The press also brings the screen back from the analysis window's view to the conversation
    // whose capture it ended.
    EXPECT_EQ (chat().mode(), ChatMode::mastering);
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return ! busy(); }));
    EXPECT_EQ (requestKinds(), (std::vector<std::string> { "analyze mastering" }));
    EXPECT_EQ (lastOf (mastering), "answer: Answer to the analyze of mastering.");
}

//==============================================================================
TEST_F (ChatMeanwhile, AnAnswerOrAnErrorArrivingAfterASwitchIsFiledWithTheConversationThatAsked)
{
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    rig.connectPlayingReader (5, "Snare", -14.0f, -10.0f);
    // Each asker needs one answered Analyze, or its question would be refused here. The snare gets
    // none, so in its case the screen moved to is an empty conversation.
    analyzeOnce (ChatMode::fullMix);
    analyzeOnce (ChatMode::stem, 3);
    analyzeOnce (ChatMode::mastering);

    const struct
    {
        const char* name;
        ConversationKey asker, onScreenAfter;
        Reply reply;
        // Null stands for an error, whose wording this test leaves open: only its place and its
        // "answer: " prefix are checked.
        const char* shown;
    } cases[] = {
        { "answer, Full Mix to Mastering", fullMix, mastering, Reply::answer ("Answer to the followup of full_mix."),
          "Answer to the followup of full_mix." },
        { "answer, one channel to another", kick, snare, Reply::answer ("Answer to the followup of stem."),
          "Answer to the followup of stem." },
        { "error, Mastering to Full Mix", mastering, fullMix, Reply::json (500, "{}"), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The scripted reply is held so that the screen can be switched between the question and
        // its outcome, for the error as well as for the answers.
        standIn.script ("/ai", { Reply::held (c.reply) });
        enter ((ChatMode) c.asker.mode, c.asker.chip);
        // Both are taken before the question is typed. With one Analyze answer in the asker's
        // conversation, before is 1, so afterwards there must be 3 messages, with the question at
        // index 1 and its outcome last.
        const auto before = messagesOf (c.asker).size();
        const auto elsewhere = messagesOf (c.onScreenAfter);

        typeAndSend ("What now?");
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return standIn.heldNow() == 1; }));
        enter ((ChatMode) c.onScreenAfter.mode, c.onScreenAfter.chip);
        standIn.release();
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return ! busy(); }));

        const auto asked = messagesOf (c.asker);
        // A fatal check, because asked[before] below would read past the end if the question had
        // not been filed here.
        ASSERT_EQ (asked.size(), before + 2) << "the question and its outcome, where it was asked";
        EXPECT_EQ (asked[before], "user: What now?");

        if (c.shown != nullptr)
            EXPECT_EQ (asked.back(), std::string ("answer: ") + c.shown);
        else
            EXPECT_EQ (asked.back().rfind ("answer: ", 0), 0u) << "the error is shown where the question was asked";

        // The asker and the other conversation have changed places between screen and store by
        // now; messagesOf finds either in both places, so the two lists can be compared directly.
        EXPECT_EQ (messagesOf (c.onScreenAfter), elsewhere) << "nothing lands on the screen the user moved to";
        EXPECT_EQ (savedMessagesOf (c.asker), asked) << "and it is saved with the conversation that asked";
    }
}

// Here the capture is already over when the user leaves, and only its answer is outstanding. The
// reply is scripted as held because the fixture's handler holds questions only.
TEST_F (ChatMeanwhile, AnAnalyzeAnswerArrivingAfterASwitchIsFiledWithItsCapturesConversation)
{
    standIn.script ("/ai", { Reply::held (Reply::answer ("Answer to the analyze.")) });
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    enter (ChatMode::fullMix);
    rig.armAndStartPlaying();
    rig.tickFor (15000, 250);
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return standIn.heldNow() == 1; }));

    enter (ChatMode::stem, 3);
    standIn.release();
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return ! busy(); }));

    EXPECT_EQ (lastOf (fullMix), "answer: Answer to the analyze.");
    EXPECT_TRUE (messagesOf (kick).empty());
    EXPECT_EQ (lastOf (fullMix, true), "answer: Answer to the analyze.");
}

TEST_F (ChatMeanwhile, ATabSwitchDuringACaptureLeavesItRunningForItsOwnConversationOnBothPaths)
{
    // The same steps run once for each value of the variable. The panel is made again after the
    // variable is set, so that it is built under this pass's setting, and the Readers are
    // connected afresh.
    for (const bool textPath : { false, true })
    {
        SCOPED_TRACE (textPath ? "text path" : "evidence path");
        const ScopedVariable legacy ("TONVO_V2_FORCE_LEGACY", textPath ? "1" : "0");
        rig.makePanel();
        rig.readers.clear();
        rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
        const int sent = standIn.requestCount();

        enter (ChatMode::fullMix);
        rig.armAndStartPlaying();
        rig.tickFor (5000, 100);
        enter (ChatMode::stem, 3); // a chip clicked while the Full Mix capture records
        EXPECT_TRUE (chat().capture().isRecording()) << "a switch does not end the capture";
        EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "* Analyze");

        // 5000 ms before the switch and 10000 after it fill the 15000 ms window, so the switch
        // neither restarts nor shortens it.
        rig.tickFor (10000, 100);
        EXPECT_EQ (chat().capture().triggerText(), "fixed_window");
        EXPECT_EQ (chat().mode(), ChatMode::stem) << "the screen stays where the user went";
        EXPECT_EQ (chat().chip(), 3);
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return ! busy(); }));

        ASSERT_EQ (standIn.requestCount(), sent + 1);
        EXPECT_EQ (standIn.requests().back().header ("X-TONVO-Context"), "full_mix");
        EXPECT_EQ (lastOf (fullMix), "answer: Answer to the analyze of full_mix.");
        EXPECT_TRUE (messagesOf (kick).empty());
        // The capture is filed under the mode it was armed for. The second check asks about the
        // conversation on screen, the channel, which must not pick it up.
        EXPECT_TRUE (chat().hasCaptureFor (ChatMode::fullMix));
        EXPECT_FALSE (chat().conversations().hasCapture()) << "the channel on screen was not analysed";
    }
}

//==============================================================================
TEST_F (ChatMeanwhile, ASwitchWhileARequestWaitsKeepsSendDisabledAndDropsNoRequest)
{
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    analyzeOnce (ChatMode::fullMix);
    holdQuestions = true;
    typeAndSend ("First question?");
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return standIn.heldNow() == 1; }));
    // Counted once the question is held, so every later comparison shows whether an attempt from
    // another screen got through.
    const int sent = standIn.requestCount();

    for (const auto& [mode, chip] : { std::pair { ChatMode::mastering, -1 }, std::pair { ChatMode::stem, 3 },
                                      std::pair { ChatMode::spectrum, -1 } })
    {
        SCOPED_TRACE ((int) mode);
        enter (mode, chip);
        EXPECT_FALSE (ChatAccess::sendButton (chat()).isEnabled()) << "a request of the panel is in flight";
        EXPECT_FALSE (ChatAccess::analyzeButton (chat()).isEnabled());
        EXPECT_TRUE (chat().requests().isAwaitingAnswer());

        // typeAndSend calls the handler although Send is disabled, so this checks the panel's own
        // refusal and not just the look of the button.
        typeAndSend ("Second question?");
        pumpMessages (100);
        EXPECT_EQ (standIn.requestCount(), sent);
        EXPECT_EQ (standIn.heldConnectionsClosedByClient(), 0) << "the first request is not stopped";
    }

    holdQuestions = false;
    standIn.release();
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return ! busy(); }));
    // The last message of Full Mix is the first question's answer: the attempts made from the
    // other screens left nothing after it.
    EXPECT_EQ (lastOf (fullMix), "answer: Answer to the followup of full_mix.");
    EXPECT_TRUE (ChatAccess::sendButton (chat()).isEnabled() && ChatAccess::analyzeButton (chat()).isEnabled());
}

//==============================================================================
TEST_F (ChatMeanwhile, SilenceInEveryModeSendsNothingAndSaysSo)
{
    rig.connectSilentReader (3, "Kick");
    rig.connectSilentReader (5, "Snare");

    // Stem and Full Mix: Readers that captured 15 s of silence. Mastering: a master
    // that played nothing, ended by the silence gate (which keeps the master first),
    // by a stop and by a press.
    const struct
    {
        const char* name;
        ChatMode mode;
        int chip;
        const char* message;
        // All cases share one start, and only this step differs: it lets the capture run out or
        // ends it in the case's own way.
        std::function<void()> end;
    } cases[] = {
        { "stem", ChatMode::stem, 3, noSignalReaders, [this]
          { rig.tickFor (15000, 250); } },
        { "full mix", ChatMode::fullMix, -1, noSignalReaders, [this]
          { rig.tickFor (15000, 250); } },
        { "mastering, silence gate", ChatMode::mastering, -1, noSignalMaster, [this]
          { rig.tickFor (8000, 100); } },
        { "mastering, stop", ChatMode::mastering, -1, noSignalMaster, [this]
          {
              rig.tickFor (6000, 100);
              // The stop is followed by a few more ticks, as the panel learns of it from the rig's
              // ticks and needs them to end the capture.
              rig.setPlaying (false);
              rig.tickFor (400, 100);
          } },
        { "mastering, press", ChatMode::mastering, -1, noSignalMaster, [this]
          {
              rig.tickFor (6000, 100);
              chat().analyzeClicked();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        enter (c.mode, c.chip);
        chat().analyzeClicked();
        // A level of 0 makes the master silent while the transport still counts as playing, so the
        // capture does record and is refused for its content, not for want of playback.
        rig.playMaster (1000, 0.0f);
        rig.setMasterPeak (-120.0f);
        rig.setPlaying (true);
        rig.tick();
        c.end();

        EXPECT_FALSE (chat().capture().isRecording());
        EXPECT_FALSE (busy());
        EXPECT_EQ (rig.lastMessage(), c.message);
        EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "Analyze");
        EXPECT_TRUE (ChatAccess::analyzeButton (chat()).isEnabled() && ChatAccess::sendButton (chat()).isEnabled());
        ChatPanelRig::settle();
        // No case may send anything, so the count stays 0 across the whole loop. Settling first
        // gives a wrongly sent request time to show up.
        EXPECT_EQ (standIn.requestCount(), 0);
    }
}

// Sound in the take outweighs level: -64 LUFS is below -60, yet the first case counts since its 12
// s were only 0.3 silent. With 0 s captured only level decides, so -30 counts despite a silence
// ratio of 1, and -61 does not despite a ratio of 0.
TEST_F (ChatMeanwhile, FullMixCountsAReaderThatCapturedSoundOrPlaysAboveMinusSixty)
{
    // A Reader that captured something (a positive duration) counts when its take was
    // not all silence, however quiet; one that captured nothing counts only when it
    // plays above -60 LUFS.
    const struct
    {
        const char* name;
        float lufs;
        float seconds;
        float silenceRatio;
        bool signal;
    } cases[] = {
        { "captured, quiet but sounding", -64.0f, 12.0f, 0.3f, true },
        { "captured, all silence", -70.0f, 15.0f, 1.0f, false },
        { "nothing captured, playing", -30.0f, 0.0f, 1.0f, true },
        { "nothing captured, below -60", -61.0f, 0.0f, 0.0f, false },
    };

    int slot = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.readers.clear();
        rig.connectReaderWithTake (slot, "Pad", c.lufs, c.seconds, c.silenceRatio);
        enter (ChatMode::fullMix);
        const auto requests = standIn.requestCount();
        chat().analyzeClicked();
        rig.setPlaying (true);
        rig.tick();
        rig.tickFor (15000, 500);
        ASSERT_TRUE (pumpMessagesUntil ([this]
                                        { return ! busy(); }));

        // Only a case with signal adds a request. The next check ties the message to it: the
        // no-signal text must appear exactly when nothing was sent.
        EXPECT_EQ (standIn.requestCount(), requests + (c.signal ? 1 : 0));
        EXPECT_EQ (rig.lastMessage() == noSignalReaders, ! c.signal);
        chat().setMode (ChatMode::stemsOverview, -1);
        ++slot; // a fresh slot each time: the earlier Readers went
    }
}

//==============================================================================
TEST_F (ChatMeanwhile, AStemCaptureEndedFromTheAnalysisWindowGoesOutForItsChannel)
{
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    rig.connectPlayingReader (5, "Snare", -14.0f, -10.0f);
    enter (ChatMode::stem, 3);
    rig.armAndStartPlaying();
    // The panel remembers the mode and channel a capture was armed for apart from what is on
    // screen, which is what lets it find its way back below.
    EXPECT_EQ (chat().armedMode(), ChatMode::stem);
    EXPECT_EQ (chat().armedChip(), 3);

    rig.tickFor (5010, 30);
    chat().setMode (ChatMode::spectrum, -1);
    // 5010 and 9990 ms make 15000, and both are whole multiples of the 30 ms step, so the window
    // closes on the last tick.
    rig.tickFor (9990, 30);
    EXPECT_EQ (chat().capture().triggerText(), "fixed_window");
    // From the analysis window's view the panel returns to the capture's channel by itself. After
    // a switch to another conversation, as in the tab switch test, the screen stays where the user
    // went.
    EXPECT_EQ (chat().mode(), ChatMode::stem);
    EXPECT_EQ (chat().chip(), 3) << "back to the channel it was armed for, not a stem without one";
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return ! busy(); }));

    ASSERT_EQ (standIn.requestCount(), 1);
    EXPECT_EQ (standIn.requests()[0].header ("X-TONVO-Context"), "stem") << "not a Full Mix";
    EXPECT_EQ (standIn.requests()[0].header ("X-TONVO-Kind"), "analyze");
    EXPECT_EQ (lastOf (kick), "answer: Answer to the analyze of stem.");
}

TEST_F (ChatMeanwhile, TheCapturePeakCountsOnlyLiveReadersAboveMinusFiftyFiveWithAValidLevel)
{
    // The third number is the loudness and the fourth the peak. Kick offers -8 and Hat, at -54
    // just above the limit, -2, so the result is -2. The higher peaks, 1 and 3, belong to the two
    // Readers that must be left out, so counting either would show at once.
    rig.connectPlayingReader (3, "Kick", -14.0f, -8.0f);
    rig.connectPlayingReader (4, "Hat", -54.0f, -2.0f);
    rig.connectPlayingReader (5, "Quiet", -56.0f, 1.0f);   // below -55: not playing
    rig.connectPlayingReader (6, "NoLevel", -14.0f, 3.0f); // its level is not valid
    // This must directly follow the connection of NoLevel, as back() is the Reader connected last.
    // Storing the loudness bit alone clears the others, so its loudness still counts as valid
    // while its peak does not.
    rig.readers.back()->slot.validity_mask.store (tonvo::analyzer::ValidLoudness);
    enter (ChatMode::fullMix);
    rig.armAndStartPlaying();
    rig.tickFor (3000, 100);

    EXPECT_FLOAT_EQ (chat().promptState().capturePeakDb, -2.0f);
    chat().analyzeClicked();
}

// Each mode is pressed once only, because a second press in the same mode brings a different card,
// as the next test shows.
TEST_F (ChatMeanwhile, ThePlayNoticesOfEachModeAreTheirKeysAndTexts)
{
    rig.connectReader (3, "Kick");

    const struct
    {
        ChatMode mode;
        int chip;
        const char* key;
        const char* title;
        const char* body;
    } cases[] = {
        { ChatMode::mastering, -1, "play_mastering", "Play your track from start to finish, then press Stop.",
          "TONVO analyzes immediately when playback stops. Integrated LUFS and LRA require a full playthrough to be "
          "accurate." },
        { ChatMode::fullMix, -1, "play_full_mix", "Press play when ready.",
          "TONVO listens and sends your results automatically when ready." },
        { ChatMode::stem, 3, "play_stem", "Press play at the loudest part of your stem.",
          "TONVO listens and sends your results automatically when ready." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        enter (c.mode, c.chip);
        // With playback stopped the capture waits after the press and its card stays up; during
        // playback it would record at once and show none.
        rig.setPlaying (false);
        chat().analyzeClicked();

        const auto& notice = ChatAccess::systemNotice (chat());
        ASSERT_TRUE (notice.isVisible());
        EXPECT_EQ (notice.key, c.key);
        EXPECT_EQ (notice.title, c.title);
        EXPECT_EQ (notice.body, c.body);
        EXPECT_TRUE (notice.queue.empty());

        // A press while the capture waits cancels it, so the next mode starts unarmed and its
        // press arms again.
        chat().analyzeClicked(); // cancelled
        putAwayCards();
    }
}

//==============================================================================
TEST_F (ChatMeanwhile, APressPutsUpOneCardWhichGoesOnceItsCaptureRecords)
{
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);

    // From the analysis window's view on a fresh panel: one card, the capture's own.
    enter (ChatMode::spectrum);
    // Stopped playback keeps the capture waiting, so the card can be seen before the music starts.
    rig.setPlaying (false);
    chat().analyzeClicked();
    ASSERT_EQ (chat().mode(), ChatMode::fullMix);
    EXPECT_EQ (notices(), juce::StringArray ({ "play_full_mix" }));

    // The music starts: the card explained what to do before it, and goes.
    rig.setPlaying (true);
    rig.tick();
    ASSERT_TRUE (chat().capture().isRecording());
    EXPECT_TRUE (notices().isEmpty());
    rig.tickFor (15000, 250);
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return ! busy(); }));
    EXPECT_TRUE (notices().isEmpty()) << "no card over the answer";

    // The next press of this panel: the reminder, not the same card again.
    rig.setPlaying (false);
    // From here the presses alternate between arming and cancelling. Each card is shown once per
    // panel: the play card came with the first press, the reminder comes with this one, and the
    // next arming press has none left.
    chat().analyzeClicked();
    EXPECT_EQ (notices(), juce::StringArray ({ "taste_reminder" }));
    chat().analyzeClicked();
    EXPECT_TRUE (notices().isEmpty()) << "a cancel puts its press's card away";

    chat().analyzeClicked();
    EXPECT_TRUE (notices().isEmpty()) << "nothing more to explain";
    chat().analyzeClicked();

    // Already playing when pressed: the capture records at once, so no card.
    enter (ChatMode::mastering);
    // Mastering's own play card has not been shown on this panel yet, so the empty list comes from
    // the music already playing and not from the card having been seen.
    rig.setPlaying (true);
    chat().analyzeClicked();
    EXPECT_TRUE (notices().isEmpty());
    chat().analyzeClicked();
}

//==============================================================================
TEST_F (ChatMeanwhile, TheRatingRowShowsOnlyUnderAnAnswerItCanRate)
{
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    analyzeOnce (ChatMode::fullMix);
    ASSERT_TRUE (ratingRowShows());

    enter (ChatMode::mastering);
    EXPECT_FALSE (ratingRowShows()) << "an empty conversation has no answer to rate";
    enter (ChatMode::fullMix);
    EXPECT_TRUE (ratingRowShows()) << "back under the answer";

    // A question answered here: no answer of the service under the row any more.
    loadOneReference();
    typeAndSend ("compare the refs");
    // Shows that the question was answered here: had it gone to the service, an answer would be
    // awaited now. The missing row below is then due to the kind of answer and not to a pending
    // request.
    ASSERT_FALSE (chat().requests().isAwaitingAnswer());
    EXPECT_FALSE (ratingRowShows());

    // An answer for a conversation not on screen puts no row under this one.
    holdQuestions = true;
    // This question does go to the service, and it is held so that the screen can move to the
    // channel before the answer arrives.
    typeAndSend ("And the width?");
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return standIn.heldNow() == 1; }));
    enter (ChatMode::stem, 3);
    holdQuestions = false;
    standIn.release();
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return ! busy(); }));
    EXPECT_FALSE (ratingRowShows());
    enter (ChatMode::fullMix);
    // Full Mix ends with an answer of the service again, so its row is back once the conversation
    // is on screen.
    EXPECT_TRUE (ratingRowShows());
}
