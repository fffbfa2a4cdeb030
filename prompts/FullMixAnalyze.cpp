/*
 * Turns the live Reader channels into the Full Mix Analyze request and sends it. Each slot's
 * record is read once, reduced to a row of the values the report prints, and paired with its stem
 * type; the report sections, the flags, the change lines and the request slots then work from
 * those same rows. With no live channel the run falls back to the master bus, and with no channel
 * loud enough it stops with a notice. The chat's prompt state links one run to the next: the
 * previous records and answer are read first and overwritten afterwards, so that order must hold.
 */
#include "prompts/FullMixAnalyze.h"

#include "evidence/wire/RequestBody.h"
#include "prompts/AdviceSummaries.h"
#include "prompts/AntiPatternFlags.h"
#include "prompts/ChangeLines.h"
#include "prompts/ChannelQuestion.h"
#include "prompts/ChannelReadings.h"
#include "prompts/LanguageTexts.h"
#include "prompts/MasterFallback.h"
#include "prompts/MasterPromptBlocks.h"
#include "prompts/MasterReadings.h"
#include "prompts/MeasurementDescriptors.h"
#include "prompts/PlainText.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTexts.h"
#include "prompts/QuestionContext.h"
#include "prompts/TextRequestFrame.h"
#include "prompts/TextRequestPath.h"

#include <algorithm>
#include <map>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::ChannelMeasurement;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDecay;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidStereo;

namespace tonvo::prompts
{

namespace
{
    using numbers::fixed;

    /** Above this integrated loudness the capture's own loudness is the level, LUFS. */
    constexpr float integratedUsableAboveLufs = -119.0f;
    /** At or below this a channel played nothing this pass, LUFS. */
    constexpr float inactiveAtOrBelowLufs = -55.0f;
    /** A shorter capture is too little to judge a channel by, s. */
    constexpr float shortestReliableCaptureSec = 2.0f;
    /** Some channel must be above this for there to be a mix to judge, LUFS. */
    constexpr float signalAboveLufs = -60.0f;
    /** Channels above this make the mix average; quieter active ones are excluded, LUFS. */
    constexpr float averagedAboveLufs = -40.0f;

    /** A band share above this in two channels is a clash. */
    constexpr float clashShare = 0.3f;
    /** Sub and Mud together above this with a variance below the next is a held note. */
    constexpr float sustainedLowShare = 0.55f;
    constexpr float sustainedVarianceDb = 2.0f;
    /** Tails above this, in two channels or more, may pile up, dB below the hit peak. */
    constexpr float accumulatingTailDb = -38.0f;
    /** A correlation below this is a mono-compatibility or phase risk. */
    constexpr float phaseRiskCorrelation = 0.3f;
    /** The status of a hierarchy row allows this much past either edge, dB. */
    constexpr double hierarchySlackDb = 0.5;
    /** Below this pitch stability the source is percussive or noise, cents. */
    constexpr float pitchedReading = 0.3f;
    // Distortion at or below this is left off the character line, %.
    constexpr float thdWorthPrinting = 0.5f;

    // The all-clear of the editor's Full Mix status: every channel within these.
    constexpr float clearCorrelationAtLeast = 0.2f;
    // Inclusive, like the correlation limit: a flatness of exactly 0.5 still counts as clear.
    constexpr float clearFlatnessAtMost = 0.5f;
    // Tested per band, so a single band above this share is enough to end the all-clear.
    constexpr float clearBandShareAtMost = 0.38f;

    /** How much of the previous answer goes back to the model, code points. */

    /** One live channel as read: its slot, its record (level replaced) and its row. */
    struct LiveRow
    {
        // Key into the records kept from the previous Full Mix Analyze; in buildFullMixReport it
        // is just the row's position.
        int slot;
        ChannelMeasurement record;
        FullMixChannelRow row;
        juce::String stemType;
    };

    // The plus sign is added here and the minus comes with the number itself: 3 gives "+3.0" and
    // zero also gets a plus.
    std::string signedOneDecimal (double value)
    {
        std::string text (value >= 0.0 ? "+" : "");
        text += fixed (value, 1);
        return text;
    }

    /** A section's line for every channel: two spaces, the name and what `reading`
        writes after it (from its punctuation to its line feed); a channel that played
        nothing or barely played gets its activity tag instead. */
    template <typename Reading>
    std::string channelLines (const std::vector<LiveRow>& rows, const Reading& reading)
    {
        std::string text;

        for (const auto& live : rows)
        {
            const auto& row = live.row;
            text += "  ";
            text += plain::utf8 (row.name);

            // Appended piece by piece: GCC 12 reads an overlap into "x" + a string here.
            if (row.isInactiveOrLowSignal())
            {
                text += ":";
                text += channelActivityTag (row.inactive, row.signalSamples);
                text += "\n";
            }
            else
            {
                // Called only for channels that can be judged, so readings that also count or set
                // a mark (tails, phase risk) leave out silent and barely played channels.
                text += reading (live);
            }
        }

        return text;
    }

    // Goes band by band and lists the channels whose share of that band is above the limit. Shares
    // of 0.42 and 0.35 in one band make a clash; 0.42 and 0.30 do not, because the limit itself
    // does not count.
    std::string clashesText (const std::vector<LiveRow>& rows)
    {
        std::string text;

        for (std::size_t band = 0; band < texts::clashBandLabels.size(); ++band)
        {
            std::vector<std::string> members;

            for (const auto& live : rows)
                if (! live.row.isInactiveOrLowSignal() && live.row.bandShare[band] > clashShare)
                    members.push_back (plain::utf8 (live.row.name) + " (" + formatPercent (live.row.bandShare[band]) + "%)");

            // One channel dominating a band has nothing to clash with, so the band gets no line.
            if (members.size() < 2)
                continue;

            text += std::string ("  ") + texts::clashBandLabels[band] + ": ";

            for (std::size_t i = 0; i < members.size(); ++i)
                text += (i > 0 ? " + " : "") + members[i];

            text += texts::clashMark;
        }

        return text.empty() ? std::string (texts::fullMixNoClashes) : text;
    }

    // The decay time with a word for it. A long decay made by a held low note would otherwise read
    // as reverb, so that case gets its own text: shares 0.35 and 0.25 add up to 0.60, above 0.55,
    // and with a variance of 1.5 dB the channel counts as held.
    std::string bodyDecayText (const FullMixChannelRow& row)
    {
        if (! row.decayValid)
            return texts::notMeasured;

        // Both conditions are needed: a bass-heavy channel whose level moves by 2 dB or more keeps
        // the ordinary decay class.
        const bool heldLowNote = row.bandShare[0] + row.bandShare[1] > sustainedLowShare
                              && row.dynamicsVariance < sustainedVarianceDb;

        return numbers::general (row.decayMs) + " ms ("
             + (heldLowNote ? texts::sustainedNotReverb : bodyClassName (row.decayMs)) + ")";
    }

    std::string dynamicsText (const std::vector<LiveRow>& rows)
    {
        const auto reading = [] (const LiveRow& live)
        {
            const auto& row = live.row;
            return texts::rowDynRange + fixed (row.crestDb, 1) + " dB (" + describeDynamicRange (row.crestDb) + ")"
                   + texts::rowVariance + fixed (row.dynamicsVariance, 1) + " dB ("
                   + dynamicsClassName (row.dynamicsVariance) + ")" + texts::rowBodyDecay + bodyDecayText (row) + "\n";
        };

        return channelLines (rows, reading);
    }

    // Prints each channel's tail floor and counts the high ones on the way; the closing warning
    // depends on that count.
    std::string spaceText (const std::vector<LiveRow>& rows)
    {
        int tails = 0;
        const auto reading = [&tails] (const LiveRow& live)
        {
            const auto& row = live.row;

            // An unjudged tail leaves before the count, so it cannot contribute to the
            // accumulation warning.
            if (! row.tailFloorValid)
                return std::string (texts::rowWetnessNotJudged);

            // -35 dB is counted, -38 dB exactly is not.
            if (row.tailFloorDb > accumulatingTailDb)
                ++tails;

            return texts::rowTailFloor + fixed (row.tailFloorDb, 1) + texts::rowTailFloorUnit
                   + wordAbove (texts::rowTailFloorWords, row.tailFloorDb) + "\n";
        };

        // This call runs the lambda and so fills the count; the test below it must come
        // afterwards.
        auto text = channelLines (rows, reading);

        if (tails >= 2)
            text += texts::tailAccumulationOpening + numbers::integer (tails) + texts::tailAccumulationClosing;

        return text;
    }

    // Prints width and correlation per channel, with the genre's range for the correlation, and
    // adds one mix-wide warning when at least one judged channel is at risk.
    std::string stereoText (const std::vector<LiveRow>& rows, const juce::String& genre,
                            const PromptTolerances& tolerances)
    {
        bool phaseRisk = false;
        const auto reading = [&] (const LiveRow& live)
        {
            // Printed whatever the stereo bit says: the report judges every channel's image.
            const auto& row = live.row;
            const bool risky = row.correlation < phaseRiskCorrelation;
            // Once set it stays set, so a later channel with a good correlation does not clear the
            // warning.
            phaseRisk = phaseRisk || risky;
            return texts::rowWidth + fixed (row.stereoWidth, 2) + texts::rowCorr + fixed (row.correlation, 2)
                   + describeStemTolerance (genre, live.stemType, "stereo_correlation", row.correlation, 2, tolerances)
                   + (risky ? texts::rowPhaseMark : "") + "\n";
        };

        auto text = channelLines (rows, reading);

        if (phaseRisk)
            text += texts::monoCompatibilityIssues;

        return text;
    }

    /** The mix average of the channels above -40 LUFS and the hierarchy rows. */
    struct Hierarchy
    {
        int averaged = 0;      ///< n: channels above -40 LUFS
        int excluded = 0;      ///< e: active channels at or below -40 LUFS
        // Keeps this value when no channel is averaged; the report then prints no average heading,
        // so it is not shown as a result.
        float average = -70.0f;
        // One line per active channel, averaged or excluded; empty when none is active.
        std::string rows;
    };

    std::string signedRangeEdge (float value)   { return signedOneDecimal (value); }

    // Works in two passes, since a channel's distance from the others needs the sum and count of
    // all averaged channels first. Channels at -55 LUFS or below, and those whose level is NaN,
    // enter neither count and get no row.
    Hierarchy buildHierarchy (const std::vector<LiveRow>& rows, const juce::String& genre,
                              const PromptTolerances& tolerances)
    {
        Hierarchy h;
        double sum = 0.0;   // in double: 32 channels of untrusted levels

        for (const auto& live : rows)
        {
            const float level = live.row.levelLufs;

            if (level > averagedAboveLufs)
            {
                ++h.averaged;
                sum += (double) level;
            }
            else if (level > inactiveAtOrBelowLufs)
            {
                ++h.excluded;
            }
        }

        // Guards the division; with only quiet channels the count is zero.
        if (h.averaged >= 1)
            h.average = (float) (sum / h.averaged);

        for (const auto& live : rows)
        {
            const float level = live.row.levelLufs;

            // Written as a negation so that a NaN level is dropped as well.
            if (! (level > inactiveAtOrBelowLufs))
                continue;

            // Stays at zero when no channel is loud enough to average, as there is no reference to
            // compare with.
            double delta = 0.0;

            // An averaged channel is compared with the mean of the others, so that its own level
            // does not pull the reference towards it. Levels of -10, -14 and -18 sum to -42; the
            // first is judged against (-42 + 10) / 2 = -16 and gets +6.0, not the +4.0 the full
            // average would give. An excluded channel at -45 is compared with the full average of
            // -14 and gets -31.0. A lone averaged channel is its own average and gets zero.
            if (h.averaged >= 2 && level > averagedAboveLufs)
                delta = (double) level - (sum - (double) level) / (h.averaged - 1);   // against the others
            else if (h.averaged >= 1)
                delta = (double) level - (double) h.average;

            auto row = "  " + plain::utf8 (live.row.name) + ": " + fixed (level, 1) + " LUFS" + texts::hierarchyDelta
                     + signedOneDecimal (delta) + " dB";

            // Without a stem type there is no range to look up, so the row shows the delta and
            // says that the type is unresolved.
            if (live.stemType.isEmpty())
            {
                row += texts::hierarchyUnresolved;
            }
            else if (const auto range = tolerances.stemHierarchyRange (genre, live.stemType); ! range.valid)
            {
                // The type is known but the store has no valid range for it in this genre; the row
                // names both so the gap is clear.
                row += texts::hierarchyStemType + plain::utf8 (live.stemType) + " | " + plain::utf8 (genre)
                     + texts::hierarchyNoRule;
            }
            else
            {
                row += texts::hierarchyStemType + plain::utf8 (live.stemType) + " | " + plain::utf8 (genre)
                     + texts::hierarchyTarget + signedRangeEdge (range.min) + " to " + signedRangeEdge (range.max)
                     + ", ideal " + signedRangeEdge (range.ideal) + texts::hierarchyTargetClosing;

                // The unrounded delta is compared, with the slack on both sides. For a range of -2
                // to +2, a delta of -2.4 is still in range and -2.6 is below it.
                if (delta < (double) range.min - hierarchySlackDb)
                    row += texts::hierarchyBelowRange;
                else if (delta > (double) range.max + hierarchySlackDb)
                    row += texts::hierarchyAboveRange;
                else
                    row += texts::hierarchyInRange;
            }

            h.rows += row + "\n";
        }

        return h;
    }

    const char* flatnessTier (float flatness)    { return wordBelow (texts::detailFlatnessTiers, flatness); }

    // Writes the detail entry of one channel: its tag, bands and levels, then dynamics and stereo
    // if it played enough, then its harmonic character if it is pitched. A value without its
    // validity bit is printed as not measured, so the model is not handed a default number as a
    // reading.
    std::string detailBlock (const LiveRow& live)
    {
        const auto& row = live.row;
        // Decided once and used twice: as the tag of a channel that played, and below to choose
        // how its harmonics are described.
        const char* rowClass = classifyFullMixRow (row.name, live.stemType);
        std::string block = plain::utf8 (row.name) + ":";

        if (row.inactive)
            block += texts::silentRowTag;
        else if (row.lowSignal)
            block += texts::lowSignalRowTagOpening + numbers::integer (row.signalSamples) + texts::lowSignalRowTagClosing;
        else
            block += texts::classificationOpening + std::string (rowClass) + "]";

        block += "\n";
        block += texts::detailFreq;

        if (row.bandsValid)
            block += bandShareRows (texts::detailBandLabels, row.bandShare, row.bandDb, "");
        else
            block += texts::notMeasured;

        block += texts::detailLevel;

        if (row.levelValid)
            block += fixed (row.levelLufs, 1) + " LUFS" + texts::detailRms + fixed (row.rmsDb, 1) + " dBFS"
                   + texts::detailPeak + fixed (row.peakDb, 1) + " dBFS";
        else
            block += texts::detailLufsNotMeasured + std::string (texts::detailRms) + texts::notMeasured + texts::detailPeak
                   + texts::notMeasured;

        block += "\n";

        // Bands and levels above are printed for these channels too; dynamics and stereo give way
        // to a note with the reason, since too little was heard to judge them.
        if (row.isInactiveOrLowSignal())
        {
            block += texts::detailUnreliableOpening
                   + std::string (row.inactive ? texts::detailHadNoSignal : texts::detailBarelyPlayed)
                   + texts::detailUnreliableClosing;
        }
        else
        {
            // Both arguments are evaluated before the call, so the number is formatted even when
            // its bit is missing and then discarded.
            const auto orNotMeasured = [] (bool valid, const std::string& value)
            {
                return valid ? value : std::string (texts::notMeasured);
            };

            block += texts::detailDynRange + orNotMeasured (row.dynamicsValid, fixed (row.crestDb, 1) + " dB")
                   + texts::detailVariance + orNotMeasured (row.dynamicsValid, fixed (row.dynamicsVariance, 1) + " dB")
                   + texts::detailBodyDecay + orNotMeasured (row.decayValid, numbers::general (row.decayMs) + " ms") + "\n";
            block += texts::detailStereoWidth + orNotMeasured (row.stereoValid, fixed (row.stereoWidth, 2))
                   + texts::detailCorr + orNotMeasured (row.stereoValid, fixed (row.correlation, 2)) + "\n";
        }

        // Odd/even ratio, flatness and distortion are printed only for a pitched source; a
        // percussive or noisy one gets a line saying they were omitted.
        if (row.pitchReading >= pitchedReading)
        {
            block += texts::detailCharact + describeOddEven (row.oddEvenRatio) + texts::detailFlatness
                   + fixed (row.spectralFlatness, 2) + " (" + flatnessTier (row.spectralFlatness) + ")";

            // The class is a C string, so the string_view makes this a comparison of characters
            // and not of pointers.
            if (row.thdPercent > thdWorthPrinting)
                block += texts::detailThd
                       + describeHarmonicRichness (row.thdPercent, row.transientIndex,
                                                   rowClass == std::string_view (texts::classSinglePercussive));

            block += "\n";
        }
        else
        {
            block += texts::detailCharactOmitted;
        }

        if (row.clipping)
            block += texts::detailClipping;

        // The extra line feed leaves a blank line between channels.
        return block + "\n";
    }

    // Puts the sections together in a fixed order: clashes, dynamics, space, stereo, average and
    // hierarchy, master verdicts, masking and channel detail. Both the live run and
    // buildFullMixReport end here. It reads the rows and stem types but not the records, so
    // callers without records can use it.
    std::string reportText (const std::vector<LiveRow>& rows, const AudioAnalysis& master,
                            const juce::String& maskingReport, const juce::String& genre,
                            const PromptTolerances& tolerances)
    {
        const auto g = plain::utf8 (genre);
        std::string report;
        report += texts::fullMixClashesHeading + clashesText (rows) + "\n";
        report += texts::dynamicsSectionHeading + dynamicsText (rows) + "\n";
        report += texts::spaceSectionHeading + spaceText (rows) + "\n";
        report += texts::stereoSectionHeading + stereoText (rows, genre, tolerances) + "\n";

        // Built before anything of it is printed, because the average heading comes first but is
        // the result of the same pass over the channels.
        const auto hierarchy = buildHierarchy (rows, genre, tolerances);
        const auto average = fixed (hierarchy.average, 1);

        // Skipped when every channel is at or below -40 LUFS. The hierarchy below can still have
        // rows then, each with a delta of zero.
        if (hierarchy.averaged >= 1)
        {
            report += texts::mixAverageHeading;
            report += texts::mixAverageValue + average + " LUFS\n";
            report += texts::mixAverageComputedAcross + numbers::integer (hierarchy.averaged)
                    + texts::mixAverageComputedClosing;

            if (hierarchy.excluded >= 1)
                report += texts::mixAverageExcludedOpening + numbers::integer (hierarchy.excluded)
                        + texts::mixAverageExcludedClosing;

            // The same formatted text as in the average line, so the model sees one figure and not
            // two roundings of it.
            report += texts::mixAverageDeltaRule + average + ".\n";
            report += texts::mixAverageDoNotRecompute;
        }

        if (! hierarchy.rows.empty())
        {
            report += texts::hierarchyHeading + hierarchy.rows + "\n";
            report += texts::hierarchyRules + g + texts::hierarchyRulesExampleClosing + g + texts::hierarchyRulesClosing;
        }

        // The verdicts compare the master's bands with the genre, so they are left out when those
        // bands were not measured.
        if (master.hasValidity (ValidBands))
        {
            report += texts::fullMixMasterVerdictsHeading;
            report += plain::utf8 (tolerances.bandBalanceVerdictsBlock (genre, master.bandDb, master.activeRmsDb, "master"));
            report += texts::fullMixMasterVerdictsRules;
        }

        report += plain::utf8 (maskingReport) + "\n";
        report += texts::channelDetailHeading;

        for (const auto& live : rows)
            report += detailBlock (live);

        return report;
    }


    /** The change lines of every channel stored at the previous Full Mix Analyze that
        is still live. */
    std::string deltaText (const std::map<int, ChannelMeasurement>& stored, const std::vector<LiveRow>& rows,
                           const juce::String& genre, const PromptTolerances& tolerances)
    {
        std::string block;

        for (const auto& live : rows)
        {
            // Matched by slot and not by name, so a renamed channel keeps its history. A channel
            // without a stored record has nothing to be compared with and is passed over.
            const auto found = stored.find (live.slot);

            if (found == stored.end())
                continue;

            const auto& before = found->second;
            const auto& now = live.record;
            std::string lines;

            // Both levels went through readFullMixChannels, so an integrated loudness has already
            // taken the place of the display value on either side where it was usable.
            appendGradedChangeLine (lines, "LUFS", before.displayLufs, now.displayLufs, 0.3f, "LUFS");
            appendGradedChangeLine (lines, "Peak", before.samplePeakDb, now.samplePeakDb, 0.3f, "dBFS");
            appendGradedChangeLine (lines, "DynRange", before.crestFactorDb, now.crestFactorDb, 0.3f, "dB");
            appendGradedChangeLine (lines, "DynVariance", before.dynamicRangeVariance, now.dynamicRangeVariance, 0.2f, "dB");

            // Needs the bit on both sides; a decay measured in only one of the two captures would
            // show up as a change that did not happen.
            if (before.hasValidity (ValidDecay) && now.hasValidity (ValidDecay))
                appendGradedChangeLine (lines, "BodyDecay", before.decayTimeMs, now.decayTimeMs, 5.0f, "ms");

            appendGradedChangeLine (lines, "Width", before.stereoWidth, now.stereoWidth, 0.03f, "");
            appendGradedChangeLine (lines, "Corr", before.stereoCorrelation, now.stereoCorrelation, 0.03f, "");

            const auto ranges = tolerances.bandTolerances (genre, live.stemType);

            for (std::size_t band = 0; band < texts::bandNames.size(); ++band)
                appendBandChangeLines (before, now, lines, texts::bandNames[band], before.bandDb[band], now.bandDb[band],
                                       ranges.bands[band]);

            // A channel without changes adds nothing, not even its name, and the section heading
            // waits for the first channel that has some.
            if (lines.empty())
                continue;

            if (block.empty())
                block = texts::channelChangesHeading;

            block += plain::utf8 (live.row.name) + ":\n" + lines;
        }

        // States outright that nothing changed, so the model need not infer it from a missing
        // section.
        return block.empty() ? std::string (texts::noChannelChanges) : block;
    }

    // Writes either the names or the stem types as a JSON array. Both come from the same rows in
    // the same order, so entry i of one belongs to entry i of the other; an unresolved type stays
    // in as an empty string to keep them aligned.
    juce::String jsonStringArray (const std::vector<LiveRow>& rows, bool stemTypes)
    {
        juce::String array ("[");

        for (std::size_t i = 0; i < rows.size(); ++i)
            array << (i > 0 ? "," : "") << "\""
                  << evidence::jsonEscape (stemTypes ? rows[i].stemType : rows[i].row.name) << "\"";

        return array + "]";
    }

    // Every channel must pass each test, quiet ones included. An empty list would pass as well, so
    // the caller has to deal with that case first.
    bool isAllClear (const std::vector<LiveRow>& rows)
    {
        return std::all_of (rows.begin(), rows.end(), [] (const LiveRow& live)
        {
            // A NaN correlation or flatness fails its comparison and so blocks the all-clear.
            const auto& row = live.row;
            return ! row.clipping && row.correlation >= clearCorrelationAtLeast
                && row.spectralFlatness <= clearFlatnessAtMost
                && std::none_of (row.bandShare.begin(), row.bandShare.end(),
                                 [] (float share) { return share > clearBandShareAtMost; });
        });
    }

    // Reads the channels once and derives rows and stem types from that reading, so that the whole
    // request describes one moment. The map is ordered by key, so the rows come out in slot order.
    std::vector<LiveRow> readLiveRows (const ProcessorReads& processor, const PromptTolerances& tolerances)
    {
        std::vector<LiveRow> rows;

        for (auto& [slot, record] : readFullMixChannels (processor))
        {
            // The row and the stem type are made before the moves below, as they read from the
            // record and the row that are then moved away.
            auto row = makeFullMixChannelRow (record, slot);
            auto stemType = tolerances.stemTypeFor (row.name);
            rows.push_back ({ slot, std::move (record), std::move (row), std::move (stemType) });
        }

        return rows;
    }

    // The path for a session without live channels: shows the master's readings in the chat and
    // asks about the master instead.
    void runMasterFallback (TextRequestChat& chat, ProcessorReads& processor, const PromptTolerances& tolerances)
    {
        // Read once and used for both the notice and the request, so that the user and the model
        // see the same numbers.
        const auto master = processor.getMasterAnalysis();
        chat.postNotice (texts::noActiveReaders + plain::toText (appendMasterReadings (master, tolerances)));
        chat.lockForRequest();
        dispatchTextRequest (chat, evidence::requestKind::masterFallback, buildMasterFallbackRequest (master, tolerances));
    }
}

//==============================================================================
std::map<int, ChannelMeasurement> readFullMixChannels (const ProcessorReads& processor)
{
    std::map<int, ChannelMeasurement> channels;

    for (int slot = 0; slot < 32; ++slot)
    {
        auto record = processor.getChannelMeasurement (slot);

        // Both: slot 0 without a Reader is the master bus, present but no channel.
        if (! record.present || ! processor.isChannelLive (slot))
            continue;

        // Replaced in the record itself, so the rows, the hierarchy, the flags and the stored
        // records all use one level. An integrated -14.2 LUFS takes over; -120 leaves the display
        // value in place.
        if (record.integratedLufs > integratedUsableAboveLufs)
            record.displayLufs = record.integratedLufs;

        channels.emplace (slot, std::move (record));
    }

    return channels;
}

// Copies what the report needs out of the record and settles whether the channel can be judged.
// The level is taken as it stands, so a record should have passed through readFullMixChannels
// first to carry its integrated loudness.
FullMixChannelRow makeFullMixChannelRow (const ChannelMeasurement& r, int slot)
{
    FullMixChannelRow row;
    row.name = channelDisplayName (r, slot);
    row.bandsValid = r.hasValidity (ValidBands);
    row.levelValid = r.hasValidity (ValidLevel);
    row.dynamicsValid = r.hasValidity (ValidDynamics);
    row.stereoValid = r.hasValidity (ValidStereo);
    row.decayValid = r.hasValidity (ValidDecay);
    row.bandShare = r.bandFraction;
    row.bandDb = r.bandDb;
    row.levelLufs = r.displayLufs;
    row.rmsDb = r.activeRmsDb;
    row.peakDb = r.samplePeakDb;
    row.crestDb = r.crestFactorDb;
    row.dynamicsVariance = r.dynamicRangeVariance;
    row.transientIndex = r.transientIndexDb;
    row.decayMs = r.decayTimeMs;
    row.tailFloorDb = r.wetnessTailDb;
    row.tailFloorValid = r.wetnessValid;
    row.stereoWidth = r.stereoWidth;
    row.correlation = r.stereoCorrelation;
    row.oddEvenRatio = r.oddEvenRatio;
    row.spectralFlatness = r.spectralFlatness;
    row.thdPercent = r.thdPercent;
    row.pitchReading = r.pitchStabilityCents;
    row.clipping = r.clipping;
    // Ten per second of capture: 1.5 s gives 15. Halves go to the even number, so 0.25 s is 2.5
    // and becomes 2. The tag of a barely played channel prints this count.
    row.signalSamples = numbers::roundedHalfToEven ((double) r.captureSeconds * 10.0);

    // Not "above" and "at least": a NaN level or length is no signal to judge.
    row.inactive = ! (row.levelLufs > inactiveAtOrBelowLufs);
    // Excludes inactive channels, so at most one of the two marks is set. A channel at -20 LUFS
    // captured for 1.9 s is low signal; at 2.0 s it is judged normally.
    row.lowSignal = ! row.inactive && ! (r.captureSeconds >= shortestReliableCaptureSec);
    return row;
}

// Sorts a channel into unknown, bus, percussive or sustained. The first match wins, so a drum bus
// is a bus even though its content is percussive. The result points to a constant text and needs
// no freeing.
const char* classifyFullMixRow (const juce::String& name, const juce::String& stemType)
{
    if (stemType.isEmpty())
        return texts::classUnknown;

    const auto lower = plain::lowerCased (plain::utf8 (name));
    const auto type = plain::utf8 (stemType);
    // Matches the whole text, unlike containsAnyOf, which looks for parts inside the name.
    const auto isOneOf = [] (const std::string& text, const auto& table)
    {
        return std::find (table.begin(), table.end(), text) != table.end();
    };

    const bool busLike = isOneOf (lower, texts::busLikeNames) || containsAnyOf (lower, texts::busLikeParts);
    // Asked with the type fixed to "percussion", so that the name decides whether this is one
    // instrument; only then does the percussion type escape the multi-source class below.
    const bool handPercussion = isPercussiveSource ("percussion", name);
    const bool multiSource = isOneOf (type, texts::multiSourceStemTypes) || (type == "percussion" && ! handPercussion);

    if (busLike || multiSource)
        return texts::classMultiBus;

    if (isPercussiveSource (stemType, name))
        return texts::classSinglePercussive;

    return texts::classSingleSustained;
}

// Gives the same report for rows that are already made. The records stay default-constructed
// because reportText does not read them, and the slots are only running numbers.
std::string buildFullMixReport (const std::vector<FullMixChannelRow>& rows, const AudioAnalysis& master,
                                const juce::String& maskingReport, const juce::String& genre,
                                const PromptTolerances& tolerances)
{
    std::vector<LiveRow> live;
    int slot = 0;

    for (const auto& row : rows)
        live.push_back ({ slot++, ChannelMeasurement(), row, tolerances.stemTypeFor (row.name) });

    return reportText (live, master, maskingReport, genre, tolerances);
}

//==============================================================================
void runFullMixAnalyze (TextRequestChat& chat, ProcessorReads& processor, const PromptTolerances& tolerances,
                        const juce::String& genre)
{
    if (! enterTextRequestPath (chat, processor, chatMode::fullMix, -1))
        return;

    markAnalysisStart (chat);

    const auto rows = readLiveRows (processor, tolerances);

    // Must come before the level test and the all-clear, since both would give an answer for an
    // empty list too.
    if (rows.empty())
    {
        runMasterFallback (chat, processor, tolerances);
        return;
    }

    // This limit lies below the inactive one: a mix whose loudest channel is at -57 LUFS goes on,
    // with each of its channels reported as inactive.
    if (std::none_of (rows.begin(), rows.end(), [] (const LiveRow& live) { return live.row.levelLufs > signalAboveLufs; }))
    {
        // Released like every other refusal: nothing is awaited, no capture runs on.
        chat.postNotice (texts::noSignalOnAnyChannel);
        // The run ends here without a request, so no answer will arrive later to release the
        // state.
        chat.releaseRequestState();
        return;
    }

    auto& state = chat.promptState();
    state.fullMixAllClear = isAllClear (rows);

    std::string flags;
    juce::StringArray names;

    // Collects flags and names in slot order; the names serve the request's active list and the
    // later split of the answer per stem.
    for (const auto& live : rows)
    {
        flags += appendStemAntiPatternFlags (live.record, live.row.name, genre, tolerances);
        names.add (live.row.name);
    }

    const auto report = reportText (rows, processor.getMasterAnalysis(), processor.buildCrossChannelMaskingReport(),
                                    genre, tolerances);

    const auto transcript = chat.transcriptMessages();
    const auto summary = summariseAdviceSinceAnalyze (transcript, state.lastAnalyzeMessageIndex);
    // Read before this run stores its own report, or the first Full Mix Analyze would be given
    // itself as the baseline.
    const auto baseline = processor.getBaselineFullMix();
    // Taken before the stored channels are replaced below. It decides between the two kinds of
    // history: the baseline on a first run, the previous answer and the change lines on later
    // ones.
    const bool hasPrevious = ! state.lastFullMixChannels.empty();

    const juce::String advice = summary.isNotEmpty() ? texts::adviceGivenHeading + summary : juce::String();
    const juce::String baselineSlot = baseline.isNotEmpty() && ! hasPrevious
                                          ? juce::String::fromUTF8 (texts::fullMixBaselineHeading) + baseline
                                          : juce::String();
    // Needs the stored channels as well as the answer, so the old text is sent only together with
    // the changes measured since.
    const juce::String prev = state.previousFullMixAnswer.isNotEmpty() && hasPrevious
                                  ? texts::previousFullMixHeading + previousAnswerText (state.previousFullMixAnswer)
                                  : juce::String();
    const juce::String delta = hasPrevious
                                   ? "\n\n" + plain::toText (deltaText (state.lastFullMixChannels, rows, genre, tolerances))
                                   : juce::String();

    juce::StringArray clipping;

    for (const auto& live : rows)
        if (live.row.clipping)
            clipping.add (live.row.name);

    // Starts with a comma because it continues the members of a JSON object. Optional parts are
    // passed as empty strings rather than skipped.
    const auto slots = ",\"channels\":" + jsonStringArray (rows, false)
                     + ",\"channel_types\":" + jsonStringArray (rows, true)
                     + evidence::writeLegacySlot ("active", names.joinIntoString (", "))
                     + evidence::writeLegacySlot ("advice", advice)
                     + evidence::writeLegacySlot ("baseline", baselineSlot)
                     + evidence::writeLegacySlot ("prev", prev)
                     + evidence::writeLegacySlot ("delta", delta)
                     + evidence::writeLegacySlot ("clipping", clipping.joinIntoString (", "))
                     + evidence::writeLegacySlot ("lang_directive", buildLanguageDirective (state.language))
                     + evidence::writeLegacySlot ("lang_block", buildOutputLanguageLine (state.language));

    // Before sending, so that the next Full Mix Analyze compares against this one even
    // when this request fails.
    state.lastFullMixChannels.clear();

    // Replaces the whole set, so a channel that has gone offline is forgotten and will not be
    // compared when it returns. The change lines were already built from the old records above.
    for (const auto& live : rows)
        state.lastFullMixChannels[live.slot] = live.record;

    // Stores the report without the flags, which are put in front only for the request.
    processor.storeBaselineFullMixIfEmpty (plain::toText (report));

    const auto content = flags.empty() ? report : flags + "\n" + report;
    const auto body = buildTextRequestBody (buildHistoryMessages (transcript), plain::toText (content),
                                            evidence::requestKind::analyze, slots);

    chat.lockForRequest();
    // Set together with the channel names before the request goes out, so that both are in place
    // when its answer comes to be split.
    state.fullMixSplitPending = true;
    state.fullMixChannelNames.assign (names.begin(), names.end());
    processor.storeFullMixSnapshot();
    dispatchTextRequest (chat, evidence::requestKind::analyze, body);
}

} // namespace tonvo::prompts
