/*
 * Turns one analysis into report text by appending to a single UTF-8 string, which becomes a
 * juce::String once at the end. formatAnalysisBlock writes the opening lines itself, then hands
 * one BlockWriter to the section functions, so the order of those calls is the layout. The
 * sections test validity bits before they let a number appear. Band shares go through
 * appendBandShareLine and formatPercent, which need no writer and can be called from outside.
 */
#include "processor/AnalysisBlockText.h"

#include "analyzer/MeasurementTexts.h"

#include "processor/ReportNumbers.h"
#include "processor/ReportTexts.h"

#include <algorithm>
#include <cmath>

namespace tonvo::processor
{

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidLra;
using tonvo::analyzer::ValidNoiseFloor;
using tonvo::analyzer::ValidPerBandCorrelation;
using tonvo::analyzer::ValidPitch;
using tonvo::analyzer::ValidResonance;
using tonvo::analyzer::ValidResonance2;
using tonvo::analyzer::ValidSibilance;
using tonvo::analyzer::ValidSpectralFlatness;
using tonvo::analyzer::ValidSpectralSlope;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidThd;
using tonvo::analyzer::ValidTransient;
using tonvo::analyzer::ValidTruePeak;

namespace
{
    namespace texts = tonvo::processor::texts;
    using namespace tonvo::processor::reports;
    using tonvo::processor::ReportTolerances;

    /** The tolerance keys of the band share lines, Sub to Air. */
    constexpr std::array<const char*, 7> bandShareKeys {
        "sub_pct", "mud_pct", "box_pct", "mid_pct", "presence_pct", "harsh_pct", "air_pct",
    };

    /** The tolerance keys of the per-band correlation lines, Sub to High. */
    constexpr std::array<const char*, 4> bandCorrelationKeys {
        "correlation_sub", "correlation_low_mid", "correlation_mid", "correlation_high",
    };

    // Together with the two leading spaces this puts the colon in the 23rd column for labels of up
    // to 20 bytes.
    constexpr int bandShareLabelWidth = 20;

    /** Builds one block; each reading asks the tolerances with the analysis' genre and
        the block's stem type. */
    class BlockWriter
    {
    public:
        // Keeps references, not copies: all three arguments must outlive the writer, which
        // formatAnalysisBlock ensures by holding it on its own stack.
        BlockWriter (const AudioAnalysis& a, const juce::String& type, const ReportTolerances& t)
            : analysis (a), stemType (type), tolerances (t) {}

        std::string text;

        bool has (std::uint64_t bit) const noexcept   { return analysis.hasValidity (bit); }

        void line (const std::string& content)        { text += content; text += '\n'; }

        /** The label and the reading when the bit is set, else the label and NOT_MEASURED. */
        void reading (std::uint64_t bit, const char* label, const std::string& valueAndUnit)
        {
            text += label;
            // The caller has already formatted the value when the bit is tested, so the argument
            // must be buildable from an unmeasured field too; the string is then dropped.
            text += has (bit) ? valueAndUnit : std::string (texts::notMeasured);
            text += '\n';
        }

        std::string tolerance (const char* key, double value, int decimals) const
        {
            return utf8 (tolerances.describeMetricRange (analysis.genre, stemType, key, value, decimals));
        }

        // Tests no validity bit, unlike reading(): callers check it first, or an unmeasured field
        // would print as a number.
        void toleranceReading (const char* label, const char* key, float value)
        {
            line (label + fixed (value, 2) + tolerance (key, value, 2));
        }

        const AudioAnalysis& analysis;
        const juce::String& stemType;
        const ReportTolerances& tolerances;
    };

    // The first limit above the value wins, so the limits must ascend. A value equal to a limit
    // moves on to the next word; one at or over the last limit, or NaN, which compares false with
    // every limit, gets the last word.
    const char* harmonicContentWord (float thdPercent) noexcept
    {
        for (size_t i = 0; i < texts::harmonicContentLimits.size(); ++i)
            if (thdPercent < texts::harmonicContentLimits[i])
                return texts::harmonicContentWords[i];

        return texts::harmonicContentWords.back();
    }

    /** The nearest integer, halves to the even neighbour, whatever the floating-point
        rounding mode the host left set. */
    double roundHalfToEven (double value) noexcept
    {
        const double below = std::floor (value);
        const double rest = value - below;

        // 12.5 gives below 12 and rest 0.5; 12 is even, so the result is 12. 13.5 gives 13, which
        // is odd, so the result is 14. Comparing with 0.0 rather than 1.0 keeps negative values
        // right, as fmod (-3, 2) is -1.
        if (rest > 0.5 || (rest == 0.5 && std::fmod (below, 2.0) != 0.0))
            return below + 1.0;

        return below;
    }

    void appendLoudness (BlockWriter& w)
    {
        const auto& a = w.analysis;
        w.text += "\nLoudness / level:\n";
        w.reading (ValidLoudness, "  LUFS integrated: ", fixed (a.integratedLufs, 1) + " LUFS");
        w.reading (ValidLoudness, "  LUFS momentary max (400 ms): ", fixed (a.momentaryLufs, 1) + " LUFS");
        w.reading (ValidLevel, "  Sample peak:      ", fixed (a.samplePeakDb, 1) + " dBFS");
        w.reading (ValidLevel, "  RMS:              ", fixed (a.activeRmsDb, 1) + " dBFS");
        w.reading (ValidTruePeak, "  True peak:        ", fixed (a.truePeakDb, 1) + " dBTP");
    }

    void appendSpectralBalance (BlockWriter& w)
    {
        const auto& a = w.analysis;
        w.text += "\nSpectral Balance:\n";

        // One bit covers all the bands, so an unmeasured balance takes one line instead of one per
        // band.
        if (! w.has (ValidBands))
        {
            w.line (std::string ("  Bands: ") + texts::notMeasured);
            return;
        }

        // Labels, keys, shares and levels are matched by index alone: reordering one array would
        // put a band's numbers under another band's name or tolerance.
        for (size_t band = 0; band < bandShareKeys.size(); ++band)
            appendBandShareLine (w.text, texts::bandShareLabels[band], bandShareKeys[band], a.bandFraction[band],
                                 a.bandDb[band], a, w.stemType, w.tolerances);
    }

    void appendDynamics (BlockWriter& w)
    {
        const auto& a = w.analysis;
        w.text += "\nDynamics:\n";
        w.reading (ValidDynamics, "  Dynamic range (crest, peak-RMS): ", fixed (a.dynamicRangeDb, 1) + " dB");
        w.reading (ValidDynamics, "  Dynamic range variance:          ", fixed (a.dynamicRangeVariance, 2) + " dB");
        w.reading (ValidTransient, "  Transient ratio/index:  ", fixed (a.transientIndexDb, 2) + " dB");
    }

    void appendStereo (BlockWriter& w)
    {
        const auto& a = w.analysis;
        w.text += "\nStereo:\n";

        // toleranceReading has no check of its own, so the bit is tested here for the group. The
        // other branch writes the same three labels, so the lines keep their places.
        if (w.has (ValidStereo))
        {
            w.toleranceReading ("  Correlation: ", "stereo_correlation", a.stereoCorrelation);
            w.toleranceReading ("  Width:       ", "stereo_width", a.stereoWidth);
            w.line ("  Mono fold loss: " + fixed (a.monoFoldLossDb, 1) + " dB");
        }
        else
        {
            w.line (std::string ("  Correlation: ") + texts::notMeasured);
            w.line (std::string ("  Width:       ") + texts::notMeasured);
            w.line (std::string ("  Mono fold loss: ") + texts::notMeasured);
        }

        // The per-band figures have their own bit and may be missing while the overall correlation
        // is present, or the reverse.
        if (w.has (ValidPerBandCorrelation))
        {
            for (size_t band = 0; band < bandCorrelationKeys.size(); ++band)
                w.toleranceReading (texts::bandCorrelationLabels[band], bandCorrelationKeys[band], a.bandCorrelation[band]);
        }
        else
        {
            w.line (std::string ("  Per-band correlation: ") + texts::notMeasured);
        }
    }

    void appendExtended (BlockWriter& w)
    {
        const auto& a = w.analysis;
        w.text += "\nExtended:\n";
        // The short-term maximum and minimum hang on ValidLra as well, not on ValidLoudness.
        w.reading (ValidLra, "  LRA:              ", fixed (a.lra, 1) + " LU");
        w.reading (ValidLra, "  LUFS short max:   ", fixed (a.loudestShortTermLufs, 1) + " LUFS");
        w.reading (ValidLra, "  LUFS short min:   ", fixed (a.quietestShortTermLufs, 1) + " LUFS");
        w.reading (ValidSpectralSlope, "  Spectral slope:   ", fixed (a.spectralSlopeDbPerOct, 1) + " dB/oct");
        w.reading (ValidLevel, "  DC offset:        ", fixed (a.dcOffset * 100.0f, 3) + "%");
    }

    void appendResonances (BlockWriter& w)
    {
        const auto& a = w.analysis;

        if (! w.has (ValidResonance))
        {
            w.line (std::string ("  Resonance candidates: ") + texts::notMeasured);
            return;
        }

        // A frequency of 0 stands for no candidate, so the validity bit alone is not enough to
        // print the line.
        if (a.resonance1Hz > 0.0f)
            w.line ("  Resonance candidate 1: " + general (a.resonance1Hz) + " Hz  +" + fixed (a.resonance1Db, 1)
                    + " dB, Q " + fixed (a.resonance1Q, 1) + "  [candidate -- verify by ear/sweep before cutting]");

        if (w.has (ValidResonance2) && a.resonance2Hz > 0.0f)
            w.line ("  Resonance candidate 2: " + general (a.resonance2Hz) + " Hz  +" + fixed (a.resonance2Db, 1)
                    + " dB, Q " + fixed (a.resonance2Q, 1) + "  [candidate -- verify by ear/sweep]");

        // The negated comparison is the exact opposite of the test for candidate 1, NaN included,
        // so this line never appears beside it; requiring the second bit to be unset keeps it from
        // appearing beside candidate 2.
        if (! (a.resonance1Hz > 0.0f) && ! w.has (ValidResonance2))
            w.line ("  Resonance candidates: none above validated detector threshold");
    }

    void appendDiagnostics (BlockWriter& w)
    {
        const auto& a = w.analysis;
        w.text += "\nAdvanced Diagnostics:\n";
        w.reading (ValidNoiseFloor, "  Noise floor:      ", fixed (a.noiseFloorDb, 1) + " dBFS");
        w.reading (ValidSibilance, "  Brightness (HF):  ", fixed (a.sibilanceRatio * 100.0f, 1) + "%");
        appendResonances (w);

        std::string pitch = fixed (a.pitchHz, 1) + " Hz";

        // A stability of 0 or less, or NaN, leaves the bracket out. The two escaped bytes are the
        // plus-minus sign in UTF-8, the encoding of the whole block.
        if (a.pitchStabilityCents > 0.0f)
            pitch += "  (stability \xc2\xb1" + fixed (a.pitchStabilityCents, 1) + " cents)";

        w.reading (ValidPitch, "  Pitch:            ", pitch);
    }

    void appendHarmonics (BlockWriter& w)
    {
        const auto& a = w.analysis;
        w.text += "\nHarmonic character:\n";
        // Prints a word in place of the number, so thdPercent itself does not appear in the block.
        w.reading (ValidThd, "  Harmonic content: ", std::string (harmonicContentWord (a.thdPercent)) + "  [QUALITATIVE ENDPOINT]");
        w.reading (ValidThd, "  Odd/even balance: ", fixed (a.oddEvenRatio, 2));
        w.reading (ValidSpectralFlatness, "  Spectral flatness: ",
                   fixed (a.spectralFlatness, 3) + "  [spectral evidence only; not a saturation verdict]");
    }

    // Each line needs its flag and its bit, because it quotes the peak that the bit vouches for.
    // Without flags nothing is added, not even a heading.
    void appendFlags (BlockWriter& w)
    {
        const auto& a = w.analysis;

        if (a.clipping && w.has (ValidLevel))
            w.line ("  [CLIPPING DETECTED] sample peak " + fixed (a.samplePeakDb, 1) + " dBFS");

        if (a.truePeakClip && w.has (ValidTruePeak))
            w.line ("  [TRUE PEAK LIMIT EXCEEDED] " + fixed (a.truePeakDb, 1) + " dBTP");
    }
}

//==============================================================================
std::string formatPercent (float fraction)
{
    const float percent = fraction * 100.0f;   // single precision: 0.125 and 0.145 land on 12.5 and 14.5

    // The limit is tested before any rounding, so 9.96 still takes one decimal. NaN and infinity
    // must leave here as well: the integer rounding below would subtract infinity from itself and
    // get NaN.
    if (percent < 10.0f || ! std::isfinite (percent))
        return fixed (percent, 1);

    return truncated (roundHalfToEven (percent));
}

void appendBandShareLine (std::string& block, const char* label, const char* toleranceKey, float fraction,
                          float levelDb, const AudioAnalysis& analysis, const juce::String& stemType,
                          const ReportTolerances& tolerances)
{
    std::string padded (label);
    // The maximum keeps a label longer than the width whole, where a plain resize would cut it.
    // Padding counts bytes, so a label with multi-byte characters would fall short of the column.
    padded.resize (std::max (padded.size(), (size_t) bandShareLabelWidth), ' ');

    block += "  " + padded + ": " + formatPercent (fraction) + "%  [" + fixed (levelDb, 1) + " dBFS]";
    // The tolerances get the share before rounding to an integer: 0.125 prints as 12% but is
    // compared as 12.5.
    block += utf8 (tolerances.describeMetricRange (analysis.genre, stemType, toleranceKey, (double) fraction * 100.0, 1));
    block += '\n';
}

juce::String formatAnalysisBlock (const AudioAnalysis& analysis, const juce::String& title, float bpm,
                                  const juce::String& key, const juce::String& stemType,
                                  const ReportTolerances& tolerances)
{
    BlockWriter w (analysis, stemType, tolerances);

    if (analysis.lowConfidence)
        w.text += texts::qualityWarningOpening + utf8 (analysis.confidenceNote) + "\n" + texts::qualityWarningClosing;

    w.line ("=== " + utf8 (title) + " ===");
    // A key not found, or not saved with an older project, reads as unknown.
    w.line ("BPM: " + (bpm > 0.0f ? truncated (bpm) : std::string ("--")) + "  |  Key: "
            + (key.isEmpty() ? std::string (tonvo::analyzer::texts::unknownKey) : utf8 (key)));
    w.line ("Analysis window: " + fixed (analysis.durationSec, 1) + "s"
            + "  |  Spectral frames: " + std::to_string (analysis.spectralFrames)
            + "  |  Silence: " + truncated (analysis.silenceRatio * 100.0f) + "%");

    appendLoudness (w);
    appendSpectralBalance (w);
    appendDynamics (w);
    appendStereo (w);
    appendExtended (w);
    appendDiagnostics (w);
    appendHarmonics (w);
    appendFlags (w);

    // Title, key and confidence note went through utf8() on the way in, so the string holds one
    // encoding and converts in one go.
    return toText (w.text);
}

} // namespace tonvo::processor
