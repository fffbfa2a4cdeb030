/*
 * Runs channel names against the alias table of a stored tolerance document and checks which stem
 * type comes back. Most tests load a fixture through storeWithDocument(), so the aliases pass
 * through the same decoding and load() as a real replacement file, while the last two call the
 * matching and lower-casing helpers directly. A remembered choice is looked up before the aliases
 * and lives in the store, apart from the document, so loading another document does not drop it.
 */
#include "tests/evidence/ToleranceFixtures.h"

#include "evidence/tolerances/DocumentAccess.h"
#include "evidence/tolerances/ProfileResolver.h"

using tonvo::evidence::matchesWholeWord;

using namespace tonvo::test;

namespace
{
    // "zeta" is listed before "alpha" on purpose: ties go by name, not by order.
    constexpr const char* aliasDocument = R"({
        "genres": {},
        "stem_type_aliases": {
            "_comment": ["not a stem type"],
            "zeta": ["perc"],
            "kick": ["kick", "BD"],
            "lead_vocal": ["vox", "vocal", "lead vocal"],
            "bass": ["bass"],
            "sub_bass": ["sub bass", "808"],
            "alpha": ["tops", ""],
            "footnotes": ["footnote"],
            "broken": "not an array"
        }
    })";
}

// When several aliases match, the longest one wins, and equal lengths are settled by the stem
// type's name. "Perc Tops" matches "perc" of zeta and "tops" of alpha, both four letters, so alpha
// is the answer whichever word comes first.
TEST (StemTypes, ChannelNamesMatchWholeWordAliases)
{
    const auto store = storeWithDocument (aliasDocument);

    // The fixture gives alpha an empty alias as well. It must match nothing, or "Piano" and the
    // empty name would come back as alpha instead of an empty string.
    const std::pair<const char*, const char*> cases[] = {
        { "Kick 2",         "kick" },       // a digit and a space are word boundaries
        { "Kickdrum",       "" },           // a letter after the alias is not
        { "Lead_Vox",       "lead_vocal" }, // so is an underscore
        { "LEAD VOCAL",     "lead_vocal" },
        { "Sub Bass",       "sub_bass" },   // "sub bass" is longer than "bass"
        { "Bass",           "bass" },
        { "808 (long)",     "sub_bass" },
        { "bd",             "kick" },       // aliases are lower-cased too
        { "Perc Tops",      "alpha" },      // equal lengths: the name that sorts first
        { "Tops Perc",      "alpha" },
        { "Kické",          "" },           // an accented letter is a letter
        { "Piano",          "" },
        { "",               "" },
    };

    // The names go through fromUTF8 because juce::String expects plain ASCII from a bare char
    // pointer, and "Kické" would not arrive as an accented letter.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ (store->stemTypeFor (juce::String::fromUTF8 (name)), juce::String (expected)) << name;
}

TEST (StemTypes, ARememberedChoiceWinsIgnoresCaseAndSurvivesAReload)
{
    const auto store = storeWithDocument (aliasDocument);

    // The chosen type is not in the alias table, so a choice is kept without being checked against
    // the document's stem types.
    store->rememberStemType ("Kick 2", "Snare_Custom");
    EXPECT_EQ (store->stemTypeFor ("KICK 2"), "Snare_Custom") << "stored as chosen, found case-insensitively";
    EXPECT_EQ (store->rememberedStemType ("kick 2"), "Snare_Custom");

    // The new document would answer "kick" for this name, so the expectation after load() can hold
    // only if the remembered choice is still there and still comes first.
    installReplacementJson (R"({ "genres": {}, "stem_type_aliases": { "kick": ["kick"] } })");
    store->load();
    EXPECT_EQ (store->stemTypeFor ("Kick 2"), "Snare_Custom");

    // An empty stem type removes the entry. The different spelling of the name shows that clearing
    // ignores case just as lookup does.
    store->rememberStemType ("KICK 2", "");
    EXPECT_EQ (store->stemTypeFor ("Kick 2"), "kick") << "cleared: the alias rule applies again";
    EXPECT_TRUE (store->rememberedStemType ("Kick 2").isEmpty());
}

// The aliases are an array here where an object is expected. That counts as having no aliases,
// even though the array holds the very word asked for, and remembering a choice still works.
TEST (StemTypes, WithoutAliasesOnlyRememberedChoicesAnswer)
{
    const auto store = storeWithDocument (R"({ "genres": {}, "stem_type_aliases": ["kick"] })");
    EXPECT_TRUE (store->stemTypeFor ("Kick").isEmpty());
    EXPECT_TRUE (store->stemTypeNames().isEmpty());

    store->rememberStemType ("Kick", "kick");
    EXPECT_EQ (store->stemTypeFor ("kick"), "kick");
}

// The fixture's "_comment", "footnotes" and "broken" must be missing from the list. The first two
// hold well-formed arrays, so being an array is not enough to be offered.
TEST (StemTypes, TheOfferedNamesAreSortedAndLeaveOutNotesAndSettings)
{
    const auto store = storeWithDocument (aliasDocument);
    EXPECT_EQ (store->stemTypeNames(), juce::StringArray ("alpha", "bass", "kick", "lead_vocal", "sub_bass", "zeta"));
}

TEST (StemTypes, WholeWordMatching)
{
    struct Case
    {
        const char* name;
        const char* alias;
        bool matches;
    };

    // Names and aliases are already lower-case, since this helper is called without the store's
    // own lower-casing. In "superkick kick" the first hit follows the letter r and fails, so the
    // search has to go on to the second.
    const Case cases[] = {
        { "kick",          "kick",  true },
        { "kick 2",        "kick",  true },
        { "808kick",       "kick",  true },
        { "kickdrum",      "kick",  false },
        { "superkick",     "kick",  false },
        { "superkick kick","kick",  true },  // a later occurrence counts
        { "lead_vox",      "vox",   true },
        { "vox.l",         "vox",   true },
        { "kic",           "kick",  false }, // alias longer than the name
        { "",              "kick",  false },
        { "ñkick",         "kick",  false },
        { "κick",          "kick",  false }, // Greek kappa is a letter
        { "日本kick",       "kick",  false },
        { "kick—2",        "kick",  true },  // an em dash is punctuation
    };

    for (const auto& c : cases)
        EXPECT_EQ (matchesWholeWord (juce::String::fromUTF8 (c.name), juce::String::fromUTF8 (c.alias)), c.matches)
            << c.name << " / " << c.alias;
}

// Covers accented Latin, Cyrillic and Greek letters, because aliases and channel names can only
// meet if both are folded the same way on every machine.
TEST (StemTypes, LowerCasingUsesFixedTables)
{
    using tonvo::evidence::lowerCased;

    EXPECT_EQ (lowerCased ("KICK Drum 2"), "kick drum 2");
    EXPECT_EQ (lowerCased (juce::String::fromUTF8 ("ÄÖÜ ÉCOLE ŁÓDŹ")), juce::String::fromUTF8 ("äöü école łódź"));
    EXPECT_EQ (lowerCased (juce::String::fromUTF8 ("БАС ΦΩΝΗ")), juce::String::fromUTF8 ("бас φωνη"));
    EXPECT_EQ (lowerCased (juce::String::fromUTF8 ("İ")), "i") << "the same in every locale, Turkish included";
}
