/*
 * Gathers timing counters, refusals and answer texts from the running chat and writes them to
 * files in the application-data folder. Most writes go through two helpers, one that replaces a
 * whole file and one that appends; the chain report is handed to its own writer. Each method
 * builds its complete text first and passes it on in one call. The answer dump is shared: a text
 * answer replaces the file, while an evidence answer is added at its end, so a text answer also
 * removes the evidence entries before it. The ChatComponent methods return nothing, so a failed
 * write ends here.
 */
#include "chat/ChatDiagnostics.h"

#include "chat/ChatComponent.h"
#include "chat/DiagnosticTexts.h"
#include "chat/client/AdviceClientTexts.h"
#include "chat/client/ChatMode.h"
#include "evidence/chain/ChainReportFile.h"
#include "evidence/session/EvidenceSession.h"
#include "platform/NumberText.h"
#include "platform/UserFolders.h"
#include "platform/trace/ChainTraceFiles.h"
#include "platform/trace/TraceRing.h"
#include "processor/TonvoAudioProcessor.h"
#include "reader/ChannelSlotLayout.h"

#include <fcntl.h>
#include <filesystem>
#include <string>

using tonvo::evidence::EvidenceRequestResult;
using tonvo::evidence::RefusalKind;

using tonvo::reader::ChannelSlotHeader;

using tonvo::platform::traceRing;

namespace texts = tonvo::chat::texts;

namespace
{
    // The folder is asked for again on each call rather than kept. The name must be relative,
    // because operator/ on a path drops the folder when its right side is absolute.
    std::optional<std::filesystem::path> dataFile (const char* fileName)
    {
        if (const auto folder = tonvo::platform::UserFolders::ensureApplicationData())
            return *folder / fileName;

        return std::nullopt;
    }

    std::string utf8 (const juce::String& text) { return text.toStdString(); }

    // The words are part of the file format. NOT_SUPPLIED is written as NOT_MEASURED, matching the
    // refusal_not_measured count. With no default case, a value outside the enum also falls
    // through to UNSPECIFIED.
    const char* refusalKindWord (RefusalKind kind)
    {
        switch (kind)
        {
            case RefusalKind::NOT_SUPPLIED:   return "NOT_MEASURED";
            case RefusalKind::NOT_CALIBRATED: return "NOT_CALIBRATED";
            case RefusalKind::NOT_COMPARABLE: return "NOT_COMPARABLE";
            case RefusalKind::UNSPECIFIED:    break;
        }

        return "UNSPECIFIED";
    }

    juce::String textOf (const std::string& text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }
}

namespace tonvo::chat
{

// The component itself is not counted. A root with two children, one of which has three leaves,
// gives 2 + 3 = 5.
int countComponentsRecursive (const juce::Component& component)
{
    int count = component.getNumChildComponents();

    for (const auto* child : component.getChildren())
        count += countComponentsRecursive (*child);

    return count;
}

bool replaceDataFile (const char* fileName, std::string_view bytes)
{
    const auto file = dataFile (fileName);
    // False covers both a missing folder and a failed replacement; callers cannot tell them apart.
    return file && platform::ChainTraceFiles::replaceFile (*file, bytes);
}

bool appendDataFile (const char* fileName, std::string_view bytes)
{
    const auto file = dataFile (fileName);

    if (! file)
        return false;

    // O_APPEND places each write at the end the file has at that moment, so rows from two writers
    // do not land on the same offset.
    platform::FileDescriptor descriptor (platform::openFileNoFollow (*file, O_WRONLY | O_APPEND | O_CREAT));
    return descriptor.isOpen() && descriptor.writeAll (bytes.data(), bytes.size());
}

void writeTextAnswerDump (const juce::String& raw, const juce::String& shown)
{
    // Starting from a std::string makes every later + a string concatenation. The line feeds are
    // converted once, on the joined text, so those inside the answers are covered too.
    const auto text = std::string (texts::dumpRaw) + utf8 (raw) + texts::dumpCleaned + utf8 (shown) + "\n";
    replaceDataFile (texts::answerDumpFileName, evidence::ChainReportFile::withCarriageReturns (text));
}

juce::String fixedDecimals (double value, int decimals)
{
    return juce::String (platform::NumberText::fixed (value, decimals));
}

} // namespace tonvo::chat

//==============================================================================
using tonvo::chat::fixedDecimals;

// Builds one JSON object and replaces the file with it, so the file describes the latest call and
// keeps nothing of earlier ones. Values passed through fixedDecimals are strings in the JSON, not
// numbers.
void ChatComponent::writeV2Diagnostics()
{
    const auto& editor = processor.editorTickStats();
    const auto& stats = analyzeCapture.statistics();
    const auto& work = stats.tickWork;
    const auto& paint = stats.paint;
    // The var below holds the reference that keeps this object alive. The raw pointer captured by
    // set is valid only as long as that var.
    auto* object = new juce::DynamicObject();
    const juce::var diagnostics (object);
    const auto set = [object] (const char* key, const juce::var& value) { object->setProperty (key, value); };
    const juce::String notApplicable (texts::notApplicable);

    set ("v2_active", evidencePath.isOn());
    set ("v2_legacy_hits", (int) processor.session().getLegacyPromptCount());
    set ("v2_master_read_fail", (int) processor.master().getSnapshotReadFailures());
    set ("v2_capture_gen", (int) processor.getCaptureGeneration());
    set ("plugin_version", tonvo::chat::texts::clientVersion);
    set ("shm_schema", (int) ChannelSlotHeader::schemaVersion);
    set ("active_readers", processor.countLiveChannels());
    set ("written_utc", juce::Time::getCurrentTime().toISO8601 (true));
    set ("mastering_trigger", juce::String (analyzeCapture.triggerText()));
    set ("recording_ticks", stats.recordingTicksReported);
    set ("silence_ticks_peak", stats.silenceTicksPeak);
    set ("mastering_active", stats.masteringActiveReported);
    set ("recording_ms", stats.recordingMs);
    set ("silence_ms_peak", stats.silenceMsPeak);
    set ("worst_tick_gap_ms", stats.worstTickGapMs);
    set ("tick_work_ms_max", fixedDecimals (work.maxMs, 2));
    // The count is tested first to avoid dividing by zero; with no samples the text for "not
    // applicable" stands in place of an average.
    set ("tick_work_ms_avg", work.count < 1 ? notApplicable : fixedDecimals (work.totalMs / work.count, 2));
    set ("paint_ms_max", fixedDecimals (paint.maxMs, 2));
    set ("paint_ms_avg", paint.count < 1 ? notApplicable : fixedDecimals (paint.totalMs / paint.count, 2));
    set ("paint_calls", (int) paint.count);
    // n ticks enclose n - 1 intervals: 101 ticks with a total of 5000 ms give 5000 / 100 = 50.00.
    // Below two ticks there is no interval, and 0.00 is written.
    set ("editor_tick_interval_ms",
         fixedDecimals (editor.tickCount < 2 ? 0.0 : editor.intervalMsTotal / (editor.tickCount - 1), 2));
    set ("editor_tick_work_ms", fixedDecimals (editor.tickCount < 1 ? 0.0 : editor.workMsTotal / editor.tickCount, 2));
    set ("editor_tick_work_ms_max", fixedDecimals (editor.workMsMax, 2));
    set ("editor_tick_count", (int) editor.tickCount);
    set ("note_thread_split", texts::noteThreadSplit);
    set ("note_editor_tick", texts::noteEditorTick);
    // 90 ticks in 3000 ms give 90 * 1000 / 3000 = 30.0. Multiplying by 1000.0 first keeps the
    // division in floating point.
    set ("observed_ticks_per_s",
         stats.recordingMs < 1 ? notApplicable
                               : fixedDecimals (stats.recordingTicksReported * 1000.0 / stats.recordingMs, 1));
    set ("note_mastering_trigger", texts::noteMasteringTrigger);
    set ("note_timer_rate", texts::noteTimerRate);

    juce::Array<juce::var> refusals;
    int notMeasured = 0, notCalibrated = 0, notComparable = 0, unspecified = 0;

    // Each refusal is added to the array once and raises exactly one of the four counters, so
    // these add up to refusal_count.
    for (const auto& refusal : evidencePath.refusals())
    {
        auto* element = new juce::DynamicObject();
        element->setProperty ("source", textOf (refusal.source));
        element->setProperty ("metric", textOf (refusal.metric));
        element->setProperty ("reason", textOf (refusal.reason));
        element->setProperty ("kind", refusalKindWord (refusal.kind));

        // A double, so that the writer puts null for a value that is not finite.
        if (refusal.hasValue)
        {
            // Without a value these three keys are left out altogether, which a reader must tell
            // apart from a measured key that is null.
            element->setProperty ("measured", refusal.value);
            element->setProperty ("display", textOf (refusal.display));
            element->setProperty ("unit", textOf (refusal.unit));
        }

        // From here the var in the array owns the element; until this line nothing else holds a
        // reference to it.
        refusals.add (juce::var (element));

        // The default shares the unspecified counter, so a kind outside the enum is counted the
        // same way refusalKindWord names it.
        switch (refusal.kind)
        {
            case RefusalKind::NOT_SUPPLIED:   ++notMeasured; break;
            case RefusalKind::NOT_CALIBRATED: ++notCalibrated; break;
            case RefusalKind::NOT_COMPARABLE: ++notComparable; break;
            case RefusalKind::UNSPECIFIED:
            default:                          ++unspecified; break;
        }
    }

    set ("refusals", refusals);
    set ("refusal_count", refusals.size());
    set ("refusal_not_measured", notMeasured);
    set ("refusal_not_calibrated", notCalibrated);
    set ("refusal_not_comparable", notComparable);
    set ("refusal_unspecified", unspecified);
    set ("note_refusals", texts::noteRefusals);
    set ("note_v2_legacy_hits", texts::noteLegacyHits);
    set ("note_v2_master_read_fail", texts::noteMasterReadFail);

    // Written on one line, with at most 15 decimals. The JSON writer escapes a carriage return
    // inside a value as a backslash and a letter, so removing raw ones leaves the values intact.
    const auto json = juce::JSON::toString (diagnostics, true, 15).removeCharacters ("\r");
    tonvo::chat::replaceDataFile (texts::diagnosticsFileName, json.toStdString());
}

// The contract and refusals come from the result, but the capture generation is read from the
// processor at the moment of writing.
void ChatComponent::writeChainReport (const EvidenceRequestResult& result)
{
    tonvo::evidence::ChainReportFile::writeForRequest (traceRing(), processor.getCaptureGeneration(), result.contract,
                                                       result.chainRefusals);
}

void ChatComponent::appendUiThreadTrendRow()
{
    // The row number goes on even when a write fails, so a lost row shows as a gap.
    ++trendRows;

    // The folder is needed here to look at the file before the append; appendDataFile finds it
    // again for itself.
    const auto folder = tonvo::platform::UserFolders::ensureApplicationData();

    if (! folder)
        return;

    const auto& editor = processor.editorTickStats();
    const auto& stats = analyzeCapture.statistics();
    // Without recording time the rate is 0.0, not a text as in the JSON file, so the column stays
    // numeric.
    const auto ticksPerSecond = stats.recordingMs <= 0 ? 0.0 : stats.recordingTicksReported * 1000.0 / stats.recordingMs;
    const auto editorWork = editor.tickCount <= 0 ? 0.0 : editor.workMsTotal / editor.tickCount;

    juce::String row;
    // Ten tab-separated columns, identified by position alone. The header is written only to a new
    // file, so adding or moving a column leaves existing files with a header that no longer fits.
    row << juce::Time::getCurrentTime().toISO8601 (true) << "\t" << trendRows << "\t"
        << tonvo::chat::countComponentsRecursive (transcript) << "\t" << (int) transcript.getEntries().size() << "\t"
        << (int) transcript.paintCount << "\t" << fixedDecimals (transcript.paintMsTotal, 2) << "\t"
        << fixedDecimals (transcript.paintMsMax, 2) << "\t" << fixedDecimals (ticksPerSecond, 1) << "\t"
        << stats.worstTickGapMs << "\t" << fixedDecimals (editorWork, 2) << "\n";

    // Whatever stands at the path (a link, a folder) counts as there: it is not replaced
    // by a fresh file, and the append below does not follow it.
    const auto file = *folder / texts::trendFileName;
    // Passing an error code keeps a failed lookup from throwing.
    std::error_code error;
    // This must be settled before the append, which creates the file. A file that exists but is
    // empty counts as there and gets no header.
    const bool isNew = ! std::filesystem::exists (std::filesystem::symlink_status (file, error));

    tonvo::chat::appendDataFile (texts::trendFileName, (isNew ? std::string (texts::trendHeader) : std::string())
                                                           + row.toStdString());
}

void ChatComponent::appendEvidenceAnswerDump (ChatMode answerMode, bool ok, const juce::String& raw)
{
    // The name can be null, and appending a null pointer to a std::string is undefined, hence the
    // fallback word below.
    const auto* modeName = tonvo::chat::chatModeName (static_cast<int> (answerMode));

    std::string text = texts::dumpEvidenceOpening;
    text += modeName != nullptr ? modeName : texts::unknownModeName;
    text += texts::dumpSkill + proficiency.toStdString();
    text += texts::dumpOk;
    text += ok ? "1" : "0";
    text += texts::dumpAt + juce::Time::getCurrentTime().toISO8601 (true).toStdString();
    text += texts::dumpEvidenceClosing + raw.toStdString() + "\n";

    tonvo::chat::appendDataFile (texts::answerDumpFileName, tonvo::evidence::ChainReportFile::withCarriageReturns (text));
}
