/*
 * Holds the wording of three diagnostic files as constants, with no logic of its own. The figures
 * and field names inside the notes are prose that no compiler checks, so a changed timer rate,
 * threshold or field name must be carried over by hand. The constants share the namespace
 * tonvo::chat::texts with the panel's own texts, so a name may be used in only one of the two
 * headers.
 */
#pragma once

// The fixed texts of the chat's diagnostic files, side by side: file names, the notes
// "v2_diagnostics.json" carries for whoever reads it, the timing file's header and the
// answer dump's labels.

namespace tonvo::chat::texts
{

inline constexpr const char* diagnosticsFileName = "v2_diagnostics.json";
// Rows go under a header of ten tab-separated columns, from utc to editor_timer_work_ms; a row
// must keep that number and order or its values land under the wrong names.
inline constexpr const char* trendFileName = "ui_thread_trend.tsv";
inline constexpr const char* answerDumpFileName = "last_response.txt";

inline constexpr const char* notApplicable = "n/a";

//==============================================================================
// The notes of "v2_diagnostics.json".
inline constexpr const char* noteThreadSplit =
    "DEBUG ONLY. observed_ticks_per_s says the timer is starved; these say by what. tick_work_ms is time INSIDE "
    "timerCallback. paint_ms is time inside ChatComponent::paint, which JUCE runs separately AFTER the callback "
    "returns -- timing the callback alone would miss the repaint cost entirely. Tick period is 30 ms. If both figures "
    "are small while the interval is ~100 ms, the thread is owned by something OUTSIDE ChatComponent and the repaint "
    "work is not the remaining cost.";
// The figures follow from the rate: 4 Hz is one callback per 250 ms, so 200 ms of work takes 80
// percent of the thread, while 5 ms takes 2 percent.
inline constexpr const char* noteEditorTick =
    "DEBUG ONLY. The editor's own timer is nominally 4 Hz, so editor_tick_interval_ms should read ~250. "
    "editor_tick_work_ms is how long each of its callbacks takes; it walks all 32 channel chips. At 4 Hz, ~200 ms of "
    "work per callback would consume most of the message thread and would explain the starvation. ~1-5 ms would "
    "exonerate it, which does NOT by itself point at the host: message-thread work in this plug-in that is not "
    "timer-driven -- async updates, layout, component callbacks, response handling -- has not been measured yet.";
// Spells out the possible trigger names, so a new or renamed trigger needs its entry here.
inline constexpr const char* noteMasteringTrigger =
    "DEBUG ONLY -- never an evidence field. Which path finalized the last capture: silence_gate (master peak under -60 "
    "dBFS for ~2 s), transport_stop (DAW transport halted), manual (user pressed Analyze), fixed_window (Stem/Full Mix "
    "15 s), none (never fired). mastering_active false means end-detection was never armed.";
// Worked example: 150 ticks over 15000 ms are 10 per second, against the nominal 1000 / 30, about
// 33.
inline constexpr const char* noteTimerRate =
    "DEBUG ONLY. The thresholds are ELAPSED MILLISECONDS -- the tick counts no longer decide anything and survive only "
    "to measure timer delivery. observed_ticks_per_s is recording_ticks over recording_ms: the timer is nominally "
    "33/s, so a lower figure is the UI thread falling behind, and worst_tick_gap_ms is the single worst delivery gap "
    "an average would hide. This is a MEASUREMENT of the rate, not an inference from how long something took.";
inline constexpr const char* noteRefusals =
    "Every refusal of the LAST request, complete and untruncated. NOT_MEASURED means nothing arrived to judge. "
    "NOT_CALIBRATED means the reading is real and was sent, and there is no range to judge it against. The two are "
    "different claims and are never merged.";
// Names the same environment variable that EvidencePath::create tests. With it set no evidence
// session is made, and a question sent by the text path then raises the count.
inline constexpr const char* noteLegacyHits =
    "Entries into a DISPLACED legacy prompt builder. MUST be 0 on a healthy V2 build. A zero is only meaningful if the "
    "counter can be shown to fire: set TONVO_V2_FORCE_LEGACY=1, run one Analyze, and this must go above zero.";
// A seqlock reader discards its copy when a writer changed the data meanwhile; the note tells the
// reader that such a loss is reported as missing.
inline constexpr const char* noteMasterReadFail =
    "The master V2 seqlock read lost its race. Non-zero means a request was answered with the master MISSING rather "
    "than with a fabricated default. That is the correct behaviour, not a silent failure.";

//==============================================================================
// "ui_thread_trend.tsv": the header of a new file, then one row per filed answer.
inline constexpr const char* trendHeader =
    "# TONVO UI-thread trend -- one row per analysis, APPENDED.\n"
    "# transcript_component_count is expected FLAT (the transcript is a\n"
    "# custom renderer, not one component per message). message count and\n"
    "# transcript paint are what can grow. chat timer is nominally 33/s.\n"
    "utc\tanalysis\ttranscript_component_count\ttranscript_message_count\ttranscript_paint_count\t"
    "transcript_paint_ms_total\ttranscript_paint_ms_max\tchat_timer_ticks_per_s\tchat_timer_worst_gap_ms\t"
    "editor_timer_work_ms\n";

//==============================================================================
// "last_response.txt".
inline constexpr const char* dumpRaw = "=== RAW ===\n";
// The leading line break puts the heading on its own line even if the raw answer does not end in
// one.
inline constexpr const char* dumpCleaned = "\n=== CLEANED ===\n";
// Begins a single heading line: each label below starts with two spaces to part it from the value
// before, and the closing piece ends the line.
inline constexpr const char* dumpEvidenceOpening = "\n=== V2 RESPONSE  context=";
inline constexpr const char* dumpSkill = "  skill=";
inline constexpr const char* dumpOk = "  ok=";
inline constexpr const char* dumpAt = "  at=";
inline constexpr const char* dumpEvidenceClosing = " ===\n";
inline constexpr const char* unknownModeName = "unknown";

} // namespace tonvo::chat::texts
