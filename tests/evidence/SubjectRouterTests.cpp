/*
 * Feeds requests to a SubjectRouter and checks both outcomes of resolve(): a refusal with its
 * exact text, or a resolution that carries the subject key, the route family and a cleaned-up
 * request. The input() helper fills the fields that do not vary with recognisable values, so that
 * a field lost on the way to the resolved request shows up. The first test covers the misfits
 * between a request and its route, the second what a fitting request turns into.
 */
#include "evidence/routing/SubjectRouter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tonvo::evidence::EvidenceRoute;
using tonvo::evidence::Intent;
using tonvo::evidence::RouteFamily;
using tonvo::evidence::SubjectRouteInput;
using tonvo::evidence::SubjectRouter;

using namespace tonvo::evidence;
using R = EvidenceRoute;
using Numbers = std::vector<int>;
using Lines = std::vector<std::string>;

namespace
{
    // Chip 0 means that no chip was named, which is why it is the default. Genre, stem type and
    // the two flags are set to something other than an empty or false value, so the second test
    // can tell a copied field from a default one.
    SubjectRouteInput input (R route, int chip = 0, Numbers supporting = {}, Numbers references = {})
    {
        SubjectRouteInput in;
        in.route = route;
        in.chip = chip;
        in.supportingChips = std::move (supporting);
        in.references = std::move (references);
        in.genre = "Techno";
        in.stemType = "kick";
        in.includeDiagnostics = true;
        in.reanalysis = true;
        return in;
    }
}

// A refused request gives exactly one line, even when more than one thing is wrong with it. The
// texts are compared whole, so any change of wording in the router has to be repeated here.
TEST (SubjectRouter, EachMisfitOfRequestAndRouteIsRefusedWithItsLine)
{
    struct Case { const char* what; SubjectRouteInput in; std::string refusal; };

    // Some rows also fix which complaint wins. Route 9 with chip 3 is refused for the chip and not
    // for the unknown route, and the supporting chips 3, 0, 40 are refused for 0 alone although 40
    // is out of range too.
    const std::vector<Case> cases {
        { "a chip on a route whose subject is the master", input (R::SPECTRUM_FOLLOWUP, 4),
          "SPECTRUM_FOLLOWUP: a chip was named on a route whose subject is not a chip. Refused rather than dropped, "
          "because silently ignoring it would turn a caller bug into a question answered about the wrong source." },
        { "a stem route without a chip", input (R::STEM_ANALYZE, 0),
          "STEM_ANALYZE: no chip selected. A stem question must name a chip 1..32 -- public chips map external Reader "
          "slots 0..31, and the internal master is not slot 0." },
        { "a stem route with chip 33", input (R::STEM_FOLLOWUP, 33),
          "STEM_FOLLOWUP: no chip selected. A stem question must name a chip 1..32 -- public chips map external Reader "
          "slots 0..31, and the internal master is not slot 0." },
        { "a route outside the table", input ((R) 9), "UNKNOWN: the subject could not be resolved." },
        { "a chip on a route outside the table", input ((R) 9, 3),
          "UNKNOWN: a chip was named on a route whose subject is not a chip. Refused rather than dropped, because "
          "silently ignoring it would turn a caller bug into a question answered about the wrong source." },
        { "supporting chips on a Mastering Analyze", input (R::MASTERING_ANALYZE, 0, { 5, 3, 5 }),
          "MASTERING_ANALYZE: supporting chips are honoured only on a Mastering follow-up. Accepting them here would "
          "let a Mastering Analyze be assembled out of stem evidence." },
        { "a supporting chip out of range", input (R::MASTERING_FOLLOWUP, 0, { 3, 0, 40 }),
          "supporting chip 0 is outside 1..32." },
        { "a reference out of range", input (R::REFERENCE_COMPARE, 0, {}, { 2, 4 }), "reference 4 is outside 1..3." },
        { "a comparison without a reference", input (R::REFERENCE_COMPARE),
          "REFERENCE_COMPARE: no reference was requested. A compare-to-reference request with nothing to compare "
          "against would produce comparison prose with no reference behind it, so it is refused here rather than sent." },
    };

    const SubjectRouter router;

    for (const auto& c : cases)
    {
        // One router serves all the rows, so a refusal must not leave anything behind that reaches
        // the next resolution.
        const auto resolution = router.resolve (c.in);
        EXPECT_FALSE (resolution.ok) << c.what;
        EXPECT_EQ (resolution.refusals, (Lines { c.refusal })) << c.what;
    }
}

// The first half follows single requests field by field, and the table after it covers when
// relationships are included.
TEST (SubjectRouter, AResolvedRequestCarriesItsSubjectAndOnlyTheRelationshipsItsRouteAllows)
{
    const SubjectRouter router;

    // The chip and reference lists are unsorted and hold a duplicate on purpose, to show what the
    // router does with them.
    const auto mastering = router.resolve (input (R::MASTERING_FOLLOWUP, 0, { 5, 3, 5 }, { 3, 1, 3 }));
    ASSERT_TRUE (mastering.ok);
    EXPECT_TRUE (mastering.refusals.empty());
    EXPECT_EQ (mastering.subjectKey, "master");
    EXPECT_EQ (mastering.family, RouteFamily::MASTERING);
    EXPECT_TRUE (mastering.reanalysis);
    // The resolution reports the family and the reanalysis flag itself, while everything needed
    // for building the package is in its request.
    const auto& r = mastering.request;
    EXPECT_EQ (r.family, RouteFamily::MASTERING);
    EXPECT_EQ (r.intent, Intent::FOLLOW_UP);
    EXPECT_EQ (r.chip, 0);
    // Sorted and without duplicates: 5, 3, 5 becomes 3, 5, and the references 3, 1, 3 become 1, 3.
    // Two requests that name the same chips in another order therefore resolve alike.
    EXPECT_EQ (r.supportingChips, (Numbers { 3, 5 }));
    EXPECT_EQ (r.references, (Numbers { 1, 3 }));
    EXPECT_EQ (r.genre, "Techno");
    EXPECT_EQ (r.stemType, "kick");
    EXPECT_TRUE (r.includeDiagnostics);
    EXPECT_TRUE (r.includeRelationships);

    const auto stem = router.resolve (input (R::STEM_FOLLOWUP, 12));
    ASSERT_TRUE (stem.ok);
    // The chip number is part of the key, so each stem has a subject of its own, while the
    // mastering request above resolves to "master".
    EXPECT_EQ (stem.subjectKey, "chip:12");
    EXPECT_EQ (stem.request.chip, 12);
    EXPECT_EQ (stem.family, RouteFamily::STEM);

    const auto compare = router.resolve (input (R::REFERENCE_COMPARE, 0, {}, { 2 }));
    ASSERT_TRUE (compare.ok);
    EXPECT_EQ (compare.request.intent, Intent::COMPARE_REFERENCE);

    // The wish and the outcome are separate columns because asking for relationships is necessary
    // but not sufficient.
    struct Case { SubjectRouteInput in; bool wantRelationships; bool includeRelationships; };

    // Stem routes, a Mastering Analyze and a reference comparison get no relationships even when
    // they ask. A Mastering follow-up gets them only with a supporting chip: with chip 2 the wish
    // is granted, with none it is not. For the full-mix, overview and spectrum rows the outcome
    // equals the wish.
    for (const auto& c : std::vector<Case> {
             { input (R::STEM_ANALYZE, 1), true, false },
             { input (R::STEM_FOLLOWUP, 1), true, false },
             { input (R::MASTERING_ANALYZE), true, false },
             { input (R::REFERENCE_COMPARE, 0, {}, { 1 }), true, false },
             { input (R::MASTERING_FOLLOWUP), true, false },
             { input (R::MASTERING_FOLLOWUP, 0, { 2 }), true, true },
             { input (R::MASTERING_FOLLOWUP, 0, { 2 }), false, false },
             { input (R::FULLMIX_ANALYZE), true, true },
             { input (R::FULLMIX_FOLLOWUP), false, false },
             { input (R::STEMS_OVERVIEW), true, true },
             { input (R::SPECTRUM_FOLLOWUP), true, true },
         })
    {
        auto in = c.in;
        in.wantRelationships = c.wantRelationships;
        // A refusal here ends the whole test, since the flag of an unresolved request would say
        // nothing about the rule.
        const auto resolution = router.resolve (in);
        ASSERT_TRUE (resolution.ok) << routeName (in.route);
        EXPECT_EQ (resolution.request.includeRelationships, c.includeRelationships) << routeName (in.route);
    }
}
