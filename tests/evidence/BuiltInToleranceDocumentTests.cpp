// Checks over the data of the built-in tolerance document: its shape, the soundness
// of every range, and that every rung of the ladder lands on real data.

#include "tests/evidence/ToleranceFixtures.h"

#include "evidence/tolerances/GenreNames.h"
#include "evidence/tolerances/GenreTolerancesAdapter.h"
#include "evidence/tolerances/ProfileResolver.h"
#include "evidence/tolerances/ToleranceLookups.h"
#include "evidence/verdicts/Vocabulary.h"

#include <cmath>
#include <set>

using tonvo::evidence::bandKey;
using tonvo::evidence::builtInGenreNeighbours;
using tonvo::evidence::genreNames;
using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::measuredKeysOf;
using tonvo::evidence::parseToleranceRange;
using tonvo::evidence::ProfileSource;
using tonvo::evidence::ToleranceRange;

using namespace tonvo::test;
using tonvo::evidence::isJsonObject;
using tonvo::evidence::memberOf;

namespace
{
    /** The stem types whose convention prefixes the evidence wire knows. */
    const juce::StringArray stemTypes {
        "kick", "snare", "hihat", "percussion", "bass", "sub_bass", "lead_vocal", "backing_vocal", "lead_synth",
        "fx", "pad", "piano", "electric_guitar", "acoustic_guitar", "organ", "strings", "brass", "woodwinds",
        "mallets", "choir", "harp",
    };

    // Ranges that each genre's master profile must hold. Stereo width and the seven bands are
    // required as well, but are checked separately.
    const juce::StringArray masterBusKeys {
        "true_peak", "pre_limiter_peak_db", "softclip_threshold_db", "lufs_integrated", "lufs_streaming_target",
        "lufs_apple_target", "lufs_club_target", "lra", "crest_factor", "spectral_slope",
    };

    // A closed list: the document must hold these keys and no others, so a threshold added to the
    // data has to be added here too.
    const juce::StringArray antiPatternKeys {
        "master_overlimit_crest_max_db", "master_overlimit_lufs_min", "master_overlimit_dr_max_db",
        "master_true_peak_max_dbtp", "master_phase_correlation_max", "master_phase_rms_min",
        "master_mud_buildup_gap_db", "master_mud_buildup_mud_min", "master_mud_buildup_rms_min",
        "master_top_skew_gap_db", "master_top_skew_air_min", "master_lra_crushed_max", "master_lra_crushed_rms_min",
        "master_dc_offset_min", "sample_pack_air_min_pct", "sample_pack_transient_min", "sample_pack_thd_max_pct",
        "kick_hpf_too_aggressive_floor_db", "kick_hpf_too_aggressive_sub_below_loudest_db",
        "vocal_overcomp_dr_max_db", "vocal_overcomp_transient_max", "vocal_overcomp_peak_min", "brickwall_peak_min",
        "brickwall_dr_max_db", "wide_bass_width_min", "wide_bass_correlation_max", "drum_lost_transient_max",
        "drum_lost_transient_peak_min", "lead_dull_thd_max_pct", "lead_dull_peak_min", "lead_dull_peak_max",
    };

    // Names of an object's members in stored order. Members starting with an underscore hold notes
    // and metadata and are left out unless asked for. A value that is not an object gives an empty
    // list, so callers can walk any value without testing it first.
    juce::StringArray memberNames (const juce::var& object, bool withNotes = false)
    {
        juce::StringArray names;

        if (auto* o = object.getDynamicObject())
            for (const auto& property : o->getProperties())
                if (withNotes || ! property.name.toString().startsWithChar ('_'))
                    names.add (property.name.toString());

        return names;
    }

    // Loads the store afresh for each test and keeps the raw document beside it, so that a test
    // can set what the store answers against the data it answers from.
    class BuiltInDocument : public testing::Test
    {
    protected:
        void SetUp() override
        {
            store.load(); // no replacement file in the sandbox: the built-in copy
            document = store.document();
            // A fatal failure in SetUp keeps the test body from running, so the tests need not
            // check the document again.
            ASSERT_TRUE (isJsonObject (document));
            genres = memberOf (document, "genres");
        }

        /** Calls check (path, value) for every array of at least three elements below a value. */
        template <typename Check>
        void forEachRange (const juce::var& value, const juce::String& path, Check&& check) const
        {
            // An array ends the descent whatever its length. One with fewer than three elements is
            // not a range and is passed over.
            if (auto* elements = value.getArray())
            {
                // Longer arrays are let through on purpose: the ordering test then fails them for
                // not having exactly three elements.
                if (elements->size() >= 3)
                    check (path, value);

                return;
            }

            // Notes are skipped because memberNames leaves them out. The path grows by one name
            // per level, as in "genres/Pop/master/lra", so the text after the last slash is the
            // key of the range.
            for (const auto& name : memberNames (value))
                forEachRange (memberOf (value, name), path + "/" + name, check);
        }

        GenreToleranceStore store;
        juce::var document, genres;
    };
}

TEST_F (BuiltInDocument, HoldsTheEighteenGenresAndPopAsDefault)
{
    juce::StringArray expected;

    // The comparison below respects order, so the document has to list its genres in the order of
    // genreNames.
    for (const char* name : genreNames)
        expected.add (name);

    EXPECT_EQ (memberNames (genres), expected);
    EXPECT_EQ (memberOf (document, "default_genre").toString(), "Pop");
}

TEST_F (BuiltInDocument, EveryMasterProfileHasTheMasterKeysWidthAndSevenBands)
{
    for (const auto& genre : memberNames (genres))
    {
        SCOPED_TRACE (genre);
        const auto master = memberOf (memberOf (genres, genre), "master");
        ASSERT_TRUE (isJsonObject (master));

        for (const auto& key : masterBusKeys)
        {
            ToleranceRange range;
            // parseToleranceRange doubles as the test for presence, since a missing member does
            // not parse as a range.
            EXPECT_TRUE (parseToleranceRange (memberOf (master, key), range)) << key;
        }

        ToleranceRange width;
        EXPECT_TRUE (parseToleranceRange (memberOf (master, "stereo_width"), width));

        const auto bands = store.bandTolerances (genre, "master");
        // An exact source shows that the bands are the genre's own; a curve borrowed from a lower
        // rung could be just as valid and would hide the gap.
        EXPECT_EQ (bands.source, ProfileSource::exact);

        for (std::size_t i = 0; i < bands.bands.size(); ++i)
            EXPECT_TRUE (bands.bands[i].valid) << bandKey ((int) i);
    }
}

TEST_F (BuiltInDocument, EveryRangeIsOrderedWithItsIdealInside)
{
    int ranges = 0;

    // The three sections of the document that are searched for ranges.
    for (const char* section : { "genres", "families", "family_sound_design" })
        forEachRange (memberOf (document, section), section, [&] (const juce::String& path, const juce::var& value)
        {
            ToleranceRange range;
            ++ranges;
            // Inside the lambda a fatal assertion leaves only this one call, so the walk goes on
            // and reports further bad ranges in the same run.
            ASSERT_TRUE (parseToleranceRange (value, range)) << path << " " << juce::JSON::toString (value);
            EXPECT_LE (range.min, range.ideal) << path;
            EXPECT_LE (range.ideal, range.max) << path;
            EXPECT_EQ (value.getArray()->size(), 3) << path;
        });

    // Without this count a renamed section would give a walk over nothing and a test that passes.
    EXPECT_GT (ranges, 1000) << "the walk found the profiles";
}

TEST_F (BuiltInDocument, EveryGenreAndStemTypeLandsOnRealData)
{
    // Goes through every pair of genre and stem type, including those for which the genre has no
    // profile, because the fallback rungs must answer for them.
    for (const char* genre : genreNames)
    {
        for (const auto& stemType : stemTypes)
        {
            SCOPED_TRACE (juce::String (genre) + " / " + stemType);
            const auto resolution = store.resolveProfile (genre, stemType);
            EXPECT_NE (resolution.source, ProfileSource::none);

            // Whatever the rung, it carries measured ranges and a band curve.
            EXPECT_TRUE (store.metricTolerance (genre, stemType, "stereo_width").range.valid);
            EXPECT_TRUE (store.bandTolerance (genre, stemType, "mid").range.valid);
            EXPECT_TRUE (store.stemHierarchyRange (genre, stemType).valid);
        }

        // These two profiles belong to the genre itself, so a fallback is not accepted for them.
        for (const char* profile : { "master", "mixing_rules" })
            EXPECT_EQ (store.resolveProfile (genre, profile).source, ProfileSource::exact) << genre << " " << profile;
    }

    // Each rung below Exact is taken somewhere by the built-in data.
    EXPECT_EQ (store.resolveProfile ("Trap", "bass").source, ProfileSource::neighbourGenre);
    // The family envelope answers for this pair, one rung further down than the neighbour that
    // answers for Trap bass.
    EXPECT_EQ (store.resolveProfile ("Techno", "piano").source, ProfileSource::familyEnvelope);
    // An unknown genre still reports exact, because the default genre's own kick profile is found.
    // The label Pop on the next line is what reveals the substitution.
    EXPECT_EQ (store.resolveProfile ("Unknown", "kick").source, ProfileSource::exact);
    EXPECT_EQ (store.resolveProfile ("Unknown", "kick").label, "Pop");
}

TEST_F (BuiltInDocument, TheOfferedStemTypesAreTheKnownOnes)
{
    // The store offers its names sorted, so a copy is sorted to match and the shared list keeps
    // its own order.
    auto expected = stemTypes;
    expected.sort (false);
    EXPECT_EQ (store.stemTypeNames(), expected);

    // Track names as a user may type them. Some contain a word of another type and the more
    // specific reading has to win: "Bass Drum" is a kick and "Sub Bass" a sub_bass, though both
    // contain "bass". A number after the name, as in "Snare 2", does no harm, while "808" is a
    // name in itself. "Audio 1" names no instrument and gets an empty type instead of a guess.
    const std::pair<const char*, const char*> names[] = {
        { "Kick", "kick" }, { "Snare 2", "snare" }, { "Overheads", "hihat" }, { "Congas", "percussion" },
        { "Bass DI", "bass" }, { "808", "sub_bass" }, { "Sub Bass", "sub_bass" }, { "Lead Vox", "lead_vocal" },
        { "BGV 3", "backing_vocal" }, { "Pluck Lead", "lead_synth" }, { "Riser FX", "fx" }, { "Warm Pad", "pad" },
        { "Rhodes", "piano" }, { "Gtr L", "electric_guitar" }, { "Acoustic Gtr", "acoustic_guitar" },
        { "Hammond", "organ" }, { "Violins", "strings" }, { "Trumpet", "brass" }, { "Flute", "woodwinds" },
        { "Marimba", "mallets" }, { "Choir", "choir" }, { "Harp", "harp" }, { "Bass Drum", "kick" },
        { "Double Bass", "bass" }, { "Upright Piano", "piano" }, { "Audio 1", "" },
    };

    for (const auto& [name, type] : names)
        EXPECT_EQ (store.stemTypeFor (name), juce::String (type)) << name;
}

TEST_F (BuiltInDocument, BandSharesAgreeWithBandLevelsAndCanSumToTheWhole)
{
    int profiles = 0;

    auto check = [&] (const juce::String& path, const juce::var& profile)
    {
        const auto bands = memberOf (profile, "band_db_below_rms");

        // A profile without a band table has nothing to compare and is not counted.
        if (! isJsonObject (bands))
            return;

        ++profiles;
        double minSum = 0, maxSum = 0, idealSum = 0;

        for (int i = 0; i < 7; ++i)
        {
            ToleranceRange level, share;
            ASSERT_TRUE (parseToleranceRange (memberOf (bands, bandKey (i)), level)) << path;
            ASSERT_TRUE (parseToleranceRange (memberOf (profile, juce::String (bandKey (i)) + "_pct"), share)) << path;

            // The share is the level's power ratio; the level has 1 decimal, the share 1 or 2.
            const float levels[3] { level.min, level.max, level.ideal };
            // Same order as the levels, so index k pairs minimum with minimum, maximum with
            // maximum and ideal with ideal.
            const float shares[3] { share.min, share.max, share.ideal };

            for (int k = 0; k < 3; ++k)
            {
                // The bounds allow for rounding on both sides: 0.05 dB is half of the level's last
                // decimal, and the share gets half of its own last decimal. A level of -10.0 dB
                // means 10 percent, and together with the slack in the check below, shares from
                // about 9.83 to 10.17 are accepted.
                const double low = 100.0 * std::pow (10.0, (levels[k] - 0.05) / 10.0) - 0.005;
                const double high = 100.0 * std::pow (10.0, (levels[k] + 0.05) / 10.0) + 0.05;
                EXPECT_GE (shares[k], low - 0.05) << path << " " << bandKey (i);
                EXPECT_LE (shares[k], high) << path << " " << bandKey (i);
            }

            EXPECT_LT (level.max, 0.0f) << path << ": a band cannot hold more than all of the energy";
            minSum += share.min;
            maxSum += share.max;
            idealSum += share.ideal;
        }

        // The seven shares of a real signal add up to 100. If the minimums exceeded that, or the
        // maximums fell short of it, no signal could satisfy all seven ranges at once.
        EXPECT_LE (minSum, 100.0) << path;
        EXPECT_GE (maxSum, 100.0) << path;
        // The ideals are rounded one by one, so their sum may miss 100 by up to 2.
        EXPECT_NEAR (idealSum, 100.0, 2.0) << path;
    };

    // Covers each profile of each genre; the check itself drops those without a band table.
    for (const auto& genre : memberNames (genres))
        for (const auto& name : memberNames (memberOf (genres, genre)))
            check (genre + "/" + name, memberOf (memberOf (genres, genre), name));

    // Guards against a renamed band table, which would make every profile return early and the
    // test pass on nothing.
    EXPECT_GT (profiles, 200);
}

TEST_F (BuiltInDocument, EveryFieldHasAUnitAndEveryStemProfileItsConventions)
{
    const auto units = memberOf (document, "_field_units");
    // Keys the store code treats as measured. They need a unit even if the walk below does not
    // meet them.
    const auto measured = measuredKeysOf (document);

    for (const auto& key : measured)
        EXPECT_TRUE (memberOf (units, key).isString()) << key;

    for (const auto& genre : memberNames (genres))
        for (const auto& name : memberNames (memberOf (genres, genre)))
        {
            SCOPED_TRACE (genre + "/" + name);
            const auto profile = memberOf (memberOf (genres, genre), name);

            forEachRange (profile, name, [&] (const juce::String& path, const juce::var&)
            {
                // The path starts at the profile name here, so "master/lra" gives the key "lra".
                const auto key = path.fromLastOccurrenceOf ("/", false, false);

                // Entries below these two tables are not looked up by their last name, which there
                // is a band or an entry of the table and not a field with its own unit.
                if (! path.contains ("band_db_below_rms") && ! path.contains ("stem_hierarchy_db"))
                {
                    EXPECT_TRUE (memberOf (units, key).isString()) << path;
                }
            });

            // Neither of these is a stem, so no sound design conventions are asked of them.
            if (name == "master" || name == "mixing_rules")
                continue;

            const auto soundDesign = memberOf (profile, "sound_design");
            EXPECT_TRUE (memberOf (soundDesign, "_notes").toString().isNotEmpty());
            // memberNames leaves out the notes, so this asks for at least one convention beside
            // the text.
            EXPECT_GE (memberNames (soundDesign).size(), 1);
        }
}

TEST_F (BuiltInDocument, FamiliesAreCompleteAndCoverEveryStemType)
{
    const auto stemFamily = memberOf (document, "_stem_family");
    const auto families = memberOf (document, "families");

    for (const auto& stemType : stemTypes)
    {
        SCOPED_TRACE (stemType);
        // The lookup takes two steps, from stem type to family name and from there to the family,
        // and a break in either one fails the assertion below.
        const auto name = memberOf (stemFamily, stemType).toString();
        const auto family = memberOf (families, name);
        ASSERT_TRUE (isJsonObject (family)) << name;

        EXPECT_TRUE (memberOf (family, "_display").toString().isNotEmpty());
        EXPECT_TRUE (memberOf (family, "_critical_warning").toString().isNotEmpty());
        EXPECT_TRUE (memberOf (family, "_evidence_emphasis").toString().isNotEmpty());

        // The confidence falls from rung to rung. A family value outside these bounds would rank
        // its envelope above a neighbour genre's profile or below the default genre's.
        const auto confidence = (double) memberOf (family, "_confidence");
        EXPECT_GT (confidence, 0.4) << "above the default-genre rung";
        EXPECT_LT (confidence, 0.8) << "below the neighbour rung";
        EXPECT_GE (memberNames (family).size(), 10);
    }
}

TEST_F (BuiltInDocument, AntiPatternThresholdsAreAllPlainNumbers)
{
    const auto thresholds = memberOf (document, "anti_pattern_thresholds");

    for (const auto& key : antiPatternKeys)
    {
        const auto value = memberOf (thresholds, key);
        // The type is tested before the value because a juce::var holding text also converts to a
        // double, which would hide a number written as a string.
        EXPECT_TRUE (value.isInt() || value.isDouble()) << key;
        // The second argument is the fallback. It is far from any sensible threshold, so a key the
        // store failed to find would return a million and fail here.
        EXPECT_FLOAT_EQ (store.antiPatternThreshold (key, 1.0e6f), (float) (double) value) << key;
    }

    // Every listed key was found above, so equal sizes mean that the document has no further ones.
    EXPECT_EQ (memberNames (thresholds).size(), antiPatternKeys.size()) << "no key the callers do not know";
}

TEST_F (BuiltInDocument, NeighboursAndFamilyConventionsNameOnlyKnownGenresAndFamilies)
{
    const juce::StringArray genreList = memberNames (genres);
    const auto neighbours = memberOf (document, "_genre_neighbours");

    for (const auto& genre : memberNames (neighbours))
    {
        EXPECT_TRUE (genreList.contains (genre)) << genre;

        // A neighbour has to be a genre of this document, or the neighbour rung would look for a
        // profile that cannot exist.
        for (const auto& neighbour : *memberOf (neighbours, genre).getArray())
            EXPECT_TRUE (genreList.contains (neighbour.toString())) << genre << " -> " << neighbour.toString();

        // Neighbours are also available from builtInGenreNeighbours; comparing the lengths ties
        // that list to the document.
        EXPECT_EQ (memberOf (neighbours, genre).getArray()->size(), builtInGenreNeighbours (genre).size());
    }

    const auto familyNames = memberNames (memberOf (document, "families"));
    const auto conventions = memberOf (document, "family_sound_design");

    for (const auto& genre : memberNames (conventions))
    {
        EXPECT_TRUE (genreList.contains (genre)) << genre;

        for (const auto& family : memberNames (memberOf (conventions, genre)))
        {
            EXPECT_TRUE (familyNames.contains (family)) << genre << " / " << family;
            // The text has to name its genre. The conventions test relies on this when it looks
            // for the genre in an answer from the family rung.
            EXPECT_TRUE (memberOf (memberOf (memberOf (conventions, genre), family), "_notes").toString().contains (genre));
        }
    }
}

TEST_F (BuiltInDocument, ConventionsAnswerForEveryStemProfileAndFamilyGaps)
{
    // The adapter answers from the same store whose raw document the fixture holds, so its rung
    // can be checked against what the data contains.
    tonvo::evidence::GenreTolerancesAdapter provider (store);
    provider.initialise();
    int familyRungs = 0;

    for (const char* genre : genreNames)
        for (const auto& stemType : stemTypes)
        {
            SCOPED_TRACE (juce::String (genre) + " / " + stemType);
            // Taken from the raw document and not from the adapter, so that the expected rung does
            // not depend on the code being tested.
            const bool ownProfile = isJsonObject (memberOf (memberOf (genres, genre), stemType));
            const auto conventions = provider.genreConventions (genre, stemType.toStdString());

            if (ownProfile)
            {
                // A profile of the genre's own must be used at the first rung, even where family
                // conventions exist as well.
                EXPECT_EQ (conventions.rung, 1);
                EXPECT_FALSE (conventions.notes.empty());
                EXPECT_FALSE (provider.productionConventions (genre, stemType.toStdString()).values.empty());

                for (const auto& item : conventions.items)
                    EXPECT_FALSE (item.unit.empty()) << item.key;
            }
            else if (conventions.rung == 2)
            {
                // Counts the gaps filled from the family's conventions. Pairs answered by some
                // other rung are passed over without a check.
                ++familyRungs;
                EXPECT_NE (conventions.notes.find (genre), std::string::npos);
            }
        }

    // Shows that the second branch was really taken; without it a family rung that had stopped
    // answering would go unnoticed.
    EXPECT_GT (familyRungs, 50);
}
