#include "tests/chat/CaptureRig.h"

#include "evidence/session/EvidenceSession.h"
#include "platform/trace/TraceRing.h"

#include <gtest/gtest.h>

using tonvo::chat::ChatComponent;

using tonvo::platform::traceRing;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
    // The smallest reply these tests need: its content, "Fine.", is the text expected as the last
    // chat message once an answer has been taken in.
    const char* const answerJson = R"({"choices":[{"message":{"content":"Fine."}}]})";

    // The server member is declared before the rig, so it is destroyed after it and the panel
    // never outlives the address it posts to.
    class ChatCapture : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure here makes gtest skip the test body, so no test runs against a
            // server that did not start. The address is read after the start.
            ASSERT_TRUE (standIn.start());
            useAdviceAddress (standIn.url());
            standIn.script ("/ai", { Reply::json (200, answerJson) });
        }

        void TearDown() override
        {
            // A held reply waits for a release that comes after it arrived.
            pumpMessagesUntil ([this] { return standIn.heldNow() > 0 || ! chat().requests().isAwaitingAnswer(); }, 30000);
            // Releasing before the request has arrived would leave a later held reply waiting, so
            // the pump above comes first. The pump below then lets the panel take the answer
            // before the fixture goes away.
            standIn.release();
            pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }, 30000);
            ChatPanelRig::settle();
        }

        ChatComponent& chat() { return rig.panel(); }

        /** The key of the notice on screen, then the waiting ones. */
        juce::StringArray notices() { return ChatAccess::noticeKeys (chat()); }

        /** A mode entered with its notice put away. */
        void enter (ChatMode mode, int chip = -1)
        {
            // Entering a mode can raise a notice. The queue is emptied before the dismissal so
            // that no waiting notice is left to take the dismissed one's place.
            chat().setMode (mode, chip);
            ChatAccess::systemNotice (chat()).queue.clear();
            ChatAccess::systemNotice (chat()).dismiss();
        }

        /** Arms a capture; the master then plays a second of music (its take restarted by
            the press, as the host's audio thread runs it) and the capture records from
            the next tick, the master's last peak at `peakDb`. */
        void armWithMusicOnTheMaster (float peakDb)
        {
            // The press comes before the audio because arming restarts the master's take; music
            // played earlier would not belong to it. The closing tick is the one that sees the
            // transport playing, so recorded time counts from the tick after it.
            chat().analyzeClicked();
            rig.playMaster (1000, 0.25f);
            rig.setMasterPeak (peakDb);
            rig.setPlaying (true);
            rig.tick();
        }

        // Covers the whole path from press to answer: not armed, not recording, no request out and
        // no analysis pending. A cancel that left one of these set would show here.
        bool idle() { return ! chat().capture().isRecording() && ! chat().capture().isWaitingForPlayback() && ! chat().requests().isAwaitingAnswer() && ! chat().requests().isAnalysisPending(); }

        AdviceServiceStandIn standIn;
        CaptureRig rig;
    };
}

//==============================================================================
TEST_F (ChatCapture, StemAndFullMixEndFifteenSecondsAfterTheFirstPlayingTickHoweverManyTicksCame)
{
    // Kick is the loud channel whose -10 dB peak the capture should report; the quiet one carries
    // a higher peak, 2 dB, to tempt a plain maximum.
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    rig.connectPlayingReader (5, "Quiet", -56.0f, 2.0f);   // below -55 LUFS: its peak is no capture peak

    // Each mode runs with coarse and fine ticks, so a window measured in ticks instead of
    // milliseconds would fail one of the pair.
    const struct { ChatMode mode; int chip; int ticks; } cases[] = {
        { ChatMode::stem, 3, 10 }, { ChatMode::stem, 3, 500 }, { ChatMode::fullMix, -1, 10 }, { ChatMode::fullMix, -1, 500 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << (int) c.mode << ", " << c.ticks << " ticks");
        enter (c.mode, c.chip);
        rig.armAndStartPlaying();
        ASSERT_TRUE (chat().capture().isRecording());
        EXPECT_EQ (chat().capture().recordingTicks(), 0) << "the tick that saw the transport start only starts the recording";

        // Gives 1500 ms for 10 ticks and 30 ms for 500. Both are whole numbers, so the sum lands
        // on 15000 without rounding error.
        const double step = 15000.0 / c.ticks;

        // Runs one tick fewer than the window needs: 9 x 1500 = 13500 ms, or 499 x 30 = 14970 ms.
        for (int i = 1; i < c.ticks; ++i)
            rig.tick (step);

        EXPECT_TRUE (chat().capture().isRecording()) << "still open just before 15000 ms";
        EXPECT_EQ (chat().capture().triggerText(), "none");

        rig.tick (step);
        EXPECT_FALSE (chat().capture().isRecording());
        EXPECT_EQ (chat().capture().triggerText(), "fixed_window");
        EXPECT_EQ (chat().capture().statistics().recordingMs, 15000);
        // The tick that started the recording is not counted, so the reported number equals the
        // ticks that carried time.
        EXPECT_EQ (chat().capture().statistics().recordingTicksReported, c.ticks);
        EXPECT_EQ (chat().mode(), c.mode);
        // The request goes out within the tick that closes the window; both buttons stay locked
        // until its answer is in.
        EXPECT_TRUE (chat().requests().isAwaitingAnswer() && chat().requests().isAnalysisPending());
        EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "Asking...");
        EXPECT_FALSE (ChatAccess::analyzeButton (chat()).isEnabled() || ChatAccess::sendButton (chat()).isEnabled());
        // A plain maximum over both channels would give 2 dB here; the loudness condition leaves
        // Kick's -10.
        EXPECT_FLOAT_EQ (chat().promptState().capturePeakDb, -10.0f);

        // The next case must begin with no answer outstanding, because a press made while one is
        // awaited does not arm a capture.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));
        EXPECT_EQ (rig.lastMessage(), "Fine.");
    }

    EXPECT_EQ (standIn.requestCount(), 4);
}

TEST_F (ChatCapture, ASecondPressWhileWaitingOrRecordingCancelsWithoutARequest)
{
    rig.connectPlayingReader (3, "Kick", -14.0f, -3.0f);

    // The same press cancels from either state: the first pass stays at waiting, the second goes
    // on into recording.
    for (const bool startPlaying : { false, true })
    {
        SCOPED_TRACE (startPlaying ? "recording" : "waiting for playback");
        enter (ChatMode::fullMix);
        rig.setPlaying (false);
        chat().analyzeClicked();
        EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "* Analyze");
        ASSERT_TRUE (chat().capture().isWaitingForPlayback());

        if (startPlaying)
        {
            rig.setPlaying (true);
            rig.tick();
            // 3 s is well inside the 15 s window, so the recording can end here by the press
            // alone.
            rig.tickFor (3000, 30);
            ASSERT_TRUE (chat().capture().isRecording());
        }

        chat().analyzeClicked();
        EXPECT_TRUE (idle());
        EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "Analyze");
        EXPECT_TRUE (ChatAccess::analyzeButton (chat()).isEnabled());

        // The timer is checked after one more tick, which gives the panel the chance to find
        // nothing left to animate and stop it.
        rig.tick();
        EXPECT_FALSE (chat().isTimerRunning());
        // 20 s is longer than the fixed window, so a capture that had survived the cancel would
        // have ended and sent its request by now.
        rig.tickFor (20000, 1000);
        EXPECT_TRUE (idle());
        // Leaves Full Mix so that entering it in the next pass is a real change of mode.
        chat().setMode (ChatMode::stemsOverview, -1);
    }

    EXPECT_EQ (standIn.requestCount(), 0);
}

//==============================================================================
TEST_F (ChatCapture, MasteringEndsOnSilenceOnlyAfterFiveSecondsAndTwoSecondsOfIt)
{
    enter (ChatMode::mastering);
    armWithMusicOnTheMaster (-20.0f);
    ASSERT_TRUE (chat().capture().isRecording() && chat().capture().isSustained());

    rig.tickFor (1000, 100);
    rig.setMasterPeak (-80.0f);   // silence from second 1
    // 39 ticks bring the recording to 4.9 s. Silence this early is neither counted nor used to
    // keep the master.
    rig.tickFor (3900, 100);
    EXPECT_TRUE (chat().capture().isRecording()) << "4.9 s: no end before 5000 ms";
    EXPECT_FALSE (chat().capture().masterTakeKept());

    rig.tick (100);               // 5.0 s: the first silent tick the gate sees
    EXPECT_TRUE (chat().capture().masterTakeKept());
    EXPECT_TRUE (rig.processor().snapshots().getMasteringSnapshot().has_value());
    // 19 ticks after the one at 5.0 s add 1900 ms, one tick short of the 2000 ms that end the
    // capture.
    rig.tickFor (1900, 100);
    EXPECT_TRUE (chat().capture().isRecording()) << "1.9 s of counted silence";

    rig.tick (100);
    EXPECT_FALSE (chat().capture().isRecording() || chat().capture().isSustained());
    EXPECT_EQ (chat().capture().triggerText(), "silence_gate");
    EXPECT_EQ (chat().capture().statistics().silenceMsPeak, 2000);
    // The tick at 5.0 s counts as silent but adds no time, so 1 + 19 + 1 = 21 ticks stand for 2000
    // ms.
    EXPECT_EQ (chat().capture().statistics().silenceTicksPeak, 21);
    EXPECT_TRUE (chat().capture().statistics().masteringActiveReported);
    EXPECT_TRUE (chat().requests().isAwaitingAnswer()) << "sent from the capture kept when the music ended";
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));
    EXPECT_EQ (standIn.requestCount(), 1);
}

TEST_F (ChatCapture, AMasteringCaptureStaysOneWhileTheAnalysisWindowShows)
{
    enter (ChatMode::mastering);
    chat().analyzeClicked();
    rig.playMaster (1000, 0.25f);
    rig.setMasterPeak (-10.0f);
    // The capture keeps the mode it was armed in. If the mode on screen decided, the spectrum view
    // would turn this into a capture with a fixed window.
    chat().setMode (ChatMode::spectrum, -1);   // the analysis window opens before the music starts
    ASSERT_TRUE (chat().capture().isWaitingForPlayback());

    rig.setPlaying (true);
    rig.tick();
    EXPECT_TRUE (chat().capture().isSustained());
    // Goes 5 s beyond the window that would have closed a Stem or Full Mix capture.
    rig.tickFor (20000, 100);
    EXPECT_TRUE (chat().capture().isRecording()) << "no fixed window for a Mastering capture";

    rig.setMasterPeak (-80.0f);
    // 21 ticks are needed for 2000 ms of silence, since the first of them only opens the count.
    rig.tickFor (2100, 100);
    EXPECT_EQ (chat().capture().triggerText(), "silence_gate");
    // The end brings the panel back from the spectrum view to the armed mode, so the answer
    // belongs to the Mastering conversation.
    EXPECT_EQ (chat().mode(), ChatMode::mastering);
    EXPECT_TRUE (chat().requests().isAwaitingAnswer() && chat().isTimerRunning());
}

TEST_F (ChatCapture, MasteringEndsOnAStopOfThreeHundredMillisecondsNotTwoHundred)
{
    enter (ChatMode::mastering);
    rig.setMasterPeak (-10.0f);
    rig.armAndStartPlaying();
    // Passes the 5000 ms mark first, since a Mastering capture does not end on silence before it.
    rig.tickFor (6000, 50);

    // A stop counts from the first tick that sees it: five stopped ticks 50 ms apart
    // are a stop of 200 ms.
    rig.setPlaying (false);
    rig.tickFor (250, 50);
    EXPECT_TRUE (chat().capture().masterTakeKept()) << "the first stopped tick keeps the master";
    rig.setPlaying (true);
    // A playing tick clears the stop. Without that, the 200 ms already counted would be added to
    // the next stop and end it too early.
    rig.tick (50);
    EXPECT_TRUE (chat().capture().isRecording()) << "a 200 ms stop followed by playing goes on";

    rig.setPlaying (false);
    // Six stopped ticks measure 0, 50, up to 250 ms; the seventh, below, reaches 300 and ends the
    // capture.
    rig.tickFor (300, 50);
    EXPECT_TRUE (chat().capture().isRecording()) << "250 ms";
    rig.tick (50);
    EXPECT_FALSE (chat().capture().isRecording());
    EXPECT_EQ (chat().capture().triggerText(), "transport_stop");
    // Stopped time goes into the same figure as silence, and the peak keeps the longer of the two
    // stops, 300 over 200.
    EXPECT_EQ (chat().capture().statistics().silenceMsPeak, 300);
}

TEST_F (ChatCapture, TheMasterIsPreCapturedAtTheFirstQuietTickAndAgainAfterTheMusicCameBack)
{
    enter (ChatMode::mastering);
    rig.setMasterPeak (-12.0f);
    rig.armAndStartPlaying();
    rig.tickFor (5000, 100);
    EXPECT_FALSE (chat().capture().masterTakeKept());

    // Just under the -60 dB gate and past 5000 ms, so one tick is enough to keep the master.
    // Taking it at the first quiet tick saves the music before silence fills the measurement.
    rig.setMasterPeak (-61.0f);
    rig.tick (100);
    EXPECT_TRUE (chat().capture().masterTakeKept());
    const auto firstSnapshot = rig.processor().snapshots().getMasteringSnapshot();
    ASSERT_TRUE (firstSnapshot.has_value());

    rig.setMasterPeak (-60.0f);   // -60 is not below the gate: the music is back
    rig.tick (100);
    // The kept take is given up with the silence count, so the next quiet tick takes the master
    // afresh, with the later music in it.
    EXPECT_FALSE (chat().capture().masterTakeKept());
    EXPECT_EQ (chat().capture().silenceTicks(), 0);

    rig.setMasterPeak (-70.0f);
    rig.tick (100);
    EXPECT_TRUE (chat().capture().masterTakeKept());
    EXPECT_TRUE (chat().capture().isRecording());
}

// In Mastering a second press finishes the capture and sends it, where in Full Mix the same press
// throws it away.
TEST_F (ChatCapture, ASecondPressInMasteringEndsItByHand)
{
    enter (ChatMode::mastering);
    armWithMusicOnTheMaster (-80.0f);
    // The master is silent from the start, but counting begins at 5.0 s, so only 500 ms have been
    // counted and the capture is still open for the press.
    rig.tickFor (5500, 100);
    ASSERT_TRUE (chat().capture().masterTakeKept());

    chat().analyzeClicked();
    EXPECT_EQ (chat().capture().triggerText(), "manual");
    EXPECT_FALSE (chat().capture().isRecording() || chat().capture().isSustained());
    EXPECT_TRUE (chat().requests().isAwaitingAnswer());
    EXPECT_TRUE (chat().isTimerRunning()) << "the press restarts the timer for the waiting animation";
    // The second half presses Analyze again, which arms only after the first answer has arrived.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));
    EXPECT_EQ (standIn.requestCount(), 1);

    // Before 5000 ms nothing was kept, and a master that never rose above -60 LUFS
    // carries no signal: nothing is sent.
    chat().analyzeClicked();
    // The transport is still playing from the first half, so the tick after this starts the
    // recording without another setPlaying.
    rig.playMaster (1000, 0.0f);
    rig.tick();
    rig.tickFor (2000, 100);
    chat().analyzeClicked();
    EXPECT_EQ (chat().capture().triggerText(), "manual");
    EXPECT_EQ (rig.lastMessage(), "No audio signal detected on the master bus. Make sure your mix is playing back and "
                                  "routed correctly, then click Analyze again.");
    EXPECT_TRUE (idle());
    EXPECT_FALSE (chat().isTimerRunning());
    EXPECT_TRUE (ChatAccess::analyzeButton (chat()).isEnabled() && ChatAccess::sendButton (chat()).isEnabled());
    EXPECT_EQ (standIn.requestCount(), 1);
}

//==============================================================================
TEST_F (ChatCapture, ArmingRaisesTheGenerationForTheSessionAndRestartsTheReaderTrace)
{
    // Set before the press, because arming is the moment at which the trace is switched on and its
    // file begun.
    const ScopedVariable trace ("TONVO_V2_CHAIN_TRACE", "1");
    rig.connectPlayingReader (3, "Kick", -14.0f, -3.0f);
    enter (ChatMode::stem, 3);

    std::filesystem::create_directories (dataFilePath ("").parent_path());
    // Planted rows prove the restart: the comparison below is with the whole file, so anything
    // appended after them would fail.
    std::ofstream (dataFilePath ("chain_reader.tsv")) << "old rows\n";
    // Non-zero counters are planted for the same reason, to tell a reset from a value that was
    // zero already.
    rig.processor().editorTickStats().tickCount = 7;
    ChatAccess::transcript (chat()).paintCount = 9;

    rig.setPlaying (true);   // already playing when armed
    const auto before = rig.processor().getCaptureGeneration();
    chat().analyzeClicked();

    EXPECT_EQ (rig.processor().getCaptureGeneration(), before + 1);
    // The session's store must carry the same generation as the processor, or evidence and capture
    // would be numbered apart.
    EXPECT_EQ (chat().evidence().session()->getStore().getCurrentGeneration(), (std::uint32_t) before + 1);
    EXPECT_TRUE (traceRing().isEnabled());
    EXPECT_EQ (dataFileBytes ("chain_reader.tsv"), "# TONVO chain trace -- Reader hops PRODUCER and PUBLISH\n");
    EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "* Analyze");
    EXPECT_TRUE (chat().capture().isWaitingForPlayback() && chat().isTimerRunning());
    EXPECT_EQ (chat().armedMode(), ChatMode::stem);
    EXPECT_EQ (chat().armedChip(), 3);
    EXPECT_EQ (chat().capture().triggerText(), "none");
    EXPECT_EQ (rig.processor().editorTickStats().tickCount, 0);
    EXPECT_EQ (ChatAccess::transcript (chat()).paintCount, 0);
    EXPECT_TRUE (notices().isEmpty()) << "already playing: the capture records at once, no card before it";

    // Even with the transport already running, the press itself only arms; recording waits for a
    // tick.
    rig.tick();
    EXPECT_TRUE (chat().capture().isRecording()) << "the first tick records";
    // The ring is reached through a free function and not through the rig, so it would stay
    // enabled for the tests that follow.
    traceRing().setEnabled (false);
}

TEST_F (ChatCapture, TheAnalysisWindowKeepsAFullMixRecordingWhichSendsFromFullMix)
{
    // The held reply keeps the request open while its header and the waiting animation are
    // examined; TearDown releases it.
    standIn.script ("/ai", { Reply::held (Reply::json (200, answerJson)) });
    rig.connectPlayingReader (3, "Kick", -14.0f, -3.0f);

    // A fresh panel falls back to Full Mix from the spectrum view.
    enter (ChatMode::spectrum);
    chat().analyzeClicked();
    EXPECT_EQ (chat().mode(), ChatMode::fullMix);
    EXPECT_EQ (chat().armedMode(), ChatMode::fullMix);
    EXPECT_TRUE (chat().capture().isWaitingForPlayback());

    rig.setPlaying (true);
    rig.tick();
    // 200 ticks before the change of view and 300 after it make exactly 15000 ms, so the window
    // closes only if the change neither restarts nor pauses the count.
    rig.tickFor (6000, 30);
    chat().setMode (ChatMode::spectrum, -1);
    EXPECT_TRUE (chat().capture().isRecording() && chat().isTimerRunning());

    rig.tickFor (9000, 30);
    EXPECT_EQ (chat().capture().triggerText(), "fixed_window");
    EXPECT_EQ (chat().mode(), ChatMode::fullMix);
    // Waiting until the reply is held means the request has reached the server, so the list read
    // next is not empty.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return standIn.heldNow() == 1; }));
    EXPECT_EQ (standIn.requests().back().header ("X-TONVO-Context"), "full_mix");
    EXPECT_TRUE (chat().requests().isAwaitingAnswer() && chat().isTimerRunning()) << "the waiting animation moves";

    const auto phase = chat().phase();
    rig.tick();
    EXPECT_NE (chat().phase(), phase);
}

TEST_F (ChatCapture, TheStemsOverviewNamesTheLiveChannelsAndFullMixNeedsAReader)
{
    // No mode is entered through the helper, so the notice raised by the press is still there to
    // be checked.
    chat().analyzeClicked();
    EXPECT_EQ (rig.lastMessage(), "No active Reader channels found. Place TONVO Reader on each channel strip first, then "
                                  "click Analyze.");
    EXPECT_EQ (notices(), juce::StringArray ({ "taste_reminder" })) << "a press that only lists channels still reminds";

    enter (ChatMode::fullMix);
    chat().analyzeClicked();
    EXPECT_EQ (rig.lastMessage(), "No active Reader channels found. Full Mix compares your stems against each other, so "
                                  "it needs at least one TONVO Reader on a channel strip.\n\nPlace a Reader on each "
                                  "channel you want analysed, then click Analyze. To work on the master bus on its own, "
                                  "switch to the Mastering tab.");
    EXPECT_TRUE (idle());
    EXPECT_FALSE (chat().isTimerRunning());

    rig.connectReader (0, "Kick");
    // A channel without a name is listed by its number counted from one, so index 3 becomes "Ch
    // 4".
    rig.connectReader (3, "");
    enter (ChatMode::stemsOverview);
    chat().analyzeClicked();
    EXPECT_EQ (rig.lastMessage(), "Select your channel (Kick, Ch 4), then click Analyze.");
    EXPECT_TRUE (idle());
    EXPECT_EQ (standIn.requestCount(), 0);
}

TEST_F (ChatCapture, ACaptureWithoutSignalSendsNothingAndReEnablesBothButtons)
{
    // At -70 LUFS the channel lies under the -55 line, so a Reader is present but gives the
    // capture no signal.
    rig.connectPlayingReader (2, "Pad", -70.0f, -70.0f, 0.0f);
    enter (ChatMode::fullMix);
    rig.armAndStartPlaying();
    rig.tickFor (15000, 250);

    EXPECT_EQ (rig.lastMessage(), "No audio signal detected. Make sure your stems are playing back and the TONVO Reader "
                                  "plugin is inserted on each channel, then click Analyze again.");
    EXPECT_TRUE (idle());
    EXPECT_FALSE (chat().isTimerRunning());
    EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "Analyze");
    EXPECT_TRUE (ChatAccess::analyzeButton (chat()).isEnabled() && ChatAccess::sendButton (chat()).isEnabled());
    // A capture without signal must not mark the conversation as analysed.
    EXPECT_FALSE (chat().conversations().hasCapture());
    // Lets outstanding work finish before the count, so that a request sent late would still be
    // seen.
    ChatPanelRig::settle();
    EXPECT_EQ (standIn.requestCount(), 0);
}

TEST_F (ChatCapture, TheTasteReminderIsShownOnceInTheAnswerLanguage)
{
    chat().setLanguage ("German", true);
    chat().analyzeClicked();
    EXPECT_EQ (ChatAccess::systemNotice (chat()).key, "taste_reminder");
    EXPECT_EQ (ChatAccess::systemNotice (chat()).title, "Im Zielbereich ist es richtig; wo Sie darin landen, ist Ihr Sound. TONVO "
                                          "sagt Ihnen, was technisch abweicht und um wie viel. Wie weit Sie dem "
                                          "folgen, ist Ihre kreative Entscheidung.");
    EXPECT_TRUE (ChatAccess::systemNotice (chat()).body.isEmpty());

    ChatAccess::systemNotice (chat()).dismiss();
    // The same panel is pressed again: the reminder has been shown and does not return.
    chat().analyzeClicked();
    EXPECT_FALSE (ChatAccess::systemNotice (chat()).isVisible());

    // The Spanish literal is split after some escapes because a hex escape takes in each hex digit
    // that follows: the "a" after \xad and the "c" after \xa9 would otherwise join it. The unknown
    // language falls back to the English text.
    const struct { const char* language; const char* opening; } languages[] = {
        { "Espanol", "Dentro del rango es correcto; d\xc3\xb3nde aterriza dentro de \xc3\xa9l es su sonido. TONVO le "
                     "dice qu\xc3\xa9 se desv\xc3\xad" "a t\xc3\xa9" "cnicamente y cu\xc3\xa1nto." },
        { "Dutch", "Binnen het bereik is het correct; waar u daarbinnen landt, is uw sound." },
        { "Klingon", "In range is correct; where you land inside it is your sound. TONVO tells you what is technically "
                     "off and by how much. How far you follow it is a creative decision." },
    };

    for (const auto& l : languages)
    {
        // A new panel for each language, since one panel shows the reminder a single time.
        rig.makePanel();
        chat().setLanguage (l.language, true);
        chat().analyzeClicked();
        EXPECT_TRUE (ChatAccess::systemNotice (chat()).title.startsWith (juce::String::fromUTF8 (l.opening))) << l.language;
    }
}

TEST_F (ChatCapture, APressWhileAnAnswerIsAwaitedOnlyDropsAPendingReferenceNote)
{
    // Holds the answer back so that the second press surely falls while it is awaited.
    standIn.script ("/ai", { Reply::held (Reply::json (200, answerJson)) });
    rig.connectPlayingReader (3, "Kick", -14.0f, -3.0f);
    enter (ChatMode::fullMix);
    rig.armAndStartPlaying();
    rig.tickFor (15000, 500);
    ASSERT_TRUE (chat().requests().isAwaitingAnswer());

    chat().referenceLoaded (1, "ref.wav");
    // Both values are read just before the press; an unchanged generation shows that nothing was
    // armed, and an unchanged count that no message was added.
    const auto generation = rig.processor().getCaptureGeneration();
    const auto messageCount = chat().conversations().messageCount();
    chat().analyzeClicked();

    EXPECT_EQ (chat().referenceNoteSlot(), -1);
    // Dropping the note also gives the input field its ordinary placeholder back.
    EXPECT_EQ (ChatAccess::input (chat()).getTextToShowWhenEmpty(), "Ask TONVO anything about your mix...");
    EXPECT_TRUE (chat().requests().isAwaitingAnswer() && chat().requests().isAnalysisPending());
    EXPECT_EQ (rig.processor().getCaptureGeneration(), generation);
    EXPECT_EQ (chat().conversations().messageCount(), messageCount);
    EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "Asking...");
}
