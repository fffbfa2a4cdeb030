/*
 * Looks up tolerance ranges in one fixture document and checks the range, where it came from and
 * the text made of it. A lookup goes down a ladder: the genre's own profile, a neighbouring
 * genre's, the widened envelope of the stem's family, then the default genre's. The rung is chosen
 * by whether a profile exists, not by whether it has the wanted field. Ranges are stored as
 * minimum, maximum, ideal, and a range that is not valid gives no description.
 */
#include "tests/evidence/ToleranceFixtures.h"

#include "evidence/tolerances/ToleranceLookups.h"

#include <limits>

using tonvo::evidence::genreProfileField;
using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::measuredKeysOf;
using tonvo::evidence::parseToleranceRange;
using tonvo::evidence::ProfileSource;
using tonvo::evidence::startsWithAny;
using tonvo::evidence::ToleranceRange;

using namespace tonvo::test;

namespace
{
    // The gaps and faulty entries are deliberate. Minimal is empty so that its lookups must go to
    // other rungs, "not_measured" has a good range but is missing from the measured keys, and the
    // "mud" entries are a reversed range and a text. Adding a profile to a genre here can move
    // other tests to a different rung.
    constexpr const char* lookupDocument = R"({
        "default_genre": "Pop",
        "_measured_keys": { "_comment": "the object form", "keys": ["lufs_integrated", "stereo_width", "true_peak", "crest"] },
        "_stem_family": { "kick": "drums" },
        "families": { "drums": { "_confidence": 0.75, "stereo_width": [0.0, 0.5, 0.25],
                                 "true_peak": [-6, -12, -9],
                                 "band_db_below_rms": { "sub": [-12, -6, -9], "mud": [-6, -12, -9] } } },
        "anti_pattern_thresholds": { "as_double": 7.5, "as_int": -9, "as_text": "6", "as_bool": true,
                                     "as_int64": 3000000000, "as_array": [1, 2, 3] },
        "genres": {
            "Pop":    { "master": { "lufs_integrated": [-10, -8, -9], "stereo_width": [0.2, 0.6, 0.4],
                                    "crest": [-14, -8, -11], "not_measured": [1, 2, 1.5] },
                        "bass": { "stereo_width": [0, 0.1, 0.02] },
                        "mixing_rules": { "stem_hierarchy_db": { "lead_vocal": [3, 8, 5.5], "bad": [1, 2] } } },
            "Techno": { "pad": { "lufs_integrated": [-10, -8, -9] },
                        "mixing_rules": { "stem_hierarchy_db": { "kick": [3, 9, 6] } } },
            "Tech House": { "master": { "lufs_integrated": [-10, -8, -9],
                                        "band_db_below_rms": { "sub": [-8, -2, -5], "mud": "x", "box": [-9, -3, -6, 99] } } },
            "Minimal": {}
        }
    })";
}

// The return value and the stored numbers are separate results: a reversed range is written but
// reported as not valid, while an element of the wrong type leaves the range untouched.
TEST (ToleranceLookups, RangesAreParsedFromTheFirstThreeNumbers)
{
    struct Case
    {
        const char* json;
        bool valid;
        float min, max, ideal; // the range afterwards (it starts as 7, 7, 7)
    };

    const Case cases[] = {
        { "[-12, -6, -9]",     true,  -12.0f, -6.0f, -9.0f },
        { "[1, 2, 3, 4]",      true,  1.0f, 2.0f, 3.0f },    // a fourth element is ignored
        { "[5, 5, 5]",         true,  5.0f, 5.0f, 5.0f },
        { "[true, 2, 1.5]",    true,  1.0f, 2.0f, 1.5f },    // a boolean counts as 1
        { "[-6, -12, -9]",     false, -6.0f, -12.0f, -9.0f }, // max below min: stored, not valid
        { "[1, \"x\", 3]",     false, 7.0f, 7.0f, 7.0f },    // untouched
        { "[1, null, 3]",      false, 7.0f, 7.0f, 7.0f },
        { "[1, [2], 3]",       false, 7.0f, 7.0f, 7.0f },
        { "[1, 2]",            false, 7.0f, 7.0f, 7.0f },
        { "{\"a\": 1}",        false, 7.0f, 7.0f, 7.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        // Starts from a value that no case uses, so a partial write would show. For [1, "x", 3]
        // the minimum must still be 7, not 1.
        ToleranceRange range { 7.0f, 7.0f, 7.0f, false };
        EXPECT_EQ (parseToleranceRange (juce::JSON::parse (c.json), range), c.valid);
        EXPECT_EQ (range.min, c.min);
        EXPECT_EQ (range.max, c.max);
        EXPECT_EQ (range.ideal, c.ideal);
    }

    ToleranceRange range;
    EXPECT_FALSE (parseToleranceRange (juce::var(), range));
    // Infinity and NaN cannot be written in JSON, so these arrays are built by hand. Both are
    // numbers by type and still have to be refused.
    EXPECT_FALSE (parseToleranceRange (juce::Array<juce::var> { 1.0, std::numeric_limits<double>::infinity(), 3.0 }, range));
    EXPECT_FALSE (parseToleranceRange (juce::Array<juce::var> { std::numeric_limits<double>::quiet_NaN(), 2.0, 3.0 }, range));
}

// Each side moves out by an eighth of the width. The sub range -12 to -6 is 6 wide, so it grows by
// 0.75 at both ends to -12.75 and -5.25, and the ideal stays where it was.
TEST (ToleranceLookups, AFamilyRangeIsWidenedAboutItsCentre)
{
    const auto store = storeWithDocument (lookupDocument);

    const auto sub = store->bandTolerance ("Pop", "kick", "sub");
    EXPECT_EQ (sub.source, ProfileSource::familyEnvelope);
    EXPECT_TRUE (sub.range.valid);
    EXPECT_FLOAT_EQ (sub.range.min, -12.75f);
    EXPECT_FLOAT_EQ (sub.range.max, -5.25f);
    EXPECT_FLOAT_EQ (sub.range.ideal, -9.0f);

    // Max below min: neither valid nor widened, the values as stored.
    const auto mud = store->bandTolerance ("Pop", "kick", "mud");
    EXPECT_FALSE (mud.range.valid);
    EXPECT_FLOAT_EQ (mud.range.min, -6.0f);
    EXPECT_FLOAT_EQ (mud.range.max, -12.0f);

    // The band array has fixed places: the checks here use 0 for sub and 1 for mud, and a place
    // the profile does not fill stays not valid.
    const auto all = store->bandTolerances ("Pop", "kick");
    EXPECT_EQ (all.source, ProfileSource::familyEnvelope);
    EXPECT_FLOAT_EQ (all.confidence, 0.75f);
    EXPECT_FLOAT_EQ (all.bands[0].min, -12.75f);
    EXPECT_FALSE (all.bands[1].valid);
    EXPECT_FALSE (all.bands[6].valid) << "a band the profile does not give";

    // Widening stops at zero on the side a range does not cross.
    const auto width = store->metricTolerance ("Pop", "kick", "stereo_width");
    // The width of 0.5 adds 0.0625 at each end. The lower end would become -0.0625 and is held at
    // 0, the upper one becomes 0.5625.
    EXPECT_FLOAT_EQ (width.range.min, 0.0f);
    EXPECT_FLOAT_EQ (width.range.max, 0.5625f);

    // The centre is the middle of the range, not the ideal. Here the middle is 1 and the ideal 0:
    // half the width grows from 2 to 2.5, which gives -1.5 and 3.5.
    ToleranceRange crossing { -1.0f, 3.0f, 0.0f, true };
    tonvo::evidence::widenForFamily (crossing);
    EXPECT_FLOAT_EQ (crossing.min, -1.5f) << "a range across zero widens freely";
    EXPECT_FLOAT_EQ (crossing.max, 3.5f);

    // The range is 8.8 wide, so each end moves by 1.1. The maximum would reach 0.9 and stops at 0,
    // while the minimum moves the full way to -10.1.
    ToleranceRange nearTheTop { -9.0f, -0.2f, -3.0f, true };
    tonvo::evidence::widenForFamily (nearTheTop);
    EXPECT_FLOAT_EQ (nearTheTop.max, 0.0f) << "no band is louder than the whole";
    EXPECT_FLOAT_EQ (nearTheTop.min, -10.1f);

    // An exact range is never widened.
    const auto exact = store->metricTolerance ("Pop", "bass", "stereo_width");
    EXPECT_EQ (exact.source, ProfileSource::exact);
    // Widening would have made this 0.1125.
    EXPECT_FLOAT_EQ (exact.range.max, 0.1f);
}

// One faulty band does not spoil the others: each is judged by itself, and the profile still
// counts as the exact one.
TEST (ToleranceLookups, BandRangesOfOneProfile)
{
    const auto store = storeWithDocument (lookupDocument);
    const auto bands = store->bandTolerances ("Tech House", "master");

    EXPECT_EQ (bands.source, ProfileSource::exact);
    EXPECT_EQ (bands.label, "Tech House");
    EXPECT_TRUE (bands.bands[0].valid);
    EXPECT_FLOAT_EQ (bands.bands[0].max, -2.0f);
    EXPECT_FALSE (bands.bands[1].valid) << "a text is no range";
    EXPECT_TRUE (bands.bands[2].valid) << "a fourth element is ignored";
    EXPECT_FLOAT_EQ (bands.bands[2].ideal, -6.0f);

    // No genre in the fixture has a harp and no family lists it, so the ladder runs out, the
    // default genre included.
    const auto none = store->bandTolerances ("Pop", "harp");
    EXPECT_EQ (none.source, ProfileSource::none);
    for (const auto& band : none.bands)
        EXPECT_FALSE (band.valid);
}

// The text starts with a separator so that it can be put straight after a printed value. An empty
// string means there is nothing to add, which covers a missing field, an unmeasured key, a range
// that is not valid and a value that is not a number.
TEST (ToleranceLookups, MetricDescriptions)
{
    const auto store = storeWithDocument (lookupDocument);

    struct Case
    {
        const char* genre;
        const char* stemType;
        const char* key;
        double value;
        int decimals;
        const char* expected;
    };

    // The value is rounded to the shown decimals before it is judged, so the text cannot
    // contradict itself: -10.04 counts as -10.0 and is in, and -7.44 becomes -7.4, which is 0.6
    // above -8.0. A negative count of decimals works like 0. The profile is named only when it is
    // not the genre's own, and its confidence has one decimal, so the family's 0.75 appears as
    // 0.8.
    const Case cases[] = {
        { "Pop", "master", "lufs_integrated", -8.96, 1, " | range -10.0 to -8.0, ideal -9.0 -> IN" },
        { "Pop", "master", "lufs_integrated", -7.44, 1, " | range -10.0 to -8.0, ideal -9.0 -> OUT, 0.6 above max" },
        { "Pop", "master", "lufs_integrated", -10.04, 1, " | range -10.0 to -8.0, ideal -9.0 -> IN" }, // judged as shown
        { "Pop", "master", "crest", -16.0, 0, " | range -14 to -8, ideal -11 -> OUT, 2 below min" },
        { "Pop", "master", "crest", -8.4, -1, " | range -14 to -8, ideal -11 -> IN" },
        { "Techno", "pad", "lufs_integrated", -8.96, 1, " | range -10.0 to -8.0, ideal -9.0 -> IN" },
        { "Techno", "master", "lufs_integrated", -8.96, 1,
          " | range -10.0 to -8.0, ideal -9.0 -> IN  [Tech House profile, conf 0.8]" },
        // Minimal's neighbours lack a bass and bass has no family: the default genre's.
        { "Minimal", "bass", "stereo_width", 0.2, 2,
          " | range 0.00 to 0.10, ideal 0.02 -> OUT, 0.10 above max  [Pop profile, conf 0.4]" },
        // Tech House's master is a profile without the field: the rung is chosen by profile.
        { "Minimal", "master", "stereo_width", 0.2, 2, "" },
        // 0.0 to 0.5 widens to -0.0625 to 0.5625; a width never goes below zero.
        { "Pop", "kick", "stereo_width", 0.1, 2,
          " | range 0.00 to 0.56, ideal 0.25 -> IN  [drums family envelope, conf 0.8 -- widened]" },
        { "Pop", "master", "not_measured", 1.5, 1, "" },  // in the profile, not a measured key
        { "Pop", "kick", "true_peak", -9.0, 1, "" },      // an invalid range
        { "Pop", "master", "lufs_integrated", std::numeric_limits<double>::quiet_NaN(), 1, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (store->describeMetricRange (c.genre, c.stemType, c.key, c.value, c.decimals), juce::String (c.expected))
            << c.genre << " / " << c.stemType << " / " << c.key << " = " << c.value;
}

// A value of another type gives the caller's fallback instead of being converted. The boolean
// would otherwise become 1, and 3000000000 is above the 32-bit limit of 2147483647, so it is held
// as a 64-bit integer and is not accepted either.
TEST (ToleranceLookups, AntiPatternThresholdsAcceptOnlyPlainNumbers)
{
    const auto store = storeWithDocument (lookupDocument);

    EXPECT_FLOAT_EQ (store->antiPatternThreshold ("as_double", 1.0f), 7.5f);
    EXPECT_FLOAT_EQ (store->antiPatternThreshold ("as_int", 1.0f), -9.0f);

    for (const char* key : { "as_text", "as_bool", "as_int64", "as_array", "missing" })
        EXPECT_FLOAT_EQ (store->antiPatternThreshold (key, 6.0f), 6.0f) << key;

    // This store never had load() called, so it has no document to search and must still answer
    // with the fallback.
    GenreToleranceStore empty;
    EXPECT_FLOAT_EQ (empty.antiPatternThreshold ("as_double", -1.0f), -1.0f);
}

// These lookups use the genre ladder too, but the rung is chosen by the presence of a hierarchy in
// the mixing rules, and the range comes back as stored.
TEST (ToleranceLookups, StemHierarchyRangesFollowTheLadderUnwidened)
{
    const auto store = storeWithDocument (lookupDocument);

    const auto own = store->stemHierarchyRange ("Pop", "lead_vocal");
    EXPECT_TRUE (own.valid);
    EXPECT_FLOAT_EQ (own.min, 3.0f);
    EXPECT_FLOAT_EQ (own.max, 8.0f);
    EXPECT_FLOAT_EQ (own.ideal, 5.5f);

    // Tech House has no mixing rules; its first neighbour Techno does.
    const auto neighbour = store->stemHierarchyRange ("Tech House", "kick");
    EXPECT_TRUE (neighbour.valid);
    // The stored maximum. Widening 3 to 9 as a family range would have given 9.75.
    EXPECT_FLOAT_EQ (neighbour.max, 9.0f);

    // Two numbers are too few for a range.
    EXPECT_FALSE (store->stemHierarchyRange ("Pop", "bad").valid);
    // Pop has a hierarchy of its own without a kick, so the search ends there, although Techno
    // lists one.
    EXPECT_FALSE (store->stemHierarchyRange ("Pop", "kick").valid);
}

TEST (ToleranceLookups, MeasuredKeysAndGenreFields)
{
    const auto store = storeWithDocument (lookupDocument);
    const auto document = store->document();

    // The keys keep the document's order and are not sorted, or "crest" would come first.
    EXPECT_EQ (measuredKeysOf (document), juce::StringArray ("lufs_integrated", "stereo_width", "true_peak", "crest"));
    // A plain array is accepted in place of the object form, and the number 2 is turned into text.
    // A single text, as in the next check, gives no keys.
    EXPECT_EQ (measuredKeysOf (juce::JSON::parse (R"({"_measured_keys": ["a", 2]})")), juce::StringArray ("a", "2"));
    EXPECT_TRUE (measuredKeysOf (juce::JSON::parse (R"({"_measured_keys": "a"})")).isEmpty());

    EXPECT_TRUE (genreProfileField (document, "Pop", "bass").isObject());
    // Pop's kick can be answered from the drums family in the range lookups, but this function
    // reads only the genre's own entry. An unknown genre likewise does not lead to the default
    // one.
    EXPECT_TRUE (genreProfileField (document, "Pop", "kick").isVoid()) << "no fallback rung";
    EXPECT_TRUE (genreProfileField (document, "Unknown", "bass").isVoid());
}

// A text equal to a prefix counts as starting with it, and one shorter than the prefix does not:
// "tun" fails against "tune_".
TEST (ToleranceLookups, PrefixMatching)
{
    const std::vector<std::string> prefixes { "tune_", "gate_" };

    EXPECT_TRUE (startsWithAny ("gate_threshold_db", prefixes));
    EXPECT_TRUE (startsWithAny ("tune_", prefixes));
    EXPECT_FALSE (startsWithAny ("tun", prefixes));
    EXPECT_FALSE (startsWithAny ("mod_rate_hz", prefixes));
    // An empty list matches nothing, whereas a list holding an empty prefix matches every text, so
    // a stray empty entry would let everything through.
    EXPECT_FALSE (startsWithAny ("gate_x", {}));
    EXPECT_TRUE (startsWithAny ("anything", { "" }));
}
