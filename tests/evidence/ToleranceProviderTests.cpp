/*
 * Puts questions to GenreTolerancesAdapter about one small JSON document and checks the ranges,
 * policies, decimals, conventions and mixing rules it answers with. Each case builds its own
 * Provider, in which a GenreToleranceStore holds the document and the adapter refers to that
 * store. A range can come from the exact profile, a neighbour genre, a stem family or the default
 * genre, and the answer names the rung and donor that supplied it. Conventions and mixing rules
 * have narrower fallbacks, so a miss there is reported as empty. A reload goes through the store,
 * and the adapter must follow it without a second initialise().
 */
#include "tests/evidence/ToleranceFixtures.h"

#include "evidence/tolerances/GenreTolerancesAdapter.h"

using tonvo::evidence::CharacterPolicy;
using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::ToleranceQuery;
using tonvo::evidence::ToleranceRung;

using namespace tonvo::test;
using tonvo::evidence::GenreTolerancesAdapter;

namespace
{
    // A range is an array of minimum, maximum and ideal, in that order: [-14, -8, -10] reads as
    // -14 to -8 with -10 preferred. The document mixes good ranges with near misses, such as
    // two-element and four-element arrays, text where a range belongs and keys that start with an
    // underscore. The expected item counts below depend on these entries, so adding a field here
    // can change several cases.
    constexpr const char* providerDocument = R"({
        "default_genre": "Pop",
        "_measured_keys": ["lufs_integrated", "stereo_width", "decay_ms"],
        "_field_units": { "hpf_hz": "Hz", "tail_ms": "ms", "sidechain_db": "dB", "lufs_integrated": "LUFS" },
        "_stem_family": { "kick": "drums", "bass": "low_end", "pad": "textures" },
        "families": { "drums": { "_display": "Drum kit", "_critical_warning": "kicks are not hats",
                                 "_confidence": 0.7, "decay_ms": [100, 300, 200] } },
        "family_sound_design": {
            "Techno": { "drums": { "_notes": ["Rumble", "", "under the kick"], "tail_ms": [200, 600, 350] },
                        "low_end": { "_notes": "notes only", "bad": [1, 2] } },
            "Pop":    { "low_end": { "glide_ms": [0, 50, 10] } }
        },
        "genres": {
            "Pop": {
                "master": { "lufs_integrated": [-14, -8, -10], "true_peak": [-2, -1, -1], "lra": [4, 9, 6],
                            "band_db_below_rms": { "sub": [-7, -1, -4] } },
                "kick": { "_comment": "not a field", "decay_ms": [150, 400, 250], "hpf_hz": [20, 35, 28],
                          "four": [1, 2, 3, 4], "pair": [1, 2], "lufs_club_target": [-9, -6, -7],
                          "sub_pct": "text", "band_db_below_rms": { "sub": [-4, -1, -2] },
                          "sound_design": { "_notes": "Punchy", "tail_ms": [150, 300, 200], "four": [1, 2, 3, 4],
                                            "_private": [5, 6, 7] } },
                "bass": { "sound_design": { "_notes": "kept only with an item", "four": [1, 2, 3, 4] } },
                "Café": { "stereo_width": [0.1, 0.3, 0.2] },
                "mixing_rules": { "_comment": "x", "sidechain_db": [3, 8, 5], "short": [1, 2],
                                  "stem_hierarchy_db": { "kick": [2, 6, 4], "bad": [1], "_comment": "y" } }
            },
            "Techno": { "master": { "stereo_width": [0.2, 0.6, 0.4] } },
            "Tech House": { "mixing_rules": { "stem_hierarchy_db": { "kick": [1, 2], "bass": [0, 1] } } }
        }
    })";

    // Member order matters: the adapter is initialised from *store, so the store must be declared
    // first. Destruction runs in reverse, so the store also outlives the adapter.
    struct Provider
    {
        std::unique_ptr<GenreToleranceStore> store = storeWithDocument (providerDocument);
        GenreTolerancesAdapter adapter { *store };

        Provider() { adapter.initialise(); }
    };
}

TEST (ToleranceProvider, AnEmptyQueryTextFindsNothing)
{
    Provider p;

    // Each query blanks one of genre, stem type and metric and keeps the other two valid, so a
    // miss can only come from the blank part.
    for (const ToleranceQuery& query : { ToleranceQuery { "", "master", "lufs_integrated" },
                                         ToleranceQuery { "Pop", "", "lufs_integrated" },
                                         ToleranceQuery { "Pop", "master", "" } })
    {
        const auto answer = p.adapter.tolerance (query);
        EXPECT_FALSE (answer.found);
        EXPECT_EQ (answer.rung, ToleranceRung::NONE);
        EXPECT_EQ (answer.policy, CharacterPolicy::ENVELOPE_ONLY) << "even for lufs_integrated";
        EXPECT_EQ (answer.confidence, 0.0f);
    }
}

TEST (ToleranceProvider, RangesCarryTheirRungDonorAndPolicy)
{
    Provider p;

    const auto exact = p.adapter.tolerance ({ "Pop", "master", "lufs_integrated" });
    EXPECT_TRUE (exact.found);
    EXPECT_EQ (exact.rung, ToleranceRung::EXACT);
    // Confidence tells the rungs apart by number as well: 1.0 for the genre's own profile here,
    // 0.8 for the neighbour below.
    EXPECT_FLOAT_EQ (exact.confidence, 1.0f);
    EXPECT_EQ (exact.policy, CharacterPolicy::TOWARD_HIGH);
    EXPECT_DOUBLE_EQ (exact.min, -14.0);
    EXPECT_DOUBLE_EQ (exact.max, -8.0);
    EXPECT_DOUBLE_EQ (exact.ideal, -10.0);
    EXPECT_EQ (exact.donor, "Pop");

    // Tech House lacks a master; its first neighbour Techno has one.
    const auto neighbour = p.adapter.tolerance ({ "Tech House", "master", "stereo_width" });
    EXPECT_EQ (neighbour.rung, ToleranceRung::NEIGHBOUR);
    EXPECT_EQ (neighbour.donor, "Techno");
    EXPECT_FLOAT_EQ (neighbour.confidence, 0.8f);
    EXPECT_EQ (neighbour.policy, CharacterPolicy::ENVELOPE_ONLY);

    // Techno has no kick profile, but "_stem_family" maps kick to drums, which has decay_ms [100,
    // 300, 200]. Both sides are stretched about the ideal: 200 - 1.25 * 100 = 75 and 200 + 1.25 *
    // 100 = 325. The donor is then a family key, not a genre, and the display name and warning
    // come from that family's underscore fields.
    const auto family = p.adapter.tolerance ({ "Techno", "kick", "decay_ms" });
    EXPECT_EQ (family.rung, ToleranceRung::FAMILY);
    EXPECT_EQ (family.donor, "drums");
    EXPECT_EQ (family.donorDisplay, "Drum kit");
    EXPECT_EQ (family.guardrail, "kicks are not hats");
    EXPECT_DOUBLE_EQ (family.min, 75.0) << "widened x1.25 about 200";
    EXPECT_DOUBLE_EQ (family.max, 325.0);

    // "Café" has no profile in Techno and no entry in "_stem_family", so neither the exact nor the
    // family rung can answer, and Pop does as "default_genre".
    const auto fallback = p.adapter.tolerance ({ "Techno", "Café", "stereo_width" });
    EXPECT_EQ (fallback.rung, ToleranceRung::DEFAULT_GENRE);
    EXPECT_EQ (fallback.donor, "Pop");

    // A band key reads band_db_below_rms; "Sub" is not a band key, so it reads a field.
    EXPECT_DOUBLE_EQ (p.adapter.tolerance ({ "Pop", "kick", "sub" }).max, -1.0);
    // Key lookup is case-sensitive, and the kick profile has no field spelled "Sub", so this finds
    // nothing instead of the band's range.
    EXPECT_FALSE (p.adapter.tolerance ({ "Pop", "kick", "Sub" }).found);

    // No valid range: the default answer, whatever policy the key has.
    const auto invalid = p.adapter.tolerance ({ "Pop", "kick", "lufs_integrated" });
    EXPECT_FALSE (invalid.found);
    // The same key gave TOWARD_HIGH in the exact answer above. The policy in an answer that was
    // not found therefore says nothing about the key; characterPolicy() does.
    EXPECT_EQ (invalid.policy, CharacterPolicy::ENVELOPE_ONLY);
}

TEST (ToleranceProvider, PoliciesAndDecimals)
{
    Provider p;
    // Genre and stem type are filled with names the document lacks, which shows that policy and
    // decimals depend on the metric alone.
    const auto query = [] (const char* metric) { return ToleranceQuery { "ignored", "ignored", metric }; };

    EXPECT_EQ (p.adapter.characterPolicy (query ("lufs_integrated")), CharacterPolicy::TOWARD_HIGH);
    EXPECT_EQ (p.adapter.characterPolicy (query ("true_peak")), CharacterPolicy::ENVELOPE_ONLY);
    EXPECT_EQ (p.adapter.characterPolicy (query ("unknown")), CharacterPolicy::ENVELOPE_ONLY);

    // An unknown key gets one decimal, so only the rows with 0 or 2 show a key being treated
    // specially.
    const std::pair<const char*, int> decimals[] = {
        { "decay_ms", 0 }, { "fundamental_hz", 0 }, { "odd_even_ratio", 2 }, { "stereo_width", 2 },
        { "sub", 1 }, { "lufs_integrated", 1 }, { "unknown", 1 }, { "Sub", 1 },
    };

    for (const auto& [metric, expected] : decimals)
        EXPECT_EQ (p.adapter.decimals (query (metric)), expected) << metric;

    // One override replaces the policy of a key the document uses, the other adds a key it does
    // not contain. Both must be accepted.
    p.adapter.setCharacterPolicy ("lra", CharacterPolicy::TOWARD_LOW);
    p.adapter.setCharacterPolicy ("new_key", CharacterPolicy::TOWARD_HIGH);
    EXPECT_EQ (p.adapter.characterPolicy (query ("lra")), CharacterPolicy::TOWARD_LOW);
    EXPECT_EQ (p.adapter.characterPolicy (query ("new_key")), CharacterPolicy::TOWARD_HIGH);
    // The override must also reach range answers, so that a caller sees the same policy from
    // tolerance() as from characterPolicy().
    EXPECT_EQ (p.adapter.tolerance ({ "Pop", "master", "lra" }).policy, CharacterPolicy::TOWARD_LOW);
}

// Rung 1 means the stem's own "sound_design", rung 2 the genre's entry for the stem's family, and
// 0 that neither gave an item.
TEST (ToleranceProvider, GenreConventionsFromTheStemProfileThenTheFamily)
{
    Provider p;

    const auto own = p.adapter.genreConventions ("Pop", "kick");
    EXPECT_EQ (own.rung, 1);
    EXPECT_EQ (own.notes, "Punchy");
    // Of the four entries in the kick's sound design, "_notes" is text and "four" is too long,
    // which leaves "tail_ms" and "_private" in document order. The size is asserted, not just
    // expected, because the lines below index into the items.
    ASSERT_EQ (own.items.size(), 2u) << "three-element arrays only, '_' keys included";
    EXPECT_EQ (own.items[0].key, "tail_ms");
    EXPECT_EQ (own.items[0].unit, "ms");
    EXPECT_EQ (own.items[1].key, "_private");
    EXPECT_DOUBLE_EQ (own.items[1].typical, 7.0);
    EXPECT_TRUE (own.family.empty());

    // Bass's sound design holds only notes and a four-element array: the family rung answers
    // and the stem profile's notes are not kept.
    const auto family = p.adapter.genreConventions ("Pop", "bass");
    EXPECT_EQ (family.rung, 2);
    EXPECT_EQ (family.family, "low_end");
    EXPECT_TRUE (family.notes.empty());
    ASSERT_EQ (family.items.size(), 1u);
    EXPECT_EQ (family.items[0].key, "glide_ms");
    // "glide_ms" has no entry in "_field_units", so its unit stays empty; the item is still kept.
    EXPECT_TRUE (family.items[0].unit.empty());

    // The notes array is "Rumble", an empty string and "under the kick". The empty part adds its
    // leading space but no text, and the last part adds another, hence two spaces in a row.
    const auto joined = p.adapter.genreConventions ("Techno", "kick");
    EXPECT_EQ (joined.rung, 2);
    EXPECT_EQ (joined.notes, "Rumble  under the kick") << "a space before each part once the text is not empty";

    EXPECT_EQ (p.adapter.genreConventions ("Techno", "bass").rung, 0) << "notes without items count for nothing";
    EXPECT_EQ (p.adapter.genreConventions ("Unknown", "kick").rung, 0) << "no default-genre fallback here";
    EXPECT_EQ (p.adapter.genreConventions ("", "kick").rung, 0);
    // Pad maps to the family "textures", but Pop has neither a pad profile nor a "textures" entry
    // under "family_sound_design", so both rungs fail.
    EXPECT_EQ (p.adapter.genreConventions ("Pop", "pad").rung, 0);
}

TEST (ToleranceProvider, ProductionConventionsLeaveOutMeasuredAndMasterKeys)
{
    Provider p;

    const auto kick = p.adapter.productionConventions ("Pop", "kick");
    EXPECT_EQ (kick.genre, "Pop");
    EXPECT_EQ (kick.stemType, "kick");
    EXPECT_TRUE (kick.donorStemType.empty());
    // Only "hpf_hz" and "four" pass. "decay_ms" is listed in "_measured_keys", "pair" is too
    // short, "sub_pct" is text, and "lufs_club_target" is left out although it is a full range and
    // not a listed measured key.
    ASSERT_EQ (kick.values.size(), 2u);
    EXPECT_EQ (kick.values[0].key, "hpf_hz");
    EXPECT_EQ (kick.values[0].unit, "Hz");
    EXPECT_EQ (kick.values[1].key, "four");
    // Four elements are accepted here and the first three are read, whereas genreConventions()
    // above takes arrays of exactly three.
    EXPECT_DOUBLE_EQ (kick.values[1].min, 1.0);
    EXPECT_DOUBLE_EQ (kick.values[1].max, 2.0);
    EXPECT_DOUBLE_EQ (kick.values[1].typical, 3.0);

    const auto missing = p.adapter.productionConventions ("Techno", "kick");
    EXPECT_EQ (missing.genre, "Techno") << "set even when the genre has no such profile";
    EXPECT_EQ (missing.stemType, "kick");
    EXPECT_TRUE (missing.values.empty());

    // An empty genre is not echoed with the stem type's lookup; the genre field comes back empty.
    EXPECT_TRUE (p.adapter.productionConventions ("", "kick").genre.empty());
}

TEST (ToleranceProvider, MixingRulesAndTheStemHierarchy)
{
    Provider p;

    const auto pop = p.adapter.mixingRules ("Pop");
    EXPECT_EQ (pop.genre, "Pop");
    // "sidechain_db" is the one relation: "_comment" is text, "short" has two elements, and
    // "stem_hierarchy_db" is reported separately.
    ASSERT_EQ (pop.relations.size(), 1u);
    EXPECT_EQ (pop.relations[0].key, "sidechain_db");
    EXPECT_EQ (pop.relations[0].unit, "dB");
    EXPECT_EQ (pop.stemHierarchyUnit, "dB");
    ASSERT_EQ (pop.stemHierarchy.size(), 1u);
    EXPECT_EQ (pop.stemHierarchy[0].stemType, "kick");
    EXPECT_DOUBLE_EQ (pop.stemHierarchy[0].typical, 4.0);

    const auto pairs = p.adapter.mixingRules ("Tech House");
    // The unit follows the presence of "stem_hierarchy_db", not of valid entries: Tech House has
    // the object but no usable range in it and still reports dB. Techno, without mixing rules,
    // reports no unit.
    EXPECT_EQ (pairs.stemHierarchyUnit, "dB");
    EXPECT_TRUE (pairs.stemHierarchy.empty()) << "two-element entries are no entries";

    const auto none = p.adapter.mixingRules ("Techno");
    EXPECT_EQ (none.genre, "Techno");
    EXPECT_TRUE (none.relations.empty() && none.stemHierarchyUnit.empty());
}

TEST (ToleranceProvider, TextsCrossAsUtf8Bytes)
{
    Provider p;

    // The bytes C3 A9 are the UTF-8 form of é, so this must match the "Café" profile in the
    // document.
    const auto answer = p.adapter.tolerance ({ "Pop", "Caf\xc3\xa9", "stereo_width" });
    EXPECT_TRUE (answer.found);
    EXPECT_EQ (answer.rung, ToleranceRung::EXACT);

    EXPECT_FALSE (p.adapter.tolerance ({ "Pop", "Caf\xe9", "stereo_width" }).found) << "ill-formed bytes match nothing";

    // The literal is split after \x9c because a hex escape takes in all hex digits that follow,
    // and the b and e of "ber" are hex digits.
    p.store->rememberStemType (juce::String::fromUTF8 ("Bass \xc3\x9c" "ber"), juce::String::fromUTF8 ("b\xc3\xa4ss"));
    EXPECT_EQ (p.adapter.canonicalStemType ("bass \xc3\xbc" "ber"), "b\xc3\xa4ss") << "lower-cased beyond ASCII";
    EXPECT_TRUE (p.adapter.canonicalStemType ("").empty());
}

TEST (ToleranceProvider, EveryCallSeesTheCurrentDocument)
{
    Provider p;
    // Asking once before the reload matters: an answer kept by the adapter would show up as the
    // old minimum of -14 in the second query.
    EXPECT_TRUE (p.adapter.tolerance ({ "Pop", "master", "lufs_integrated" }).found);

    // Installing the text does not change the loaded document by itself; the store has to load()
    // afterwards. The adapter is deliberately not initialised again.
    installReplacementJson (R"({ "genres": { "Pop": { "master": { "lufs_integrated": [-20, -10, -15] } } } })");
    p.store->load();

    const auto reloaded = p.adapter.tolerance ({ "Pop", "master", "lufs_integrated" });
    EXPECT_DOUBLE_EQ (reloaded.min, -20.0);
}
