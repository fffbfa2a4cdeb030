// The Analyze capture's state machine on its own: a clock the test moves and a source
// whose transport, master peak and genre the test sets, as the audio thread would
// leave them. No JUCE, no window, no real time.

#include "chat/capture/AnalyzeCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace tonvo::chat;

namespace
{
    /** The transport and the master as the audio thread last left them. */
    struct ScriptedSource : CaptureSource
    {
        // The transport and the peak are plain reads, so a test sets the fields between ticks and
        // the next tick sees the new values. The genre read and the take both count their calls,
        // so a test can also check when and how often the capture asks for them.
        bool isTransportPlaying() const override   { return playing; }
        float masterSamplePeakDb() const override  { return peakDb; }
        std::string masterGenre() override         { ++genreReads; return genre; }
        void keepMasterTake() override             { ++takesKept; }

        bool playing = false;
        // Well above the -60 dB gate, so a test that leaves this alone never meets silence.
        float peakDb = -12.0f;
        std::string genre = "Techno";
        int genreReads = 0;
        int takesKept = 0;
    };

    // GoogleTest builds a new fixture for each test, but the passes of a loop inside one test
    // share the same capture, source and clock. Such a pass starts with whatever the previous one
    // left behind.
    class AnalyzeCaptureMachine : public testing::Test
    {
    protected:
        /** Moves the clock by `ms`, then one tick. */
        AnalyzeCapture::Tick tick (std::uint64_t ms = 30)
        {
            // The clock moves first, so the tick already reads the new time and `ms` is the gap
            // since the previous tick.
            nowMs += ms;
            return capture.tick();
        }

        /** Ticks `stepMs` apart for `totalMs`; the last tick's result. */
        AnalyzeCapture::Tick tickFor (std::uint64_t totalMs, std::uint64_t stepMs)
        {
            AnalyzeCapture::Tick last;

            // Makes totalMs / stepMs ticks, rounded down: 3000 by 30 is 100 ticks. A step of 0
            // would never finish. Results before the last tick are dropped, so a capture that
            // ended midway shows only in its state, trigger or statistics.
            for (std::uint64_t passed = stepMs; passed <= totalMs; passed += stepMs)
                last = tick (stepMs);

            return last;
        }

        /** Armed, then the transport starts at the next tick. */
        void armAndPlay (bool sustained)
        {
            // The owner is a mode and a chip: { 2, -1 } for a sustained capture, { 0, 3 } for a
            // fixed one.
            capture.arm ({ sustained ? 2 : 0, sustained ? -1 : 3 }, sustained);
            source.playing = true;
            // This tick is time zero of the recording. The times in the tests count from here, not
            // from arm(). A failed ASSERT leaves only this helper, not the test that called it.
            ASSERT_TRUE (tick().startedRecording);
        }

        ScriptedSource source;
        // Far from 0, which has a test of its own at the end of the fixture's cases.
        std::uint64_t nowMs = 100000;
        // Declared last because it is built on the source and on a clock that reads nowMs. Members
        // are destroyed in reverse order, so the capture goes before both.
        AnalyzeCapture capture { source, [this] { return nowMs; } };
    };
}

//==============================================================================
TEST_F (AnalyzeCaptureMachine, AFixedWindowEndsFifteenSecondsAfterTheFirstPlayingTickHoweverManyTicksCame)
{
    for (const int ticks : { 1, 10, 500 })
    {
        SCOPED_TRACE (testing::Message() << ticks << " ticks");
        armAndPlay (false);
        EXPECT_EQ (capture.recordingTicks(), 0) << "the tick that saw the transport start only starts the recording";

        // Each count divides 15000 exactly (steps of 15000, 1500 and 30 ms), so the last tick
        // lands on 15000 ms and not beside it.
        const std::uint64_t step = 15000 / (std::uint64_t) ticks;

        // Stops one tick short: with 10 ticks, nine steps of 1500 ms reach 13500 ms. With a single
        // tick the loop does not run at all.
        for (int i = 1; i < ticks; ++i)
            ASSERT_FALSE (tick (step).ended.has_value());

        EXPECT_TRUE (capture.isRecording()) << "still open just before 15000 ms";
        EXPECT_EQ (capture.trigger(), CaptureTrigger::none);

        source.genre = "House";
        const auto last = tick (step);
        ASSERT_TRUE (last.ended.has_value());
        EXPECT_EQ (last.ended->trigger, CaptureTrigger::fixedWindow);
        EXPECT_EQ (last.ended->genre, "House") << "the genre as it is at the end";
        EXPECT_EQ (capture.state(), CaptureState::idle);
        EXPECT_EQ (capture.triggerText(), "fixed_window");
        EXPECT_EQ (capture.statistics().recordingMs, 15000);
        EXPECT_EQ (capture.statistics().recordingTicksReported, ticks);
        EXPECT_FALSE (capture.statistics().masteringActiveReported);
        EXPECT_EQ (source.takesKept, 0) << "only a Mastering capture keeps the master";
        // The transport is still playing here, so this also shows that playing alone does not
        // start a capture that nobody armed.
        EXPECT_FALSE (tick().ended.has_value()) << "an ended capture is idle";
    }
}

TEST_F (AnalyzeCaptureMachine, AStarvedThreadDelaysTheEndButNeverLengthensTheWindow)
{
    armAndPlay (false);
    tickFor (3000, 30);
    const auto late = tick (14000);   // the message thread was away for 14 s

    ASSERT_TRUE (late.ended.has_value());
    EXPECT_EQ (late.ended->trigger, CaptureTrigger::fixedWindow);
    // The time runs to the tick that ended the capture, 3000 + 14000, and is not cut to the 15000
    // ms window. The ticks are the 100 short ones plus the late one.
    EXPECT_EQ (capture.statistics().recordingMs, 17000);
    EXPECT_EQ (capture.statistics().worstTickGapMs, 14000);
    EXPECT_EQ (capture.statistics().recordingTicksReported, 101);
}

TEST_F (AnalyzeCaptureMachine, ItWaitsForTheTransportAndKeepsItsOwner)
{
    capture.arm ({ 1, -1 }, false);
    EXPECT_EQ (capture.state(), CaptureState::waitingForPlayback);
    EXPECT_EQ (capture.owner().mode, 1);
    EXPECT_EQ (capture.owner().chip, -1);
    EXPECT_EQ (capture.triggerText(), "none");

    // Sixty ticks over four times the fixed window: time spent waiting does not count towards it.
    tickFor (60000, 1000);
    EXPECT_TRUE (capture.isWaitingForPlayback()) << "a stopped transport never starts it";

    source.playing = true;
    EXPECT_TRUE (tick().startedRecording);
    EXPECT_TRUE (capture.isRecording());
    EXPECT_FALSE (capture.isSustained());
}

TEST_F (AnalyzeCaptureMachine, TheSecondPressCancelsWaitingOrAFixedRecordingAndTheTicksThenDoNothing)
{
    for (const bool recording : { false, true })
    {
        SCOPED_TRACE (recording ? "recording" : "waiting");
        // The first pass leaves the transport playing. It has to stand still again, or the next
        // tick after arming would start a recording.
        source.playing = false;
        capture.arm ({ 1, -1 }, false);

        if (recording)
        {
            source.playing = true;
            // The first of these 100 ticks starts the recording, so it is 2970 ms old when
            // cancelled, far from its own end.
            tickFor (3000, 30);
            ASSERT_TRUE (capture.isRecording());
            capture.cancelRecording();
        }
        else
        {
            capture.cancelWaiting();
        }

        EXPECT_EQ (capture.state(), CaptureState::idle);
        source.playing = true;
        // Long enough for a capture that was still armed to start on the first tick and end 15 s
        // later. The last tick would not report that end, but the trigger checked below would no
        // longer be none.
        const auto next = tickFor (20000, 1000);
        EXPECT_FALSE (next.startedRecording || next.ended.has_value());
        EXPECT_EQ (capture.state(), CaptureState::idle);
        EXPECT_EQ (capture.trigger(), CaptureTrigger::none);
    }
}

//==============================================================================
TEST_F (AnalyzeCaptureMachine, MasteringEndsOnSilenceOnlyAfterFiveSecondsAndTwoSecondsOfIt)
{
    source.peakDb = -20.0f;
    armAndPlay (true);
    EXPECT_TRUE (capture.isSustained());

    tickFor (1000, 100);
    source.peakDb = -80.0f;   // silence from second 1
    // 39 ticks take the recording from 1.0 s to 4.9 s. The silence in them is not counted later:
    // the two seconds start at the 5.0 s tick.
    tickFor (3900, 100);
    EXPECT_TRUE (capture.isRecording()) << "4.9 s: no end before 5000 ms";
    EXPECT_EQ (source.takesKept, 0);

    tick (100);               // 5.0 s: the first silent tick the gate sees
    EXPECT_TRUE (capture.masterTakeKept());
    EXPECT_EQ (source.takesKept, 1);
    EXPECT_FALSE (tickFor (1900, 100).ended.has_value()) << "1.9 s of counted silence";

    // 7.0 s into the recording, and 2000 ms after the first counted silent tick at 5.0 s.
    const auto last = tick (100);
    ASSERT_TRUE (last.ended.has_value());
    EXPECT_EQ (last.ended->trigger, CaptureTrigger::silenceGate);
    EXPECT_FALSE (capture.isRecording() || capture.isSustained());
    EXPECT_EQ (capture.statistics().silenceMsPeak, 2000);
    // One tick at 5.0 s, 19 up to 6.9 s and the one that ended it: 21 ticks span 20 gaps of 100
    // ms. The running count goes back to 0 at the end, while the peaks stay readable.
    EXPECT_EQ (capture.statistics().silenceTicksPeak, 21);
    EXPECT_EQ (capture.silenceTicks(), 0);
    EXPECT_TRUE (capture.statistics().masteringActiveReported);
    EXPECT_EQ (source.takesKept, 1) << "kept once for one silence";
}

TEST_F (AnalyzeCaptureMachine, MasteringEndsOnAStopOfThreeHundredMillisecondsNotTwoHundred)
{
    source.peakDb = -10.0f;
    armAndPlay (true);
    // Past 5000 ms, before which no end is looked for. The peak stays at -10 dB, so only the
    // transport can end this capture.
    tickFor (6000, 50);

    // A stop counts from the first tick that sees it: five stopped ticks 50 ms apart
    // are a stop of 200 ms.
    source.playing = false;
    tickFor (250, 50);
    EXPECT_TRUE (capture.masterTakeKept()) << "the first stopped tick keeps the master";
    source.playing = true;
    tick (50);
    EXPECT_TRUE (capture.isRecording()) << "a 200 ms stop followed by playing goes on";

    source.playing = false;
    // The playing tick cleared the earlier stop, so this one counts from 0 again: six ticks give
    // 250 ms. Had the 200 ms carried over, the capture would have ended in here.
    EXPECT_FALSE (tickFor (300, 50).ended.has_value()) << "250 ms";
    const auto last = tick (50);
    ASSERT_TRUE (last.ended.has_value());
    EXPECT_EQ (last.ended->trigger, CaptureTrigger::transportStop);
    // Stops and quiet share this peak; 300 ms replaces the 200 ms of the first stop.
    EXPECT_EQ (capture.statistics().silenceMsPeak, 300);
}

TEST_F (AnalyzeCaptureMachine, TheMasterIsKeptAtTheFirstQuietTickAndAgainAfterTheMusicCameBack)
{
    source.peakDb = -12.0f;
    armAndPlay (true);
    // The last of these ticks is at 5000 ms, so the end detection has already looked once and
    // found music.
    tickFor (5000, 100);
    EXPECT_FALSE (capture.masterTakeKept());

    source.peakDb = -61.0f;
    tick (100);
    EXPECT_TRUE (capture.masterTakeKept());

    source.peakDb = -60.0f;   // -60 is not below the gate: the music is back
    tick (100);
    EXPECT_FALSE (capture.masterTakeKept());
    EXPECT_EQ (capture.silenceTicks(), 0);

    source.peakDb = -70.0f;
    tick (100);
    EXPECT_TRUE (capture.masterTakeKept());
    // One take for each of the two silences. Each lasted a single tick, which is 0 ms of silence,
    // so neither came near to ending the capture.
    EXPECT_EQ (source.takesKept, 2);
    EXPECT_TRUE (capture.isRecording());
}

TEST_F (AnalyzeCaptureMachine, AMasteringCaptureHasNoWindowAndEndsByHandWithTheGenreOfThatMoment)
{
    armAndPlay (true);
    EXPECT_FALSE (tickFor (60000, 100).ended.has_value()) << "no fixed window for a Mastering capture";
    // Needed beside the check above, which sees only the last of the 600 ticks.
    EXPECT_TRUE (capture.isRecording());

    source.genre = "Ambient";
    const auto end = capture.endByHand();
    EXPECT_EQ (end.trigger, CaptureTrigger::manual);
    EXPECT_EQ (end.genre, "Ambient");
    EXPECT_EQ (capture.triggerText(), "manual");
    EXPECT_FALSE (capture.isRecording() || capture.isSustained());
}

TEST_F (AnalyzeCaptureMachine, TheMasterGenreIsReadEveryTickOfTheEndDetectionOnly)
{
    armAndPlay (true);
    tickFor (4900, 100);
    EXPECT_EQ (source.genreReads, 0) << "nothing is read before 5000 ms";

    tickFor (1000, 100);
    // One read at each tick from 5000 to 5900 ms; the tick at exactly 5000 ms already counts.
    EXPECT_EQ (source.genreReads, 10);
}

//==============================================================================
TEST_F (AnalyzeCaptureMachine, ArmingClearsTheLastCapturesCountersAndStatistics)
{
    source.peakDb = -80.0f;
    armAndPlay (true);
    // Silent from the start, it ends at 7000 ms, and the last ten ticks find it idle. Work and
    // paint timings are still accepted after that.
    tickFor (8000, 100);
    capture.addTickWork (4.0);
    capture.addPaint (2.0);
    ASSERT_EQ (capture.trigger(), CaptureTrigger::silenceGate);

    capture.arm ({ 0, 2 }, false);
    // Read before any further tick, so the zeros come from arm() itself and not from the start of
    // a recording.
    const auto& stats = capture.statistics();
    EXPECT_EQ (capture.trigger(), CaptureTrigger::none);
    EXPECT_FALSE (capture.masterTakeKept());
    EXPECT_EQ (capture.recordingTicks(), 0);
    EXPECT_EQ (stats.recordingTicksReported, 0);
    EXPECT_EQ (stats.recordingMs, 0);
    EXPECT_EQ (stats.silenceMsPeak, 0);
    EXPECT_EQ (stats.silenceTicksPeak, 0);
    EXPECT_EQ (stats.worstTickGapMs, 0);
    EXPECT_FALSE (stats.masteringActiveReported);
    EXPECT_EQ (stats.tickWork.count, 0);
    EXPECT_EQ (stats.paint.count, 0);
}

TEST_F (AnalyzeCaptureMachine, WorkTimingsKeepTheirLongestTheirTotalAndTheirCount)
{
    // The longest is in the middle, so keeping just the first or the last value would fail. All
    // three are exact in binary, and so is their sum of 6.0.
    for (const double ms : { 1.5, 4.0, 0.5 })
        capture.addTickWork (ms);

    const auto& work = capture.statistics().tickWork;
    EXPECT_DOUBLE_EQ (work.maxMs, 4.0);
    EXPECT_DOUBLE_EQ (work.totalMs, 6.0);
    EXPECT_EQ (work.count, 3);
    EXPECT_EQ (capture.statistics().paint.count, 0);
}

TEST_F (AnalyzeCaptureMachine, ASwitchAwayOrARefusedRequestLeavesItIdle)
{
    for (const bool refused : { false, true })
    {
        SCOPED_TRACE (refused ? "refused" : "switched away");
        source.peakDb = -80.0f;
        armAndPlay (true);
        // Six silent ticks are counted, from 5000 to 5500 ms: 500 ms, too short for the silence to
        // end the capture before the call under test does.
        tickFor (5500, 100);
        ASSERT_GT (capture.silenceTicks(), 0);

        if (refused)
            capture.release();
        else
            capture.abandon();

        EXPECT_EQ (capture.state(), CaptureState::idle);
        EXPECT_FALSE (capture.isSustained());
        EXPECT_EQ (capture.recordingTicks(), 0);
        // Checks both ways: the count must be 0 after release() and must still stand after
        // abandon().
        EXPECT_EQ (capture.silenceTicks() == 0, refused) << "a refused capture clears its silence count too";
        EXPECT_FALSE (tickFor (5000, 100).ended.has_value());
    }
}

TEST_F (AnalyzeCaptureMachine, AClockReadingOfZeroStillStartsTheWindow)
{
    nowMs = 0;
    capture.arm ({ 1, -1 }, false);
    source.playing = true;
    // Ticks the capture directly, because the fixture's tick() would first move the clock off 0.
    ASSERT_TRUE (capture.tick().startedRecording);   // at a reading of 0

    nowMs = 14999;
    EXPECT_FALSE (capture.tick().ended.has_value()) << "counted from 1: 14998 ms";
    // 15001 - 1 is 15000 ms, the first reading that fills the window.
    nowMs = 15001;
    EXPECT_TRUE (capture.tick().ended.has_value());
}

TEST (CaptureTriggers, AreNamedAsTheDiagnosticsNameThem)
{
    // EXPECT_STREQ compares the characters; EXPECT_EQ on C strings would compare the pointers.
    EXPECT_STREQ (captureTriggerText (CaptureTrigger::none), "none");
    EXPECT_STREQ (captureTriggerText (CaptureTrigger::fixedWindow), "fixed_window");
    EXPECT_STREQ (captureTriggerText (CaptureTrigger::silenceGate), "silence_gate");
    EXPECT_STREQ (captureTriggerText (CaptureTrigger::transportStop), "transport_stop");
    EXPECT_STREQ (captureTriggerText (CaptureTrigger::manual), "manual");
}
