#include "processor/SettingsStore.h"
#include "tests/chat/CaptureRig.h"

#include <gtest/gtest.h>

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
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
            reader->claim (300 + (std::uint64_t) slot, rig.link.clock.nowMs());
            publishByHand (reader->slot, name, rig.link.clock.nowMs(), [lufs] (ChannelSlot& s)
            {
                s.integrated_lufs.store (lufs);
                s.momentary_lufs.store (lufs);
                s.sample_peak_db.store (lufs + 8.0f);
                s.active_rms_db.store (lufs - 3.0f);
                s.capture_seconds.store (8.0f);
                s.validity_mask.store (ValidLevel | ValidLoudness | ValidBands | ValidDynamics | ValidTransient);
            });
        }

        /** The state the capture trigger leaves before it calls a builder. */
        void busyAsTheCaptureTriggerLeavesIt()
        {
            ChatAccess::requests (chat()).markAnalysisAwaited();
            ChatAccess::setPhase (chat(), 0.5f);
            ChatAccess::analyzeButton (chat()).setEnabled (false);
            ChatAccess::sendButton (chat()).setEnabled (false);
        }

        bool released()
        {
            return ! chat().requests().isAwaitingAnswer() && ! chat().requests().isAnalysisPending() && chat().phase() == 0.0f && ! chat().isTimerRunning()
                && ChatAccess::analyzeButton (chat()).isEnabled() && ChatAccess::analyzeButton (chat()).getButtonText() == "Analyze"
                && ChatAccess::sendButton (chat()).isEnabled();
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
    ChatAccess::promptState (chat()).stemAdviceEntries = { { "Kick", "Earlier: cut 2 dB at 60 Hz.", 3 }, { "Bass", "Bass advice.", 5 } };

    standIn.script ("/ai", { Reply::json (500, R"({"error":{"message":"down"}})") });
    busyAsTheCaptureTriggerLeavesIt();
    chat().runStemAnalyze (3, "Techno");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));
    EXPECT_EQ (standIn.requestCount(), 1);

    auto& entries = chat().promptState().stemAdviceEntries;
    ASSERT_EQ (entries.size(), 2u) << "neither erased nor replaced by the prompt";
    EXPECT_EQ (entries[0].adviceText, "Earlier: cut 2 dB at 60 Hz.");
    EXPECT_EQ (chat().promptState().pendingStemName, "");
    EXPECT_EQ (chat().promptState().pendingStemChip, -1);

    standIn.script ("/ai", { Reply::json (200, R"({"choices":[{"message":{"content":"Cut 1 dB at 4 kHz."}}]})") });
    busyAsTheCaptureTriggerLeavesIt();
    chat().runStemAnalyze (3, "Techno");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));

    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].stemName, "Bass");
    EXPECT_EQ (entries[1].stemName, "Kick");
    EXPECT_EQ (entries[1].chip, 3);
    EXPECT_TRUE (entries[1].adviceText.contains ("Cut 1 dB at 4 kHz.")) << entries[1].adviceText;
    EXPECT_TRUE (rig.link.processor.session().getBaselineStem (3).contains ("Current measurements for Kick:\n"));
}

TEST_F (ChatTextAnalyze, AFullMixWithoutSignalReleasesTheChatAndSendsNothing)
{
    connectMeasuredReader (2, "Kick", -61.0f);
    chat().setMode (ChatMode::fullMix, -1);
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
    connectMeasuredReader (0, "Kick", -10.0f);
    connectMeasuredReader (4, "Bass", -14.0f);
    chat().setMode (ChatMode::fullMix, -1);

    standIn.script ("/ai", { Reply::json (200, R"({"choices":[{"message":{"content":"Kick:\nTighten it.\nBass:\nCut the mud."}}]})") });
    busyAsTheCaptureTriggerLeavesIt();
    chat().runFullMixAnalyze();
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
