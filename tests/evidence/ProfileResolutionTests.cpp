#include "tests/evidence/ToleranceFixtures.h"

#include "evidence/tolerances/ProfileResolver.h"

using tonvo::evidence::builtInGenreNeighbours;
using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::ProfileResolution;
using tonvo::evidence::ProfileSource;

using namespace tonvo::test;

namespace
{
    // Pop is the default genre and has no entry in _genre_neighbours, so the built-in
    // list applies: Pop -> Rock, R&B; Techno -> Tech House, Minimal, Pop.
    constexpr const char* ladderDocument = R"({
        "default_genre": "Pop",
        "_genre_neighbours": { "Jazz": ["Classical", "Rock"], "Rock": [] },
        "_stem_family": { "kick": "drums", "pad": "textures", "lead_vocal": "voices" },
        "families": {
            "drums": { "_display": "Drum kit", "_critical_warning": "a kick is not a hi-hat",
                       "_evidence_emphasis": "transients first", "_confidence": 0.75,
                       "attack_ms": [1, 10, 4] },
            "textures": { "_display": "Textures", "_comment": "settings only" },
            "voices": { "decay_ms": [100, 500, 300] }
        },
        "genres": {
            "Pop":       { "kick": { "attack_ms": [2, 8, 5] }, "bass": { "decay_ms": [200, 600, 400] },
                           "pad": { "decay_ms": [500, 3000, 1500] }, "master": {} },
            "Rock":      { "snare": {} },
            "R&B":       { "kick": { "attack_ms": [3, 9, 6] } },
            "Techno":    { "hihat": {} },
            "Classical": { "bass": { "decay_ms": [300, 900, 600] } },
            "Jazz":      { "bass": "not a profile" },
            "Odd":       "not an object"
        }
    })";

    struct Expected
    {
        const char* genre;
        const char* stemType;
        ProfileSource source;
        const char* label;
        float confidence;
    };

    void expectResolution (const GenreToleranceStore& store, const Expected& e)
    {
        SCOPED_TRACE (std::string (e.genre) + " / " + e.stemType);
        const auto r = store.resolveProfile (e.genre, e.stemType);
        EXPECT_EQ (r.source, e.source);
        EXPECT_EQ (r.label, juce::String (e.label));
        EXPECT_FLOAT_EQ (r.confidence, e.confidence);
        EXPECT_EQ (tonvo::evidence::isJsonObject (r.profile), e.source != ProfileSource::none);
    }
}

TEST (ProfileResolution, TheLadderFallsBackRungByRung)
{
    const auto store = storeWithDocument (ladderDocument);

    const Expected cases[] = {
        // A genre outside the document is the default genre, resolved as its own profile.
        { "Unknown",   "kick",       ProfileSource::exact,          "Pop",    1.0f },
        { "R&B",       "kick",       ProfileSource::exact,          "R&B",    1.0f },
        // Pop has no snare: Rock (the first built-in neighbour) has one.
        { "Pop",       "snare",      ProfileSource::neighbourGenre, "Rock",   0.8f },
        // Rock's empty _genre_neighbours entry falls back to the built-in list (Pop, Jazz);
        // Pop is the default genre and so is never tried as a neighbour: the family answers.
        { "Rock",      "kick",       ProfileSource::familyEnvelope, "drums",  0.75f },
        // The document's list for Jazz is used in its order.
        { "Jazz",      "bass",       ProfileSource::neighbourGenre, "Classical", 0.8f },
        // Techno's neighbours (Tech House, Minimal) are absent; the family comes before Pop.
        { "Techno",    "kick",       ProfileSource::familyEnvelope, "drums",  0.75f },
        // No family for bass: the default genre's own profile, the last rung.
        { "Techno",    "bass",       ProfileSource::defaultGenre,   "Pop",    0.4f },
        // A family of settings only does not count, so pad falls to the default genre.
        { "Techno",    "pad",        ProfileSource::defaultGenre,   "Pop",    0.4f },
        // A family without _confidence has 0.6.
        { "Techno",    "lead_vocal", ProfileSource::familyEnvelope, "voices", 0.6f },
        // Nothing anywhere.
        { "Techno",    "harp",       ProfileSource::none,           "",       0.0f },
        // A genre whose value is not an object stops the ladder.
        { "Odd",       "kick",       ProfileSource::none,           "",       0.0f },
    };

    for (const auto& c : cases)
        expectResolution (*store, c);
}

TEST (ProfileResolution, PopWithoutAKickTriesRockThenRnbThenTheFamilyAndNeverItself)
{
    // Rock lacks it, R&B holds it: the second neighbour is reached.
    const auto withRnb = storeWithDocument (R"({
        "_stem_family": { "kick": "drums" },
        "families": { "drums": { "attack_ms": [1, 10, 4] } },
        "genres": { "Pop": { "bass": {} }, "Rock": {}, "R&B": { "kick": {} } } })");
    expectResolution (*withRnb, { "Pop", "kick", ProfileSource::neighbourGenre, "R&B", 0.8f });

    const auto familyOnly = storeWithDocument (R"({
        "_stem_family": { "kick": "drums" },
        "families": { "drums": { "attack_ms": [1, 10, 4] } },
        "genres": { "Pop": { "bass": {} }, "Rock": {}, "R&B": {} } })");
    expectResolution (*familyOnly, { "Pop", "kick", ProfileSource::familyEnvelope, "drums", 0.6f });

    const auto nothing = storeWithDocument (R"({ "genres": { "Pop": { "bass": {} }, "Rock": {}, "R&B": {} } })");
    expectResolution (*nothing, { "Pop", "kick", ProfileSource::none, "", 0.0f });
}

TEST (ProfileResolution, AFamilyEnvelopeCarriesItsSettings)
{
    const auto store = storeWithDocument (ladderDocument);

    const auto drums = store->resolveProfile ("Techno", "kick");
    EXPECT_EQ (drums.display, "Drum kit");
    EXPECT_EQ (drums.criticalWarning, "a kick is not a hi-hat");
    EXPECT_EQ (drums.evidenceEmphasis, "transients first");

    const auto voices = store->resolveProfile ("Techno", "lead_vocal");
    EXPECT_EQ (voices.display, "voices") << "no _display: the family name";
    EXPECT_TRUE (voices.criticalWarning.isEmpty());
    EXPECT_TRUE (voices.evidenceEmphasis.isEmpty());

    const auto own = store->resolveProfile ("Pop", "kick");
    EXPECT_TRUE (own.display.isEmpty() && own.criticalWarning.isEmpty() && own.evidenceEmphasis.isEmpty());
}

TEST (ProfileResolution, TheDefaultGenreIsPopWhenTheDocumentNamesNone)
{
    const auto store = storeWithDocument (R"({ "genres": { "Pop": { "kick": {} }, "Jazz": {} } })");

    expectResolution (*store, { "Unknown", "kick", ProfileSource::exact, "Pop", 1.0f });
    expectResolution (*store, { "Jazz", "kick", ProfileSource::defaultGenre, "Pop", 0.4f });
    EXPECT_EQ (store->effectiveGenre ("Unknown"), "Pop");
    EXPECT_EQ (store->effectiveGenre ("Jazz"), "Jazz");
}

TEST (ProfileResolution, ADocumentWithoutGenresResolvesNothing)
{
    const auto store = storeWithDocument (R"({ "default_genre": "Pop", "genres": ["Pop"] })");
    expectResolution (*store, { "Pop", "master", ProfileSource::none, "", 0.0f });

    GenreToleranceStore empty; // never loaded: no document at all
    expectResolution (empty, { "Pop", "master", ProfileSource::none, "", 0.0f });
    EXPECT_EQ (empty.effectiveGenre ("Jazz"), "Pop");
}

TEST (ProfileResolution, TheBuiltInNeighbourTable)
{
    EXPECT_EQ (builtInGenreNeighbours ("Pop"), juce::StringArray ("Rock", "R&B"));
    EXPECT_EQ (builtInGenreNeighbours ("Lo-Fi"), juce::StringArray ("Hip-Hop", "Jazz", "Pop"));
    EXPECT_EQ (builtInGenreNeighbours ("Drum & Bass"), juce::StringArray ("Dubstep", "EDM", "Pop"));
    EXPECT_TRUE (builtInGenreNeighbours ("pop").isEmpty()) << "names are exact";
    EXPECT_TRUE (builtInGenreNeighbours ("Unknown").isEmpty());
}
