#include "chat/TranscriptText.h"
#include "processor/SettingsStore.h"
#include "tests/chat/CaptureRig.h"

#include <gtest/gtest.h>

using tonvo::chat::ChatComponent;
using tonvo::chat::normaliseDashes;

using tonvo::reader::ChannelSlot;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidTransient;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
    /** The hot-level note for the master bus after a take that peaked at -3 dBFS. */
    const char* const hotMasterNoteAtMinus3 =
        "Gain staging (practice guidance, not a measurement verdict): this capture peaked at ~-3.0 dBFS. It is "
        "common practice to keep the master bus under about -6 dB peak; the headroom keeps the summing clean. "
        "TONVO has no calibrated range for this -- it is a working convention, not something measured against.";

    /** The Stem and Full Mix Analyze of a panel made with the text path only, sent to
        the stand-in of the advice service. */
    class ChatTextAnalyze : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (standIn.start());
            useAdviceAddress (standIn.url());
            ASSERT_TRUE (tonvo::processor::SettingsStore::writeApiKey ("sk-sandbox"));
            rig.makePanel();
            ASSERT_EQ (chat().evidence().session(), nullptr);
        }

        void TearDown() override
        {
            pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); });
            ChatPanelRig::settle();
        }

        ChatComponent& chat() { return rig.panel(); }

        /** A Reader whose take measured everything a Stem Analyze rests on. */
        void connectMeasuredReader (int slot, const char* name, float lufs)
        {
            auto& reader = rig.readers.emplace_back (std::make_unique<HandWrittenSlot> (rig.link.readers, slot));
            // Adding the slot number gives each Reader of a test its own identity, for example 303
            // for slot 3.
            reader->claim (300 + (std::uint64_t) slot, rig.link.clock.nowMs());
            publishByHand (reader->slot, name, rig.link.clock.nowMs(), [lufs] (ChannelSlot& s)
            {
                s.integrated_lufs.store (lufs);
                s.momentary_lufs.store (lufs);
                // Peak and RMS are derived from the loudness, so one argument gives a consistent
                // take: -14 LUFS comes with a -6 dBFS peak and -17 dB RMS.
                s.sample_peak_db.store (lufs + 8.0f);
                s.active_rms_db.store (lufs - 3.0f);
                s.capture_seconds.store (8.0f);
                // The mask says which measurements count. The values above are stored together
                // with their validity bits inside one publication, so a reader of the slot does
                // not meet one without the other.
                s.validity_mask.store (ValidLevel | ValidLoudness | ValidBands | ValidDynamics | ValidTransient);
            });
        }

        /** The state the capture trigger leaves before it calls a builder. */
        void busyAsTheCaptureTriggerLeavesIt()
        {
            // A test that calls a builder directly skips the capture, so it sets by hand what the
            // capture would have left: an awaited analysis, a phase under way and both buttons
            // disabled. Without this, a check that the builder releases the chat would pass on a
            // panel that was never busy.
            ChatAccess::requests (chat()).markAnalysisAwaited();
            ChatAccess::setPhase (chat(), 0.5f);
            ChatAccess::analyzeButton (chat()).setEnabled (false);
            ChatAccess::sendButton (chat()).setEnabled (false);
        }

        bool released()
        {
            // Released means the whole busy state is undone: no request or analysis outstanding,
            // the phase back at zero, the timer stopped, and both buttons usable with Analyze
            // showing its normal text again.
            return ! chat().requests().isAwaitingAnswer() && ! chat().requests().isAnalysisPending() && chat().phase() == 0.0f && ! chat().isTimerRunning()
                && ChatAccess::analyzeButton (chat()).isEnabled() && ChatAccess::analyzeButton (chat()).getButtonText() == "Analyze"
                && ChatAccess::sendButton (chat()).isEnabled();
        }

        /** One Full Mix Analyze through a whole capture, answered. */
        void analyzeFullMix()
        {
            // The mode comes first because the capture ends by running the Analyze of the mode
            // that is set; -1 stands for no single channel.
            chat().setMode (ChatMode::fullMix, -1);
            rig.captureFixedWindow();
            ASSERT_TRUE (rig.answered());
        }

        /** One Mastering Analyze ended by the transport's stop, answered. */
        void analyzeMastering()
        {
            rig.captureMasteringUntilStop();
            // Checks that the transport ended the take. A take ended by hand reports "manual"
            // instead and would exercise a different way out.
            ASSERT_EQ (chat().capture().triggerText(), "transport_stop");
            ASSERT_TRUE (rig.answered());
        }

        /** The slots of the last request the service received. */
        juce::var slotsOfLastRequest()
        {
            // Needs at least one received request, since back() on an empty list is undefined; the
            // callers assert the request count first. The body is parsed with its explicit length,
            // so it need not be null-terminated.
            const auto request = standIn.requests().back();
            return juce::JSON::parse (juce::String::fromUTF8 (request.body.data(), (int) request.body.size()))["tonvo"]["slots"];
        }

        /** A reply of the service whose answer is the text. */
        static Reply answer (const juce::String& text)
        {
            // Builds choices[0].message.content from the inside out. Each raw DynamicObject is
            // handed to a juce::var, which holds a reference and frees it, so nothing is deleted
            // here. Going through the JSON writer also escapes line breaks and quotes in the text.
            auto* message = new juce::DynamicObject();
            message->setProperty ("content", text);
            auto* choice = new juce::DynamicObject();
            choice->setProperty ("message", juce::var (message));
            auto* reply = new juce::DynamicObject();
            reply->setProperty ("choices", juce::Array<juce::var> { juce::var (choice) });
            return Reply::json (200, juce::JSON::toString (juce::var (reply), true).toStdString());
        }

        ScopedVariable legacy { "TONVO_V2_FORCE_LEGACY", "1" };
        AdviceServiceStandIn standIn;
        CaptureRig rig;
    };
}

//==============================================================================
TEST_F (ChatTextAnalyze, AFailedStemRequestKeepsTheAdviceGivenBeforeAndAnAnswerReplacesIt)
{
    connectMeasuredReader (3, "Kick", -14.0f);
    chat().setMode (ChatMode::stem, 3);
    // Two channels have earlier advice, so the test can tell replacing the kick's entry from
    // clearing the whole list.
    ChatAccess::promptState (chat()).stemAdviceEntries = { { "Kick", "Earlier: cut 2 dB at 60 Hz.", 3 }, { "Bass", "Bass advice.", 5 } };

    standIn.script ("/ai", { Reply::json (500, R"({"error":{"message":"down"}})") });
    busyAsTheCaptureTriggerLeavesIt();
    chat().runStemAnalyze (3, "Techno");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));
    EXPECT_EQ (standIn.requestCount(), 1);

    // A reference to the panel's own list, not a copy: the checks after the second request read
    // the same variable and see the updated entries.
    auto& entries = chat().promptState().stemAdviceEntries;
    ASSERT_EQ (entries.size(), 2u) << "neither erased nor replaced by the prompt";
    EXPECT_EQ (entries[0].adviceText, "Earlier: cut 2 dB at 60 Hz.");
    // The pending name and chip say whose answer is awaited. They must be cleared after a failure
    // too, or a later answer could be filed under the kick.
    EXPECT_EQ (chat().promptState().pendingStemName, "");
    EXPECT_EQ (chat().promptState().pendingStemChip, -1);

    standIn.script ("/ai", { Reply::json (200, R"({"choices":[{"message":{"content":"Cut 1 dB at 4 kHz."}}]})") });
    busyAsTheCaptureTriggerLeavesIt();
    chat().runStemAnalyze (3, "Techno");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));

    ASSERT_EQ (entries.size(), 2u);
    // The kick's old entry is removed and the new one appended, so the order changes from Kick,
    // Bass to Bass, Kick, and the bass advice stays as it was.
    EXPECT_EQ (entries[0].stemName, "Bass");
    EXPECT_EQ (entries[1].stemName, "Kick");
    EXPECT_EQ (entries[1].chip, 3);
    EXPECT_TRUE (entries[1].adviceText.contains ("Cut 1 dB at 4 kHz.")) << entries[1].adviceText;
    EXPECT_TRUE (rig.link.processor.session().getBaselineStem (3).contains ("Current measurements for Kick:\n"));
}

TEST_F (ChatTextAnalyze, AFullMixWithoutSignalReleasesTheChatAndSendsNothing)
{
    // At -61 LUFS and a -53 dBFS peak the Reader is connected and its values are marked valid, yet
    // the mix has to count as silent.
    connectMeasuredReader (2, "Kick", -61.0f);
    chat().setMode (ChatMode::fullMix, -1);
    // The timer is started so that released() can show the builder stops it; on a timer that never
    // ran that check would mean nothing.
    chat().startTimer (30);
    busyAsTheCaptureTriggerLeavesIt();
    chat().runFullMixAnalyze();

    EXPECT_EQ (rig.lastMessage(), "No audio signal detected on any channel.\n\nPlay your mix during the countdown, then "
                                  "click Analyze again.");
    EXPECT_TRUE (released());
    EXPECT_EQ (standIn.requestCount(), 0);
    EXPECT_EQ (rig.link.processor.session().getBaselineFullMix(), "");
}

TEST_F (ChatTextAnalyze, AFullMixAnswerIsSplitPerChannel)
{
    // Slots 0 and 4 leave a gap, so the second entry's position (1) differs from its chip (4) and
    // a mix-up of the two would show.
    connectMeasuredReader (0, "Kick", -10.0f);
    connectMeasuredReader (4, "Bass", -14.0f);
    chat().setMode (ChatMode::fullMix, -1);

    standIn.script ("/ai", { Reply::json (200, R"({"choices":[{"message":{"content":"Kick:\nTighten it.\nBass:\nCut the mud."}}]})") });
    busyAsTheCaptureTriggerLeavesIt();
    chat().runFullMixAnalyze();
    // Checked before the message loop runs: the flag has to be set when the request leaves,
    // because it tells the answer's handler to split the text by channel headings.
    EXPECT_TRUE (chat().promptState().fullMixSplitPending);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));

    EXPECT_EQ (standIn.requestCount(), 1);
    EXPECT_FALSE (chat().promptState().fullMixSplitPending);
    ASSERT_EQ (chat().promptState().stemAdviceEntries.size(), 2u);
    EXPECT_EQ (chat().promptState().stemAdviceEntries[1].stemName, "Bass");
    EXPECT_EQ (chat().promptState().stemAdviceEntries[1].chip, 4);
    EXPECT_TRUE (rig.link.processor.snapshots().getFullMixSnapshot().has_value());
    EXPECT_TRUE (rig.link.processor.session().getBaselineFullMix().startsWith ("=== FREQUENCY CLASHES ===\n"));
}

//==============================================================================
TEST_F (ChatTextAnalyze, ARepeatedFullMixHeadingIsNeverFiledUnderTheMasterBusStandIn)
{
    // Slot 0 has no Reader: once the master was measured it reads as the master bus.
    rig.playMaster (40);
    // These two conditions are what the test rests on: slot 0 has a measurement but no live
    // Reader, so a careless search for a free channel could pick it for the repeated heading.
    ASSERT_TRUE (rig.processor().getChannelMeasurement (0).present);
    ASSERT_FALSE (rig.processor().isChannelLive (0));
    connectMeasuredReader (1, "Kick", -14.0f);

    standIn.script ("/ai", { answer ("Kick:\nCut 2 dB at 60 Hz.\nKick:\nShorten the tail."), answer ("Noted.") });
    analyzeFullMix();
    ASSERT_EQ (standIn.requestCount(), 1);

    const auto& entries = chat().promptState().stemAdviceEntries;
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].chip, 1);
    EXPECT_EQ (entries[0].adviceText, "Cut 2 dB at 60 Hz.");
    // The first Kick heading takes chip 1. The second finds no other Kick channel, so its text is
    // kept with chip -1 instead of being lost or given to slot 0.
    EXPECT_EQ (entries[1].chip, -1) << "no channel is left for the second heading";
    EXPECT_EQ (entries[1].adviceText, "Shorten the tail.");

    // The master's own channel question quotes none of the kick's advice; the kick's
    // question does.
    chat().setMode (ChatMode::stem, 0);
    chat().sendUserMessage ("how does the master sound?");
    ASSERT_TRUE (rig.answered());
    ASSERT_EQ (standIn.requestCount(), 2);
    const auto master = standIn.requests().back().body;
    EXPECT_EQ (master.find ("Shorten the tail."), std::string::npos) << master;
    EXPECT_EQ (master.find ("Cut 2 dB at 60 Hz."), std::string::npos) << master;

    chat().setMode (ChatMode::stem, 1);
    chat().sendUserMessage ("how does the kick sound?");
    ASSERT_TRUE (rig.answered());
    ASSERT_EQ (standIn.requestCount(), 3);
    EXPECT_NE (standIn.requests().back().body.find ("Cut 2 dB at 60 Hz."), std::string::npos);
}

//==============================================================================
TEST_F (ChatTextAnalyze, AMasteringAnswerIsTheNextMasteringAnalyzesPreviousOneAndGetsTheMasterBusNote)
{
    rig.connectPlayingReader (3, "Kick", -14.0f, -3.0f); // the capture peaks above -6 dBFS
    standIn.script ("/ai", { answer ("Master answer one."), answer ("Master answer two.") });

    analyzeMastering();
    ASSERT_EQ (standIn.requestCount(), 1);
    EXPECT_FALSE (slotsOfLastRequest().hasProperty ("prev")) << "nothing answered before";

    // The answer, then the hot note for the master bus.
    const auto messages = rig.messages();
    ASSERT_GE (messages.size(), 2u);
    // The answer is second to last because the note is added after it as a message of its own.
    EXPECT_EQ (messages[messages.size() - 2].text, "Master answer one.");
    EXPECT_EQ (messages.back().text,
               normaliseDashes (hotMasterNoteAtMinus3));

    analyzeMastering();
    ASSERT_EQ (standIn.requestCount(), 2);
    // The previous answer is quoted without the hot-level note that followed it in the transcript;
    // the slot ends with the answer's own last word.
    EXPECT_EQ (slotsOfLastRequest()["prev"].toString(),
               "\n\nPREVIOUS MASTERING ANALYSIS (what TONVO told the engineer last time -- this is a NEW pass after "
               "they made master-bus changes):\nMaster answer one.");
}

TEST_F (ChatTextAnalyze, AMasteringTakeEndedByHandKeepsThePeakOfTheWholeTake)
{
    // The loud part first, then a quiet outro, where the user presses to end the take:
    // the note speaks of the take's peak, not of what plays at the press.
    rig.connectPlayingReader (3, "Kick", -14.0f, -3.0f);
    standIn.script ("/ai", { answer ("Master answer.") });

    chat().setMode (ChatMode::mastering, -1);
    rig.armAndStartPlaying();
    rig.playMaster (250);
    rig.tickFor (4000, 100);

    // From here the Reader shows -12 dBFS, which is under the -6 dB limit. A note built from the
    // current value would be absent or name another number, so only the kept -3 dBFS peak gives
    // the expected text.
    publishByHand (rig.readers.back()->slot, "Kick", rig.link.clock.nowMs(), [] (ChannelSlot& s)
                   { s.sample_peak_db.store (-12.0f); });
    rig.tickFor (2000, 100);

    // Pressing Analyze while the take is running ends it, and the trigger then reads "manual".
    chat().analyzeClicked();
    ASSERT_EQ (chat().capture().triggerText(), "manual");
    ASSERT_TRUE (rig.answered());
    ASSERT_EQ (standIn.requestCount(), 1);

    const auto messages = rig.messages();
    ASSERT_GE (messages.size(), 2u);
    EXPECT_EQ (messages[messages.size() - 2].text, "Master answer.");
    EXPECT_EQ (messages.back().text,
               normaliseDashes (hotMasterNoteAtMinus3));
}

TEST_F (ChatTextAnalyze, ASplitFullMixAnswerIsTheNextFullMixAnalyzesPreviousOne)
{
    connectMeasuredReader (1, "Kick", -14.0f);
    standIn.script ("/ai", { answer ("Kick:\nTighten it."), answer ("Tighter.") });

    analyzeFullMix();
    ASSERT_EQ (standIn.requestCount(), 1);
    EXPECT_FALSE (slotsOfLastRequest().hasProperty ("prev"));
    // One entry proves the answer went through the split. The next request must still quote the
    // unsplit text, with its "Kick:" heading.
    ASSERT_EQ (chat().promptState().stemAdviceEntries.size(), 1u) << "the answer was split";

    analyzeFullMix();
    ASSERT_EQ (standIn.requestCount(), 2);
    EXPECT_EQ (slotsOfLastRequest()["prev"].toString(),
               "\n\nPREVIOUS FULL MIX ANALYSIS (what TONVO told the engineer last time -- this is a NEW pass after "
               "they made changes):\nKick:\nTighten it.");
}
