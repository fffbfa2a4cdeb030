/*
 * Checks the text that crossStemMaskingReport builds from the band levels of several stems: which
 * pairs compete, how severely, in what order they are listed, and when three or more stems stack.
 * Small builders make the rows, and a helper turns the report into a std::string for whole
 * comparisons, searches and counts. sumDecibels is tested directly and also used to find the exact
 * audibility limit. The last test fills the processor's stem slots first and then asks it for the
 * report, to check which slots are taken in.
 */
#include "processor/CrossStemReport.h"
#include "tests/processor/ProcessorTestAccess.h"
#include "tests/processor/ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

using tonvo::processor::StemBandRow;
using tonvo::processor::StemSlot;
using tonvo::processor::sumDecibels;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidLevel;

using tonvo::processor::crossStemMaskingReport;

namespace
{
    // Low enough that its power, 1e-20, does not move a total, and far more than 40 dB below the
    // loud bands used here, so a silent band never forms a pair.
    constexpr float silent = -200.0f;

    // The levels are given in band order, Sub first. The name is decoded as UTF-8, which the
    // accented name in the ordering test depends on.
    StemBandRow stem (const char* name, std::array<float, tonvo::analyzer::NamedBands::numBands> bands)
    {
        return { juce::String::fromUTF8 (name), bands };
    }

    /** A stem with a level in one band and nothing elsewhere. */
    StemBandRow stemInBand (const char* name, int band, float level)
    {
        // The array has no initial values, so it must be filled before the one band is set.
        std::array<float, tonvo::analyzer::NamedBands::numBands> bands;
        bands.fill (silent);
        bands[(size_t) band] = level;
        return { juce::String::fromUTF8 (name), bands };
    }

    std::string report (const std::vector<StemBandRow>& stems)
    {
        return crossStemMaskingReport (stems).toStdString();
    }

    int countMatches (const std::string& text, const std::string& pattern)
    {
        const std::regex re (pattern);
        return (int) std::distance (std::sregex_iterator (text.begin(), text.end(), re), std::sregex_iterator());
    }
}

TEST (CrossStemReport, TwoStemsCompetingInSubGiveTheWholeReport)
{
    // Only Sub competes: the gap is 2 dB there and 12 dB in the other bands, beyond the 9 dB
    // limit. The two Sub levels add as powers, 0.1 + 0.063 = 0.163, which is the -7.9 dBFS shown
    // as combined. The pair and matrix lines put the louder stem first, while the summary orders
    // the two names, so Kick leads above and Bass leads below.
    const auto text = report ({ stem ("Kick", { -10, -30, -30, -30, -30, -30, -30 }),
                                stem ("Bass", { -12, -42, -42, -42, -42, -42, -42 }) });

    const std::string expected =
        "\n"
        "=======================================\n"
        "CROSS-STEM MASKING & BUILDUP REPORT\n"
        "=======================================\n"
        "\n"
        "Frequency Masking  (stems competing in the same band):\n"
        "  [SEVERE] Sub (20-80 Hz):  Kick (-10.0 dBFS)  vs  Bass (-12.0 dBFS)   -  2.0 dB apart   combined -7.9 dBFS\n"
        "    -> Side-chain kick to bass (or vice versa), or high-pass the lighter stem above its fundamental. "
        "Multiband compression on a sub bus also works.\n"
        "\n"
        "MASKING MATRIX  (asymmetric: louder stem dominates quieter, severity-sorted):\n"
        "  [SEVERE  ] Sub       (20-80 Hz)  Kick (-10.0 dBFS)  >  Bass (-12.0 dBFS)   gap 2.0 dB\n"
        "\n"
        "PER-PAIR SUMMARY  (most-pressing pairs first):\n"
        "  1. Bass <-> Kick:  1 band competing [Sub]  -- 1 severe\n"
        "=======================================\n";

    EXPECT_EQ (text, expected);
}

// With no findings the result is an empty string, without even the heading, so a caller can test
// for emptiness. A single stem has no partner to compete with.
TEST (CrossStemReport, NothingToReportGivesAnEmptyText)
{
    EXPECT_EQ (report ({}), "");
    EXPECT_EQ (report ({ stem ("Kick", { -10, -30, -30, -30, -30, -30, -30 }) }), "");
    // Two stems far apart in every band: no pair competes and two stems cannot stack.
    EXPECT_EQ (report ({ stem ("Kick", { -10, -10, -10, -10, -10, -10, -10 }),
                         stem ("Pad", { -30, -30, -30, -30, -30, -30, -30 }) }), "");
}

TEST (CrossStemReport, GapsAtTheLimitsTakeTheSeverityOfTheirSide)
{
    // Each limit belongs to the more severe side: exactly 3 dB is still SEVERE, 6 dB moderate and
    // 9 dB mild. Those whole-number gaps are exact in float, so the comparison really lands on the
    // limit. A null word stands for a gap too wide to report.
    const std::pair<float, const char*> cases[] = {
        { 3.0f, "SEVERE" }, { 3.01f, "moderate" }, { 6.0f, "moderate" }, { 6.01f, "mild" }, { 9.0f, "mild" }, { 9.01f, nullptr },
    };

    for (const auto& [gap, word] : cases)
    {
        const auto text = report ({ stemInBand ("Kick", 0, -10.0f), stemInBand ("Bass", 0, -10.0f - gap) });

        if (word == nullptr)
            EXPECT_EQ (text, "") << gap;
        else
            EXPECT_NE (text.find (std::string ("  [") + word + "] Sub (20-80 Hz):  Kick (-10.0 dBFS)  vs  Bass"),
                       std::string::npos) << gap << "\n" << text;
    }
}

TEST (CrossStemReport, ALevelExactlyFortyDecibelsBelowTheTotalIsLeftOut)
{
    // Bass sits at exactly total - 40, where the total includes Bass itself; Pad sits
    // 2 dB above it, so Bass would compete with Pad if it counted.
    auto stemsWith = [] (float bass)
    {
        // Pad stays 2 dB above Bass, so the two form a SEVERE pair as soon as Bass counts. Kick is
        // about 38 dB above Pad and competes with neither; it only sets the total.
        return std::vector<StemBandRow> { stemInBand ("Kick", 0, 0.0f), stemInBand ("Bass", 0, bass),
                                          stemInBand ("Pad", 0, bass + 2.0f) };
    };

    auto totalMinus40 = [] (const std::vector<StemBandRow>& stems)
    {
        // Takes in every band of every stem, silent ones included, since the limit is relative to
        // the whole mix and not to one band.
        std::vector<float> levels;

        for (const auto& s : stems)
            levels.insert (levels.end(), s.bandDb.begin(), s.bandDb.end());

        return sumDecibels (levels) - 40.0f;
    };

    // Bass is part of the total that sets its own limit, so the level is found by feeding the
    // result back in. Starting at -40, the three stems total about 0.001 dB, which moves Bass to
    // about -39.999; further rounds change it so little that the float value settles. The loop is
    // capped in case it does not, and the assertion then stops the test.
    float bass = -40.0f;

    for (int i = 0; i < 20 && totalMinus40 (stemsWith (bass)) != bass; ++i)
        bass = totalMinus40 (stemsWith (bass));

    ASSERT_EQ (totalMinus40 (stemsWith (bass)), bass) << "no level at exactly the limit was found";
    EXPECT_EQ (report (stemsWith (bass)).find ("Bass"), std::string::npos);

    // The smallest step towards zero makes Bass one float louder. The assertion confirms that the
    // limit itself did not move with it, so Bass is now strictly above the limit and must appear,
    // paired with the louder Pad.
    const float justAbove = std::nextafter (bass, 0.0f);
    ASSERT_EQ (totalMinus40 (stemsWith (justAbove)), bass);
    EXPECT_NE (report (stemsWith (justAbove)).find ("  [SEVERE] Sub (20-80 Hz):  Pad"), std::string::npos);
}

TEST (CrossStemReport, ThreeStemsStackingWithoutCompetingGiveOnlyABuildupSection)
{
    // Sub: 0, -10 and -20 dB (every gap above 9 dB), together 5 dB below the whole mix;
    // the rest of the mix's energy sits in Kick's Mud band alone.
    const double subPower = 1.0 + 0.1 + 0.01;
    // The whole must be 10^0.5 times the Sub power to lie 5 dB above it. Sub holds 1.11, so Mud
    // has to supply 1.11 * 2.162 = 2.40, or about 3.8 dB. The Sub sum itself is 10 * log10 (1.11)
    // = 0.45 dB, printed as 0.5.
    const float mud = (float) (10.0 * std::log10 (subPower * (std::pow (10.0, 0.5) - 1.0)));

    auto kick = stemInBand ("Kick", 0, 0.0f);
    kick.bandDb[1] = mud;
    const auto text = report ({ kick, stemInBand ("Bass", 0, -10.0f), stemInBand ("Sub Synth", 0, -20.0f) });

    const std::string expected =
        "\n"
        "=======================================\n"
        "CROSS-STEM MASKING & BUILDUP REPORT\n"
        "=======================================\n"
        "\n"
        "Frequency Buildup  (3+ stems stacking in the same band):\n"
        "  Sub (20-80 Hz):  3 stems combine to 0.5 dBFS (-5.0 dB rel. total mix energy)\n"
        "    -> Group these stems on a Sub bus and process the buildup there.\n"
        "=======================================\n";

    EXPECT_EQ (text, expected);
}

TEST (CrossStemReport, TheMatrixSortsBySeverityThenGapAndBandsShowTheirReportNames)
{
    // Box (shown as Body): 5 dB apart, moderate; Mid: 1 dB apart, SEVERE; Air: 2 dB apart, SEVERE.
    const auto text = report ({ stem ("Guitar", { silent, silent, -20, -20, silent, silent, -30 }),
                                stem ("Keys", { silent, silent, -25, -21, silent, silent, -32 }) });

    const std::string matrix =
        "\n"
        "MASKING MATRIX  (asymmetric: louder stem dominates quieter, severity-sorted):\n"
        "  [SEVERE  ] Mid       (600 Hz-2 kHz)  Guitar (-20.0 dBFS)  >  Keys (-21.0 dBFS)   gap 1.0 dB\n"
        "  [SEVERE  ] Air       (8-20 kHz)  Guitar (-30.0 dBFS)  >  Keys (-32.0 dBFS)   gap 2.0 dB\n"
        "  [moderate] Body      (300-600 Hz)  Guitar (-20.0 dBFS)  >  Keys (-25.0 dBFS)   gap 5.0 dB\n"
        "\n"
        "PER-PAIR SUMMARY  (most-pressing pairs first):\n"
        "  1. Guitar <-> Keys:  3 bands competing [Body, Mid, Air]  -- 2 severe  -- 1 moderate\n";

    EXPECT_NE (text.find (matrix), std::string::npos) << text;
    EXPECT_NE (text.find ("  [moderate] Body (300-600 Hz):  Guitar (-20.0 dBFS)  vs  Keys (-25.0 dBFS)   -  5.0 dB apart"),
               std::string::npos);
}

TEST (CrossStemReport, TenCompetingPairsListOnlyTheEightMostPressing)
{
    // Five stems within 4 dB in Sub: ten pairs; only S1 and S5 (4 dB apart) are moderate.
    const auto text = report ({ stemInBand ("S1", 0, -10), stemInBand ("S2", 0, -11), stemInBand ("S3", 0, -12),
                                stemInBand ("S4", 0, -13), stemInBand ("S5", 0, -14) });

    // Cuts away the earlier sections so that the counts see only the summary. If the heading were
    // absent, substr would throw and fail the test.
    const auto summary = text.substr (text.find ("PER-PAIR SUMMARY"));
    EXPECT_EQ (countMatches (summary, "\n  [0-9]+\\. "), 8);
    EXPECT_EQ (countMatches (summary, "-- 1 severe\n"), 8);
    EXPECT_EQ (summary.find ("S1 <-> S5"), std::string::npos);
    // The limit applies to the summary alone: the masking section still lists all ten pairs. The
    // colon after the range keeps matrix lines out of this count.
    EXPECT_EQ (countMatches (text, "\n  \\[(SEVERE|moderate)\\] Sub \\(20-80 Hz\\):  "), 10);
}

TEST (CrossStemReport, PairNamesFollowCodePointOrder)
{
    // The louder stem is "bass", yet "Bass" comes first because capital B has the lower code
    // point. Level plays no part in the order of names within a pair.
    const auto text = report ({ stemInBand ("bass", 0, -10), stemInBand ("Bass", 0, -12) });
    EXPECT_NE (text.find ("  1. Bass <-> bass:  1 band competing [Sub]  -- 1 severe\n"), std::string::npos) << text;

    // Code points, not bytes of another encoding and not the locale's collation: "Z" < "a" < "É".
    const auto accented = report ({ stemInBand ("\xc3\x89tude", 0, -10), stemInBand ("alto", 0, -12) });
    EXPECT_NE (accented.find ("  1. alto <-> \xc3\x89tude:"), std::string::npos) << accented;
}

TEST (CrossStemReport, SumDecibelsAddsPowers)
{
    // Two equal powers of 0.1 make 0.2, about 3 dB above either one. An empty list gives -120 dB,
    // a power of 1e-12, where the logarithm of zero would be minus infinity.
    EXPECT_NEAR (sumDecibels ({ -10.0f, -10.0f }), -6.9897f, 1e-4f);
    EXPECT_NEAR (sumDecibels ({}), -120.0f, 1e-4f) << "silence stays finite";
}

TEST (CrossStemReport, TheProcessorReportsOnlyLoadedStemsAnalysedWithTheirBands)
{
    tonvo::test::ProcessorRig rig;
    auto& processor = *rig.processor;

    // Writes one slot completely enough for the report: identity, both state flags, validity and
    // all bands. Everything except Sub is silenced, so only Sub can produce a pair.
    auto put = [&] (int slot, const char* name, float sub, bool loaded, bool analysed, std::uint64_t validity)
    {
        tonvo::test::ProcessorTestAccess::editStem (processor.sources(), slot, [&] (StemSlot& stem)
        {
            stem.displayName = name;
            stem.loaded = loaded;
            stem.analysed = analysed;
            stem.analysis.validityMask = validity;
            stem.analysis.bandDb.fill (silent);
            stem.analysis.bandDb[0] = sub;
        });
    };

    // Only slots 0 and 3 qualify. The other three each fail one condition: no valid bands, not
    // analysed, or not loaded. Their -11 dB lies within 1 dB of both Kick and Bass, so any of them
    // let through would add pairs to the summary. Bass also carries a second validity bit, which
    // shows that the mask is tested for the band bit and not for equality.
    put (0, "Kick", -10.0f, true, true, ValidBands);
    put (3, "Bass", -12.0f, true, true, ValidBands | ValidLevel);
    put (5, "Unbanded", -11.0f, true, true, ValidLevel);
    put (7, "Stale", -11.0f, true, false, ValidBands);
    put (9, "Unloaded", -11.0f, false, true, ValidBands);

    const auto text = processor.buildCrossStemMaskingReport().toStdString();
    EXPECT_NE (text.find ("  1. Bass <-> Kick:  1 band competing [Sub]  -- 1 severe\n"), std::string::npos) << text;
    EXPECT_EQ (countMatches (text, "\n  [0-9]+\\. "), 1);

    // Overwrites slot 3 without the band bit. Kick is then the only usable stem, so the report
    // must be empty although Bass is still loaded and analysed.
    put (3, "Bass", -12.0f, true, true, ValidLevel);
    EXPECT_EQ (processor.buildCrossStemMaskingReport(), "");
}
