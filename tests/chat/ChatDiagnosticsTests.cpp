/*
 * Drives a real chat panel through a capture rig, makes it write its debug files and reads those
 * files back from disk. Two files are checked in detail: a JSON snapshot rewritten as a whole, and
 * a tab-separated trend log that grows by a row per bound answer. The cases set the numbers behind
 * the files directly in the processor, the capture and the evidence path, then ask for a write, so
 * the figures expected follow from the inputs. The later cases check what happens when the files
 * or their folder can't be written as usual, and a chain report that belongs to a single arming of
 * the trace.
 */
#include "tests/chat/CaptureRig.h"

#include "chat/ChatDiagnostics.h"
#include "evidence/session/EvidenceSession.h"
#include "platform/trace/TraceRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

using tonvo::evidence::PackageRefusal;
using tonvo::evidence::RefusalKind;
using tonvo::evidence::RouteFamily;

using tonvo::platform::traceRing;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
    // The notes as the diagnostics file must carry them, copied by hand.
    const char* const noteN1 =
        "DEBUG ONLY. observed_ticks_per_s says the timer is starved; these say by what. tick_work_ms is time INSIDE "
        "timerCallback. paint_ms is time inside ChatComponent::paint, which JUCE runs separately AFTER the callback "
        "returns -- timing the callback alone would miss the repaint cost entirely. Tick period is 30 ms. If both "
        "figures are small while the interval is ~100 ms, the thread is owned by something OUTSIDE ChatComponent and "
        "the repaint work is not the remaining cost.";
    const char* const noteN2 =
        "DEBUG ONLY. The editor's own timer is nominally 4 Hz, so editor_tick_interval_ms should read ~250. "
        "editor_tick_work_ms is how long each of its callbacks takes; it walks all 32 channel chips. At 4 Hz, ~200 ms "
        "of work per callback would consume most of the message thread and would explain the starvation. ~1-5 ms would "
        "exonerate it, which does NOT by itself point at the host: message-thread work in this plug-in that is not "
        "timer-driven -- async updates, layout, component callbacks, response handling -- has not been measured yet.";
    const char* const noteN3 =
        "DEBUG ONLY -- never an evidence field. Which path finalized the last capture: silence_gate (master peak under "
        "-60 dBFS for ~2 s), transport_stop (DAW transport halted), manual (user pressed Analyze), fixed_window "
        "(Stem/Full Mix 15 s), none (never fired). mastering_active false means end-detection was never armed.";
    const char* const noteN4 =
        "DEBUG ONLY. The thresholds are ELAPSED MILLISECONDS -- the tick counts no longer decide anything and survive "
        "only to measure timer delivery. observed_ticks_per_s is recording_ticks over recording_ms: the timer is "
        "nominally 33/s, so a lower figure is the UI thread falling behind, and worst_tick_gap_ms is the single worst "
        "delivery gap an average would hide. This is a MEASUREMENT of the rate, not an inference from how long "
        "something took.";
    const char* const noteN5 =
        "Every refusal of the LAST request, complete and untruncated. NOT_MEASURED means nothing arrived to judge. "
        "NOT_CALIBRATED means the reading is real and was sent, and there is no range to judge it against. The two "
        "are different claims and are never merged.";
    const char* const noteN6 =
        "Entries into a DISPLACED legacy prompt builder. MUST be 0 on a healthy V2 build. A zero is only meaningful "
        "if the counter can be shown to fire: set TONVO_V2_FORCE_LEGACY=1, run one Analyze, and this must go above "
        "zero.";
    const char* const noteN7 =
        "The master V2 seqlock read lost its race. Non-zero means a request was answered with the master MISSING "
        "rather than with a fabricated default. That is the correct behaviour, not a silent failure.";

    // Compared byte for byte at the start of the trend file, and its length is then used to cut
    // the header off before the rows are split. The last line names ten tab-separated columns, the
    // same number the row checks expect.
    const char* const trendHeader =
        "# TONVO UI-thread trend -- one row per analysis, APPENDED.\n"
        "# transcript_component_count is expected FLAT (the transcript is a\n"
        "# custom renderer, not one component per message). message count and\n"
        "# transcript paint are what can grow. chat timer is nominally 33/s.\n"
        "utc\tanalysis\ttranscript_component_count\ttranscript_message_count\ttranscript_paint_count\t"
        "transcript_paint_ms_total\ttranscript_paint_ms_max\tchat_timer_ticks_per_s\tchat_timer_worst_gap_ms\t"
        "editor_timer_work_ms\n";

    // Reads the file again on each call, so a test sees the latest write. Text that doesn't parse
    // gives a void value, which the null check on the object in the first test turns into a
    // failure.
    juce::var readDiagnostics()
    {
        const auto bytes = dataFileBytes ("v2_diagnostics.json");
        return juce::JSON::parse (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));
    }

    // Returns the text before each line feed and drops whatever follows the last one: "a\nb\nc"
    // gives "a" and "b". A caller that must notice an unfinished row has to check the final line
    // feed itself.
    std::vector<std::string> splitLines (const std::string& text)
    {
        std::vector<std::string> lines;
        std::size_t start = 0;

        // The comma expression runs left to right, so start has already moved past the old line
        // feed when the next search begins from it.
        for (auto end = text.find ('\n'); end != std::string::npos; start = end + 1, end = text.find ('\n', start))
            lines.push_back (text.substr (start, end - start));

        return lines;
    }

    // GoogleTest builds a new fixture for each test, so the panel, its statistics and its row
    // counter start fresh every time.
    class ChatDiagnostics : public testing::Test
    {
    protected:
        ChatComponent& chat() { return rig.panel(); }

        /** A bound evidence answer about the master. */
        void boundAnswer()
        {
            // The binding and the pending flag are set again on each call, before the answer is
            // handed straight to the panel. That lets a test deliver several answers in a row with
            // no request sent and no service running.
            auto& binding = ChatAccess::binding (chat());
            binding = {};
            binding.family = RouteFamily::MASTERING;
            binding.subjectKey = "master";
            ChatAccess::promptState (chat()).v2RequestPending = true;
            chat().handleModelResponse (true, "Master is fine.");
        }

        CaptureRig rig;
    };
}

//==============================================================================
TEST_F (ChatDiagnostics, TheDiagnosticsAreOneLineOfThirtyEightMembersInOrder)
{
    chat().writeV2Diagnostics();
    const auto bytes = dataFileBytes ("v2_diagnostics.json");
    ASSERT_FALSE (bytes.empty());
    // The whole object has to stay on one line, with no line break even at its end.
    EXPECT_EQ (bytes.find_first_of ("\r\n"), std::string::npos);
    // The raw text is checked because parsing would lose the spacing after colons and commas. The
    // expected prefix stops at the opening quote of the time, the first value that differs from
    // run to run.
    EXPECT_TRUE (bytes.starts_with (R"({"v2_active": true, "v2_legacy_hits": 0, "v2_master_read_fail": 0, )"
                                    R"("v2_capture_gen": 0, "plugin_version": "0.8.5", "shm_schema": 18, )"
                                    R"("active_readers": 0, "written_utc": ")"))
        << bytes;

    const auto diagnostics = readDiagnostics();
    // This raw pointer belongs to the parsed value above, which has to stay alive as long as the
    // pointer and its properties are used.
    auto* object = diagnostics.getDynamicObject();
    ASSERT_NE (object, nullptr);

    const char* const keys[] = {
        "v2_active", "v2_legacy_hits", "v2_master_read_fail", "v2_capture_gen", "plugin_version", "shm_schema",
        "active_readers", "written_utc", "mastering_trigger", "recording_ticks", "silence_ticks_peak",
        "mastering_active", "recording_ms", "silence_ms_peak", "worst_tick_gap_ms", "tick_work_ms_max",
        "tick_work_ms_avg", "paint_ms_max", "paint_ms_avg", "paint_calls", "editor_tick_interval_ms",
        "editor_tick_work_ms", "editor_tick_work_ms_max", "editor_tick_count", "note_thread_split",
        "note_editor_tick", "observed_ticks_per_s", "note_mastering_trigger", "note_timer_rate", "refusals",
        "refusal_count", "refusal_not_measured", "refusal_not_calibrated", "refusal_not_comparable",
        "refusal_unspecified", "note_refusals", "note_v2_legacy_hits", "note_v2_master_read_fail",
    };
    // The property set keeps the order in which members were parsed, so an index here is a
    // position in the file. The size is asserted first because the loop reads the 38 expected
    // names by the same index.
    const auto& properties = object->getProperties();
    ASSERT_EQ (properties.size(), 38);

    for (int i = 0; i < 38; ++i)
        EXPECT_EQ (properties.getName (i).toString(), keys[i]) << i;

    // Before any capture.
    EXPECT_EQ (diagnostics["mastering_trigger"].toString(), "none");
    // A rate or average with nothing to divide by is written as "n/a", so it can't be taken for a
    // measured zero. The editor's two figures below follow another rule and read "0.00".
    EXPECT_EQ (diagnostics["observed_ticks_per_s"].toString(), "n/a");
    EXPECT_EQ (diagnostics["tick_work_ms_avg"].toString(), "n/a");
    EXPECT_EQ (diagnostics["paint_ms_avg"].toString(), "n/a");
    EXPECT_EQ (diagnostics["editor_tick_interval_ms"].toString(), "0.00");
    EXPECT_EQ (diagnostics["editor_tick_work_ms"].toString(), "0.00");
    EXPECT_TRUE (diagnostics["refusals"].isArray());
    EXPECT_EQ ((int) diagnostics["refusal_count"], 0);

    // The two arrays are matched by position, so a note added to one needs its partner at the same
    // place in the other, and the loop bound must follow.
    const juce::var notes[] = { diagnostics["note_thread_split"], diagnostics["note_editor_tick"],
                                diagnostics["note_mastering_trigger"], diagnostics["note_timer_rate"],
                                diagnostics["note_refusals"], diagnostics["note_v2_legacy_hits"],
                                diagnostics["note_v2_master_read_fail"] };
    const char* const expected[] = { noteN1, noteN2, noteN3, noteN4, noteN5, noteN6, noteN7 };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (notes[i].toString(), expected[i]) << "N" << (i + 1);

    // The match covers the whole string: date, time with exactly three decimals, then either Z or
    // a signed offset with a colon.
    const std::regex isoTime (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))");
    EXPECT_TRUE (std::regex_match (diagnostics["written_utc"].toString().toStdString(), isoTime));
}

TEST_F (ChatDiagnostics, TimingsAreWrittenWithTheirDecimalsAndOnlyWhereTheyCanBeDivided)
{
    // This is a reference to the processor's live statistics, so each change below shows in the
    // next write without any editor being open or ticking.
    auto& editor = rig.processor().editorTickStats();
    editor.tickCount = 1;
    editor.intervalMsTotal = 250.0;
    editor.workMsTotal = 3.0;
    editor.workMsMax = 3.0;
    chat().writeV2Diagnostics();
    // Intervals lie between ticks, so n ticks have n - 1 of them. With one tick the 250.0 total is
    // ignored and "0.00" is written, while the work time is divided by the tick count itself: 3.0
    // / 1 = "3.00". Comparing text also pins the two decimals, which a parsed number would not
    // keep.
    EXPECT_EQ (readDiagnostics()["editor_tick_interval_ms"].toString(), "0.00") << "one tick has no interval";
    EXPECT_EQ (readDiagnostics()["editor_tick_work_ms"].toString(), "3.00");

    // Three ticks have two intervals, so 25.0 / 2 gives "12.50". The work total is still 3.0 from
    // above and is divided by three ticks, which gives "1.00". The maximum is written as it
    // stands.
    editor.tickCount = 3;
    editor.intervalMsTotal = 25.0;
    editor.workMsMax = 12.5;
    auto& capture = ChatAccess::capture (chat());
    auto& stats = AnalyzeCaptureTestAccess::statistics (capture);
    // 100 ticks over 3000 ms is 100 / 3 s, written with one decimal as "33.3".
    stats.recordingTicksReported = 100;
    stats.recordingMs = 3000;
    // The average is 1.0 / 4 = "0.25", and the maximum of 0.6 is padded to "0.60". The paint
    // figures work the same way: 5.0 / 2 = "2.50".
    stats.tickWork.count = 4;
    stats.tickWork.totalMs = 1.0;
    stats.tickWork.maxMs = 0.6;
    stats.paint.count = 2;
    stats.paint.totalMs = 5.0;
    AnalyzeCaptureTestAccess::setTrigger (capture, tonvo::chat::CaptureTrigger::silenceGate);
    chat().writeV2Diagnostics();

    const auto d = readDiagnostics();
    EXPECT_EQ (d["editor_tick_interval_ms"].toString(), "12.50");
    EXPECT_EQ (d["editor_tick_work_ms"].toString(), "1.00");
    EXPECT_EQ (d["editor_tick_work_ms_max"].toString(), "12.50");
    EXPECT_EQ ((int) d["editor_tick_count"], 3);
    EXPECT_EQ (d["observed_ticks_per_s"].toString(), "33.3");
    EXPECT_EQ (d["tick_work_ms_avg"].toString(), "0.25");
    EXPECT_EQ (d["tick_work_ms_max"].toString(), "0.60");
    EXPECT_EQ (d["paint_ms_avg"].toString(), "2.50");
    EXPECT_EQ ((int) d["paint_calls"], 2);
    EXPECT_EQ (d["mastering_trigger"].toString(), "silence_gate");
}

TEST_F (ChatDiagnostics, TheRefusalsOfTheLastRequestWithTheirKindsAndValues)
{
    // The three refusals cover the different ways an entry can be written: one without a reading,
    // one whose reading is not a number, and one whose kind is cast from 9 and has to fall back to
    // "UNSPECIFIED".
    PackageRefusal notSupplied { "master", "lufs_integrated", "not asserted", RefusalKind::NOT_SUPPLIED };
    PackageRefusal notCalibrated { "chip:4", "attack_time_ms", "no range", RefusalKind::NOT_CALIBRATED, true,
                                   std::nan (""), "ms", "" };
    PackageRefusal other { "ref:1", "width", "odd", static_cast<RefusalKind> (9), true, 1.5, "", "1.5" };
    // Replaces the evidence path's own list, so the next write reports these as the refusals of
    // the last request although none was made.
    EvidencePathTestAccess::refusals (ChatAccess::evidence (chat())) = { notSupplied, notCalibrated, other };
    chat().writeV2Diagnostics();

    const auto bytes = dataFileBytes ("v2_diagnostics.json");
    // JSON has no form for NaN, so the reading becomes null while the member stays in place.
    // Searching the raw text also fixes the order of the members, with display before unit.
    EXPECT_NE (bytes.find (R"({"source": "chip:4", "metric": "attack_time_ms", "reason": "no range", )"
                           R"("kind": "NOT_CALIBRATED", "measured": null, "display": "", "unit": "ms"})"),
               std::string::npos)
        << bytes;

    const auto d = readDiagnostics();
    ASSERT_EQ (d["refusals"].size(), 3);
    // The entries keep the order of the list. NOT_SUPPLIED is written under another name,
    // "NOT_MEASURED", and the counter for it uses that name too.
    EXPECT_EQ (d["refusals"][0]["kind"].toString(), "NOT_MEASURED");
    // Without a reading the three members are left out altogether. An absent member therefore
    // means that nothing arrived, and a null one that something arrived which can't be written as
    // a number.
    EXPECT_FALSE (d["refusals"][0].hasProperty ("measured") || d["refusals"][0].hasProperty ("display")
                  || d["refusals"][0].hasProperty ("unit"));
    EXPECT_EQ (d["refusals"][2]["kind"].toString(), "UNSPECIFIED");
    EXPECT_DOUBLE_EQ ((double) d["refusals"][2]["measured"], 1.5);
    // The total counts each entry once, and the four kinds add up to it: 1 + 1 + 0 + 1 = 3.
    EXPECT_EQ ((int) d["refusal_count"], 3);
    EXPECT_EQ ((int) d["refusal_not_measured"], 1);
    EXPECT_EQ ((int) d["refusal_not_calibrated"], 1);
    EXPECT_EQ ((int) d["refusal_not_comparable"], 0);
    EXPECT_EQ ((int) d["refusal_unspecified"], 1);
}

//==============================================================================
TEST_F (ChatDiagnostics, TheTrendFileGetsItsHeaderWhenNewAndARowPerBoundAnswer)
{
    // The first answer finds no trend file, so it creates one with the header before adding its
    // row.
    boundAnswer();
    auto text = dataFileBytes ("ui_thread_trend.tsv");
    ASSERT_TRUE (text.starts_with (trendHeader)) << text;

    // Taken after the first answer and compared with all six rows below, so a component added per
    // message would show up as a difference.
    const auto components = tonvo::chat::countComponentsRecursive (ChatAccess::transcript (chat()));

    for (int i = 0; i < 5; ++i)
        boundAnswer();

    text = dataFileBytes ("ui_thread_trend.tsv");
    // Checked before splitting, because splitLines would silently drop a last row that lacks its
    // line feed.
    ASSERT_TRUE (text.ends_with ("\n"));
    const auto lines = splitLines (text.substr (std::string (trendHeader).size()));
    ASSERT_EQ (lines.size(), 6u);

    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        juce::StringArray fields;
        // The empty third argument means no quote characters, so a quote in a row would not join
        // fields and the tabs alone separate them.
        fields.addTokens (juce::String (lines[i]), "\t", "");
        ASSERT_EQ (fields.size(), 10) << lines[i];
        // Rows are numbered from one, so row 0 of the vector carries "1". The message count below
        // runs in step because each answer adds one message and no user message is sent.
        EXPECT_EQ (fields[1], juce::String ((int) i + 1));
        EXPECT_EQ (fields[2], juce::String (components)) << "flat however many messages arrive";
        EXPECT_EQ (fields[3], juce::String ((int) i + 1)) << "the transcript's messages";
        // No capture has run, so the chat timer has no rate. This file writes that as "0.0", where
        // the JSON file has "n/a".
        EXPECT_EQ (fields[7], "0.0");
        EXPECT_EQ (fields[9], "0.00");
    }

    // A deleted file starts again with its header; the row number goes on.
    std::filesystem::remove (dataFilePath ("ui_thread_trend.tsv"));
    boundAnswer();
    text = dataFileBytes ("ui_thread_trend.tsv");
    ASSERT_TRUE (text.starts_with (trendHeader));
    const auto row = splitLines (text.substr (std::string (trendHeader).size()));
    ASSERT_EQ (row.size(), 1u);
    EXPECT_NE (row[0].find ("\t7\t"), std::string::npos);
    // 1 + 5 + 1 answers. The panel keeps the number itself, so deleting the file doesn't set it
    // back.
    EXPECT_EQ (chat().trendRowCount(), 7);
}

TEST_F (ChatDiagnostics, ALinkPlantedAtADiagnosticFileLeavesItsTargetAlone)
{
    const auto outside = TestSandbox::caseFolder() / "outside.txt";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the links are made.
    std::ofstream (outside) << "keep me";
    // The links go in before the panel has written anything, so their folder has to be made here
    // first.
    std::filesystem::create_directories (dataFilePath ("").parent_path());
    std::filesystem::create_symlink (outside, dataFilePath ("v2_diagnostics.json"));
    std::filesystem::create_symlink (outside, dataFilePath ("ui_thread_trend.tsv"));

    // One bound answer writes both diagnostic files, so both links are put to the test by this
    // call.
    boundAnswer();

    EXPECT_EQ (fileBytes (outside), "keep me");
    // The JSON file is written anew each time, so the link can give way to a regular file.
    EXPECT_FALSE (std::filesystem::is_symlink (dataFilePath ("v2_diagnostics.json"))) << "replaced by a file of its own";
    EXPECT_TRUE (readDiagnostics().hasProperty ("v2_active"));
    EXPECT_TRUE (std::filesystem::is_symlink (dataFilePath ("ui_thread_trend.tsv"))) << "not followed, not replaced";
    // The row number moves on although no row could be written, so it counts answers and not lines
    // on disk.
    EXPECT_EQ (chat().trendRowCount(), 1);
}

TEST_F (ChatDiagnostics, WithoutADataFolderNothingIsWrittenAndNothingFails)
{
    // A regular file stands where the configuration folder should be, so no folder can be created
    // below it and each write has to fail.
    const auto blocked = TestSandbox::caseFolder() / "not-a-folder";
    std::ofstream (blocked) << "x";
    const ScopedVariable config ("XDG_CONFIG_HOME", blocked.c_str());

    boundAnswer();
    EXPECT_EQ (chat().trendRowCount(), 1);
    // The answer still reaches the transcript, so a failed diagnostic write doesn't stop the
    // handling of a response.
    EXPECT_EQ (rig.lastMessage(), "Master is fine.");
    EXPECT_EQ (fileBytes (blocked), "x");
}

//==============================================================================
TEST_F (ChatDiagnostics, TheChainReportIsWrittenOncePerArmingWithTheReadersLosses)
{
    AdviceServiceStandIn standIn;
    ASSERT_TRUE (standIn.start());
    useAdviceAddress (standIn.url());
    standIn.script ("/ai", { Reply::json (200, R"({"choices":[{"message":{"content":"Fine."}}]})") });

    // The variable has to be set before the arming below, which is when the trace ring is switched
    // on.
    const ScopedVariable trace ("TONVO_V2_CHAIN_TRACE", "1");
    rig.connectPlayingReader (3, "Kick", -14.0f, -10.0f);
    chat().setMode (ChatMode::stem, 3);
    rig.armAndStartPlaying();
    EXPECT_TRUE (traceRing().isEnabled());

    // The report's total of 11 is the two counts of 5 plus one for the line that is not a record.
    // Repeated counts are added up and don't replace each other.
    std::ofstream (dataFilePath ("chain_reader.tsv"), std::ios::app) << "# dropped 5\nnot a record\n# dropped 5\n";
    // 15000 ms is the fixed window of a Stem capture, so it ends by itself here and the request
    // goes out.
    rig.tickFor (15000, 1000);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));

    const auto report = dataFileBytes ("chain_report.txt");
    EXPECT_TRUE (report.starts_with ("TONVO CHAIN AGREEMENT REPORT\r\n")) << report;
    EXPECT_NE (report.find ("dropped records    : 11\r\n"), std::string::npos) << report;
    // The first line feed in the text must be the one that belongs to the first CR LF pair, so a
    // bare line feed before it would fail.
    EXPECT_EQ (report.find ("\n"), report.find ("\r\n") + 1) << "CR LF endings";
    // Ending the capture switches the trace off again, which is why the next request leaves no
    // report.
    EXPECT_FALSE (traceRing().isEnabled());

    // The first report is removed so that a second one would be noticed. The question below does
    // reach the service, as the request count of 2 shows, so the missing file isn't due to a
    // missing request.
    std::filesystem::remove (dataFilePath ("chain_report.txt"));
    chat().sendUserMessage ("how is the kick");
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! chat().requests().isAwaitingAnswer(); }));
    EXPECT_EQ (standIn.requestCount(), 2);
    EXPECT_FALSE (std::filesystem::exists (dataFilePath ("chain_report.txt"))) << "one report per arming";
}
