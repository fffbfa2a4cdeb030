/*
 * Turns one channel's measurement record into a text report and sends it to the model. The record
 * is checked first, then its level is settled, and report, flags and stored state all use that
 * same adjusted copy. The report is built line by line, and a measurement whose validity bit is
 * unset is either named as not measured or left out, so the model is not handed a number nobody
 * measured. The chat state links successive runs: the record stored by one Analyze is what the
 * next compares against, so old values must be read before new ones are written.
 */
#include "prompts/StemAnalyze.h"

#include "evidence/wire/RequestBody.h"
#include "prompts/AdviceSummaries.h"
#include "prompts/AntiPatternFlags.h"
#include "prompts/ChangeLines.h"
#include "prompts/ChannelReadings.h"
#include "prompts/LanguageTexts.h"
#include "prompts/MasterPromptBlocks.h"
#include "prompts/MeasurementDescriptors.h"
#include "prompts/PlainText.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTexts.h"
#include "prompts/QuestionContext.h"
#include "prompts/TextRequestFrame.h"
#include "prompts/TextRequestPath.h"

#include <algorithm>

using tonvo::processor::ChannelMeasurement;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDecay;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidPitch;
using tonvo::analyzer::ValidResonance;
using tonvo::analyzer::ValidResonance2;
using tonvo::analyzer::ValidSpectralFlatness;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidThd;
using tonvo::analyzer::ValidTransient;
using tonvo::analyzer::ValidWetness;

namespace tonvo::prompts
{

namespace
{
    using numbers::fixed;

    /** A shorter capture gave the Reader nothing to measure, s. */
    constexpr float shortestCaptureSec = 0.25f;
    /** A peak at or below this is silence, dBFS. */
    constexpr float silentPeakDb = -90.0f;
    /** Above this integrated loudness the capture's own loudness is the level, LUFS. */
    constexpr float integratedUsableAboveLufs = -119.0f;

    /** The measurements every judgement of a stem rests on. */
    constexpr std::uint64_t foundationBits[] { ValidLevel, ValidLoudness, ValidBands, ValidDynamics, ValidTransient };

    // The quality warning: a spectrum at the floor while the loudness reads active.
    constexpr float spectrumFloorDb = -68.0f;
    // Even the loudest band must lie below this for the warning; one band at -45 dB shows that the
    // spectrum did register something.
    constexpr float spectrumAllQuietDb = -50.0f;
    // Shared by the spectrum warning and the compression verdicts: at or below this level neither
    // is given.
    constexpr float activeLevelLufs = -60.0f;

    constexpr float crushedVarianceDb = 1.0f;
    // Together with the bound above this leaves a neutral range: 1.0 to 7.0 dB, ends included,
    // gets no compression verdict.
    constexpr float wideVarianceDb = 7.0f;
    constexpr float nearMonoCorrelation = 0.9f;
    constexpr float resonanceWorthCutDb = 6.0f;
    constexpr float overWetTailFloorDb = -20.0f;

    // The harmonic lines and the saturation alerts, distortion in percent.
    constexpr float oddLeanRatio = 1.5f;
    // About 1 / 1.5, so odd and even lean are judged alike; a ratio of 1.1 lies between the two
    // and gets neither wording.
    constexpr float evenLeanRatio = 0.67f;
    constexpr float transientLikeIndex = 5.0f;
    constexpr float noiseLikeFlatness = 0.3f;
    // Higher than the limit for other sounds: 70 % distortion raises the alert on a sustained
    // sound but not on a percussive one.
    constexpr float percussiveOverdriveThd = 85.0f;
    constexpr float synthOverdriveThd = 60.0f;
    constexpr float sterileThd = 1.5f;
    constexpr float oddEvenWorthPrintingThd = 0.5f;

    /** Two spaces and the label, filled with spaces to `width` code points (the labels
        are ASCII, so bytes are code points). */
    std::string padded (const char* label, std::size_t width = texts::stemPaddedWidth)
    {
        // The two leading spaces count towards the width: a five-letter label at width 12 gets
        // five trailing spaces. A label already too long is kept whole, and its value then follows
        // with no gap.
        std::string line = std::string ("  ") + label;

        if (line.size() < width)
            line.append (width - line.size(), ' ');

        return line;
    }

    template <typename Table>
    bool holdsAny (const std::string& text, const Table& parts)
    {
        // Case matters in this search, so callers pass text that is already lower-cased.
        return containsAnyOf (text, parts);
    }

    // Returns the first reason that applies, or null when the record can be judged. Presence is
    // tested first because the other fields only matter for a channel that delivered something.
    const char* refusalFor (const ChannelMeasurement& r)
    {
        if (! r.present)
            return texts::stemNoLiveSignal;

        // Not "at least" and "above": a NaN from the Reader is no capture either.
        if (! (r.captureSeconds >= shortestCaptureSec) || ! (r.samplePeakDb > silentPeakDb))
            return texts::stemSilentCapture;

        // One unset bit is enough to refuse, since the report prints level, bands, dynamics and
        // transients without checking their bits again.
        if (std::any_of (std::begin (foundationBits), std::end (foundationBits),
                         [&r] (std::uint64_t bit) { return ! r.hasValidity (bit); }))
            return texts::stemIncompleteCapture;

        return nullptr;
    }

    /** The chat back at rest, with no Stem or Full Mix answer awaited. */
    void refuse (TextRequestChat& chat, const char* message)
    {
        // Used only before the chat is locked for a request, so it clears what an armed capture or
        // an earlier request left pending. The records of earlier Analyze runs are not touched.
        chat.postNotice (juce::String::fromUTF8 (message));

        auto& state = chat.promptState();
        state.fullMixSplitPending = false;
        state.pendingStemName.clear();
        state.pendingStemChip = -1;
        chat.releaseRequestState();
    }

    bool isSpectrumAtFloor (const ChannelMeasurement& r)
    {
        const auto& bands = r.bandDb;
        // The first band and at least three from the fourth band on must be at the floor; the
        // second and third are not counted, though they still take part in the loudest-band test.
        // Bands of -72, -60, -58, -70, -71, -75 with a level of -30 LUFS meet every condition.
        const auto upperAtFloor = std::count_if (bands.begin() + 3, bands.end(),
                                                 [] (float db) { return db < spectrumFloorDb; });
        const float loudest = *std::max_element (bands.begin(), bands.end());

        return bands[0] < spectrumFloorDb && upperAtFloor >= 3 && r.displayLufs > activeLevelLufs
            && loudest < spectrumAllQuietDb;
    }

    // The caller has already checked the pitch and distortion bits. Flatness has its own bit and
    // is checked here, because it decides both the kind of sound and which alert may be given.
    void appendHarmonicLines (std::string& out, const ChannelMeasurement& r, const juce::String& name,
                              const juce::String& stemType)
    {
        const float d = r.thdPercent;
        const float ratio = r.oddEvenRatio;

        out += padded (texts::stemHarmonicLabel) + wordBelow (texts::stemDistortionWords, d);

        if (ratio > oddLeanRatio)
            out += texts::oddHarmonicLean;
        else if (ratio < evenLeanRatio)
            out += texts::evenHarmonicLean;

        out += texts::stemHarmonicQualitative;

        const bool flatnessMeasured = r.hasValidity (ValidSpectralFlatness);
        // Any one sign is enough: the name or type, a transient index above 5, or a measured
        // flatness of 0.3 or more. Such sounds are noisy by nature, so high distortion means less
        // for them.
        const bool transientLike = isStemPercussive (name, stemType) || r.transientIndexDb > transientLikeIndex
                                || (flatnessMeasured && r.spectralFlatness >= noiseLikeFlatness);

        if (transientLike)
        {
            // A clipping channel gets no saturation alert, as clipping is reported on its own
            // lines and would explain the distortion by itself.
            if (d > percussiveOverdriveThd && ! r.clipping)
                out += texts::percussiveSaturationAlert;
        }
        else if (flatnessMeasured)
        {
            // Reached only with a measured flatness: without it the sound cannot be told from
            // noise, and no verdict is written. For example 65 % gives the alert, 1.0 % the clean
            // note, and 20 % neither.
            if (d > synthOverdriveThd && ! r.clipping)
                out += texts::synthSaturationAlert;
            else if (d < sterileThd)
                out += texts::cleanSignalNote;
        }

        // With hardly any harmonics the odd/even ratio compares two tiny amounts, so its line is
        // dropped at 0.5 % and below.
        if (d > oddEvenWorthPrintingThd)
            out += padded (texts::stemHarmonicLabel) + describeOddEven (ratio) + "\n";

        if (flatnessMeasured)
            out += padded (texts::stemFlatnessLabel) + describeSpectralFlatness (r.spectralFlatness) + "\n";
        else
            out += texts::stemFlatnessNotMeasured;

        if (r.pitchHz > 0.0f)
            out += padded (texts::stemFundamentalLabel) + describePitch (r.pitchHz) + "\n";
    }

    // A frequency of 0 counts as no peak, and exactly 6 dB is enough to qualify.
    bool resonanceQualifies (float hz, float db)    { return hz > 0.0f && db >= resonanceWorthCutDb; }

    void appendResonance (std::string& out, const char* label, float hz, float db, float q)
    {
        out += padded (label) + numbers::general (hz) + texts::stemResonanceGain + fixed (db, 1) + texts::stemResonanceQ
             + fixed (q, 1) + texts::stemResonanceClosing;
    }
}

//==============================================================================
bool isStemPercussive (const juce::String& name, const juce::String& stemType)
{
    // Only the name is lower-cased; the stem type is compared exactly as given, so it must match
    // the table's own spelling.
    const auto lower = plain::lowerCased (plain::utf8 (name));
    const auto type = plain::utf8 (stemType);

    if (holdsAny (lower, texts::stemPercussiveNameParts))
        return true;

    if (std::find (texts::percussiveStemTypes.begin(), texts::percussiveStemTypes.end(), type)
        != texts::percussiveStemTypes.end())
        return true;

    // The type "percussion" is not enough alone, the name has to confirm it. "Clap 2" passes by
    // the clap test, while "Claps Bus" does not pass by that test.
    return type == "percussion"
        && (holdsAny (lower, texts::stemHandPercussionParts)
            || (lower.find ("clap") != std::string::npos && lower.find ("claps bus") == std::string::npos));
}

std::string buildStemReport (const ChannelMeasurement& r, const juce::String& name, const juce::String& stemType,
                             const juce::String& genre, const ChannelMeasurement* previous,
                             const PromptTolerances& tolerances)
{
    // Binds genre, stem type and tolerances once, so each measured line below can append its
    // tolerance text from just a key, a value and a number of decimals.
    const auto range = [&] (const char* key, float value, int decimals)
    {
        return describeStemTolerance (genre, stemType, key, value, decimals, tolerances);
    };

    std::string report = texts::stemEvidenceContract;
    report += texts::stemCurrentMeasurements + plain::utf8 (name) + ":\n";

    report += texts::stemSpectralHeading;

    for (std::size_t band = 0; band < texts::stemSpectralLabels.size(); ++band)
        report += padded (texts::stemSpectralLabels[band], texts::stemSpectralWidth)
                + formatBandShare (r.bandFraction[band], r.bandDb[band]) + "\n";

    // The verdicts directly follow the band lines they judge and use the same dB values, with the
    // active RMS passed as a further reference.
    report += plain::utf8 (tolerances.bandBalanceVerdictsBlock (genre, r.bandDb, r.activeRmsDb, stemType));

    if (isSpectrumAtFloor (r))
        report += texts::stemQualityWarning;

    report += padded (texts::stemLevelLabel) + describeStemLevel (r.displayLufs) + "\n";

    report += texts::stemDynamicsHeading;
    report += padded (texts::stemVarianceLabel) + formatDynVarianceNote (r.dynamicRangeVariance) + "\n";

    // Near silence the variance says little about compression, so it is printed above but not
    // judged. At -20 LUFS, 0.8 dB gives the over-compression text and 7.4 dB the under-compression
    // text.
    if (r.displayLufs > activeLevelLufs)
    {
        if (r.dynamicRangeVariance < crushedVarianceDb)
            report += texts::overCompressionOpening + fixed (r.dynamicRangeVariance, 1) + texts::overCompressionClosing;
        else if (r.dynamicRangeVariance > wideVarianceDb)
            report += texts::underCompressionOpening + fixed (r.dynamicRangeVariance, 1) + texts::underCompressionClosing;
    }

    report += padded (texts::stemCrestLabel) + fixed (r.crestFactorDb, 1) + " dB  (" + describeDynamicRange (r.crestFactorDb)
            + texts::stemCrestNote;

    report += texts::stemTransientsHeading;
    report += padded (texts::stemTransientLabel) + formatDutyCycleNote (r.transientIndexDb)
            + range ("transient_index", r.transientIndexDb, 1) + "\n";

    // A set bit with a decay of 0 ms is still treated as not measured, because a tail of no length
    // cannot be described.
    if (r.hasValidity (ValidDecay) && r.decayTimeMs > 0.0f)
        report += padded (texts::stemTailLabel) + describeBodyLength (r.decayTimeMs) + range ("decay_ms", r.decayTimeMs, 0)
                + "\n";
    else
        report += texts::stemTailNotMeasured;

    report += texts::stemStereoHeading;

    if (r.hasValidity (ValidStereo))
    {
        report += padded (texts::stemCorrelationLabel) + describeStereoWidthLegacy (r.stereoCorrelation)
                + range ("stereo_correlation", r.stereoCorrelation, 2) + "\n";
        report += padded (texts::stemWidthLabel) + describeWidthClass (r.stereoWidth)
                + range ("stereo_width", r.stereoWidth, 2) + "\n";

        // Judged by correlation alone: 0.95 adds the note whatever the width line says.
        if (r.stereoCorrelation > nearMonoCorrelation)
            report += texts::stemNearMonoNote;
    }
    else
    {
        report += texts::stemCorrelationNotMeasured;
        report += texts::stemWidthNotMeasured;
    }

    report += texts::stemHarmonicHeading;
    report += padded (texts::stemClippingLabel) + (r.clipping ? texts::stemClippingYes : texts::stemClippingNo) + "\n";

    if (r.hasValidity (ValidPitch) && r.hasValidity (ValidThd))
        appendHarmonicLines (report, r, name, stemType);

    // The first peak opens the section, so the second is considered only once the first has
    // qualified. With the first at 7 dB and the second at 4 dB, one line is printed.
    if (r.hasValidity (ValidResonance) && resonanceQualifies (r.resonance1Hz, r.resonance1Db))
    {
        report += texts::stemResonancesHeading;
        appendResonance (report, texts::stemResonancePeak1, r.resonance1Hz, r.resonance1Db, r.resonance1Q);

        if (r.hasValidity (ValidResonance2) && resonanceQualifies (r.resonance2Hz, r.resonance2Db))
            appendResonance (report, texts::stemResonancePeak2, r.resonance2Hz, r.resonance2Db, r.resonance2Q);
    }

    report += texts::stemSpaceHeading;
    report += texts::stemDelayNotMeasured;

    // Both the bit and the record's own flag must agree before the tail floor is used; the warning
    // further down relies on the same answer.
    const bool tailJudged = r.hasValidity (ValidWetness) && r.wetnessValid;

    if (tailJudged)
        report += padded (texts::stemTailFloorLabel) + fixed (r.wetnessTailDb, 1) + texts::stemTailFloorUnit
                + wordAbove (texts::stemTailFloorWords, r.wetnessTailDb) + ")\n";
    else
        report += texts::stemTailFloorNotJudged;

    // The tail floor is negative, so closer to zero means wetter: -18 dB gets the warning, -25 dB
    // only the line above.
    if (tailJudged && r.wetnessTailDb > overWetTailFloorDb)
        report += texts::overWetOpening + fixed (r.wetnessTailDb, 1) + texts::overWetClosing;

    if (r.clipping)
        report += texts::stemClippingDetected;

    if (previous != nullptr)
        report += appendStemChangesBlock (*previous, r, tolerances.bandTolerances (genre, stemType));

    return report;
}

juce::String buildDismissedTopics (const juce::StringArray& dismissedAdvice, const juce::String& name)
{
    // The topic is what follows the name and its colon, so a name that holds a colon
    // itself ("Vox: Lead") still gives its topic whole.
    const auto prefix = name + ":";
    juce::StringArray topics;

    // The colon belongs to the prefix, so for "Bass" the entry "Bass:boomy lows" gives "boomy
    // lows", while "Bass DI:harsh" is passed over.
    for (const auto& entry : dismissedAdvice)
        if (entry.startsWith (prefix))
            topics.add (entry.substring (prefix.length()));

    return buildDismissedTopicsText (topics);
}

juce::String buildDismissedTopicsText (const juce::StringArray& topics)
{
    // Returning early keeps the heading and closing instruction from being sent with no topics
    // between them.
    if (topics.isEmpty())
        return {};

    juce::String lines;

    for (const auto& topic : topics)
        lines << "- " << topic << "\n";

    return juce::String::fromUTF8 (texts::stemDismissedHeading) + lines + texts::stemDismissedClosing;
}

//==============================================================================
void runStemAnalyze (TextRequestChat& chat, ProcessorReads& processor, const PromptTolerances& tolerances, int chip,
                     const juce::String& genre)
{
    // On false this function stops before it has read the channel or changed any state itself.
    if (! enterTextRequestPath (chat, processor, chatMode::stem, chip))
        return;

    auto record = processor.getChannelMeasurement (chip);

    // Tested before any chat state is stored, so a refused capture leaves the earlier record in
    // place for the next comparison.
    if (const auto* refusal = refusalFor (record))
    {
        refuse (chat, refusal);
        return;
    }

    // Must precede the report, whose level line and activity tests read displayLufs. An integrated
    // -18.2 replaces a displayed -25; an integrated -120 leaves it. The change is made on the
    // local copy and is later stored with it.
    if (record.integratedLufs > integratedUsableAboveLufs)
        record.displayLufs = record.integratedLufs;

    auto& state = chat.promptState();
    const bool chipInRange = chip >= 0 && chip < (int) state.channelLive.size();

    if (chipInRange)
    {
        // Set before the key check, so the band levels follow the new capture even when no request
        // can be sent. One record supplies both averages and peaks, which therefore start out
        // equal.
        state.bandLevelChip = chip;
        state.bandLevelAverages = record.bandDb;
        state.bandLevelPeaks = record.bandDb;
    }

    if (! processor.hasApiKey())
    {
        refuse (chat, texts::stemNoKey);
        return;
    }

    markAnalysisStart (chat);

    const auto name = channelDisplayName (record, chip);
    // Locking comes after the last check that can refuse, so no early return leaves the chat
    // locked.
    chat.lockForRequest();

    const auto stemType = tolerances.stemTypeFor (name);
    const auto stored = state.frozenChannels.find (chip);
    const bool hasPrevious = stored != state.frozenChannels.end();
    // The pointer refers to the map's own entry, so the report has to be finished before the new
    // record is stored under this chip; otherwise it would be compared with itself.
    const auto report = buildStemReport (record, name, stemType, genre, hasPrevious ? &stored->second : nullptr,
                                         tolerances);

    std::string content;

    // A clipping channel sends only the clipping text, without report or flags. The report is
    // still needed in that case, as the possible baseline.
    if (record.clipping)
        content = texts::stemClippingOpening + plain::utf8 (name) + texts::stemClippingClosing;
    else
        content = texts::analyzeThisStem + report + appendStemAntiPatternFlags (record, name, genre, tolerances);

    const auto transcript = chat.transcriptMessages();
    const auto summary = summariseAdviceSinceAnalyze (transcript, state.lastAnalyzeMessageIndex);
    // Read before this run's report is offered as the baseline, so a first Analyze is not given
    // its own report to compare with.
    const auto baseline = processor.getBaselineStem (chip);

    const juce::String advice = summary.isNotEmpty() ? texts::adviceGivenHeading + summary : juce::String();
    // The saved baseline stands in when the chat holds no earlier record, for instance in a newly
    // opened session. With an earlier record the change block already gives the comparison.
    const juce::String baselineSlot = baseline.isNotEmpty() && ! hasPrevious
                                          ? juce::String::fromUTF8 (texts::stemBaselineHeading) + baseline
                                          : juce::String();

    auto slots = evidence::writeLegacySlot ("stem_name", name) + evidence::writeLegacySlot ("stem_type", stemType);

    // Written as raw JSON with its own leading comma because it is a boolean. The key is left out
    // entirely when there is nothing to compare with.
    if (hasPrevious)
        slots << ",\"has_delta\":true";

    slots << evidence::writeLegacySlot ("dismissed", buildDismissedTopics (processor.getDismissedAdvice(), name))
          << evidence::writeLegacySlot ("advice", advice)
          << evidence::writeLegacySlot ("baseline", baselineSlot)
          << evidence::writeLegacySlot ("clipping", record.clipping ? name : juce::String())
          << evidence::writeLegacySlot ("lang_directive", buildLanguageDirective (state.language))
          << evidence::writeLegacySlot ("lang_block", buildOutputLanguageLine (state.language));

    const auto body = buildTextRequestBody (buildHistoryMessages (transcript), plain::toText (content),
                                            evidence::requestKind::analyze, slots);

    // The stem's advice entries stay as they are until the answer replaces them.
    state.pendingStemName = name;
    state.pendingStemChip = chip;
    // From here on this is the "previous" record of the next Analyze. It is stored at send and
    // does not wait for the answer.
    state.frozenChannels[chip] = record;

    // The array has a fixed range and needs the guard, whereas the map above accepts any chip
    // number as a key.
    if (chipInRange)
        state.channelLive[(std::size_t) chip] = false;

    // Also a clipping channel's report: the baseline is the channel as first measured.
    processor.storeBaselineStemIfEmpty (chip, plain::toText (report));

    // Comes last so that the pending name, chip and record are all in place before an answer can
    // arrive.
    dispatchTextRequest (chat, evidence::requestKind::analyze, body, chip);
}

} // namespace tonvo::prompts
