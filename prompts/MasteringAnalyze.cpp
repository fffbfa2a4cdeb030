/*
 * Runs a mastering analysis request from gate checks to dispatch, and builds the texts it sends.
 * The run picks a capture, refuses one that is near silent or too short, and then gathers history,
 * earlier advice, a baseline and the difference to the previous capture into slots beside the main
 * prompt. That difference is built by first asking whether the two captures can be compared at
 * all, then listing judged metrics, plain metrics and band balance. The prompt state links one run
 * to the next: it must be read for the previous capture before the current one is stored in it.
 */
#include "prompts/MasteringAnalyze.h"

#include "evidence/wire/RequestBody.h"
#include "evidence/wire/WireWords.h"
#include "prompts/AdviceSummaries.h"
#include "prompts/AntiPatternFlags.h"
#include "prompts/LanguageTexts.h"
#include "prompts/MasterReadings.h"
#include "prompts/PlainText.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTexts.h"
#include "prompts/ReferenceComparison.h"
#include "prompts/TextRequestFrame.h"
#include "prompts/TextRequestPath.h"

#include <cmath>

using tonvo::processor::AudioAnalysis;

using tonvo::evidence::bandKey;
using tonvo::evidence::ChangeStatus;
using tonvo::evidence::CharacterPolicy;
using tonvo::evidence::compareCaptures;
using tonvo::evidence::judgeMetric;
using tonvo::evidence::metricChange;
using tonvo::evidence::MetricVerdict;
using tonvo::evidence::ToleranceBand;

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::SourceKind;
using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidLra;
using tonvo::analyzer::ValidSpectralSlope;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidTruePeak;

namespace tonvo::prompts
{

namespace
{
    using numbers::fixed;

    /** Both loudness readings below this is a capture of near-silence, LUFS. */
    constexpr float nearSilenceLufs = -55.0f;
    /** A shorter capture cannot carry a master verdict, s. */
    constexpr float shortestCaptureSec = 2.0f;
    /** A true peak above this is not a clean master, dBTP. */
    constexpr float cleanTruePeakDb = -1.0f;
    /** How much of the previous answer goes back to the model, code points. */

    constexpr double bandChangeThreshold = 0.2;

    // The reanalysis rows, in the order their lines are written.
    constexpr ToleranceChangeRow toleranceRows[] {
        { "LUFS integrated", "lufs_integrated", ValidLoudness, 1, 0.2, CharacterPolicy::TOWARD_HIGH },
        { "True peak", "true_peak", ValidTruePeak, 1, 0.1, CharacterPolicy::ENVELOPE_ONLY },
        { "LRA", "lra", ValidLra, 1, 0.2, CharacterPolicy::ENVELOPE_ONLY },
        { "Stereo width", "stereo_width", ValidStereo, 2, 0.02, CharacterPolicy::ENVELOPE_ONLY },
    };

    // The case numbers are positions in toleranceRows, so a row moved or added there needs the
    // same change here. The default serves the last row, stereo width.
    float toleranceValue (const AudioAnalysis& a, std::size_t row)
    {
        switch (row)
        {
            case 0:  return a.integratedLufs;
            case 1:  return a.truePeakDb;
            case 2:  return a.lra;
            default: return a.stereoWidth;
        }
    }

    // Metrics without a judged range; their lines only say that a value moved. The third field is
    // the smallest move worth a line, in the metric's own unit, and correlation has an empty unit
    // because it is a bare number.
    constexpr MetricChangeRow metricRows[] {
        { "Peak", ValidLevel, 0.2f, "dBFS" },
        { "RMS", ValidLevel, 0.2f, "dBFS" },
        { "Crest/dynamics", ValidDynamics, 0.2f, "dB" },
        { "Spectral slope", ValidSpectralSlope, 0.2f, "dB/oct" },
        { "Stereo correlation", ValidStereo, 0.03f, "" },
    };

    // Follows the order of metricRows in the same way as toleranceValue follows its table, with
    // the default serving stereo correlation.
    float metricValue (const AudioAnalysis& a, std::size_t row)
    {
        switch (row)
        {
            case 0:  return a.samplePeakDb;
            case 1:  return a.activeRmsDb;
            case 2:  return a.dynamicRangeDb;
            case 3:  return a.spectralSlopeDbPerOct;
            default: return a.stereoCorrelation;
        }
    }

    // Compares each band's level relative to the active RMS, so a plain gain change cancels out. A
    // band at -18 dB with an RMS of -14 dB is -4.0; raise both by 3 dB and it is still -4.0, with
    // no line. If only the band rises to -17 dB, it becomes -3.0 and the line shows "-4.0 -> -3.0"
    // once the change counts as more than UNCHANGED.
    void appendBandBalanceLines (const AudioAnalysis& previous, const AudioAnalysis& current, const juce::String& genre,
                                 std::string& out, const PromptTolerances& tolerances)
    {
        const auto both = [&] (std::uint64_t bit) { return previous.hasValidity (bit) && current.hasValidity (bit); };

        // Both captures need both bits, since the difference uses the band level and the RMS of
        // each side.
        if (! both (ValidBands) || ! both (ValidLevel))
            return;

        const auto ranges = tolerances.bandTolerances (genre, "master");

        for (std::size_t band = 0; band < ranges.bands.size(); ++band)
        {
            const auto& range = ranges.bands[band];

            // A band the genre gives no range for cannot be called better or worse, so it is left
            // out.
            if (! range.valid)
                continue;

            const ToleranceBand judged { (double) range.min, (double) range.max, true, CharacterPolicy::ENVELOPE_ONLY };
            const std::string key = bandKey ((int) band);
            const auto before = judgeMetric (key, (double) (previous.bandDb[band] - previous.activeRmsDb), true, judged, 1);
            const auto after = judgeMetric (key, (double) (current.bandDb[band] - current.activeRmsDb), true, judged, 1);
            const auto change = metricChange (before, after, bandChangeThreshold);

            // Unchanged bands are dropped to keep the list short, whereas an unchanged tolerance
            // metric still gets its line.
            if (change.status == ChangeStatus::UNCHANGED)
                continue;

            out += std::string ("  ") + texts::bandNames[band] + texts::bandBalanceChange + fixed (before.value, 1)
                 + " -> " + fixed (after.value, 1) + " | " + evidence::changeStatusName (change.status) + "\n";
        }
    }

    std::string platformCompliance (const AudioAnalysis& m)
    {
        std::string text = texts::platformComplianceHeading;
        text += texts::complianceIntegrated + fixed (m.integratedLufs, 1) + " LUFS\n";
        text += texts::complianceTruePeak + fixed (m.truePeakDb, 1) + " dBTP\n";

        // Sample clipping and true peak clipping are separate flags, so either note can appear
        // without the other, or both together.
        if (m.clipping)
            text += texts::complianceSampleClipping;

        if (m.truePeakClip)
            text += texts::complianceTruePeakOver;

        return text;
    }


    // The exit for every refusal after the chat was locked. The request state has to be released
    // here, because no request will follow to do it and the chat would stay locked.
    void refuse (TextRequestChat& chat, const char* message)
    {
        chat.releaseRequestState();
        chat.postNotice (message);
    }
}

//==============================================================================
MeasurementCoreV2::Snapshot masterSnapshotToCaptureResult (const AudioAnalysis& analysis)
{
    // Fills in the parts of a capture that a text analysis holds; everything else keeps its
    // default. Band, dynamics and slope bits are not carried over, as the change lines read those
    // straight from the two analyses.
    MeasurementCoreV2::Snapshot result;
    result.identity.captureId = analysis.captureId;
    result.identity.generation = analysis.generation;
    // Both sides of a comparison get the same source kind and id, so two master captures always
    // present themselves as the same source.
    result.identity.sourceKind = (std::uint8_t) SourceKind::masterBus;
    result.identity.sourceId = texts::masterCaptureSourceId;
    result.identity.transportStartSample = analysis.transportStartSample;
    result.identity.transportEndSample = analysis.transportEndSample;
    result.durationSec = analysis.durationSec;
    result.activeRmsDb = analysis.activeRmsDb;
    result.stereoWidth = analysis.stereoWidth;
    result.signalFingerprint = analysis.signalFingerprint;

    const auto flag = [&analysis] (std::uint64_t bit) { return (std::uint8_t) (analysis.hasValidity (bit) ? 1 : 0); };
    result.validityFlags.validLevel = flag (ValidLevel);
    result.validityFlags.validTruePeak = flag (ValidTruePeak);
    result.validityFlags.validLoudness = flag (ValidLoudness);
    result.validityFlags.validLra = flag (ValidLra);
    result.validityFlags.validStereo = flag (ValidStereo);
    return result;
}

void appendToleranceChangeLine (const AudioAnalysis& previous, const AudioAnalysis& current, const juce::String& genre,
                                std::string& out, const ToleranceChangeRow& row, float previousValue,
                                float currentValue, const PromptTolerances& tolerances)
{
    // Both captures are judged against the range of the one genre passed in, so a change of genre
    // between the runs cannot pass for a change in the sound.
    const auto before = makeMasterMetricVerdict (previous, genre, row.toleranceKey, previousValue, row.validityBit,
                                                 row.decimals, row.policy, tolerances);
    const auto after = makeMasterMetricVerdict (current, genre, row.toleranceKey, currentValue, row.validityBit,
                                                row.decimals, row.policy, tolerances);

    // A change needs two measured ends; if either is missing there is no line, not even a
    // NOT_MEASURED one.
    if (! before.measured || ! after.measured)
        return;

    const auto change = metricChange (before, after, row.threshold);
    out += std::string ("  ") + row.label + ": " + fixed (before.value, row.decimals) + " -> "
         + fixed (after.value, row.decimals);

    // Without a range (no master profile for the genre) neither value has a position,
    // and metricChange calls any move beyond the threshold DEGRADED: a verdict the data
    // cannot support. Such a move is a plain change here.
    const bool unjudged = before.position == MetricVerdict::Position::none && after.position == MetricVerdict::Position::none;

    // Only a real move is reworded. An unjudged value that stayed within the threshold keeps its
    // UNCHANGED status through the branch below.
    if (unjudged && change.status != ChangeStatus::UNCHANGED)
        out += texts::plainChange;
    else
        out += std::string (" | ") + evidence::changeStatusName (change.status) + "\n";
}

void appendMetricChangeLine (const AudioAnalysis& previous, const AudioAnalysis& current, std::string& out,
                             const MetricChangeRow& row, float previousValue, float currentValue)
{
    if (! previous.hasValidity (row.validityBit) || ! current.hasValidity (row.validityBit))
        return;

    // Written as a negated comparison so that a difference that is not a number also leaves
    // without a line; a plain "less than" would let it through. A peak going from -3.0 to -2.9 is
    // below 0.2 and skipped, while -3.0 to -2.5 is reported.
    if (! (std::abs (currentValue - previousValue) >= row.threshold))
        return;

    // Two decimals are needed because the correlation threshold is 0.03: a move from 0.81 to 0.84
    // would vanish at one decimal.
    out += std::string ("  ") + row.label + ": " + fixed (previousValue, 2) + " -> " + fixed (currentValue, 2);

    if (*row.unit != '\0')
        out += std::string (" ") + row.unit;

    out += texts::plainChange;
}

std::string buildMasterReanalysis (const AudioAnalysis& previous, const AudioAnalysis& current,
                                   const juce::String& genre, const PromptTolerances& tolerances)
{
    // The comparison decides which of three texts is returned: not comparable with the reason,
    // same audio with the fingerprint distance, or the full list of changes.
    const auto comparison = compareCaptures (masterSnapshotToCaptureResult (previous),
                                             masterSnapshotToCaptureResult (current));

    if (! comparison.comparable)
        return texts::reanalysisNotComparable + comparison.reason + texts::reanalysisNotComparableRule;

    const auto distance = fixed (comparison.fingerprintDistance, 4);

    // When the audio counts as the same, the metric lines are held back, so small measuring
    // differences are not presented as the result of an edit.
    if (! comparison.audioChanged)
        return texts::reanalysisUnchanged + distance + texts::reanalysisUnchangedRule;

    std::string text = texts::reanalysisHeading;
    text += texts::reanalysisComparable + distance + "\n";

    // Row index, table entry and the two values must belong together, which is why the same index
    // goes to the table and to both value lookups.
    for (std::size_t row = 0; row < std::size (toleranceRows); ++row)
        appendToleranceChangeLine (previous, current, genre, text, toleranceRows[row], toleranceValue (previous, row),
                                   toleranceValue (current, row), tolerances);

    for (std::size_t row = 0; row < std::size (metricRows); ++row)
        appendMetricChangeLine (previous, current, text, metricRows[row], metricValue (previous, row),
                                metricValue (current, row));

    appendBandBalanceLines (previous, current, genre, text, tolerances);
    text += texts::reanalysisRule;
    return text;
}

// Puts the user message together in reading order: measurements, delivery figures, mix summary,
// references, flags, genre. The readings are judged with the genre stored in the analysis, while
// the flags and the closing line use the genre argument.
std::string buildMasteringPrompt (const AudioAnalysis& current, const juce::String& mixSummary, const juce::String& genre,
                                  const ProcessorReads& processor, const PromptTolerances& tolerances)
{
    std::string prompt = texts::masteringPromptOpening;
    prompt += appendMasterReadings (current, tolerances);
    prompt += platformCompliance (current);
    prompt += texts::mixSummaryHeading + plain::utf8 (mixSummary);

    // The separating blank line is added with the block, so without references the prompt has no
    // gap.
    if (const auto references = buildReferenceTracksBlock (processor); references.isNotEmpty())
        prompt += "\n\n" + plain::utf8 (references);

    prompt += appendMasterAntiPatternFlags (current, genre, tolerances);
    prompt += texts::genreLine + plain::utf8 (genre);
    return prompt;
}

//==============================================================================
AudioAnalysis masteringCaptureAnalysis (const ProcessorReads& processor)
{
    // A stored mastering snapshot wins over the live master analysis, which is only asked for when
    // there is none.
    const auto stored = processor.masteringSnapshot();
    return stored ? *stored : processor.getMasterAnalysis();
}

void runMasteringAnalyze (TextRequestChat& chat, ProcessorReads& processor, const PromptTolerances& tolerances,
                          const juce::String& mixSummary, const juce::String& genre)
{
    // Both gates come before the lock, so leaving here needs no release. From the lock onwards,
    // every early exit has to go through refuse.
    if (! enterTextRequestPath (chat, processor, chatMode::mastering, -1))
        return;

    if (! passKeyGate (chat, processor, texts::masteringNoKey))
        return;

    chat.lockForRequest();

    const auto current = masteringCaptureAnalysis (processor);

    // The validity bits are tested first, so the loudness values are compared only when measured.
    // Both readings must lie below -55 LUFS to refuse: -60 integrated with -58 momentary is turned
    // away, but -60 integrated with -20 momentary passes, as there is signal at the moment.
    if (! current.hasValidity (ValidLevel) || ! current.hasValidity (ValidLoudness)
        || (current.integratedLufs < nearSilenceLufs && current.momentaryLufs < nearSilenceLufs))
    {
        refuse (chat, texts::masteringNearSilence);
        return;
    }

    // A capture of 1.9 s is refused and one of exactly 2.0 s is accepted.
    if (current.durationSec < shortestCaptureSec)
    {
        refuse (chat, texts::masteringTooShort);
        return;
    }

    markAnalysisStart (chat);

    auto& state = chat.promptState();
    const auto transcript = chat.transcriptMessages();
    // Copied before the flag is set further down; reading the flag later would make a first run
    // look like a repeat.
    const bool hasPrevious = state.hasMasteringAnalysis;

    const auto addressed = buildAlreadyAddressedBlock (state);
    const auto summary = summariseAdviceSinceAnalyze (transcript, state.lastAnalyzeMessageIndex);
    // Read before this run offers its own readings as baseline, otherwise a first run would be
    // sent its own numbers as the earlier state.
    const auto baseline = processor.getBaselineMaster();

    const juce::String crosstab = addressed.isNotEmpty() ? "\n\n" + addressed : juce::String();
    const juce::String advice = summary.isNotEmpty() ? texts::adviceGivenHeading + summary : juce::String();
    // The baseline is sent only while there is no earlier mastering analysis to compare with; from
    // the second run on, the delta takes over that role.
    const juce::String baselineSlot = baseline.isNotEmpty() && ! hasPrevious ? texts::masteringBaselineHeading + baseline
                                                                            : juce::String();
    // An earlier answer is quoted only if an earlier capture exists too, so the model never gets
    // the old advice without the delta that goes with it.
    const juce::String prev = state.previousMasteringAnswer.isNotEmpty() && hasPrevious
                                  ? texts::previousMasteringHeading + previousAnswerText (state.previousMasteringAnswer)
                                  : juce::String();
    // Must be built before lastMasteringAnalysis is overwritten below; afterwards the current
    // capture would be compared with itself.
    const juce::String delta = hasPrevious ? plain::toText (buildMasterReanalysis (state.lastMasteringAnalysis, current,
                                                                                   genre, tolerances))
                                           : juce::String();

    // Before sending, so that a request that fails still counts as the previous capture.
    state.lastMasteringAnalysis = current;
    state.hasMasteringAnalysis = true;
    // Only the first readings are kept, so later runs leave the baseline as it was.
    processor.storeBaselineMasterIfEmpty (plain::toText (appendMasterReadings (current, tolerances)));

    const auto slots = evidence::writeLegacySlot ("crosstab", crosstab)
                     + evidence::writeLegacySlot ("advice", advice)
                     + evidence::writeLegacySlot ("baseline", baselineSlot)
                     + evidence::writeLegacySlot ("prev", prev)
                     + evidence::writeLegacySlot ("delta", delta)
                     + evidence::writeLegacySlot ("lang_directive", buildLanguageDirective (state.language))
                     + evidence::writeLegacySlot ("lang_block", buildOutputLanguageLine (state.language));

    // Uses the same capture that was checked, stored and compared above. Fetching the analysis
    // again could return newer live values that do not fit the delta.
    const auto prompt = buildMasteringPrompt (current, mixSummary, genre, processor, tolerances);
    const auto body = buildTextRequestBody (buildHistoryMessages (transcript), plain::toText (prompt),
                                            evidence::requestKind::analyze, slots);

    // Reported before dispatch, so this outcome rests on the measurements alone and not on the
    // model's answer. Without any clip flag, a true peak of -1.2 or exactly -1.0 dBTP passes and
    // -0.8 does not.
    chat.onMasteringResult (! current.clipping && ! current.truePeakClip && current.truePeakDb <= cleanTruePeakDb);
    dispatchTextRequest (chat, evidence::requestKind::analyze, body);
}

} // namespace tonvo::prompts
