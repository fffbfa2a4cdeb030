/*
 * Checks, mostly through tables of sample sentences, how free chat text is sorted: whether the
 * user is moving on or reporting a failed attempt, which topic, route or skill level applies, and
 * whether a measurement or another reference is wanted. The tests call plain functions with fixed
 * input and share no state, so they can run in any order. A table row keeps its expected result
 * beside its input, and a failing row prints its own text or mode number.
 */
#include "chat/QuestionVocabulary.h"

#include <gtest/gtest.h>

using tonvo::evidence::EvidenceRoute;
using tonvo::evidence::SkillLevel;

using namespace tonvo::chat;

namespace
{
    // Decodes multi-byte sequences into single characters, so the bytes C3 84 become one letter.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

TEST (QuestionVocabulary, MoveOnStatementsAndNotWorkingReports)
{
    // The two answers are independent: "i tried it, doesn't work, skip" sets both. A report needs
    // an attempt and a bad outcome, so "i tried a cut" and "still too harsh" each fail alone. In
    // new rows, a hex escape also swallows any hex digits after it; the "h" after \x84 ends it.
    const struct { const char* text; bool moveOn; bool notWorking; } cases[] = {
        { "keep it", true, false },
        { "Keep it, I like the grit", true, false },
        { "keep it?", false, false },                                  // a question mark makes it a question
        { "what else is there", false, false },                        // opens with "what " despite "what else"
        { "ok but what else is there", false, false },                 // a question word after a space
        { "i'm skipping this one", true, false },                      // "skip" inside a longer word
        { "i tried it, doesn't work, skip", true, true },
        { "i tried a cut", false, false },                             // tried, but nothing says it failed
        { "still too harsh", false, false },
        { "I've set the attack to 5 ms and it still sounds muddy", false, true },
        { "thanks", false, false },
        { "SOUNDS GOOD", true, false },                                // lower-cased before matching
        { "\xc3\x84hm, next", true, false },                           // non-ASCII text stays whole
        { "", false, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isMoveOnStatement (utf8 (c.text)), c.moveOn) << c.text;
        EXPECT_EQ (isNotWorkingReport (utf8 (c.text)), c.notWorking) << c.text;
    }
}

TEST (QuestionVocabulary, TheFirstPhraseOfTheTopicTableDecides)
{
    // Different words can share one key, as "MUD" and "boominess" do, and text that matches no
    // phrase gives an empty key.
    const struct { const char* text; const char* topic; } cases[] = {
        { "There is some MUD around 250 Hz.", "mud" },
        { "Too much boominess.", "mud" },
        { "The low end is wide", "low_end" },
        { "Sub-bass rolls off", "sub_bass" },
        { "The distortion adds harshness", "distortion" },         // the table's order, not the text's
        { "harsh top and a long reverb", "harshness" },
        { "HF energy is high", "brightness" },
        { "frequency masking with the bass", "masking" },
        { "Dynamics are flat", "dynamics" },
        { "The compressor pumps", "compression" },
        { "Nice work.", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (dismissTopicKey (c.text), juce::String (c.topic)) << c.text;
}

TEST (QuestionVocabulary, RoutesSkillsAndTheWordsThatNeedAMeasurement)
{
    using M = ChatMode;
    // Spectrum and stems overview use one route for both columns. The last row casts a bare number
    // and gets STEM_ANALYZE even for a question, where the stem mode gets STEM_FOLLOWUP.
    const struct { M mode; EvidenceRoute analyze; EvidenceRoute question; } routes[] = {
        { M::stem, EvidenceRoute::STEM_ANALYZE, EvidenceRoute::STEM_FOLLOWUP },
        { M::fullMix, EvidenceRoute::FULLMIX_ANALYZE, EvidenceRoute::FULLMIX_FOLLOWUP },
        { M::stereoPhase, EvidenceRoute::FULLMIX_ANALYZE, EvidenceRoute::FULLMIX_FOLLOWUP },
        { M::mastering, EvidenceRoute::MASTERING_ANALYZE, EvidenceRoute::MASTERING_FOLLOWUP },
        { M::spectrum, EvidenceRoute::SPECTRUM_FOLLOWUP, EvidenceRoute::SPECTRUM_FOLLOWUP },
        { M::stemsOverview, EvidenceRoute::STEMS_OVERVIEW, EvidenceRoute::STEMS_OVERVIEW },
        { static_cast<M> (9), EvidenceRoute::STEM_ANALYZE, EvidenceRoute::STEM_ANALYZE },
    };

    for (const auto& r : routes)
    {
        EXPECT_EQ (routeKindFor (r.mode, true), r.analyze) << (int) r.mode;
        EXPECT_EQ (routeKindFor (r.mode, false), r.question) << (int) r.mode;
    }

    EXPECT_EQ (skillLevelFromText ("Beginner"), SkillLevel::BEGINNER);
    EXPECT_EQ (skillLevelFromText ("Expert"), SkillLevel::EXPERT);
    // Matching is case-sensitive, so lower-case "expert" falls back to INTERMEDIATE just as empty
    // text does.
    EXPECT_EQ (skillLevelFromText ("expert"), SkillLevel::INTERMEDIATE);
    EXPECT_EQ (skillLevelFromText (""), SkillLevel::INTERMEDIATE);

    EXPECT_TRUE (mentionsMeasurement ("too loud"));
    EXPECT_TRUE (mentionsMeasurement ("should I eq it"));
    EXPECT_FALSE (mentionsMeasurement ("eq?")) << "\" eq \" needs a space on both sides";
    EXPECT_FALSE (mentionsMeasurement ("hello there"));
}

TEST (QuestionVocabulary, AnotherReferenceIsAskedForOnlyWithoutTheUsersOwnMaterial)
{
    // The user's own track outweighs a named reference: "ref 2" alone would ask, but "my track"
    // turns it off. A single unnumbered "the reference" does not count as another one.
    const struct { const char* text; bool asks; } cases[] = {
        { "compare the refs", true },
        { "how do my refs differ", true },             // "my refs" is not the user's own material
        { "what about Ref 2", true },
        { "reference 3 is louder?", true },
        { "reference3 is louder?", false },            // none of the ways of naming it
        { "which ref is wider", true },
        { "ref 2 vs my track", false },                // names the user's own track
        { "between the refs, which has more air", true },
        { "is the reference good", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (asksForAnotherReference (c.text), c.asks) << c.text;
}

TEST (QuestionVocabulary, TrimsEveryKindOfWhiteSpace)
{
    // The ends hold a no-break space (C2 A0) and an ideographic space (E3 80 80) besides the ASCII
    // ones; the spaces between words stay.
    EXPECT_EQ (trimmedWhiteSpace (utf8 ("\xc2\xa0 \t warm low end\r\n\xe3\x80\x80")), "warm low end");
    EXPECT_EQ (trimmedWhiteSpace (" \n "), "");
    EXPECT_EQ (trimmedWhiteSpace ("a b"), "a b");
}
