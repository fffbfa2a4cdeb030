/*
 * Checks how a typed question or an Analyze press becomes an EvidenceRequest. A PlanningContext
 * built by the context helper goes into classifyFollowUp or planAnalyzeRequest, and expectRequest
 * compares every stated part of the result with an Expected whose defaults stand for the parts a
 * case leaves out. The two big tests are tables of independent cases, so their order carries no
 * meaning. The tests between them call the text helpers directly, with odd bytes, word boundaries
 * and phrases that are hard to provoke through a whole classification.
 */
#include "evidence/routing/QuestionText.h"
#include "evidence/routing/RequestPlanning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tonvo::evidence::ChannelListEntry;
using tonvo::evidence::EvidenceRequest;
using tonvo::evidence::EvidenceRoute;
using tonvo::evidence::PlanningContext;

using namespace tonvo::evidence;
using R = EvidenceRoute;
using Numbers = std::vector<int>;
using Lines = std::vector<std::string>;

namespace
{
    // The defaults describe a tab that has been analysed once: a capture exists, but there is no
    // earlier package to compare with. The two flags sit side by side and convert silently, so
    // watch their order: one trailing true sets hasPrevious, and a case without an Analyze has to
    // spell out false, false.
    PlanningContext context (R route, int chip = 0, std::vector<ChannelListEntry> channels = {}, Numbers references = {},
                             bool hasPrevious = false, bool hasAnalysis = true)
    {
        PlanningContext c;
        c.route = route;
        c.chip = chip;
        c.channels = std::move (channels);
        c.references = std::move (references);
        c.hasPrevious = hasPrevious;
        c.hasAnalysis = hasAnalysis;
        return c;
    }

    // Chip numbers differ from list positions on purpose of the checks: Kick is entry 0 but chip
    // 3, so returning an index instead of a chip fails. Two names contain a space, and "FX" is too
    // short to be matched at all.
    const std::vector<ChannelListEntry> band { { 3, "Kick" }, { 5, "Bass Gtr" }, { 7, "Lead Vox" }, { 9, "FX" } };

    /** The parts of a request a case states; the rest must be at their defaults. */
    struct Expected
    {
        // A refusal has to state issue = false, and the refused cases below also pin the note that
        // explains it.
        bool issue = true;
        R route = R::STEM_FOLLOWUP;
        // 0 means no chip, so a case that leaves this out also asserts that the request carries
        // none, even when its context had one selected.
        int chip = 0;
        Numbers supportingChips;
        Numbers references;
        bool reanalysis = false;
        bool dismiss = false;
        std::string topic;
        // An empty rationale is an expectation too: the refused cases leave it out and so require
        // that none was written.
        std::string rationale;
        // Compared as a whole list and word for word, so rewording a note in the planner, or
        // adding a second one, fails the case.
        Lines notes;
    };

    // Uses EXPECT rather than ASSERT, so one run reports every part that differs. The text in what
    // is the only thing that tells the table rows apart in the output.
    void expectRequest (const EvidenceRequest& r, const Expected& e, const std::string& what)
    {
        EXPECT_EQ (r.issue, e.issue) << what;
        EXPECT_EQ (r.route, e.route) << what << ": " << routeName (r.route);
        EXPECT_EQ (r.chip, e.chip) << what;
        EXPECT_EQ (r.supportingChips, e.supportingChips) << what;
        EXPECT_EQ (r.references, e.references) << what;
        EXPECT_EQ (r.reanalysis, e.reanalysis) << what;
        EXPECT_EQ (r.dismiss, e.dismiss) << what;
        EXPECT_EQ (r.topic, e.topic) << what;
        EXPECT_EQ (r.rationale, e.rationale) << what;
        EXPECT_EQ (r.notes, e.notes) << what;
        // These two are the same for every planned request, issued or refused, which is why
        // Expected has no fields for them.
        EXPECT_TRUE (r.stemType.empty()) << what;
        EXPECT_TRUE (r.wantRelationships) << what;
    }

    // Kept apart from the table because of its length. It accompanies a request that is still
    // issued: a missing previous package only removes the comparison, it does not refuse the
    // question.
    const std::string noPreviousNote =
        "the question asks what changed, but no previous package exists for this subject. The current capture is "
        "still answered; the comparison is reported as unavailable rather than inferred.";
}

//==============================================================================
TEST (QuestionClassification, EachQuestionFindsItsRouteSubjectOrRefusal)
{
    // One row: the question and the tab state that go in, and the request that must come out.
    struct Case
    {
        const char* what;
        std::string question;
        // Shares its name with the helper function. The rows are written outside this struct, so a
        // call to context there still finds the helper.
        PlanningContext context;
        Expected expected;
    };

    // Mixed case on purpose. The dismissal must be recognised whatever the letter case, while the
    // topic must come back exactly as typed, so the same string serves as input and as expected
    // topic.
    const std::string stopLowEnd = "Stop telling me about the LOW END";

    // Rows give only the parts that differ from the defaults, and designated initializers must
    // follow the order in which Expected declares its fields. Several rows pin which rule wins.
    // "has the kick improved" on Mastering with a previous package first gains supporting chip 3
    // and its rationale; the change rule then sets reanalysis but leaves that rationale alone.
    // "ref 12" on a Stem tab with chip 4 and reference 3 loaded yields references { 3 } and chip
    // 0.
    const std::vector<Case> cases {
        { "a reverb tail on Full Mix is spectral: \"erb\" is inside \"reverb\"",
          "how is the reverb tail", context (R::FULLMIX_FOLLOWUP),
          { .route = R::SPECTRUM_FOLLOWUP, .rationale = "spectral question on a relational context" } },
        { "a spectral word on Mastering is not relational",
          "what about the spectrum", context (R::MASTERING_FOLLOWUP),
          { .route = R::MASTERING_FOLLOWUP, .rationale = "follow-up on the current context (MASTERING_FOLLOWUP)" } },
        { "a named reference",
          "compare this to ref 2", context (R::MASTERING_ANALYZE, 0, {}, { 1, 2 }),
          { .route = R::REFERENCE_COMPARE, .references = { 2 },
            .rationale = "the question names a reference and asks for a comparison" } },
        { "no reference named: the loaded ones",
          "compare with the reference", context (R::MASTERING_FOLLOWUP, 0, {}, { 1, 3 }),
          { .route = R::REFERENCE_COMPARE, .references = { 1, 3 },
            .rationale = "the question names a reference and asks for a comparison" } },
        { "\"ref 12\" names no reference, and a Stem tab's chip goes",
          "does it sound like ref 12", context (R::STEM_FOLLOWUP, 4, {}, { 3 }),
          { .route = R::REFERENCE_COMPARE, .references = { 3 },
            .rationale = "the question names a reference and asks for a comparison" } },
        { "a comparison with nothing loaded",
          "compare to the reference", context (R::MASTERING_FOLLOWUP),
          { .issue = false, .route = R::MASTERING_FOLLOWUP,
            .notes = { "the question asks for a reference comparison, but no reference is loaded. Refused rather than "
                       "sent: a comparison request with nothing to compare against produces comparison prose with no "
                       "reference behind it." } } },
        { "a dismissal on Mastering keeps the question as typed",
          stopLowEnd, context (R::MASTERING_FOLLOWUP),
          { .route = R::MASTERING_FOLLOWUP, .dismiss = true, .topic = stopLowEnd,
            .rationale = "the user asked TONVO to stop raising a topic; recorded in history, no evidence request issued" } },
        { "a dismissal on Stems, even without an Analyze",
          stopLowEnd, context (R::STEM_ANALYZE, 2, {}, {}, false, false),
          { .route = R::STEM_FOLLOWUP, .chip = 2, .dismiss = true, .topic = stopLowEnd,
            .rationale = "the user asked TONVO to stop raising a topic; recorded in history, no evidence request issued" } },
        { "a Mastering question naming a channel",
          "is the kick too loud", context (R::MASTERING_FOLLOWUP, 0, band),
          { .route = R::MASTERING_FOLLOWUP, .supportingChips = { 3 },
            .rationale = "Mastering follow-up naming 1 chip(s); they enter as supporting evidence, the master bus "
                         "remains the subject" } },
        { "\"kicks\" is not the channel Kick, and a two-character name never matches",
          "the kicks and the fx", context (R::MASTERING_FOLLOWUP, 0, band),
          { .route = R::MASTERING_FOLLOWUP, .rationale = "follow-up on the current context (MASTERING_FOLLOWUP)" } },
        { "names are matched whatever their letter case, as whole words with spaces inside",
          "BASS GTR, KICK, and lead vox?", context (R::MASTERING_FOLLOWUP, 0, band),
          { .route = R::MASTERING_FOLLOWUP, .supportingChips = { 3, 5, 7 },
            .rationale = "Mastering follow-up naming 3 chip(s); they enter as supporting evidence, the master bus "
                         "remains the subject" } },
        { "a Stem follow-up naming another chip moves to it",
          "why is the lead vox harsh", context (R::STEM_FOLLOWUP, 2, band),
          { .route = R::STEM_FOLLOWUP, .chip = 7,
            .rationale = "the question names chip 7 rather than the selected chip; the subject follows the question, "
                         "not the tab" } },
        { "a Stem follow-up naming two chips keeps its chip",
          "lead vox against bass gtr", context (R::STEM_FOLLOWUP, 2, band),
          { .route = R::STEM_FOLLOWUP, .chip = 2, .rationale = "follow-up on the current context (STEM_FOLLOWUP)" } },
        { "a Stem Analyze tab names its follow-up route",
          "is it too bright", context (R::STEM_ANALYZE, 2),
          { .route = R::STEM_FOLLOWUP, .chip = 2, .rationale = "follow-up on the current context (STEM_FOLLOWUP)" } },
        { "a Stem follow-up naming its own chip",
          "what about the kick", context (R::STEM_FOLLOWUP, 3, band),
          { .route = R::STEM_FOLLOWUP, .chip = 3, .rationale = "follow-up on the current context (STEM_FOLLOWUP)" } },
        { "a Stem follow-up without a chip, named by the question",
          "what about the kick", context (R::STEM_FOLLOWUP, 0, band),
          { .route = R::STEM_FOLLOWUP, .chip = 3,
            .rationale = "the question names chip 3 rather than the selected chip; the subject follows the question, "
                         "not the tab" } },
        { "a Stem follow-up with no chip anywhere",
          "is it too bright", context (R::STEM_FOLLOWUP, 0, band),
          { .issue = false, .route = R::STEM_FOLLOWUP,
            .notes = { "a stem follow-up needs a chip, and neither the tab nor the question names one." } } },
        { "what changed, without a previous package",
          "what changed since last time", context (R::MASTERING_FOLLOWUP),
          { .route = R::MASTERING_FOLLOWUP, .rationale = "the question asks what changed since the last capture",
            .notes = { noPreviousNote } } },
        { "what changed, with one",
          "is it better now?", context (R::FULLMIX_FOLLOWUP, 0, {}, {}, true),
          { .route = R::FULLMIX_FOLLOWUP, .reanalysis = true,
            .rationale = "the question asks what changed since the last capture" } },
        { "what changed keeps an earlier rationale",
          "has the kick improved", context (R::MASTERING_FOLLOWUP, 0, band, {}, true),
          { .route = R::MASTERING_FOLLOWUP, .supportingChips = { 3 }, .reanalysis = true,
            .rationale = "Mastering follow-up naming 1 chip(s); they enter as supporting evidence, the master bus "
                         "remains the subject" } },
        { "Spectrum without an Analyze gets its own note",
          "how is the low end", context (R::SPECTRUM_FOLLOWUP, 0, {}, {}, false, false),
          { .issue = false, .route = R::SPECTRUM_FOLLOWUP,
            .notes = { "the Spectrum view has no Analyze of its own -- it reads the capture taken on Full Mix or "
                       "Mastering, and neither has been analysed yet. Run Analyze on Full Mix or Mastering, then ask "
                       "here. Refused rather than answered from live meter state." } } },
        { "any other tab without an Analyze gets the generic note",
          "how is the low end", context (R::FULLMIX_ANALYZE, 0, {}, {}, false, false),
          { .issue = false, .route = R::FULLMIX_FOLLOWUP,
            .notes = { "no Analyze has run in this context, so there is no capture for a follow-up to be about. "
                       "Refused here rather than answered from live meter state." } } },
        { "an empty question",
          "", context (R::MASTERING_FOLLOWUP),
          { .issue = false, .route = R::MASTERING_FOLLOWUP, .notes = { "empty question: nothing to route." } } },
        { "a route outside the table follows up as a Stem question",
          "is it too bright", context ((R) 9, 4),
          { .route = R::STEM_FOLLOWUP, .chip = 4, .rationale = "follow-up on the current context (STEM_FOLLOWUP)" } },
    };

    // Each row brings its own context, so a failing row does not affect the ones after it.
    for (const auto& c : cases)
        expectRequest (classifyFollowUp (c.question, c.context), c.expected, c.what);
}

// Feeds the text helpers multi-byte names, a very long question, embedded NULs and bytes that are
// not valid UTF-8.
TEST (QuestionClassification, OddTextsNeverCrashAndNamesCountCharactersNotBytes)
{
    // "Ñu" is two characters in three bytes: too short to match. "Ñuñ" is three.
    const std::vector<ChannelListEntry> channels { { 1, "\xc3\x91u" }, { 2, "\xc3\x91u\xc3\xb1" }, { 3, "" } };
    // Both names stand in the question as whole words, so length alone rules out chip 1, and chip
    // 3 shows that an empty name matches nothing. The hex escapes end before u because u is not a
    // hex digit; a letter from a to f in that place would be read as part of the escape.
    EXPECT_EQ (chipsNamedInQuestion ("\xc3\x91u and \xc3\x91u\xc3\xb1", channels), (Numbers { 2 }));

    // Lower-casing is ASCII only: the host's locale never decides what matches.
    EXPECT_EQ (toLowerCopy ("KICK \xc3\x91"), "kick \xc3\x91");

    // 1 << 20 is 1,048,576 characters, all one unbroken word.
    const std::string huge (1 << 20, 'k');
    // The long run has no i or c, so "Kick" cannot be found in it.
    EXPECT_TRUE (chipsNamedInQuestion (huge, { { 4, "Kick" } }).empty());
    // The appended word does stand alone. Only issue is checked, since the point is that a
    // question of this size is still planned.
    EXPECT_TRUE (classifyFollowUp (huge + " kick", context (R::MASTERING_FOLLOWUP, 0, { { 4, "Kick" } })).issue);

    // The length 7 counts four letters, the NUL and two more letters. Without it the string would
    // end at the NUL and hold just "kick", and the match below would prove nothing about embedded
    // NULs.
    const std::string withNul ("kick\0fx", 7);
    // The NUL ends the word just as a space would, so the name still stands alone.
    EXPECT_EQ (chipsNamedInQuestion (withNul, { { 4, "kick" } }), (Numbers { 4 }));
    // Three bytes that form no readable text are still not an empty question, so the request is
    // issued and not refused.
    EXPECT_TRUE (classifyFollowUp (std::string ("\xff\xfe\0", 3), context (R::FULLMIX_FOLLOWUP)).issue);
}

// Pins the matching rules one by one, so that a wrong route in the table above can be traced to
// the helper that caused it.
TEST (QuestionClassification, WholeWordsAndPhrasesAreTestedAsTheClassifierNeedsThem)
{
    // The end of the text and punctuation both count as word boundaries.
    EXPECT_TRUE (containsWholeWord ("kick, kick", "kick"));
    // The hit at position 0 is followed by s and rejected; the search must go on to the one at
    // position 6. Stopping at the first hit would return false here.
    EXPECT_TRUE (containsWholeWord ("kicks kick", "kick"));   // the second occurrence stands alone
    // Digits belong to a word, which is also what keeps a numbered name from matching its shorter
    // form.
    EXPECT_FALSE (containsWholeWord ("kick2", "kick"));
    // Because of this, a name that directly follows an accented letter in UTF-8 still counts as a
    // whole word.
    EXPECT_TRUE (containsWholeWord ("\xc3\xa9kick", "kick"));  // a byte above 127 is no letter here
    // An empty word is found nowhere, although a plain substring search would find it at position
    // 0.
    EXPECT_FALSE (containsWholeWord ("kick", ""));

    // The result is ascending, not in text order: 3 is named first but comes second. "ref 12" must
    // not be read as reference 1, nor "ref22" as reference 2. The parentheses around the list are
    // needed because the macro would otherwise split its arguments at the comma inside the braces.
    EXPECT_EQ (referencesNamedInQuestion ("REF3 and Reference 1, not ref 12 or ref22"), (Numbers { 1, 3 }));
    // The next two checks are the halves of this one: naming a reference without comparing is not
    // enough, and neither is comparing without a reference.
    EXPECT_TRUE (asksReferenceComparison ("closer to REF1?"));
    EXPECT_FALSE (asksReferenceComparison ("tell me about ref 1"));
    EXPECT_FALSE (asksReferenceComparison ("compare the kick and the bass"));
    // Phrases are matched regardless of letter case, inside a longer sentence.
    EXPECT_TRUE (asksToStopTopic ("Please DON'T MENTION the hats"));
    // Asking for a new analysis counts as asking what changed.
    EXPECT_TRUE (asksWhatChanged ("I re-analyze now"));
    // Loudness alone is not a spectral topic, so such a question keeps its tab's route.
    EXPECT_FALSE (mentionsSpectrum ("how loud is it"));
}

//==============================================================================
TEST (AnalyzePlanning, AnAnalyzePressPlansItsAnalyzeRoute)
{
    // Has no question field: an Analyze press is planned from the tab state alone.
    struct Case
    {
        const char* what;
        PlanningContext context;
        Expected expected;
    };

    // Follow-up routes fold into their Analyze route, while the rationale quotes the route as it
    // came in. A chip survives only on Stems: chip 4 is kept there, but chip 6 on Full Mix must
    // come out as 0. A value outside the table passes through unchanged and is named UNKNOWN,
    // unlike in classifyFollowUp, where such a value turns into STEM_FOLLOWUP.
    const std::vector<Case> cases {
        { "Stems without a chip", context (R::STEM_ANALYZE, 0),
          { .issue = false, .route = R::STEM_ANALYZE, .notes = { "Stem Analyze with no chip selected." } } },
        { "a Stem follow-up folds, and the rationale names it before folding", context (R::STEM_FOLLOWUP, 4),
          { .route = R::STEM_ANALYZE, .chip = 4,
            .rationale = "Analyze press on STEM_FOLLOWUP with no previous package (first capture for this subject)" } },
        { "a Mastering follow-up with a previous package", context (R::MASTERING_FOLLOWUP, 0, {}, {}, true),
          { .route = R::MASTERING_ANALYZE, .reanalysis = true,
            .rationale = "Analyze press on MASTERING_FOLLOWUP with a previous package available for comparison" } },
        { "Full Mix ignores the selected chip", context (R::FULLMIX_FOLLOWUP, 6),
          { .route = R::FULLMIX_ANALYZE,
            .rationale = "Analyze press on FULLMIX_FOLLOWUP with no previous package (first capture for this subject)" } },
        { "the Spectrum view stays as it is", context (R::SPECTRUM_FOLLOWUP),
          { .route = R::SPECTRUM_FOLLOWUP,
            .rationale = "Analyze press on SPECTRUM_FOLLOWUP with no previous package (first capture for this subject)" } },
        { "a route outside the table stays as it is", context ((R) 12),
          { .route = (R) 12, .rationale = "Analyze press on UNKNOWN with no previous package (first capture for this subject)" } },
    };

    // Goes through the same comparison as the questions, so dismiss, topic and references are also
    // required to stay at their defaults.
    for (const auto& c : cases)
        expectRequest (planAnalyzeRequest (c.context), c.expected, c.what);
}
