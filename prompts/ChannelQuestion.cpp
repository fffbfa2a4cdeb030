/*
 * Turns one typed question about one channel into the text of a request. The prompt builder first
 * settles on a single measurement record, and the display name, the signal test and the
 * measurement sections all work from that one copy. QuestionKind sorts the wording by keywords,
 * and its flags, together with earlier advice and the signal test, decide which append functions
 * run. Those functions only add to the end of one string, so the order of the calls is the order
 * of the sections. The outer function then wraps the finished message with its slots.
 */
#include "prompts/ChannelQuestion.h"

#include "evidence/wire/RequestBody.h"
#include "prompts/AntiPatternFlags.h"
#include "prompts/ChannelReadings.h"
#include "prompts/MasterPromptBlocks.h"
#include "prompts/MeasurementDescriptors.h"
#include "prompts/PlainText.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTexts.h"
#include "prompts/ReferenceComparison.h"
#include "prompts/TextRequestFrame.h"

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
using tonvo::analyzer::ValidTransient;
using tonvo::analyzer::ValidWetness;

namespace tonvo::prompts
{

namespace
{
    using numbers::fixed;

    /** Above this loudness a channel has signal to read, LUFS. */
    constexpr float signalAboveLufs = -60.0f;
    /** Below this THD no harmonic richness is worth printing, %. */
    constexpr float harmonicRichnessAboveThd = 0.5f;
    /** A resonance this many dB above its surroundings is worth a cut. */
    constexpr float resonanceWorthCutDb = 6.0f;

    /** What the question asks, from its lower-cased and trimmed wording. */
    struct QuestionKind
    {
        // Matches plain substrings and openings against keyword tables, so no flag excludes
        // another by itself: a question that names both tone and dynamics sets both.
        explicit QuestionKind (const juce::String& question)
        {
            // The trimming matters for the openers below, which are matched at the very start of
            // the text; a leading space would hide them.
            const auto lower = plain::lowerCased (plain::utf8 (question));
            const auto q = plain::trimmed (lower);
            // A measurement keyword overrides the conceptual reading, so a question that has both
            // kinds of wording still gets the full readings.
            const bool measurement = containsAnyOf (q, texts::measurementKeywords);
            const bool conceptual = startsWithAnyOf (q, texts::conceptualOpeners)
                                 || containsAnyOf (q, texts::conceptualKeywords);

            // "is it better now" opens like a concept question but asks for a check.
            contextOnly = conceptual && ! measurement && ! containsAnyOf (q, texts::progressCheckPhrases);
            tone = containsAnyOf (q, texts::eqKeywords);
            dynamics = containsAnyOf (q, texts::compressionKeywords);
            space = containsAnyOf (q, texts::spaceKeywords);
        }

        // contextOnly counts only when the channel has no earlier advice, tone and dynamics only
        // when it has some, and space in both cases.
        bool contextOnly, tone, dynamics, space;
    };

    // Returns a pointer into the caller's map, or null when the chip has no entry. It stays valid
    // only as long as that entry does, so callers copy what they keep.
    const ChannelMeasurement* storedFor (const std::map<int, ChannelMeasurement>& measurements, int chip)
    {
        const auto found = measurements.find (chip);
        return found != measurements.end() ? &found->second : nullptr;
    }

    /** The record the body reads, on its own copy. */
    ChannelMeasurement chooseRecord (int chip, const QuestionContext& context)
    {
        // Both stored records are looked up before the level test because the peak rule further
        // down needs them even when the live record is kept.
        const auto* stem = storedFor (context.state.frozenChannels, chip);
        const auto* fullMix = storedFor (context.state.lastFullMixChannels, chip);
        auto record = context.processor.getChannelMeasurement (chip);

        // The whole record is swapped, not single values, so level, bands and name stay from one
        // capture. With live at -72 LUFS and a stored stem at -18, the stem record is used; with
        // nothing stored, the quiet live record remains.
        if (record.displayLufs < signalAboveLufs)
        {
            if (stem != nullptr)
                record = *stem;
            else if (fullMix != nullptr)
                record = *fullMix;
        }

        // The peak of the last Analyze is the one the advice was given on, when it is a real
        // peak (not below its own loudness).
        const auto realPeak = [] (const ChannelMeasurement* stored)
        {
            // A stored peak of -3 dBFS at -18 LUFS counts, while -120 at -70 does not. A NaN on
            // either side fails the comparison and is rejected as well.
            return stored != nullptr && stored->samplePeakDb >= stored->displayLufs;
        };

        // This runs for a live record too: a live peak of -8 dBFS gives way to a stored -3. Unlike
        // the record choice above, a stem entry whose peak is not real lets the Full Mix entry
        // have its turn.
        if (realPeak (stem))
            record.samplePeakDb = stem->samplePeakDb;
        else if (realPeak (fullMix))
            record.samplePeakDb = fullMix->samplePeakDb;

        return record;
    }

    // Finds the earlier answer by chip or by normalised name, so an entry with a negative chip can
    // still match by name. Empty text means no advice, and the prompt builder then takes its other
    // branch.
    juce::String previousAdvice (int chip, const juce::String& displayName, const ChatPromptState& state)
    {
        const auto name = normaliseName (displayName);

        // The first match in list order wins, whichever of the two tests it passed.
        for (const auto& entry : state.stemAdviceEntries)
            if ((entry.chip >= 0 && entry.chip == chip) || normaliseName (entry.stemName) == name)
                return entry.adviceText;

        return {};
    }

    /** The values as the body prints them: v (value, bit, decimals). */
    struct Printer
    {
        // The bit names the validity flag that vouches for the value. Passing the wrong bit would
        // print a number nobody vouched for, or hide a good one.
        std::string operator() (double value, std::uint64_t bit, int decimals) const
        {
            return formatValidatedValue (record, value, bit, decimals);
        }

        // Held by reference, so a Printer must not outlive the record it was made from; here each
        // one lives inside a single append function.
        const ChannelMeasurement& record;
    };

    // Printing with 0 decimals does not go through the fixed-decimals format, so a decay time is
    // made whole first: 412.3 ms is passed on as 412.
    double roundedWhole (float value)    { return (double) numbers::roundedHalfToEven (value); }

    // Frequency, gain and Q share one validity bit, so they are printed together or all read as
    // not measured.
    void appendResonance (std::string& out, const char* label, float hz, float db, float q, std::uint64_t bit,
                          const Printer& v)
    {
        out += label + v (hz, bit, 0) + texts::resonanceGain + v (db, bit, 1) + texts::resonanceQ + v (q, bit, 1)
             + texts::resonanceClosing;
    }

    // Hands over the band levels together with the active RMS, so that the bands can be judged
    // relative to the channel's own level.
    std::string bandBalanceVerdicts (const ChannelMeasurement& r, const juce::String& genre, const juce::String& stemType,
                                     const PromptTolerances& tolerances)
    {
        return plain::utf8 (tolerances.bandBalanceVerdictsBlock (genre, r.bandDb, r.activeRmsDb, stemType));
    }

    // Adds what a tone question needs on top of the earlier advice: the bands, the resonances
    // worth a cut, the verdicts for the genre and stem type, and last the instruction on how to
    // use them.
    void appendSpectralSnapshot (std::string& out, const ChannelMeasurement& r, const std::string& name,
                                 const juce::String& genre, const juce::String& stemType,
                                 const PromptTolerances& tolerances)
    {
        const Printer v { r };
        out += texts::spectralSnapshotOpening + name + ":\n";

        // The label table sets the number of rows, and its order must match the order of the band
        // arrays. Fractions become percentages, so 0.125 prints as 12.5%.
        for (std::size_t band = 0; band < texts::spectralSnapshotBandLabels.size(); ++band)
            out += texts::spectralSnapshotBandLabels[band] + v (r.bandFraction[band] * 100.0f, ValidBands, 1) + "%  "
                 + v (r.bandDb[band], ValidBands, 1) + " dBFS\n";

        out += "\n";

        // The heading is written only with a first peak to put under it. The limit is inclusive:
        // 6.0 dB is printed and 5.9 dB is not.
        if (r.hasValidity (ValidResonance) && r.resonance1Hz > 0.0f && r.resonance1Db >= resonanceWorthCutDb)
        {
            out += texts::resonancesHeading;
            appendResonance (out, texts::resonancePeak1, r.resonance1Hz, r.resonance1Db, r.resonance1Q, ValidResonance, v);

            // The second peak has its own validity bit and must pass the same tests, but it is
            // reached only after the first peak has opened the list.
            if (r.hasValidity (ValidResonance2) && r.resonance2Hz > 0.0f && r.resonance2Db >= resonanceWorthCutDb)
                appendResonance (out, texts::resonancePeak2, r.resonance2Hz, r.resonance2Db, r.resonance2Q,
                                 ValidResonance2, v);

            out += "\n";
        }

        out += bandBalanceVerdicts (r, genre, stemType, tolerances);
        out += texts::eqInstruction;
    }

    // Each number is checked against its own validity bit, while the words for dynamic range and
    // transient are derived from the raw values without such a check.
    void appendDynamicsSnapshot (std::string& out, const ChannelMeasurement& r, const std::string& name,
                                 const juce::String& genre)
    {
        const Printer v { r };
        out += texts::dynamicsSnapshotOpening + name + ":\n";
        out += "  LUFS: " + v (r.displayLufs, ValidLoudness, 1) + " dBFS\n";
        out += "  RMS: " + v (r.activeRmsDb, ValidLevel, 1) + " dBFS\n";
        out += "  Peak: " + v (r.samplePeakDb, ValidLevel, 1) + " dBFS\n";
        out += "  DynRange: " + v (r.crestFactorDb, ValidDynamics, 1) + texts::dynamicsDynRangeClosing
             + describeDynamicRange (r.crestFactorDb) + ")\n";
        out += "  DynVariance: " + v (r.dynamicRangeVariance, ValidDynamics, 1) + texts::dynamicsVarianceClosing;
        out += texts::dynamicsTransient + formatDutyCycleNote (r.transientIndexDb) + "\n";
        out += "  TailLength: " + v (roundedWhole (r.decayTimeMs), ValidDecay, 0) + texts::ownRingTailClosing;

        // The record's own flag chooses between a reading and the sentence that says it was not
        // judged; the validity bit inside the reading still guards the number.
        if (r.wetnessValid)
            out += texts::tailFloorLabel + v (r.wetnessTailDb, ValidWetness, 1) + texts::dynamicsTailFloorClosing;
        else
            out += std::string (texts::tailFloorNotJudged) + "\n";

        out += texts::compressionVerdictRules + plain::utf8 (genre) + texts::compressionVerdictClosing;
    }

    // Keeps to four values and no tolerance verdicts, since a conceptual question needs the
    // channel only as background.
    void appendContextOnly (std::string& out, const ChannelMeasurement& r, const std::string& name)
    {
        const Printer v { r };
        out += texts::contextOnlyNotice;
        out += texts::liveContextOpening + name + ": " + "LUFS " + v (r.displayLufs, ValidLoudness, 1) + " dBFS | "
             + "Peak " + v (r.samplePeakDb, ValidLevel, 1) + " dBFS | " + "Width " + v (r.stereoWidth, ValidStereo, 2)
             + " | " + "Transient " + v (r.transientIndexDb, ValidTransient, 1) + "\n\n";
    }

    // The fullest form, used when there is no earlier advice to build on. Optional lines are left
    // out entirely when their value has nothing to say, while the core lines stay and read as not
    // measured.
    void appendLiveMeasurements (std::string& out, const ChannelMeasurement& r, const std::string& name,
                                 const juce::String& displayName, const juce::String& genre,
                                 const juce::String& stemType, const PromptTolerances& tolerances)
    {
        const Printer v { r };
        out += texts::liveMeasurementsOpening + name + texts::liveMeasurementsHeadingClosing;
        out += "  LUFS: " + v (r.displayLufs, ValidLoudness, 1) + " dBFS\n";
        out += "  RMS: " + v (r.activeRmsDb, ValidLevel, 1) + " dBFS\n";
        out += "  Peak: " + v (r.samplePeakDb, ValidLevel, 1) + " dBFS\n";
        out += "  DynRange: " + v (r.crestFactorDb, ValidDynamics, 1) + " dB (" + describeDynamicRange (r.crestFactorDb)
             + ")\n";
        out += "  DynVariance: " + v (r.dynamicRangeVariance, ValidDynamics, 1) + " dB\n";
        out += texts::liveTransientCharacter + formatDutyCycleNote (r.transientIndexDb) + "\n";
        out += "  TailLength: " + v (r.decayTimeMs, ValidDecay, 0) + texts::bodyRingTailClosing;
        out += texts::liveDelayEcho;

        if (r.wetnessValid)
            out += texts::tailFloorLabel + v (r.wetnessTailDb, ValidWetness, 1) + texts::liveTailFloorClosing;
        else
            out += texts::tailFloorNotJudged;

        // The width class is a word and not a number, so the Printer cannot guard it; the same bit
        // is tested here and reused for the range lines.
        const bool stereo = r.hasValidity (ValidStereo);
        out += "  Width: " + (stereo ? describeWidthClass (r.stereoWidth) : std::string (texts::notMeasured)) + "\n";
        out += "  Correlation: " + v (r.stereoCorrelation, ValidStereo, 2) + "\n";

        if (stereo)
        {
            // An empty description means there is no range to show for this genre and stem type,
            // and the label is then dropped with it.
            if (const auto range = describeStemTolerance (genre, stemType, "stereo_width", r.stereoWidth, 2, tolerances);
                ! range.empty())
                out += texts::widthVsGenre + range + "\n";

            if (const auto range = describeStemTolerance (genre, stemType, "stereo_correlation", r.stereoCorrelation, 2,
                                                          tolerances);
                ! range.empty())
                out += texts::correlationVsGenre + range + "\n";
        }

        out += bandShareRows (texts::liveBandLabels, r.bandFraction, r.bandDb, "\n");

        out += bandBalanceVerdicts (r, genre, stemType, tolerances);

        // The closing words follow the same bit as the number before them, so the two cannot
        // contradict each other.
        const bool pitched = r.hasValidity (ValidPitch);
        out += texts::pitchConfidenceLabel + v (r.pitchStabilityCents, ValidPitch, 2)
             + (pitched ? texts::pitchedContent : texts::pitchUnreliable);

        if (pitched && r.pitchHz > 0.0f)
            out += texts::fundamentalLabel + describePitch (r.pitchHz) + "\n";

        // Harmonic readings are taken relative to a fundamental, so they appear only with a valid
        // pitch. A THD of exactly 0.5 % prints no richness line, but the odd-even line still
        // follows.
        if (pitched)
        {
            if (r.thdPercent > harmonicRichnessAboveThd)
                out += "  THD: "
                     + describeHarmonicRichness (r.thdPercent, r.transientIndexDb, isPercussiveSource (stemType, displayName))
                     + "\n";

            out += "  OddEven: " + describeOddEven (r.oddEvenRatio) + "\n";
        }

        // A flatness of zero or less, or NaN, leaves the line out instead of being given a tier.
        if (r.spectralFlatness > 0.0f)
            out += "  SpectralFlatness: " + v (r.spectralFlatness, ValidSpectralFlatness, 2) + texts::spectralFlatnessDash
                 + describeHarmonicTier (r.spectralFlatness) + "\n";

        if (r.clipping)
            out += texts::clippingDetected;

        out += "\n";
    }
}

//==============================================================================
std::string normaliseName (const juce::String& text)
{
    // Only the outer white space goes; spaces inside a name still count when two names are
    // compared.
    return plain::lowerCased (plain::trimmed (plain::utf8 (text)));
}

// Settles the question by stem type where the type alone is enough and looks at the name only for
// the broad type "percussion". A channel typed "bass" but named "Clap" is therefore not
// percussive.
bool isPercussiveSource (const juce::String& stemType, const juce::String& displayName)
{
    const auto type = plain::utf8 (stemType);

    if (std::find (texts::percussiveStemTypes.begin(), texts::percussiveStemTypes.end(), type)
        != texts::percussiveStemTypes.end())
        return true;

    if (type != "percussion")
        return false;

    const auto name = plain::lowerCased (plain::utf8 (displayName));

    // The clap test is the last of three alternatives: "Clap Room" passes it, while "Claps Bus" is
    // turned down by it because the longer phrase is found too.
    return containsAnyOf (name, texts::handPercussionParts)
        || std::find (texts::handPercussionNames.begin(), texts::handPercussionNames.end(), name)
               != texts::handPercussionNames.end()
        || (name.find ("clap") != std::string::npos && name.find ("claps bus") == std::string::npos);
}

// Does not test the level itself; the prompt builder calls it only for a record with signal.
void appendSpaceTimeEvidence (std::string& prompt, const juce::String& displayName, const ChannelMeasurement& record)
{
    const Printer v { record };
    prompt += texts::spaceTimeOpening + plain::utf8 (displayName) + ":\n";
    prompt += "  TailLength: " + v (roundedWhole (record.decayTimeMs), ValidDecay, 0) + texts::ownRingTailClosing;

    if (record.wetnessValid)
        prompt += texts::tailFloorLabel + v (record.wetnessTailDb, ValidWetness, 1) + texts::spaceTimeTailFloorClosing;
    else
        prompt += texts::spaceTimeTailFloorNotJudged;
}

// Each section depends on three facts: whether the channel was analysed, whether advice exists and
// whether there is signal. Without signal only the status, the advice, the question and the
// references can appear.
ChannelQuestionPrompt buildChannelQuestionPrompt (int chip, const juce::String& question, const QuestionContext& context)
{
    const auto& state = context.state;
    // Must come first, because the name, the advice lookup and the signal test below are derived
    // from the chosen record.
    const auto record = chooseRecord (chip, context);
    const auto displayName = channelDisplayName (record, chip);
    const auto name = plain::utf8 (displayName);
    const auto advice = plain::utf8 (previousAdvice (chip, displayName, state));
    // Tests the chosen record, not the live one: a channel now silent but stored at -18 LUFS still
    // has signal and gets its sections.
    const bool signal = record.displayLufs > signalAboveLufs;
    // Only the presence of an entry counts here, not its level, so a stored silent capture also
    // suppresses the status warning.
    const bool analysedBefore = state.frozenChannels.count (chip) > 0 || state.lastFullMixChannels.count (chip) > 0;
    const QuestionKind kind (question);

    // Every tolerance lookup follows the genre the live master is analysed for.
    const auto genre = context.processor.getMasterAnalysis().genre;
    const auto stemType = context.tolerances.stemTypeFor (displayName);

    std::string prompt;

    if (! analysedBefore)
        prompt += texts::channelStatusOpening + name + texts::channelStatusRest;

    // With advice on hand, measurements are added only for the topics asked about, and both
    // snapshots can follow one another.
    if (! advice.empty())
    {
        prompt += texts::previousAnalysisOpening + name + ":\n" + advice + "\n\n";

        if (kind.tone && signal)
            appendSpectralSnapshot (prompt, record, name, genre, stemType, context.tolerances);

        if (kind.dynamics && signal)
            appendDynamicsSnapshot (prompt, record, name, genre);
    }
    else if (signal)
    {
        if (kind.contextOnly)
            appendContextOnly (prompt, record, name);
        else
            appendLiveMeasurements (prompt, record, name, displayName, genre, stemType, context.tolerances);
    }

    // Applies to both branches above, so the flags and the space evidence reach a question with or
    // without earlier advice.
    if (signal)
    {
        if (const auto flags = appendStemAntiPatternFlags (record, displayName, genre, context.tolerances); ! flags.empty())
            prompt += flags + "\n";

        if (kind.space)
            appendSpaceTimeEvidence (prompt, displayName, record);
    }

    // The question goes in as typed; the lower-cased copy served only for sorting it.
    prompt += texts::questionLabel;
    prompt += plain::utf8 (question);

    // Unlike the Mastering and Full Mix bodies, the references follow the question here.
    if (const auto references = buildReferenceTracksBlock (context.processor); references.isNotEmpty())
    {
        prompt += "\n\n";
        prompt += plain::utf8 (references);
    }

    // The move is needed to avoid a copy, since a named local placed in a braced result is not
    // moved by itself.
    return { std::move (prompt), displayName };
}

// Uses the display name returned with the prompt for the slot, so the message and the slot name
// the channel alike.
juce::String buildChannelQuestion (int chip, const juce::String& question, const QuestionContext& context)
{
    const auto built = buildChannelQuestionPrompt (chip, question, context);
    const auto slots = adviceSinceAnalyzeSlot (context) + evidence::writeLegacySlot ("stem_name", built.displayName)
                     + languageSlots (context.state.language);

    return buildTextRequestBody ({}, plain::toText (built.prompt), evidence::requestKind::followup, slots);
}

} // namespace tonvo::prompts
