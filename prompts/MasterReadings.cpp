/*
 * Turns one master analysis into the plain-text block that a text request carries. The readings
 * come first, group by group, then the verdict lines that judge four of them against the genre's
 * master range. Each group looks at its own validity bit and writes NOT_MEASURED lines when the
 * bit is clear, so a missing measurement stays visible instead of showing a stale number. All
 * helpers append to one string, so call order is output order. Verdict lines and the verdicts
 * handed to other callers go through the same judging helper, which keeps both in agreement on
 * rounding and position.
 */
#include "prompts/MasterReadings.h"

#include "analyzer/spectral/ErbBands.h"
#include "prompts/MasterPromptBlocks.h"
#include "prompts/PlainText.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTexts.h"

using tonvo::processor::AudioAnalysis;

using tonvo::evidence::CharacterPolicy;
using tonvo::evidence::judgeMetric;
using tonvo::evidence::MetricVerdict;
using tonvo::evidence::ToleranceBand;
using tonvo::evidence::ToleranceRange;
using tonvo::evidence::Zone;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidLra;
using tonvo::analyzer::ValidPerBandCorrelation;
using tonvo::analyzer::ValidSpectralFlatness;
using tonvo::analyzer::ValidSpectralSlope;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidTransient;
using tonvo::analyzer::ValidTruePeak;

namespace tonvo::prompts
{

namespace
{
    using numbers::fixed;

    // Every tolerance lookup here uses this stem type, so printed ranges, band verdicts and metric
    // verdicts all come from the same master profile of a genre.
    const juce::String masterStemType { "master" };

    // Gives the range suffix that follows a reading on its line. The caller passes the same number
    // of decimals as for the reading itself, so value and range are shown at equal precision.
    std::string rangeText (const PromptTolerances& tolerances, const AudioAnalysis& master,
                           const char* key, float value, int decimals)
    {
        return plain::utf8 (tolerances.describeMetricRange (master.genre, masterStemType, key, (double) value, decimals));
    }

    // Wraps a tolerance range as the band the evidence code judges. An invalid range is passed on
    // through its valid flag rather than rejected here, so callers that need a range must test it
    // themselves, as formatMasterToleranceVerdict does.
    MetricVerdict judgeAgainst (const ToleranceRange& range, const juce::String& key, float value, bool measured,
                                int decimals, CharacterPolicy policy)
    {
        const ToleranceBand band { (double) range.min, (double) range.max, range.valid, policy };
        return judgeMetric (key.toStdString(), (double) value, measured, band, decimals);
    }

    // These words are part of the text the model reads. A verdict without a position falls to the
    // default and reads as not measured.
    const char* positionWord (MetricVerdict::Position position)
    {
        switch (position)
        {
            case MetricVerdict::Position::inside: return "IN_SPEC";
            case MetricVerdict::Position::below:  return "OUT_LOW";
            case MetricVerdict::Position::above:  return "OUT_HIGH";
            default:                              return texts::notMeasured;
        }
    }

    // One validity bit covers both loudness readings, so they are printed together or marked
    // together.
    void appendLoudness (std::string& out, const AudioAnalysis& m)
    {
        if (! m.hasValidity (ValidLoudness))
        {
            appendNotMeasuredLine (out, texts::unmeasured::momentary);
            appendNotMeasuredLine (out, texts::unmeasured::integrated);
            return;
        }

        out += texts::readingMomentary + fixed (m.momentaryLufs, 1) + " LUFS\n";
        out += texts::readingIntegrated + fixed (m.integratedLufs, 1) + " LUFS\n";
    }

    void appendLevels (std::string& out, const AudioAnalysis& m)
    {
        if (! m.hasValidity (ValidLevel))
        {
            appendNotMeasuredLine (out, texts::unmeasured::peak);
            appendNotMeasuredLine (out, texts::unmeasured::rms);
            return;
        }

        out += texts::readingPeak + fixed (m.samplePeakDb, 1) + " dBFS";

        // The clipping note belongs to the peak line, which is why the line feed is only added
        // after this test.
        if (m.clipping)
            out += texts::sampleClipping;

        out += "\n";
        out += texts::readingRms + fixed (m.activeRmsDb, 1) + " dBFS\n";
    }

    void appendTruePeak (std::string& out, const AudioAnalysis& m)
    {
        if (! m.hasValidity (ValidTruePeak))
        {
            appendNotMeasuredLine (out, texts::unmeasured::truePeak);
            return;
        }

        out += texts::readingTruePeak + fixed (m.truePeakDb, 1) + " dBTP";

        if (m.truePeakClip)
            out += texts::truePeakLimitExceeded;

        out += "\n";
    }

    // Writes the share and level of each band, then the balance verdicts, then a centroid derived
    // from the shares. The verdicts are left out without a level measurement; the other two need
    // only the bands bit.
    void appendBands (std::string& out, const AudioAnalysis& m, const PromptTolerances& tolerances)
    {
        if (! m.hasValidity (ValidBands))
        {
            appendNotMeasuredLine (out, texts::unmeasured::spectralBands);
            appendNotMeasuredLine (out, texts::unmeasured::spectralCentroid);
            return;
        }

        out += texts::readingSpectral;

        out += bandShareRows (texts::readingBandLabels, m.bandFraction, m.bandDb, "\n");

        // The balance verdicts take the band levels together with the active RMS, and that RMS
        // only counts when the level bit is set.
        if (m.hasValidity (ValidLevel))
        {
            const auto verdicts = plain::utf8 (tolerances.bandBalanceVerdictsBlock (m.genre, m.bandDb, m.activeRmsDb, masterStemType));

            if (! verdicts.empty())
                out += "\n" + verdicts;
        }

        // The centroid is the mean of the band centres weighted by band share. Dividing by the sum
        // means the shares need not add up to exactly 1: shares of 0.3 at 100 Hz and 0.1 at 1000
        // Hz give 130 / 0.4 = 325 Hz.
        double sum = 0.0, weighted = 0.0;

        for (std::size_t band = 0; band < analyzer::NamedBands::numBands; ++band)
        {
            sum += m.bandFraction[band];
            weighted += m.bandFraction[band] * texts::bandCentresHz[band];
        }

        // With no energy in any band the sum is 0 and the division would have no meaning, so the
        // centroid line is dropped.
        if (sum > 0.0)
            out += texts::readingCentroid + numbers::integer (numbers::truncated (weighted / sum)) + " Hz\n";
    }

    // Dynamics and transient have separate validity bits, so the transient index can still be
    // printed when range and crest are marked as not measured, and the other way round.
    void appendDynamics (std::string& out, const AudioAnalysis& m)
    {
        if (! m.hasValidity (ValidDynamics))
        {
            appendNotMeasuredLine (out, texts::unmeasured::dynamicRange);
            appendNotMeasuredLine (out, texts::unmeasured::crest);
        }
        else
        {
            out += texts::readingDynamicRange + fixed (m.dynamicRangeDb, 1) + " dB\n";
            out += texts::readingCrest + fixed (m.crestFactorDb, 1) + " dB\n";
        }

        if (! m.hasValidity (ValidTransient))
            appendNotMeasuredLine (out, texts::unmeasured::transient);
        else
            out += texts::readingTransient + fixed (m.transientIndexDb, 1) + " dB\n";
    }

    void appendStereo (std::string& out, const AudioAnalysis& m, const PromptTolerances& tolerances)
    {
        if (! m.hasValidity (ValidStereo))
        {
            // One bit stands for all five stereo readings, so each of them gets its own line here
            // and none goes missing from the block without a word.
            for (const char* label : { texts::unmeasured::stereoCorrelation, texts::unmeasured::stereoWidth,
                                       texts::unmeasured::imbalance, texts::unmeasured::monoFoldLoss,
                                       texts::unmeasured::dcOffset })
                appendNotMeasuredLine (out, label);
        }
        else
        {
            out += texts::readingStereoCorr + fixed (m.stereoCorrelation, 2)
                 + rangeText (tolerances, m, "stereo_correlation", m.stereoCorrelation, 2) + "\n";
            out += texts::readingStereoWidth + fixed (m.stereoWidth, 2)
                 + rangeText (tolerances, m, "stereo_width", m.stereoWidth, 2) + "\n";
            out += texts::readingImbalance + fixed (m.lrImbalanceDb, 1) + " dB\n";
            out += texts::readingMonoFoldLoss + fixed (m.monoFoldLossDb, 1) + " dB";

            // The larger limit has to be tested first, or a loss above 6 dB would stop at the
            // milder note. A loss of 7.0 dB gets the heavy note, 4.5 dB and exactly 6.0 dB get the
            // milder one, and exactly 3.0 dB gets none.
            if (m.monoFoldLossDb > 6.0f)
                out += texts::heavyPhaseWidening;
            else if (m.monoFoldLossDb > 3.0f)
                out += texts::significantSideContent;

            out += "\n";
            // The offset is stored as a fraction of full scale and shown in percent: 0.0012 prints
            // as 0.120%.
            out += texts::readingDcOffset + fixed (m.dcOffset * 100.0f, 3) + "%\n";
        }

        // Leaving early is fine only because the per-band lines come last in this function.
        // Anything added after them would be skipped when this bit is clear.
        if (! m.hasValidity (ValidPerBandCorrelation))
        {
            appendNotMeasuredLine (out, texts::unmeasured::perBandCorrelation);
            return;
        }

        out += texts::readingPerBandCorr;

        // The label table and the correlation array are read with the same index, so the table
        // must list the bands in the order the analysis stores them.
        for (std::size_t band = 0; band < texts::bandCorrelationLines.size(); ++band)
        {
            const auto& line = texts::bandCorrelationLines[band];
            const float value = m.bandCorrelation[band];
            out += line.label + fixed (value, 2) + rangeText (tolerances, m, line.key, value, 2) + "\n";
        }
    }

    void appendLoudnessRangeAndSpectrum (std::string& out, const AudioAnalysis& m)
    {
        // The loudest and quietest short-term values share the LRA bit, so when it is clear one
        // short-term line stands in for both.
        if (! m.hasValidity (ValidLra))
        {
            appendNotMeasuredLine (out, texts::unmeasured::lra);
            appendNotMeasuredLine (out, texts::unmeasured::shortTerm);
        }
        else
        {
            out += texts::readingLra + fixed (m.lra, 1) + " LU\n";
            out += texts::readingShortMax + fixed (m.loudestShortTermLufs, 1) + " LUFS\n";
            out += texts::readingShortMin + fixed (m.quietestShortTermLufs, 1) + " LUFS\n";
        }

        if (! m.hasValidity (ValidSpectralSlope))
            appendNotMeasuredLine (out, texts::unmeasured::slope);
        else
            out += texts::readingSlope + fixed (m.spectralSlopeDbPerOct, 1) + " dB/oct\n";

        if (! m.hasValidity (ValidSpectralFlatness))
            appendNotMeasuredLine (out, texts::unmeasured::flatness);
        else
            out += texts::readingFlatness + fixed (m.spectralFlatness, 3) + "\n";
    }
}

//==============================================================================
void appendNotMeasuredLine (std::string& out, const char* label)
{
    out += "  ";
    out += label;
    out += ": ";
    out += texts::notMeasured;
    out += "\n";
}

const char* zoneWord (Zone zone) noexcept
{
    switch (zone)
    {
        case Zone::LOWER_EDGE:   return "LOWER_EDGE";
        case Zone::CONSERVATIVE: return "CONSERVATIVE";
        case Zone::CENTER:       return "CENTER";
        case Zone::CHARACTER:    return "CHARACTER";
        case Zone::UPPER_EDGE:   return "UPPER_EDGE";
        case Zone::NONE:
        default:                 return "N/A";
    }
}

// The genre is a separate argument and not taken from the analysis, so two captures can be judged
// against one and the same range. Unlike the line writer below, this returns a verdict even when
// the genre has no range for the key.
MetricVerdict makeMasterMetricVerdict (const AudioAnalysis& master, const juce::String& genre,
                                       const juce::String& toleranceKey, float value, std::uint64_t validityBit,
                                       int decimals, CharacterPolicy policy, const PromptTolerances& tolerances)
{
    const auto tolerance = tolerances.metricTolerance (genre, masterStemType, toleranceKey);
    return judgeAgainst (tolerance.range, toleranceKey, value, master.hasValidity (validityBit), decimals, policy);
}

void formatMasterToleranceVerdict (const AudioAnalysis& master, std::string& out, const char* label,
                                   const juce::String& toleranceKey, float value, bool measured, int decimals,
                                   CharacterPolicy policy, const PromptTolerances& tolerances)
{
    if (! measured)
        return;

    const auto range = tolerances.metricTolerance (master.genre, masterStemType, toleranceKey).range;

    // A genre without a range for this key produces no line at all; the reading itself still
    // stands in the upper part of the block.
    if (! range.valid)
        return;

    // The verdict counts a value that is not a finite number as not measured; such a
    // value gets no line rather than a NOT_MEASURED line showing "nan".
    const auto verdict = judgeAgainst (range, toleranceKey, value, measured, decimals, policy);

    if (! verdict.measured)
        return;

    out += "  ";
    out += label;
    out += ": ";
    out += positionWord (verdict.position);
    out += " | range " + fixed (range.min, decimals) + " to " + fixed (range.max, decimals)
         + " | shown " + fixed (verdict.value, decimals);

    // Zone and the two hints describe where in the range a value sits, so they are written only
    // for a value inside it. A line for a value outside ends after the shown number.
    if (verdict.position == MetricVerdict::Position::inside)
    {
        out += " | zone ";
        out += zoneWord (verdict.zone);

        if (verdict.creativeOpportunity)
            out += texts::creativeOpportunity;

        if (verdict.stopPushing)
            out += texts::stopPushing;
    }

    out += "\n";
}

std::string appendMasterReadings (const AudioAnalysis& m, const PromptTolerances& tolerances)
{
    // Nothing may follow the unavailable paragraph, since the fields of such a record hold no
    // measurement to print.
    if (m.snapshotUnavailable)
        return texts::masterMeasurementUnavailable;

    std::string out = texts::masterReadingsHeading;
    out += texts::evidenceContract;

    appendLoudness (out, m);
    appendLevels (out, m);
    appendTruePeak (out, m);
    appendBands (out, m, tolerances);
    appendDynamics (out, m);
    appendStereo (out, m, tolerances);
    appendLoudnessRangeAndSpectrum (out, m);

    out += texts::masterVerdictsHeading;

    const bool stereo = m.hasValidity (ValidStereo);
    // Width may lean towards the high end of its range only while folding to mono costs at most 3
    // dB, the limit above which the reading gets its side-content note. A loss of 2.0 dB gives
    // TOWARD_HIGH, 3.5 dB gives ENVELOPE_ONLY. The loss is read only when the stereo bit is set.
    const auto widthPolicy = stereo && m.monoFoldLossDb <= 3.0f ? CharacterPolicy::TOWARD_HIGH : CharacterPolicy::ENVELOPE_ONLY;

    // The key strings must match those of the tolerance data, because an unknown key would simply
    // yield no line. Levels are judged with one decimal, width with two because its whole scale is
    // small.
    formatMasterToleranceVerdict (m, out, "Integrated LUFS", "lufs_integrated", m.integratedLufs,
                                  m.hasValidity (ValidLoudness), 1, CharacterPolicy::TOWARD_HIGH, tolerances);
    formatMasterToleranceVerdict (m, out, "True peak", "true_peak", m.truePeakDb,
                                  m.hasValidity (ValidTruePeak), 1, CharacterPolicy::ENVELOPE_ONLY, tolerances);
    formatMasterToleranceVerdict (m, out, "LRA", "lra", m.lra,
                                  m.hasValidity (ValidLra), 1, CharacterPolicy::ENVELOPE_ONLY, tolerances);
    formatMasterToleranceVerdict (m, out, "Stereo width", "stereo_width", m.stereoWidth,
                                  stereo, 2, widthPolicy, tolerances);

    // The record keeps the processor's signed generation as its unsigned bits.
    out += "  Capture generation: " + numbers::integer ((std::int32_t) m.generation)
         + " | transport samples: " + numbers::integer (m.transportStartSample)
         + " to " + numbers::integer (m.transportEndSample) + "\n";
    out += "  Genre: " + plain::utf8 (m.genre) + "  |  Skill: " + plain::utf8 (m.skillLevel);

    return out;
}

} // namespace tonvo::prompts
