/*
 * Checks three steps of answering a question about reference tracks: recognising it from its
 * words, choosing the loudness that anchors the reference report, and building the request body.
 * FakeProcessorReads supplies the loaded references and the loudness sources. Its report is just
 * REF@ and the anchor, so the chosen loudness can be read directly from the text.
 */
#include "prompts/LanguageTexts.h"
#include "prompts/ReferenceComparison.h"
#include "tests/prompts/FakeProcessorReads.h"

#include <gtest/gtest.h>

using namespace tonvo::prompts;
using tonvo::test::FakeProcessorReads;

namespace
{
    // The flags stand for references 1 to 3; everything else keeps the fake's defaults.
    FakeProcessorReads withReferences (std::array<bool, 3> loaded)
    {
        FakeProcessorReads reads;
        reads.references = loaded;
        return reads;
    }
}

TEST (ReferenceQuestion, ComparesTheReferencesOnlyWithoutTheUsersOwnMaterial)
{
    struct Case { const char* question; bool reference; };

    // A plural word or a comparing word is not enough by itself: "Are they good?" and "Is it
    // similar?" are false, "Are they similar?" has both and is true. Own material overrides this,
    // so the first row is false although it names two references.
    const Case cases[] {
        { "Is my mix louder than ref 1 and ref 2?", false },        // own material first
        { "Which is louder, ref 1 or ref 2?", true },               // two named
        { "How does reference 1 differ from ref3?", true },
        { "Is ref 1 good?", false },
        { "Which of the refs is brighter?", true },                 // "ref" and a pairing
        { "ref 1 vs 2", true },
        { "difference between ref 1 and the master", true },       // "between ref"
        { "Play both references side by side", true },          // "both ref" inside a longer word
        { "Are the references similar?", true },
        { "What's the difference between the first reference and the master?", true },
        { "Can you compare the references?", true },
        { "How do they compare?", true },
        { "HOW DO THEY COMPARE?", true },                           // lower-cased first
        { "How does the kick sit?", false },
        { "Please compare them", true },
        { "Do these differ from each other", true },
        { "Are they similar?", true },
        { "Is it similar?", false },
        { "Are those warmer than mine?", true },
        { "Are they good?", false },
        { "they", false },                                          // "they " keeps its space
        { "How do my hats sound next to they refs?", false },       // "my hats" holds "my hat"
        { "Does my mixdown match ref 1 and ref 2?", false },        // "my mixdown" holds "my mix"
        { "the refs sound thin", true },
        { "I like these refs a lot", true },                        // " refs "
        { "I like these refs", false },
    };

    // References 1 and 3 are loaded, yet questions naming ref 2 still pass: what counts is how
    // many are loaded, not which.
    const auto two = withReferences ({ true, false, true });

    for (const auto& c : cases)
        EXPECT_EQ (isReferenceQuestion (c.question, two), c.reference) << c.question;

    // With fewer than two loaded there is nothing to compare, so even the plainest wording is
    // turned down.
    EXPECT_FALSE (isReferenceQuestion ("compare ref 1 and ref 2", withReferences ({ false, true, false })))
        << "one reference loaded";
    EXPECT_TRUE (isReferenceQuestion ("compare ref 1 and ref 2", withReferences ({ true, true, true })));
}

// The sources are tried in a fixed order: live master, Mastering snapshot, full mix, and then
// -14.0 if none is above -69. The cases build on each other, so a value set in one stays in force
// until it is changed.
TEST (ReferenceAnchor, IsTheFirstLoudnessAboveMinus69)
{
    auto reads = withReferences ({ true, true, false });
    reads.master.integratedLufs = -12.0f;
    reads.mastering = FakeProcessorReads::atLoudness (-9.0f);
    EXPECT_EQ (buildReferenceTracksBlock (reads), "REF@-12.0") << "the live master";

    // From here on the live master is below the limit, which lets the later sources be reached.
    reads.master.integratedLufs = -70.0f;
    reads.mastering.reset();
    EXPECT_EQ (buildReferenceTracksBlock (reads), "REF@-14.0") << "nothing measured";

    reads.mastering = FakeProcessorReads::atLoudness (-70.0f);
    reads.fullMix = FakeProcessorReads::atLoudness (-11.0f);
    EXPECT_EQ (buildReferenceTracksBlock (reads), "REF@-11.0") << "a silent Mastering snapshot is passed over";

    // The full mix is still at -11.0 from the case before, so this shows that the first usable
    // source wins, not the loudest.
    reads.mastering = FakeProcessorReads::atLoudness (-68.5f);
    EXPECT_EQ (buildReferenceTracksBlock (reads), "REF@-68.5");

    // Both snapshots have to go, or one of them would supply the anchor and hide how -69.0 is
    // treated.
    reads.master.integratedLufs = -69.0f;
    reads.mastering.reset();
    reads.fullMix.reset();
    EXPECT_EQ (buildReferenceTracksBlock (reads), "REF@-14.0") << "-69 itself is not above -69";
}

TEST (ReferenceCompareRequest, IsTheReportAndTheQuestionWithTheLanguageSlots)
{
    auto reads = withReferences ({ true, true, false });
    // Keeps the live master out, so the report shows the fallback of -14.0.
    reads.master.integratedLufs = -70.0f;

    // English needs no language texts, so slots is an empty object. Comparing the raw body also
    // fixes the order of its members.
    EXPECT_EQ (buildReferenceCompareRequest ("Which is louder, ref 1 or ref 2?", "English", reads),
               "{\"model\":\"gpt-4o\",\"temperature\":0,\"seed\":42,\"messages\":[{\"role\":\"user\",\"content\":"
               "\"REF@-14.0\\n\\nQuestion: Which is louder, ref 1 or ref 2?\"}],"
               "\"tonvo\":{\"kind\":\"refcompare\",\"slots\":{}}}");

    const auto german = buildReferenceCompareRequest ("Welche ist lauter?", "Deutsch", reads);
    const auto parsed = juce::JSON::parse (german);
    const auto slots = parsed["tonvo"]["slots"];
    // Has to hold before the object pointer is dereferenced below.
    ASSERT_TRUE (slots.isObject()) << german;

    const auto& members = slots.getDynamicObject()->getProperties();
    ASSERT_EQ (members.size(), 2);
    EXPECT_EQ (members.getName (0).toString(), "lang_directive");
    EXPECT_EQ (members.getName (1).toString(), "lang_block");
    // Carriage returns are removed from the expected text because the slot is expected to arrive
    // without them.
    EXPECT_EQ (members.getValueAt (0).toString(), buildLanguageDirective ("Deutsch").removeCharacters ("\r"));
    EXPECT_EQ (members.getValueAt (1).toString(), buildOutputLanguageLine ("Deutsch").removeCharacters ("\r"));
    EXPECT_EQ (parsed["messages"].size(), 1);
    // The label "Question:" stays English whatever the language; only the slots carry the
    // language.
    EXPECT_EQ (parsed["messages"][0]["content"].toString(), "REF@-14.0\n\nQuestion: Welche ist lauter?");
}
