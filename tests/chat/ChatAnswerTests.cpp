#include "tests/chat/CaptureRig.h"

#include "processor/SettingsStore.h"
#include "processor/state/SettingsKeys.h"

#include <gtest/gtest.h>

#include <regex>

using tonvo::evidence::RouteFamily;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using tonvo::prompts::StemAdviceEntry;
using Reply = AdviceServiceStandIn::Reply;

namespace tonvo::prompts
{
    static bool operator== (const StemAdviceEntry& a, const StemAdviceEntry& b)
    {
        return a.stemName == b.stemName && a.adviceText == b.adviceText && a.chip == b.chip;
    }

    static std::ostream& operator<< (std::ostream& out, const StemAdviceEntry& e)
    {
        return out << "(" << e.stemName << ", " << e.adviceText << ", " << e.chip << ")";
    }
}

namespace
{
    class ChatAnswers : public testing::Test
    {
    protected:
        ChatComponent& chat() { return rig.panel(); }

        /** What the panel shows while a request is open. */
        void markBusy()
        {
            ChatAccess::requests (chat()).markAnalysisAwaited();
            ChatAccess::analyzeButton (chat()).setEnabled (false);
            ChatAccess::analyzeButton (chat()).setButtonText ("Asking...");
            ChatAccess::sendButton (chat()).setEnabled (false);
            chat().startTimer (30);
        }

        void expectIdle()
        {
            EXPECT_FALSE (chat().requests().isAwaitingAnswer() || chat().requests().isAnalysisPending());
            EXPECT_FALSE (chat().isTimerRunning());
            EXPECT_EQ (ChatAccess::analyzeButton (chat()).getButtonText(), "Analyze");
            EXPECT_TRUE (ChatAccess::analyzeButton (chat()).isEnabled() && ChatAccess::sendButton (chat()).isEnabled());
        }

        /** An evidence answer arriving for the binding. */
        void evidenceAnswer (bool ok, const juce::String& text, RouteFamily family, int chipNumber, const char* subject)
        {
            auto& binding = ChatAccess::binding (chat());
            binding = {};
            binding.family = family;
            binding.chip = chipNumber;
            binding.subjectKey = subject;
            ChatAccess::promptState (chat()).v2RequestPending = true;
            markBusy();
            chat().handleModelResponse (ok, text);
        }

        CaptureRig rig;
        int stemsResults = 0;
        std::vector<bool> fullMixResults;
    };
}

//==============================================================================
TEST_F (ChatAnswers, ATextPathStemAnswerReplacesTheStemsEntriesByChipOrName)
{
    chat().setMode (ChatMode::stem, 3);
    auto& p = ChatAccess::promptState (chat());
    p.stemAdviceEntries = { { "kick", "old by name", -1 }, { "Bass", "bass advice", 5 }, { "Snare", "old by chip", 3 } };
    p.pendingStemName = "Kick ";
    p.pendingStemChip = 3;
    ChatAccess::requestThread (chat()).lastRecordId = "rec-3";
    markBusy();

    chat().handleModelResponse (true, "Cut 200 Hz on the kick.");

    EXPECT_EQ (p.stemAdviceEntries, (std::vector<StemAdviceEntry> { { "Bass", "bass advice", 5 },
                                                                    { "Kick ", "Cut 200 Hz on the kick.", 3 } }));
    EXPECT_TRUE (p.pendingStemName.isEmpty());
    EXPECT_EQ (p.pendingStemChip, -1);
    EXPECT_EQ (rig.lastMessage(), "Cut 200 Hz on the kick.");
    EXPECT_EQ (chat().feedback().rateableRecord(), "rec-3");
    expectIdle();
}

TEST_F (ChatAnswers, AFullMixFailureIsShownAsItCameAndTouchesNoResultDot)
{
    tonvo::processor::SettingsStore::write (tonvo::processor::settings::debugDump, true);
    chat().setOnStemsResult ([this] { ++stemsResults; });
    chat().setOnFullMixResult ([this] (bool clear) { fullMixResults.push_back (clear); });
    chat().setMode (ChatMode::fullMix, -1);
    ChatAccess::promptState (chat()).fullMixSplitPending = true;
    ChatAccess::promptState (chat()).previousFullMixAnswer = "kept";
    chat().setRateableRecord ("earlier");
    markBusy();

    const juce::String failure ("API error (500). **Check** your connection and try again.");
    chat().handleModelResponse (false, failure);

    EXPECT_FALSE (chat().promptState().fullMixSplitPending);
    EXPECT_EQ (stemsResults, 0);
    EXPECT_TRUE (fullMixResults.empty());
    EXPECT_EQ (chat().promptState().previousFullMixAnswer, "kept");
    EXPECT_TRUE (chat().feedback().rateableRecord().isEmpty());
    EXPECT_EQ (chat().conversations().messages().back().text, failure) << "not cleaned: the marks stay";
    EXPECT_FALSE (std::filesystem::exists (dataFilePath ("last_response.txt"))) << "a failure writes no dump";
    EXPECT_FALSE (dataFileBytes ("v2_diagnostics.json").empty()) << "but the diagnostics";
    expectIdle();
}

TEST_F (ChatAnswers, AFullMixAnswerSplitsPerStemAndBringsTheChatToFullMixFromAStem)
{
    rig.connectReader (3, "Kick");
    chat().setOnStemsResult ([this] { ++stemsResults; });
    chat().setOnFullMixResult ([this] (bool clear) { fullMixResults.push_back (clear); });

    const struct { ChatMode mode; int chip; ChatMode after; int fullMixDots; } cases[] = {
        { ChatMode::stem, 3, ChatMode::fullMix, 0 },
        { ChatMode::stemsOverview, -1, ChatMode::stemsOverview, 0 },
        { ChatMode::fullMix, -1, ChatMode::fullMix, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.mode);
        stemsResults = 0;
        fullMixResults.clear();
        chat().setMode (c.mode, c.chip);
        ChatAccess::promptState (chat()).fullMixSplitPending = true;
        ChatAccess::promptState (chat()).fullMixAllClear = true;
        ChatAccess::promptState (chat()).fullMixChannelNames = { "Kick" };
        ChatAccess::promptState (chat()).pendingStemName = "Untouched";
        markBusy();

        chat().handleModelResponse (true, "Kick\nLess 60 Hz.");

        EXPECT_EQ (chat().mode(), c.after);
        EXPECT_FALSE (chat().promptState().fullMixSplitPending);
        EXPECT_EQ (stemsResults, 1);
        EXPECT_EQ (fullMixResults, std::vector<bool> (c.fullMixDots, true));
        ASSERT_EQ (chat().promptState().stemAdviceEntries.size(), 1u);
        EXPECT_EQ (chat().promptState().stemAdviceEntries[0].chip, 3);
        EXPECT_EQ (chat().promptState().pendingStemName, "Untouched") << "the split leaves the pending stem";
        EXPECT_EQ (rig.lastMessage(), "Kick\nLess 60 Hz.");
        expectIdle();
    }
}

TEST_F (ChatAnswers, ABeginnerStemAnswerGetsTheBandLevelsOfItsOwnChipOnly)
{
    chat().setMode (ChatMode::stem, 3);
    auto& p = ChatAccess::promptState (chat());
    p.bandLevelAverages = { -30.0f, -20.0f, -25.0f, -22.0f, -28.0f, -33.0f, -40.0f };
    p.bandLevelPeaks = { -20.0f, -10.0f, -15.0f, -12.0f, -18.0f, -23.0f, -30.0f };

    for (const int bandLevelChip : { 3, 4 })
    {
        p.bandLevelChip = bandLevelChip;
        chat().handleModelResponse (true, "SPECTRAL BALANCE:\nWarm.");
        EXPECT_EQ (rig.lastMessage().contains ("Band levels: "), bandLevelChip == 3) << bandLevelChip;
    }

    chat().setProficiency ("Expert", true);
    p.bandLevelChip = 3;
    chat().handleModelResponse (true, "SPECTRAL BALANCE:\nWarm.");
    EXPECT_FALSE (rig.lastMessage().contains ("Band levels: ")) << "Beginner only";
}

//==============================================================================
TEST_F (ChatAnswers, AnEvidenceAnswerKeepsStemAdviceByTheChipItIsBoundTo)
{
    rig.connectReader (4, "Snare");
    ChatAccess::requestThread (chat()).lastRecordId = "rec-5";

    evidenceAnswer (true, "**Snare** is boxy.", RouteFamily::STEM, 5, "chip:5");
    EXPECT_EQ (chat().promptState().stemAdviceEntries, (std::vector<StemAdviceEntry> { { "Snare", "Snare is boxy.", 4 } }))
        << "the renderer's text, its Markdown gone";
    EXPECT_FALSE (chat().promptState().v2RequestPending);
    EXPECT_EQ (chat().feedback().rateableRecord(), "rec-5");
    expectIdle();

    auto& entries = ChatAccess::promptState (chat()).stemAdviceEntries;
    entries.insert (entries.begin(), { "Kick", "kick advice", 0 });
    evidenceAnswer (true, "Snare sits now.", RouteFamily::STEM, 5, "chip:5");
    EXPECT_EQ (chat().promptState().stemAdviceEntries, (std::vector<StemAdviceEntry> { { "Kick", "kick advice", 0 },
                                                                                { "Snare", "Snare sits now.", 4 } }));

    // The evidence path keeps nothing else: no previous answer, no cleaning, no dots.
    chat().setMode (ChatMode::fullMix, -1);
    chat().setOnStemsResult ([this] { ++stemsResults; });
    ChatAccess::promptState (chat()).fullMixSplitPending = true;
    evidenceAnswer (true, "## Mix\nWide.", RouteFamily::FULL_MIX, 0, "master");
    EXPECT_EQ (chat().promptState().stemAdviceEntries.size(), 2u);
    EXPECT_TRUE (chat().promptState().previousFullMixAnswer.isEmpty());
    EXPECT_TRUE (chat().promptState().fullMixSplitPending);
    EXPECT_EQ (stemsResults, 0);
    EXPECT_EQ (rig.lastMessage(), "Mix\nWide.");

    // A failure is filed blocked and shown as the renderer gives it back, not rateable.
    evidenceAnswer (false, "API error (502).", RouteFamily::FULL_MIX, 0, "master");
    EXPECT_EQ (rig.lastMessage(), "API error (502).");
    EXPECT_TRUE (chat().feedback().rateableRecord().isEmpty());
    expectIdle();
}

TEST_F (ChatAnswers, AnAnswerThatCannotBeBoundIsOnlyReported)
{
    tonvo::processor::SettingsStore::write (tonvo::processor::settings::debugDump, true);
    evidenceAnswer (true, "First.", RouteFamily::MASTERING, 0, "master");
    const auto diagnostics = dataFileBytes ("v2_diagnostics.json");
    const auto trend = dataFileBytes ("ui_thread_trend.tsv");
    ASSERT_FALSE (diagnostics.empty() || trend.empty());

    auto& capture = ChatAccess::capture (chat());
    AnalyzeCaptureTestAccess::setTrigger (capture, tonvo::chat::CaptureTrigger::manual);   // a rewritten file would show it
    ChatAccess::requestThread (chat()).lastRecordId = "rec-x";
    const auto entries = chat().promptState().stemAdviceEntries;
    evidenceAnswer (true, "About something.", RouteFamily::STEM, 0, "");

    EXPECT_EQ (rig.lastMessage(), "TONVO received a response it could not bind to a subject, so it was not filed. "
                                  "Please re-run the analysis.");
    EXPECT_TRUE (chat().feedback().rateableRecord().isEmpty());
    EXPECT_FALSE (ChatAccess::ratingLabel (chat()).isVisible());
    EXPECT_EQ (dataFileBytes ("v2_diagnostics.json"), diagnostics);
    EXPECT_EQ (dataFileBytes ("ui_thread_trend.tsv"), trend);
    EXPECT_EQ (chat().trendRowCount(), 1);
    EXPECT_EQ (chat().promptState().stemAdviceEntries.size(), entries.size());
    EXPECT_NE (dataFileBytes ("last_response.txt").find ("ok=1  at="), std::string::npos) << "the dump comes first";
    expectIdle();
}

//==============================================================================
TEST_F (ChatAnswers, TheAnswerDumpsOfBothPaths)
{
    tonvo::processor::SettingsStore::write (tonvo::processor::settings::debugDump, true);
    chat().setMode (ChatMode::stem, 3);

    chat().handleModelResponse (true, "**Cut** 200 Hz.\nThen listen.");
    EXPECT_EQ (dataFileBytes ("last_response.txt"),
               "=== RAW ===\r\n**Cut** 200 Hz.\r\nThen listen.\r\n=== CLEANED ===\r\nCut 200 Hz.\r\nThen listen.\r\n");

    chat().handleModelResponse (false, "API error (500).");
    EXPECT_EQ (dataFileBytes ("last_response.txt").substr (0, 13), "=== RAW ===\r\n") << "a failure leaves the file";

    chat().handleModelResponse (true, "Fresh.");
    const auto textDump = std::string ("=== RAW ===\r\nFresh.\r\n=== CLEANED ===\r\nFresh.\r\n");
    EXPECT_EQ (dataFileBytes ("last_response.txt"), textDump) << "replaced";

    evidenceAnswer (false, "Blocked\nby the service.", RouteFamily::STEM, 4, "chip:4");
    evidenceAnswer (true, "Bound.", RouteFamily::STEM, 4, "chip:4");

    const auto dump = dataFileBytes ("last_response.txt");
    ASSERT_EQ (dump.substr (0, textDump.size()), textDump);
    const std::string appended = dump.substr (textDump.size());

    // "\r\n=== V2 RESPONSE  context=stem  skill=Beginner  ok=0  at=<time> ===\r\n<raw>\r\n", twice.
    const std::regex block (R"(\r\n=== V2 RESPONSE  context=stem  skill=Beginner  ok=([01])  at=(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)) ===\r\n)");
    std::smatch first, second;
    ASSERT_TRUE (std::regex_search (appended, first, block)) << appended;
    EXPECT_EQ (first.position (0), 0);
    EXPECT_EQ (first[1], "0");
    const auto afterFirst = appended.substr ((std::size_t) (first.position (0) + first.length (0)));
    ASSERT_TRUE (afterFirst.starts_with ("Blocked\r\nby the service.\r\n"));
    const auto rest = afterFirst.substr (std::string ("Blocked\r\nby the service.\r\n").size());
    ASSERT_TRUE (std::regex_search (rest, second, block)) << rest;
    EXPECT_EQ (second.position (0), 0);
    EXPECT_EQ (second[1], "1");
    EXPECT_EQ (rest.substr ((std::size_t) second.length (0)), "Bound.\r\n");

    tonvo::processor::SettingsStore::write (tonvo::processor::settings::debugDump, false);
    evidenceAnswer (true, "Quiet.", RouteFamily::STEM, 4, "chip:4");
    EXPECT_EQ (dataFileBytes ("last_response.txt"), dump) << "no dump without the setting";
}

//==============================================================================
TEST_F (ChatAnswers, AQuestionAfterAModeSwitchNeverGetsTheEarlierRequestsAnswer)
{
    AdviceServiceStandIn standIn;
    ASSERT_TRUE (standIn.start());
    useAdviceAddress (standIn.url());
    const auto answer = [] (const char* text)
    { return Reply::json (200, std::string (R"({"choices":[{"message":{"content":")") + text + "\"}}]}"); };
    standIn.script ("/ai", { answer ("The mix."), Reply::held (answer ("The kick.")), answer ("The low end.") });

    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    chat().setMode (ChatMode::fullMix, -1);
    rig.armAndStartPlaying();
    rig.tickFor (15000, 1000);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));

    chat().setMode (ChatMode::stem, 3);
    rig.armAndStartPlaying();
    rig.tickFor (15000, 1000);
    ASSERT_TRUE (pumpMessagesUntil ([&standIn] { return standIn.heldNow() == 1; }));

    chat().setMode (ChatMode::fullMix, -1);
    EXPECT_FALSE (chat().requests().isAwaitingAnswer()) << "the switch ends the busy state, not the request";
    chat().sendUserMessage ("what about the low end");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));
    ASSERT_TRUE (pumpMessagesUntil ([&standIn] { return standIn.heldConnectionsClosedByClient() == 1; }));
    standIn.release();
    ChatPanelRig::settle();

    EXPECT_EQ (rig.lastMessage(), "The low end.");

    for (const auto& message : rig.messages())
        EXPECT_NE (message.text, "The kick.");

    const auto stem = chat().conversations().putAway().find ({ 0, 3 });
    ASSERT_NE (stem, chat().conversations().putAway().end());

    for (const auto& message : stem->second.messages)
        EXPECT_NE (message.text, "The kick.");
}
