/*
 * Pins the fixed words and lookup tables shared by the evidence code: band index to key and
 * region, tolerance key to display decimals, package metric to tolerance key, and route family to
 * label. The lookups keep no state, so what matters is the exact text, the order of the key list
 * and the answer for unknown input. That answer varies with the lookup: null, -1, the mid region
 * or a question mark.
 */
#include "analyzer/spectral/ErbBands.h"
#include "evidence/verdicts/Vocabulary.h"

#include <gtest/gtest.h>

#include <string>

using tonvo::evidence::bandKey;
using tonvo::evidence::BandRegion;
using tonvo::evidence::bandRegionOf;
using tonvo::evidence::correlationBandKey;
using tonvo::evidence::PackageMetricId;
using tonvo::evidence::RouteFamily;
using tonvo::evidence::routeFamilyDisplayName;
using tonvo::evidence::SubjectSourceKind;
using tonvo::evidence::toleranceKeyDecimals;
using tonvo::evidence::toleranceKeyDecimalsTable;
using tonvo::evidence::toleranceKeyForMetric;
using tonvo::evidence::toleranceMetricKeys;

TEST (Vocabulary, BandKeysAndRegions)
{
    // Both arrays are indexed by band number up to numBands, so they need one entry in matching
    // order for each named band.
    const char* expected[] { "sub", "mud", "box", "mid", "presence", "harsh", "air" };
    const BandRegion regions[] { BandRegion::low, BandRegion::low, BandRegion::low, BandRegion::mid,
                                 BandRegion::high, BandRegion::high, BandRegion::high };

    for (int i = 0; i < tonvo::analyzer::NamedBands::numBands; ++i)
    {
        EXPECT_STREQ (bandKey (i), expected[i]);
        EXPECT_EQ (bandRegionOf (i), regions[i]) << i;
    }

    // 7 and -1 are the first indices past either end, and both give null, so callers must check
    // before using the key as text.
    EXPECT_EQ (bandKey (7), nullptr);
    EXPECT_EQ (bandKey (-1), nullptr);

    // A region has no value for "unknown", so an index out of range is treated as mid.
    for (int outside : { 9, -2, 100 })
        EXPECT_EQ (bandRegionOf (outside), BandRegion::mid) << outside;
}

TEST (Vocabulary, CorrelationBandKeys)
{
    EXPECT_STREQ (correlationBandKey (0), "correlation_sub");
    EXPECT_STREQ (correlationBandKey (1), "correlation_low_mid");
    EXPECT_STREQ (correlationBandKey (2), "correlation_mid");
    EXPECT_STREQ (correlationBandKey (3), "correlation_high");
    EXPECT_EQ (correlationBandKey (4), nullptr);
    EXPECT_EQ (correlationBandKey (-1), nullptr);
}

TEST (Vocabulary, TheTwentyThreeKeysCarryTheirDecimals)
{
    // Listed in the order of toleranceMetricKeys, with the seven band keys last. The loop compares
    // by position, so moving a key in one list means moving it in the others.
    const std::pair<const char*, int> expected[] {
        { "lufs_integrated", 1 }, { "true_peak", 1 }, { "lra", 1 }, { "transient_index", 1 }, { "attack_ms", 1 },
        { "decay_ms", 0 }, { "fundamental_hz", 0 }, { "thd_pct", 1 }, { "odd_even_ratio", 2 },
        { "spectral_flatness", 2 }, { "stereo_width", 2 }, { "stereo_correlation", 2 }, { "correlation_sub", 2 },
        { "correlation_low_mid", 2 }, { "correlation_mid", 2 }, { "correlation_high", 2 }, { "sub", 1 },
        { "mud", 1 }, { "box", 1 }, { "mid", 1 }, { "presence", 1 }, { "harsh", 1 }, { "air", 1 },
    };

    int walked = 0;

    // The key list ends with a null pointer instead of carrying a count.
    for (const char* const* key = toleranceMetricKeys; *key != nullptr; ++key, ++walked)
    {
        // ASSERT ends the test at once; with EXPECT a longer list would go on to read past the 23
        // expected entries.
        ASSERT_LT (walked, 23);
        EXPECT_STREQ (*key, expected[walked].first);
        EXPECT_STREQ (toleranceKeyDecimalsTable[walked].key, expected[walked].first);
        EXPECT_EQ (toleranceKeyDecimals (*key), expected[walked].second) << *key;
    }

    // Catches a list that is too short, which the loop alone would pass.
    EXPECT_EQ (walked, 23);

    const std::string copy = "decay_ms";
    EXPECT_EQ (toleranceKeyDecimals (copy.c_str()), 0) << "matched by content, not by address";
    // -1 marks an unknown key because 0 is a real answer, as for decay_ms.
    EXPECT_EQ (toleranceKeyDecimals ("Sub"), -1) << "case matters";
    EXPECT_EQ (toleranceKeyDecimals ("lufs_short"), -1);
    EXPECT_EQ (toleranceKeyDecimals (""), -1);
    EXPECT_EQ (toleranceKeyDecimals (nullptr), -1);
}

TEST (Vocabulary, ToleranceKeysOfPackageMetricsDependOnTheSourceKind)
{
    constexpr auto master = SubjectSourceKind::master;
    constexpr auto chip = SubjectSourceKind::chip;
    constexpr auto reference = SubjectSourceKind::reference;
    const auto other = (SubjectSourceKind) 7; // counts as a chip

    // forMaster also applies to a reference, and forChip to a source kind outside the enum.
    struct Case
    {
        PackageMetricId metric;
        const char* forMaster;
        const char* forChip;
    };

    // Only metrics 21 and 22 have a key for both kinds. The loudness and peak keys belong to the
    // master side, the timing, pitch and distortion keys to the chip side, and null means that the
    // metric has no tolerance there.
    const Case cases[] = {
        { 0,  nullptr,              nullptr },               // sample_peak_db has none
        { 1,  "true_peak",          nullptr },
        { 6,  "lufs_integrated",    nullptr },
        { 7,  "lra",                nullptr },
        { 14, nullptr,              "attack_ms" },
        { 15, nullptr,              "decay_ms" },
        { 17, nullptr,              "spectral_flatness" },
        { 21, "stereo_correlation", "stereo_correlation" },
        { 22, "stereo_width",       "stereo_width" },
        { 26, nullptr,              "fundamental_hz" },
        { 30, nullptr,              "thd_pct" },
        { 31, nullptr,              "odd_even_ratio" },
        { 50, nullptr,              nullptr },
    };

    // The pointer comparison settles the case where both are null. The null checks must come
    // before std::string is built, since constructing it from a null pointer is undefined.
    auto same = [] (const char* a, const char* b) { return a == b || (a && b && std::string (a) == b); };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (same (toleranceKeyForMetric (c.metric, master), c.forMaster)) << (int) c.metric;
        EXPECT_TRUE (same (toleranceKeyForMetric (c.metric, reference), c.forMaster)) << (int) c.metric;
        EXPECT_TRUE (same (toleranceKeyForMetric (c.metric, chip), c.forChip)) << (int) c.metric;
        EXPECT_TRUE (same (toleranceKeyForMetric (c.metric, other), c.forChip)) << (int) c.metric;
    }
}

TEST (Vocabulary, RouteFamilyWords)
{
    EXPECT_STREQ (routeFamilyDisplayName (RouteFamily::STEM), "Stem");
    EXPECT_STREQ (routeFamilyDisplayName (RouteFamily::FULL_MIX), "Full Mix");
    EXPECT_STREQ (routeFamilyDisplayName (RouteFamily::MASTERING), "Mastering");
    EXPECT_STREQ (routeFamilyDisplayName (RouteFamily::SPECTRUM), "Spectrum");
    // Values past the four families still give printable text, so a label can be shown without a
    // null check.
    EXPECT_STREQ (routeFamilyDisplayName ((RouteFamily) 4), "?");
    EXPECT_STREQ (routeFamilyDisplayName ((RouteFamily) 255), "?");
}
