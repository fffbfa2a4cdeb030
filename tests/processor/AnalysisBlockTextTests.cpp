/*
 * Pins down, character by character, the text that formatAnalysisBlock builds from an
 * AudioAnalysis. The tests start from one analysis in which each validity bit is set, change the
 * few fields they are about, and compare either the whole block or the lines picked out by prefix.
 * EchoTolerances stands in for the tolerance source: it writes the arguments of a lookup back into
 * the text between angle brackets and counts the calls. A change to a label, a space or a rounding
 * rule in the formatter therefore has to be made in the expected strings as well.
 */
#include "processor/AnalysisBlockText.h"
#include "tests/processor/EchoTolerances.h"

#include <gtest/gtest.h>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::formatAnalysisBlock;
using tonvo::processor::formatPercent;

using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidResonance;
using tonvo::analyzer::ValidResonance2;
using tonvo::analyzer::ValidTruePeak;

using tonvo::test::EchoTolerances;

namespace
{
    // Sets bits 0 to 19. A validity bit added above these would stay clear in fullyMeasured(), and
    // its reading would count as unmeasured there until this shift grows.
    constexpr std::uint64_t allValidityBits = (1ull << 20) - 1;

    /** An analysis with every reading set to a value whose printed form is plain to see. */
    AudioAnalysis fullyMeasured()
    {
        AudioAnalysis a;
        // The mask, not the values, decides whether a reading counts as measured, so tests clear
        // bits here and leave the numbers in place.
        a.validityMask = allValidityBits;
        a.genre = "Techno";
        a.lowConfidence = true;
        a.confidenceNote = "capture under 2 seconds";
        a.durationSec = 12.5f;
        a.spectralFrames = 140;
        a.silenceRatio = 0.25f;
        a.integratedLufs = -9.5f;
        a.momentaryLufs = -7.5f;
        a.samplePeakDb = -0.5f;
        a.activeRmsDb = -12.5f;
        a.truePeakDb = -0.4f;
        // In order sub, mud, box, mid, presence, harsh, air. Several sit on or near a rounding
        // edge: 0.125 is 12.5 percent and prints as 12%, while 0.0625 is 6.25 percent and prints
        // as 6.2%.
        a.bandFraction = { 0.0949f, 0.125f, 0.145f, 0.105f, 0.25f, 0.0625f, 0.03f };
        a.bandDb = { -10.0f, -12.5f, -20.0f, -15.0f, -18.0f, -25.0f, -30.0f };
        // Both fields carry one value, just as makeAudioAnalysis fills the two of them from a
        // snapshot's crest factor.
        a.dynamicRangeDb = a.crestFactorDb = 11.5f;
        a.dynamicRangeVariance = 2.5f;
        a.transientIndexDb = 6.75f;
        a.stereoCorrelation = 0.5f;
        a.stereoWidth = 1.25f;
        a.monoFoldLossDb = 1.5f;
        // In order sub, bass, mid, high. The line labelled Bass asks for its tolerance under the
        // name correlation_low_mid.
        a.bandCorrelation = { 0.75f, 0.5f, 0.25f, 0.0f };
        a.lra = 6.5f;
        a.loudestShortTermLufs = -8.5f;
        a.quietestShortTermLufs = -20.5f;
        a.spectralSlopeDbPerOct = -4.5f;
        // A fraction, printed as a percentage with three decimals: 0.0005 becomes 0.050%.
        a.dcOffset = 0.0005f;
        a.noiseFloorDb = -80.5f;
        a.sibilanceRatio = 0.125f;
        a.resonance1Hz = 250.0f;
        a.resonance1Db = 6.5f;
        a.resonance1Q = 4.5f;
        // Shows that frequencies print with six significant digits and no padding: this one
        // becomes 1234.57, while 250 stays 250.
        a.resonance2Hz = 1234.5678f;
        a.resonance2Db = 3.5f;
        a.resonance2Q = 8.0f;
        a.pitchHz = 110.5f;
        a.pitchStabilityCents = 12.5f;
        // Printed only as words; 10 falls into "moderate harmonic richness".
        a.thdPercent = 10.0f;
        a.oddEvenRatio = 1.5f;
        a.spectralFlatness = 0.125f;
        a.clipping = true;
        a.truePeakClip = true;
        return a;
    }

    std::string block (const AudioAnalysis& a, float bpm = 127.9f, const juce::String& stemType = "kick")
    {
        // Lives for this one call, so its lookup count is lost to the caller. A test that checks
        // the count must make its own and call the formatter directly.
        const EchoTolerances tolerances;
        return formatAnalysisBlock (a, "Kick", bpm, "A minor", stemType, tolerances).toStdString();
    }

    /** The lines of the block that start with the prefix, or one empty string when none does. */
    std::vector<std::string> linesStartingWith (const std::string& text, const std::string& prefix)
    {
        // Stays empty when no line matches. Callers that use at (0) then get an exception, which
        // fails the test, and the resonance test compares against an empty list on purpose.
        std::vector<std::string> found;
        size_t start = 0;

        while (start < text.size())
        {
            const auto end = text.find ('\n', start);
            const auto line = text.substr (start, end == std::string::npos ? std::string::npos : end - start);

            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a plain prefix test.
            if (line.rfind (prefix, 0) == 0)
                found.push_back (line);

            // The last line has no newline after it. Without this exit, npos + 1 would wrap to 0
            // and the loop would begin again at the top for ever.
            if (end == std::string::npos)
                break;

            // Steps over the newline. When the text ends in one, start now equals the size and the
            // loop ends without adding an empty line.
            start = end + 1;
        }

        return found;
    }
}

// Holds the full layout, order of sections included. The echoes show that band values are looked
// up as unrounded percentages, 9.49 where 9.5% is printed, and that in this block just the bands,
// the correlations and the width ask for a tolerance.
TEST (AnalysisBlockText, AFullyMeasuredAnalysisPrintsEverySectionWithItsToleranceLookups)
{
    // The plus-minus sign is written as two UTF-8 bytes, and its literal is closed before "12.5
    // cents". A hex escape takes in every hex digit that follows, so joined together it would
    // swallow the 12.
    const std::string expected =
        "[ANALYSIS QUALITY WARNING] capture under 2 seconds\n"
        "Treat the following measurements as estimates only. Ask the engineer to load more audio or play through more content before analyzing.\n"
        "\n"
        "=== Kick ===\n"
        "BPM: 127  |  Key: A minor\n"
        "Analysis window: 12.5s  |  Spectral frames: 140  |  Silence: 25%\n"
        "\n"
        "Loudness / level:\n"
        "  LUFS integrated: -9.5 LUFS\n"
        "  LUFS momentary max (400 ms): -7.5 LUFS\n"
        "  Sample peak:      -0.5 dBFS\n"
        "  RMS:              -12.5 dBFS\n"
        "  True peak:        -0.4 dBTP\n"
        "\n"
        "Spectral Balance:\n"
        "  Sub (20-80 Hz)      : 9.5%  [-10.0 dBFS] <Techno|kick|sub_pct|9.49|1>\n"
        "  Mud (80-300 Hz)     : 12%  [-12.5 dBFS] <Techno|kick|mud_pct|12.5|1>\n"
        "  Box (300-600 Hz)    : 14%  [-20.0 dBFS] <Techno|kick|box_pct|14.5|1>\n"
        "  Mid (600-2 kHz)     : 10%  [-15.0 dBFS] <Techno|kick|mid_pct|10.5|1>\n"
        "  Presence (2-5 kHz)  : 25%  [-18.0 dBFS] <Techno|kick|presence_pct|25|1>\n"
        "  Harsh (5-8 kHz)     : 6.2%  [-25.0 dBFS] <Techno|kick|harsh_pct|6.25|1>\n"
        "  Air (8-20 kHz)      : 3.0%  [-30.0 dBFS] <Techno|kick|air_pct|3|1>\n"
        "\n"
        "Dynamics:\n"
        "  Dynamic range (crest, peak-RMS): 11.5 dB\n"
        "  Dynamic range variance:          2.50 dB\n"
        "  Transient ratio/index:  6.75 dB\n"
        "\n"
        "Stereo:\n"
        "  Correlation: 0.50 <Techno|kick|stereo_correlation|0.5|2>\n"
        "  Width:       1.25 <Techno|kick|stereo_width|1.25|2>\n"
        "  Mono fold loss: 1.5 dB\n"
        "  Correlation Sub:  0.75 <Techno|kick|correlation_sub|0.75|2>\n"
        "  Correlation Bass: 0.50 <Techno|kick|correlation_low_mid|0.5|2>\n"
        "  Correlation Mid:  0.25 <Techno|kick|correlation_mid|0.25|2>\n"
        "  Correlation High: 0.00 <Techno|kick|correlation_high|0|2>\n"
        "\n"
        "Extended:\n"
        "  LRA:              6.5 LU\n"
        "  LUFS short max:   -8.5 LUFS\n"
        "  LUFS short min:   -20.5 LUFS\n"
        "  Spectral slope:   -4.5 dB/oct\n"
        "  DC offset:        0.050%\n"
        "\n"
        "Advanced Diagnostics:\n"
        "  Noise floor:      -80.5 dBFS\n"
        "  Brightness (HF):  12.5%\n"
        "  Resonance candidate 1: 250 Hz  +6.5 dB, Q 4.5  [candidate -- verify by ear/sweep before cutting]\n"
        "  Resonance candidate 2: 1234.57 Hz  +3.5 dB, Q 8.0  [candidate -- verify by ear/sweep]\n"
        "  Pitch:            110.5 Hz  (stability \xc2\xb1" "12.5 cents)\n"
        "\n"
        "Harmonic character:\n"
        "  Harmonic content: moderate harmonic richness  [QUALITATIVE ENDPOINT]\n"
        "  Odd/even balance: 1.50\n"
        "  Spectral flatness: 0.125  [spectral evidence only; not a saturation verdict]\n"
        "  [CLIPPING DETECTED] sample peak -0.5 dBFS\n"
        "  [TRUE PEAK LIMIT EXCEEDED] -0.4 dBTP\n";

    EXPECT_EQ (block (fullyMeasured()), expected);
}

TEST (AnalysisBlockText, WithoutValidityBitsEveryReadingIsNotMeasuredAndNoFlagIsPrinted)
{
    auto a = fullyMeasured();
    // Clears the mask but keeps the values and both clipping flags, so a reading printed without
    // asking for its bit would show up in the text.
    a.validityMask = 0;
    // Without low confidence the block opens at its title line and the two warning lines and the
    // blank one are gone.
    a.lowConfidence = false;
    // Silence is cut, not rounded: 99.9 percent prints as 99%. The window length, frame count and
    // silence are shown even with no bit set.
    a.silenceRatio = 0.999f;

    // Bands, per-band correlations and resonances each shrink to a single NOT_MEASURED line
    // instead of one per entry.
    const std::string expected =
        "=== Kick ===\n"
        "BPM: --  |  Key: A minor\n"
        "Analysis window: 12.5s  |  Spectral frames: 140  |  Silence: 99%\n"
        "\n"
        "Loudness / level:\n"
        "  LUFS integrated: NOT_MEASURED\n"
        "  LUFS momentary max (400 ms): NOT_MEASURED\n"
        "  Sample peak:      NOT_MEASURED\n"
        "  RMS:              NOT_MEASURED\n"
        "  True peak:        NOT_MEASURED\n"
        "\n"
        "Spectral Balance:\n"
        "  Bands: NOT_MEASURED\n"
        "\n"
        "Dynamics:\n"
        "  Dynamic range (crest, peak-RMS): NOT_MEASURED\n"
        "  Dynamic range variance:          NOT_MEASURED\n"
        "  Transient ratio/index:  NOT_MEASURED\n"
        "\n"
        "Stereo:\n"
        "  Correlation: NOT_MEASURED\n"
        "  Width:       NOT_MEASURED\n"
        "  Mono fold loss: NOT_MEASURED\n"
        "  Per-band correlation: NOT_MEASURED\n"
        "\n"
        "Extended:\n"
        "  LRA:              NOT_MEASURED\n"
        "  LUFS short max:   NOT_MEASURED\n"
        "  LUFS short min:   NOT_MEASURED\n"
        "  Spectral slope:   NOT_MEASURED\n"
        "  DC offset:        NOT_MEASURED\n"
        "\n"
        "Advanced Diagnostics:\n"
        "  Noise floor:      NOT_MEASURED\n"
        "  Brightness (HF):  NOT_MEASURED\n"
        "  Resonance candidates: NOT_MEASURED\n"
        "  Pitch:            NOT_MEASURED\n"
        "\n"
        "Harmonic character:\n"
        "  Harmonic content: NOT_MEASURED\n"
        "  Odd/even balance: NOT_MEASURED\n"
        "  Spectral flatness: NOT_MEASURED\n";

    // Made here rather than through block(), because the count is read after the call.
    const EchoTolerances tolerances;
    EXPECT_EQ (formatAnalysisBlock (a, "Kick", 0.0f, "A minor", "kick", tolerances).toStdString(), expected);
    EXPECT_EQ (tolerances.lookups.load(), 0) << "an unmeasured reading asks for no tolerance";
}

TEST (AnalysisBlockText, PercentagesUseOneDecimalBelowTenAndHalvesToEvenAbove)
{
    // The number of decimals is chosen before rounding: 9.99 percent is below ten, so it keeps one
    // decimal and prints as 10.0 rather than 10. Above ten, 12.5 goes down to 12 and 13.5 up to
    // 14, the even neighbour each time.
    const std::pair<float, const char*> cases[] = {
        { 0.0949f, "9.5" }, { 0.125f, "12" }, { 0.145f, "14" }, { 0.105f, "10" },
        { 0.135f, "14" }, { 0.0f, "0.0" }, { 0.0999f, "10.0" }, { 1.0f, "100" }, { 0.155f, "16" },
    };

    for (const auto& [fraction, text] : cases)
        EXPECT_EQ (formatPercent (fraction), text) << fraction;
}

TEST (AnalysisBlockText, TempoIsTruncatedAndUnknownBelowOne)
{
    const auto a = fullyMeasured();
    EXPECT_EQ (linesStartingWith (block (a, 127.9f), "BPM:").at (0), "BPM: 127  |  Key: A minor");
    EXPECT_EQ (linesStartingWith (block (a, 0.0f), "BPM:").at (0), "BPM: --  |  Key: A minor");
    EXPECT_EQ (linesStartingWith (block (a, -5.0f), "BPM:").at (0), "BPM: --  |  Key: A minor");
    // NaN compares false with everything. A check that only asked whether the tempo is below one
    // would let it through to an integer conversion, which C++ leaves undefined for NaN.
    EXPECT_EQ (linesStartingWith (block (a, std::nanf ("")), "BPM:").at (0), "BPM: --  |  Key: A minor");
}

TEST (AnalysisBlockText, AKeyNotKnownReadsUnknown)
{
    // A reference restored from a project saved without its key has none.
    const EchoTolerances tolerances;
    // Calls the formatter directly because block() always passes "A minor".
    const auto text = formatAnalysisBlock (fullyMeasured(), "Ref 1", 0.0f, "", "master", tolerances).toStdString();
    EXPECT_EQ (linesStartingWith (text, "BPM:").at (0), "BPM: --  |  Key: Unknown");
}

TEST (AnalysisBlockText, HarmonicContentWordsFollowTheThdLimits)
{
    // A limit belongs to the word above it: 1.99 is still minimal and 2.0 is low, 24.9 is moderate
    // and 25.0 is high. The values 60 and 90 check the two upper words.
    const std::pair<float, const char*> cases[] = {
        { 1.99f, "minimal harmonic content" }, { 2.0f, "low harmonic content" },
        { 24.9f, "moderate harmonic richness" }, { 25.0f, "high harmonic richness" },
        { 60.0f, "very high harmonic richness" }, { 90.0f, "extreme harmonic richness" },
    };

    for (const auto& [thd, word] : cases)
    {
        auto a = fullyMeasured();
        a.thdPercent = thd;
        EXPECT_EQ (linesStartingWith (block (a), "  Harmonic content:").at (0),
                   std::string ("  Harmonic content: ") + word + "  [QUALITATIVE ENDPOINT]") << thd;
    }
}

TEST (AnalysisBlockText, ResonanceLinesFollowTheirBitsAndCandidates)
{
    struct Case
    {
        // Bits taken out of the full mask; 0 leaves them all set.
        std::uint64_t clearedBits;
        // Candidate frequencies in Hz, where 0 means that no candidate was found.
        float first, second;
        std::vector<std::string> lines;
    };

    // The second candidate counts only with its own bit: with that bit cleared, 1000 Hz is ignored
    // and the text says "none". Clearing the first bit makes the whole entry NOT_MEASURED,
    // although the second bit is still set.
    const Case cases[] = {
        // Both bits set without candidates: nothing to say, not even "none".
        { 0, 0.0f, 0.0f, {} },
        { ValidResonance2, 0.0f, 1000.0f, { "  Resonance candidates: none above validated detector threshold" } },
        { ValidResonance2, 250.0f, 1000.0f,
          { "  Resonance candidate 1: 250 Hz  +6.5 dB, Q 4.5  [candidate -- verify by ear/sweep before cutting]" } },
        { 0, 0.0f, 1000.0f, { "  Resonance candidate 2: 1000 Hz  +3.5 dB, Q 8.0  [candidate -- verify by ear/sweep]" } },
        { ValidResonance, 250.0f, 1000.0f, { "  Resonance candidates: NOT_MEASURED" } },
    };

    for (const auto& c : cases)
    {
        auto a = fullyMeasured();
        a.validityMask &= ~c.clearedBits;
        a.resonance1Hz = c.first;
        a.resonance2Hz = c.second;

        // The prefix stops before the number or the plural, so it catches both the numbered lines
        // and the "candidates" summary. Comparing whole lists also catches a line too many.
        auto lines = linesStartingWith (block (a), "  Resonance candidate");
        EXPECT_EQ (lines, c.lines);
    }
}

TEST (AnalysisBlockText, PitchWithoutStabilityEndsAfterItsUnit)
{
    auto a = fullyMeasured();
    // Zero means no stability is known; the bracketed part goes, together with the spaces before
    // it.
    a.pitchStabilityCents = 0.0f;
    EXPECT_EQ (linesStartingWith (block (a), "  Pitch:").at (0), "  Pitch:            110.5 Hz");
}

TEST (AnalysisBlockText, FlagLinesNeedTheirValidityBits)
{
    auto a = fullyMeasured();
    // Both flags stay true here, so only the missing bits can hold the lines back. The cast widens
    // the value before it is inverted, which keeps the upper half of the mask.
    a.validityMask &= ~(std::uint64_t) (ValidLevel | ValidTruePeak);
    const auto text = block (a);

    EXPECT_EQ (text.find ("[CLIPPING DETECTED]"), std::string::npos);
    EXPECT_EQ (text.find ("[TRUE PEAK LIMIT EXCEEDED]"), std::string::npos);

    // Starts again with the full mask, so this time the flag alone decides.
    a = fullyMeasured();
    a.clipping = a.truePeakClip = false;
    EXPECT_EQ (block (a).find ("[CLIPPING DETECTED]"), std::string::npos);
}

TEST (AnalysisBlockText, TheBlockStemTypeAndTheAnalysisGenreReachEveryLookup)
{
    // Genre and stem type both differ from the usual "Techno" and "kick", so a fixed or stale
    // value would show. One stereo line and one band line are checked, as the two sections make
    // their own lookups.
    auto a = fullyMeasured();
    a.genre = "Drum & Bass";
    const auto text = block (a, 120.0f, "master");

    EXPECT_EQ (linesStartingWith (text, "  Width:").at (0), "  Width:       1.25 <Drum & Bass|master|stereo_width|1.25|2>");
    EXPECT_EQ (linesStartingWith (text, "  Sub (").at (0),
               "  Sub (20-80 Hz)      : 9.5%  [-10.0 dBFS] <Drum & Bass|master|sub_pct|9.49|1>");
}
