/*
 * Checks the warning lines a box gives about its own contents and the order they come in. A case
 * builds a box with BoxBuilder, disturbs it, and compares the complete list, so an extra line
 * fails as surely as a missing one. The lines speak of sealing, chips, references, the master and
 * of data computed for another capture. Two further tests cover the record kept of writes refused
 * after sealing, and the summary that decides whether a source's generation is compared at all.
 */
#include "tests/evidence/BoxBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using tonvo::evidence::BoxSource;
using tonvo::evidence::BoxWarnings;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::Provenance;

using namespace tonvo::evidence;
using tonvo::test::BoxBuilder;
using tonvo::test::buildupIn;
using tonvo::test::maskingBetween;
using Lines = std::vector<std::string>;

namespace
{
    const std::string notSealed = "box is not sealed -- it can still be mutated";
}

//==============================================================================
TEST (BoxWarnings, EachConditionGivesItsLinesInAuditOrder)
{
    // One box and the exact lines expected from it; an empty list means that the box has nothing
    // to report.
    struct Case
    {
        const char* what;
        // A function instead of a finished box, so that a case can run several statements, such as
        // writes after sealing, and gets a box of its own.
        std::function<EvidenceBox()> box;
        // The order is part of the expectation: for one chip the missing spectrum comes before the
        // stale lease, and the relationships come before the master spectrum.
        Lines warnings;
    };

    // Generations are not compared alike everywhere. A chip is compared when both sides have one,
    // so chip 7 with generation 0 gives no line, nor does a chip of generation 4 in a box of 0.
    // The master spectrum is compared by bare value, so 0 against 9 is reported and so is 5
    // against 0. Relationships are also reported for 0 against 9, but not if no family was
    // ingested: a generation of 3 in a box of 9 then stays silent.
    const std::vector<Case> cases {
        { "a clean sealed box", [] { return BoxBuilder().fullMix().sealed(); }, {} },
        { "the clean box, unsealed", [] { return BoxBuilder().fullMix().box(); }, { notSealed } },
        { "a chip without ERB bands and with a stale lease",
          [] { return BoxBuilder().fullMix().chip (5, { .leaseFresh = false, .erbValid = false }).sealed(); },
          { "chip:5: erbValid = 0 -- no spectrum yet, so this chip contributes nothing to masking or buildup",
            "chip:5: lease not fresh -- possible zombie slot" } },
        { "a chip of another capture, and one without a generation",
          [] { return BoxBuilder (9).fullMix().chip (6, { .generation = 8 }).chip (7, { .generation = 0 }).sealed(); },
          { "chip:6: capture generation 8 does not match the box generation 9 -- these measurements are from a "
            "different capture" } },
        { "chips in a box without a capture generation",
          [] { auto b = BoxBuilder (0); b.chip (1, { .generation = 4 }); return b.sealed(); },
          { "master: NO measurement ingested. Either the capture has not run or the seqlock read could not obtain a "
            "consistent snapshot. Mastering has no ground truth and buildup has nothing to compare against -- do "
            "not proceed to a verdict" } },
        { "a chip whose numbers did not come from a Reader",
          [] { auto b = BoxBuilder().fullMix(); b.box().chips[1].provenance = Provenance::stemFileV2; return b.sealed(); },
          { "chip:2: provenance is not the Reader wire. Only external Readers belong in the chip table" } },
        { "references loaded but not measured, with and without a reason",
          [] { return BoxBuilder().fullMix().reference (1).unmeasuredReference (2).unmeasuredReference (3, "file is gone").sealed(); },
          { "ref:2: LOADED but NOT MEASURED -- no reason recorded. The reference exists and the box holds none of its "
            "numbers; nothing may be compared against it",
            "ref:3: LOADED but NOT MEASURED -- file is gone. The reference exists and the box holds none of its "
            "numbers; nothing may be compared against it" } },
        { "a master of another capture",
          [] { return BoxBuilder (9).fullMix().master ({ .generation = 8 }).sealed(); },
          { "master: the snapshot was read CONSISTENTLY but is not from capture generation 9. A seqlock read "
            "proves the bytes are coherent, not that they answer this Analyze -- do not use it for a verdict" } },
        { "relationships of another capture, and a master spectrum of it",
          [] { return BoxBuilder (9).fullMix().masking ({}, 7).buildup ({}, true, 7).masterErb (true, 7).sealed(); },
          { "relationships were computed for capture generation 7 but the box is generation 9 -- masking and "
            "buildup are refused as evidence",
            "the master ERB spectrum was measured for capture generation 7 -- it is refused as evidence" } },
        { "relationships without a generation print the stored value",
          [] { return BoxBuilder (9).fullMix().masking ({ maskingBetween (1, 2) }, 0).sealed(); },
          { "relationships were computed for capture generation 0 but the box is generation 9 -- masking and "
            "buildup are refused as evidence" } },
        { "a master spectrum without a generation in a box of generation 9",
          [] { return BoxBuilder (9).fullMix().masterErb (true, 0).sealed(); },
          { "the master ERB spectrum was measured for capture generation 0 -- it is refused as evidence" } },
        { "a master spectrum of generation 5 in a box without one: the bare values differ",
          [] { auto b = BoxBuilder (0); b.chip (1, { .generation = 4 }).masterErb (true, 5); return b.sealed(); },
          { "master: NO measurement ingested. Either the capture has not run or the seqlock read could not obtain a "
            "consistent snapshot. Mastering has no ground truth and buildup has nothing to compare against -- do "
            "not proceed to a verdict",
            "the master ERB spectrum was measured for capture generation 5 -- it is refused as evidence" } },
        { "no family ingested, whatever the relationship generation",
          [] { auto b = BoxBuilder (9).master().masterErb(); b.box().relationships.generation = 3; return b.sealed(); },
          {} },
        { "buildup without a valid master spectrum or its envelope",
          [] { return BoxBuilder().master().masterErb (false).chip (1).chip (2).buildup ({ buildupIn (1) }, false).sealed(); },
          { "buildup events are present but the master ERB spectrum is not valid -- the engine's ground-truth "
            "input was not recorded",
            "buildup events are present but the genre envelope they were measured against was not recorded -- the "
            "verdict cannot quote its own boundary" } },
        { "refused writes after sealing",
          [] { auto box = BoxBuilder().fullMix().sealed(); box.setCapture (1, 1); box.ingestMasking ({}, {}, 7); return box; },
          { "SEAL VIOLATION: setCapture was called on a sealed box -- the write was refused",
            "SEAL VIOLATION: ingestMasking was called on a sealed box -- the write was refused" } },
    };

    // The box is a temporary that lives until the comparison ends, so its list can be read
    // straight from the call.
    for (const auto& c : cases)
        EXPECT_EQ (c.box().warnings().warnings, c.warnings) << c.what;
}

TEST (BoxWarnings, SealViolationsAreCopiedBesideTheirLines)
{
    auto box = BoxBuilder().fullMix().sealed();
    // The box is sealed by now, so this write changes nothing except the record of refused calls.
    box.ingestReference (4, {}, "", "");

    const auto warnings = box.warnings();
    // The copied entry is the bare sentence; the matching warning line puts "SEAL VIOLATION: " in
    // front of it.
    EXPECT_EQ (warnings.sealViolations, (Lines { "ingestReference was called on a sealed box -- the write was refused" }));
    EXPECT_EQ (warnings.sealViolations, box.sealViolations);
}

TEST (BoxWarnings, ASummaryComparesGenerationsOnlyForACaptureBoundSourceInAStampedBox)
{
    BoxSource source;
    source.sourceId = "chip:4";
    // The box is given as generation 7 in the loop, so a real comparison must fail there, and a
    // match can come only from a comparison that was skipped.
    source.generation = 6;
    source.hasGeneration = true;

    // A source that is not compared counts as matching, so matches alone does not prove that it
    // belongs to this capture; compared has to be read with it.
    struct Case { const char* what; bool independent; bool boxHasGeneration; bool compared; bool matches; };

    for (const auto& c : std::vector<Case> {
             { "capture bound",          false, true,  true,  false },
             { "a reference",            true,  true,  false, true },
             { "a box without capture",  false, false, false, true },
         })
    {
        source.captureIndependent = c.independent;
        const auto summary = summariseBoxSource (source, 7, c.boxHasGeneration);
        EXPECT_EQ (summary.label, "chip:4") << c.what;
        EXPECT_EQ (summary.generationCompared, c.compared) << c.what;
        EXPECT_EQ (summary.generationMatches, c.matches) << c.what;
    }

    EXPECT_EQ (summariseBoxSource (BoxSource {}, 7, true).label, "(unnamed)");
    // Uses the source as the last case left it, with captureIndependent false, so 6 is really
    // compared with 6. If the reference case came last, this would hold without any comparison.
    EXPECT_TRUE (summariseBoxSource (source, 6, true).generationMatches);
}
