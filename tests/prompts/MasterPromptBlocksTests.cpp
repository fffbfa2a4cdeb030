/*
 * Checks the wording of the master prompt blocks and the small descriptor functions, mostly as
 * exact strings. The stereo tests build one analysis, vary its validity bits or values, and
 * compare the whole block or single lines picked from it. EchoPromptTolerances answers each lookup
 * with a tag that repeats its arguments, so the expected text also shows which genre, metric key
 * and raw value were passed. The remaining tests are tables of inputs placed on or next to the
 * bounds where the wording changes.
 */
#include "prompts/MasterPromptBlocks.h"
#include "tests/prompts/EchoPromptTolerances.h"

#include <gtest/gtest.h>

using tonvo::processor::AudioAnalysis;

using tonvo::analyzer::ValidPerBandCorrelation;
using tonvo::analyzer::ValidStereo;

using namespace tonvo::prompts;
using tonvo::test::EchoPromptTolerances;

namespace
{
    // All measurements are filled in whatever the bits say, so a NOT_MEASURED line can only come
    // from the mask. The values are exact in binary, which keeps the printed and echoed digits
    // free of rounding noise.
    AudioAnalysis stereoMaster (std::uint64_t bits)
    {
        AudioAnalysis m;
        m.validityMask = bits;
        m.genre = "Techno";
        m.stereoCorrelation = 0.5f;
        m.stereoWidth = 1.25f;
        m.lrImbalanceDb = 1.0f;
        m.bandCorrelation = { 0.75f, 0.5f, 0.25f, 0.0f };
        m.monoFoldLossDb = 1.5f;
        return m;
    }

    std::string stereoBlock (const AudioAnalysis& m)
    {
        const EchoPromptTolerances tolerances;
        return appendMasterStereoPhaseBlock (m, tolerances);
    }

    /** The block's line that starts with the prefix, or empty. */
    std::string lineStartingWith (const std::string& text, const std::string& prefix)
    {
        // The leading line feed ties the prefix to the start of a line, so the same words inside a
        // line do not match. It also means the very first line of the text cannot be found.
        const auto start = text.find ("\n" + prefix);

        if (start == std::string::npos)
            return {};

        // Searching from start + 1 skips the line feed just matched. On a last line without a line
        // feed, end is npos; the length stays huge and substr cuts it at the end of the text. For
        // "A\nB x\n" and prefix "B", start is 1 and end is 5, giving the three characters "B x".
        const auto end = text.find ('\n', start + 1);
        return text.substr (start + 1, end - start - 1);
    }
}

TEST (MasterStereoPhaseBlock, PrintsWhatBothStereoBitsVouchFor)
{
    // The row labelled Bass is looked up as correlation_low_mid, so label and metric key differ
    // there. The imbalance and fold loss rows carry no tag, as they are printed without a
    // tolerance lookup.
    EXPECT_EQ (stereoBlock (stereoMaster (ValidStereo | ValidPerBandCorrelation)),
               "STEREO & PHASE (master bus):\n"
               "  Stereo corr:      0.50 <Techno|master|stereo_correlation|0.5|2>\n"
               "  Stereo width:     1.25 <Techno|master|stereo_width|1.25|2>\n"
               "  L/R imbalance:    1.0 dB\n"
               "  Per-band corr:\n"
               "    Sub  0.75 <Techno|master|correlation_sub|0.75|2>\n"
               "    Bass 0.50 <Techno|master|correlation_low_mid|0.5|2>\n"
               "    Mid  0.25 <Techno|master|correlation_mid|0.25|2>\n"
               "    High 0.00 <Techno|master|correlation_high|0|2>\n"
               "  Mono fold loss:   1.5 dB\n"
               "\n");
}

TEST (MasterStereoPhaseBlock, PerBandCorrelationAloneLeavesTheStereoLinesUnmeasured)
{
    // The fold loss is also filled in with 1.5 dB here, yet it prints as unmeasured: it hangs on
    // ValidStereo, not on the per-band bit.
    EXPECT_EQ (stereoBlock (stereoMaster (ValidPerBandCorrelation)),
               "STEREO & PHASE (master bus):\n"
               "  Stereo corr:      NOT_MEASURED\n"
               "  Stereo width:     NOT_MEASURED\n"
               "  L/R imbalance:    NOT_MEASURED\n"
               "  Per-band corr:\n"
               "    Sub  0.75 <Techno|master|correlation_sub|0.75|2>\n"
               "    Bass 0.50 <Techno|master|correlation_low_mid|0.5|2>\n"
               "    Mid  0.25 <Techno|master|correlation_mid|0.25|2>\n"
               "    High 0.00 <Techno|master|correlation_high|0|2>\n"
               "  Mono fold loss:   NOT_MEASURED\n"
               "\n");
}

TEST (MasterStereoPhaseBlock, WithoutStereoEvidenceTellsTheModelToSayNothingAboutIt)
{
    // Every other bit set: only the two stereo bits count here.
    const auto everyOtherBit = ((1ull << 20) - 1) & ~(std::uint64_t) (ValidStereo | ValidPerBandCorrelation);

    // The shift sets bits 0 to 19 before the two stereo bits are cleared. With neither left, the
    // rows give way to one instruction, although the analysis still holds numbers for each of
    // them.
    EXPECT_EQ (stereoBlock (stereoMaster (everyOtherBit)),
               "STEREO & PHASE (master bus):\n"
               "  NOT_MEASURED -- no validated stereo evidence in this capture.\n"
               "  Do not describe width, correlation, mono compatibility or phase.\n\n");
}

TEST (MasterStereoPhaseBlock, StereoOnlyMarksThePerBandLineUnmeasured)
{
    // Without the per-band bit, the heading and its four band rows shrink to one line. The fold
    // loss still prints its value, the counterpart of the per-band-only case.
    const auto block = stereoBlock (stereoMaster (ValidStereo));
    EXPECT_EQ (lineStartingWith (block, "  Per-band corr:"), "  Per-band corr:    NOT_MEASURED");
    EXPECT_EQ (lineStartingWith (block, "  Mono fold loss:"), "  Mono fold loss:   1.5 dB");
}

TEST (MasterStereoPhaseBlock, ImbalanceAndFoldLossWords)
{
    struct Case { float imbalance; float foldLoss; const char* imbalanceLine; const char* foldLossLine; };

    // The words follow the raw value, not the rounded one: 3.01 prints as 3.0 but is flagged,
    // while 3.0 is not. An imbalance smaller than 0.5 either way is balanced, even when 0.49
    // prints as 0.5. From 0.5 up to and including 1.5 no words are added, and beyond that the sign
    // picks the side, positive being left. A fold loss of exactly 6.0 still gets the milder
    // warning.
    for (const auto& c : {
             Case { 1.0f, 3.0f, "  L/R imbalance:    1.0 dB", "  Mono fold loss:   3.0 dB" },
             Case { -1.6f, 3.01f, "  L/R imbalance:    -1.6 dB  (right louder)", "  Mono fold loss:   3.0 dB  [!] significant side content" },
             Case { 0.49f, 6.0f, "  L/R imbalance:    0.5 dB  (balanced)", "  Mono fold loss:   6.0 dB  [!] significant side content" },
             Case { -0.49f, 6.01f, "  L/R imbalance:    -0.5 dB  (balanced)",
                    "  Mono fold loss:   6.0 dB  [!] heavy phase-based widening -- may collapse badly on mono" },
             Case { 1.6f, 0.0f, "  L/R imbalance:    1.6 dB  (left louder)", "  Mono fold loss:   0.0 dB" },
             Case { 1.5f, 0.0f, "  L/R imbalance:    1.5 dB", "  Mono fold loss:   0.0 dB" },
             Case { 0.5f, 0.0f, "  L/R imbalance:    0.5 dB", "  Mono fold loss:   0.0 dB" },
         })
    {
        auto m = stereoMaster (ValidStereo);
        m.lrImbalanceDb = c.imbalance;
        m.monoFoldLossDb = c.foldLoss;
        const auto block = stereoBlock (m);

        // Every row fails at the same source lines, so the trace tells which one it was.
        SCOPED_TRACE (c.imbalanceLine);
        EXPECT_EQ (lineStartingWith (block, "  L/R imbalance:"), c.imbalanceLine);
        EXPECT_EQ (lineStartingWith (block, "  Mono fold loss:"), c.foldLossLine);
    }
}

TEST (GenreTolerancesBlock, JoinsTheGenresBlocksOrSaysNoneExists)
{
    // The second argument asks for the mixing rules, which follow the master tolerances when both
    // exist.
    EchoPromptTolerances tolerances;
    EXPECT_EQ (buildGenreTolerancesBlock ("Pop", true, tolerances), "<master tolerances Pop>\n<mixing rules Pop>\n");
    EXPECT_EQ (buildGenreTolerancesBlock ("Pop", false, tolerances), "<master tolerances Pop>\n");

    // One missing part is simply left out; the notice appears only when nothing remains to be
    // joined.
    tolerances.withMasterProfile = false;
    EXPECT_EQ (buildGenreTolerancesBlock ("Pop", true, tolerances), "<mixing rules Pop>\n");

    const std::string notAvailable =
        "GENRE TOLERANCES: NOT_AVAILABLE for the selected genre. Do not invent genre-specific numeric targets; "
        "disclose that calibrated data is unavailable.\n";
    // The mixing rules still exist at this point but were not asked for, so they do not hold back
    // the notice.
    EXPECT_EQ (buildGenreTolerancesBlock ("Pop", false, tolerances), notAvailable);

    tolerances.withMixingRules = false;
    EXPECT_EQ (buildGenreTolerancesBlock ("Pop", true, tolerances), notAvailable);
}

TEST (FormatPercent, OneDecimalBelowTenElseTheNearestIntegerHalvesToEven)
{
    struct Case { float share; const char* text; };

    // Shares are fractions and the text is in percent. The choice of format comes before rounding:
    // 0.0999 is 9.99 percent, below ten, and so prints as 10.0, while 0.1 prints as 10. The ties
    // 12.5 and 37.5 go to the even neighbours 12 and 38.
    for (const auto& c : { Case { 0.05f, "5.0" }, Case { 0.0999f, "10.0" }, Case { 0.1f, "10" }, Case { 0.125f, "12" },
                           Case { 0.375f, "38" }, Case { 0.0f, "0.0" }, Case { 1.0f, "100" }, Case { 0.505f, "50" },
                           Case { 0.115f, "12" } })
    {
        SCOPED_TRACE (c.share);
        EXPECT_EQ (formatPercent (c.share), c.text);
    }
}

TEST (DescriptorWords, BoundsAsTheWordsSayThem)
{
    struct Case { std::string actual; std::string expected; };

    // A dynamic range on a bound takes the upper class, so 4.0 is NARROW and 15.0 is PUNCHY. Width
    // and odd/even ratio work the other way: 1.5 is still wide and 3.0 is still a mild lean. In
    // the last two rows 2.25 is a tie that goes to the even digit, and 0.35f lies just under 0.35,
    // so it prints as 0.3.
    for (const auto& c : {
             Case { describeDynamicRange (3.9f), "VERY LOW DR (<4 dB -- heavy limiting on a full bus, but normal transient "
                                                 "behaviour for a lone kick/snare/clap; not automatically a defect)" },
             Case { describeDynamicRange (4.0f), "NARROW (4-8 dB -- normal for transient sources like kicks/snares)" },
             Case { describeDynamicRange (8.0f), "MODERATE (8-15 dB)" },
             Case { describeDynamicRange (15.0f), "PUNCHY (>15 dB)" },
             Case { describeWidthClass (1.51f), "1.51  (very wide)" },
             Case { describeWidthClass (1.5f), "1.50  (wide)" },
             Case { describeWidthClass (0.8f), "0.80  (moderate)" },
             Case { describeWidthClass (0.4f), "0.40  (narrow)" },
             Case { describeWidthClass (0.1f), "0.10  (mono)" },
             Case { describeOddEven (3.01f), "odd-dominant (bright, edgy tonal character)" },
             Case { describeOddEven (3.0f), "mild odd lean (slightly edgy tone)" },
             Case { describeOddEven (1.5f), "balanced (neutral tonal character)" },
             Case { describeOddEven (0.7f), "even-dominant (warm, round tonal character)" },
             Case { formatDynVarianceNote (2.25f), "2.2 dB  (local crest variability -- NOT CALIBRATED, and not an amount of compression)" },
             Case { formatDutyCycleNote (0.35f), "0.3  (envelope duty-cycle descriptor -- NOT CALIBRATED, and not a measure of attack or punch)" },
         })
    {
        EXPECT_EQ (c.actual, c.expected);
    }
}

TEST (DescriptorWords, HarmonicRichnessAndItsPercussiveNote)
{
    const std::string note = " (natural for punchy/percussive sources -- not a saturation issue)";
    struct Case { float thd; float transient; bool percussive; std::string text; };

    // The tier word and the note have separate bounds. Values of 2, 8, 25, 60 and 90 already get
    // the higher word, while the note runs from above 25 up to and including 85, ending inside the
    // very high tier. It also needs the percussive flag and a strong enough transient; the two
    // rows at 40 each take away one of these.
    for (const auto& c : {
             Case { 1.9f, 6.0f, true, "minimal harmonics (clean / processed signal)" },
             Case { 2.0f, 6.0f, true, "low harmonic richness" },
             Case { 8.0f, 6.0f, true, "moderately rich harmonics" },
             Case { 25.0f, 6.0f, true, "high harmonic richness" },         // the note needs more than 25
             Case { 25.5f, 6.0f, true, "high harmonic richness" + note },
             Case { 60.0f, 6.0f, true, "very high harmonic richness" + note },
             Case { 85.0f, 6.0f, true, "very high harmonic richness" + note },
             Case { 85.5f, 6.0f, true, "very high harmonic richness" },
             Case { 90.0f, 6.0f, true, "extremely saturated / heavily processed" },
             Case { 40.0f, 5.0f, true, "high harmonic richness" },         // the transient must exceed 5 dB
             Case { 40.0f, 6.0f, false, "high harmonic richness" },
         })
    {
        SCOPED_TRACE (c.thd);
        EXPECT_EQ (describeHarmonicRichness (c.thd, c.transient, c.percussive), c.text);
    }
}
