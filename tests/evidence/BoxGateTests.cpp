/*
 * Checks which questions an EvidenceBox agrees to answer and the exact lines it gives when it
 * refuses. BoxBuilder fills a box step by step, and the gates then read it. Gates for the master,
 * chips, references, ERB spectra and full mix return ok with a list of reasons, while the masking
 * and buildup gates return usable, the events, their calibration and one reason. The full mix
 * draws on both kinds: it needs two capture-final chips and at least one usable family. Most
 * refusals come from the capture generation, which has to match that of the box, and 0 counts as
 * no generation.
 */
#include "tests/evidence/BoxBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using tonvo::evidence::BoxReference;
using tonvo::evidence::BoxSource;
using tonvo::evidence::EvidenceBox;

using tonvo::analyzer::MaskingParams;

using tonvo::test::BoxBuilder;
using tonvo::test::buildupIn;
using tonvo::test::maskingBetween;
using Lines = std::vector<std::string>;

namespace
{
    // Both gateMasking and gateChipMasking give this text, and gateFullMix repeats it after
    // "masking: ", so a change of wording has to reach all three.
    const std::string maskingNotComparable =
        "NOT_COMPARABLE -- the masking engine ran for this capture but assessed no source pair. No (masker, "
        "target, band) cell reached the minimum co-active frame count, so there is no evidence for OR against "
        "masking. This is NOT a clean result and must never be reported as one. A capture in which masking WAS "
        "assessed and found nothing actionable carries SPECTRAL_OVERLAP events at severity 0; an empty list means "
        "nothing was compared. It happens when only one source ever sounded, when sources never overlapped in "
        "time for long enough, or when no spectral cell reached the engine at all.";

    const std::string bookkeepingOnlyChip3 =
        "chip 3 carries no capture-final MEASUREMENT (bookkeeping such as sample rate does not count); its "
        "generation is 11 against a capture generation of 12";
}

//==============================================================================
TEST (BoxGates, AResetBoxRefusesEverySourceAndFamilyWithItsLine)
{
    // Nothing is ingested and nothing sealed, so each gate meets its emptiest input.
    const EvidenceBox box;

    EXPECT_TRUE (box.presentChips().empty());
    EXPECT_EQ (box.gateMaster().reasons, (Lines { "no master measurement was ingested" }));
    EXPECT_FALSE (box.gateMaster().ok);

    const auto fullMix = box.gateFullMix();
    EXPECT_FALSE (fullMix.ok);
    // The order is part of the expectation: the chip count first, then the line for both families,
    // then one line for each family with its own reason.
    EXPECT_EQ (fullMix.reasons, (Lines {
        "full mix needs at least 2 capture-final chips; have 0",
        "full mix is a relational analysis and neither relationship family is usable here",
        "masking: masking events were never ingested",
        "buildup: buildup events were never ingested" }));

    // The gate does not stop at the missing master spectrum; it goes on to report the chips as
    // well.
    EXPECT_EQ (box.gateErbSpectra().reasons, (Lines {
        "the master ERB spectrum carries no capture generation",
        "no chip provides a usable ERB spectrum" }));

    EXPECT_EQ (box.warnings().warnings, (Lines {
        "master: NO measurement ingested. Either the capture has not run or the seqlock read could not obtain a "
        "consistent snapshot. Mastering has no ground truth and buildup has nothing to compare against -- do not "
        "proceed to a verdict",
        "box is not sealed -- it can still be mutated" }));
    // Not being sealed is a warning and does not count as a violation of the seal.
    EXPECT_TRUE (box.warnings().sealViolations.empty());
}

TEST (BoxGates, AFullMixBoxPassesEveryGate)
{
    // Without an argument the builder uses capture generation 7, as the ERB test below shows in
    // its reason text.
    BoxBuilder b;
    const auto box = b.fullMix().sealed();

    EXPECT_TRUE (box.gateMaster().ok);
    EXPECT_TRUE (box.gateChip (1).ok);
    EXPECT_TRUE (box.gateChip (2).ok);
    EXPECT_TRUE (box.gateFullMix().ok);
    EXPECT_TRUE (box.gateErbSpectra().ok);
    EXPECT_TRUE (box.gateErbSpectra().reasons.empty());
    EXPECT_EQ (box.presentChips(), (std::vector<int> { 1, 2 }));
}

TEST (BoxGates, TheMasterGateSaysWhyTheMasterCannotSpeak)
{
    // The argument is the generation of the box. The master is stamped one lower, so it belongs to
    // another capture.
    BoxBuilder older (9);
    older.master ({ .generation = 8 });
    EXPECT_EQ (older.box().gateMaster().reasons, (Lines { "the master snapshot is not from capture generation 9" }));

    // Sample rate and channel count of the right capture are no measurement of it.
    BoxBuilder bookkeeping (9);
    // With no validity bits the master is still current, which is why masterCurrent is true while
    // the gate refuses. Code that needs a measurement has to ask the gate.
    bookkeeping.master ({ .validity = 0 });
    EXPECT_TRUE (bookkeeping.box().masterCurrent());
    EXPECT_EQ (bookkeeping.box().gateMaster().reasons, (Lines {
        "the master carries no capture-final MEASUREMENT (bookkeeping such as sample rate does not count)" }));

    // Box and master both say 0, and the match does not help: two missing generations are not the
    // same capture.
    BoxBuilder unstamped (0);
    unstamped.master ({ .generation = 0 });
    EXPECT_EQ (unstamped.box().gateMaster().reasons, (Lines { "the master snapshot is not from capture generation 0" }));
}

TEST (BoxGates, AChipGateListsEveryFailedCheckButNeverTheGatedInLineWithAStaleLease)
{
    BoxBuilder b (12);
    // Fails three checks at once: lease, generation and measurement. The stale lease gets its own
    // line, and the "not gated in" line is left out although the generation is wrong too.
    b.chip (3, { .leaseFresh = false, .generation = 11, .validity = 0 });
    b.chip (4, { .generation = 0 });
    b.chip (5, { .generation = 11 });

    // A reference into the builder, not a copy, so chip 6, added further down, is visible through
    // it.
    const auto& box = b.box();
    EXPECT_EQ (box.gateChip (3).reasons, (Lines { "chip 3 lease is not fresh", bookkeepingOnlyChip3 }));

    // Values of another capture are no capture statistic, so the last line follows too.
    EXPECT_EQ (box.gateChip (4).reasons, (Lines { "chip 4 is not gated in for evidence",
        "chip 4 carries no capture-final MEASUREMENT (bookkeeping such as sample rate does not count); its "
        "generation is 0 against a capture generation of 12" }));
    // Compares the first line alone; for this chip the rest of the list is left open.
    EXPECT_EQ (box.gateChip (5).reasons[0], "chip 5 is not gated in for evidence");

    // A fresh chip of the capture with nothing but bookkeeping.
    b.chip (6, { .validity = 0 });
    EXPECT_EQ (box.gateChip (6).reasons, (Lines {
        "chip 6 carries no capture-final MEASUREMENT (bookkeeping such as sample rate does not count); its "
        "generation is 12 against a capture generation of 12" }));
}

TEST (BoxGates, NumbersOutsideTheBoxGetOneLineAndTheSharedEmptyObjects)
{
    // Reference 2 is given no error text and reference 3 is, to show both forms of the same line.
    BoxBuilder b;
    b.unmeasuredReference (2).unmeasuredReference (3, "decoder failed");
    const auto& box = b.box();

    // 0, 33 and -1 can't be chip numbers here, and 5 is one that was not added. The gate words
    // both cases alike.
    for (const int n : { 0, 33, -1, 5 })
        EXPECT_EQ (box.gateChip (n).reasons, (Lines { "chip " + std::to_string (n) + " is not in the box" }));

    EXPECT_EQ (box.gateReference (4).reasons, (Lines { "reference 4 is not loaded" }));
    // Numbering starts at 1, so 0 is as unknown as 4. Reference 1 is a possible number that was
    // simply not loaded.
    EXPECT_EQ (box.gateReference (0).reasons, (Lines { "reference 0 is not loaded" }));
    EXPECT_EQ (box.gateReference (1).reasons, (Lines { "reference 1 is not loaded" }));
    // With no error text the line ends after the colon and space, and the comparison includes that
    // trailing space.
    EXPECT_EQ (box.gateReference (2).reasons, (Lines { "reference 2 is loaded but not measured: " }));
    EXPECT_EQ (box.gateReference (3).reasons, (Lines { "reference 3 is loaded but not measured: decoder failed" }));

    EXPECT_FALSE (box.referenceLoaded (4));
    // Loaded and ready are separate states: a reference that could not be measured is loaded but
    // not ready.
    EXPECT_TRUE (box.referenceLoaded (2));
    EXPECT_FALSE (box.referenceReady (2));

    // Out of range, every call answers with one object that is and stays default.
    EXPECT_EQ (&box.chip (33), &box.chip (-1));
    EXPECT_EQ (box.chip (33), BoxSource {});
    // The addresses are equal, so callers share this one default object and can't use it to tell
    // which number they asked for.
    EXPECT_EQ (&box.reference (4), &box.reference (0));
    EXPECT_EQ (box.reference (4), BoxReference {});
    // Chip numbers start at 1 and the array at 0, so chip n is chips[n - 1].
    EXPECT_EQ (&box.chip (1), &box.chips[0]);
}

TEST (BoxGates, AMeasuredReferencePassesWhateverItsGeneration)
{
    BoxBuilder b (9);
    b.reference (1);

    EXPECT_TRUE (b.box().gateReference (1).ok);
    EXPECT_TRUE (b.box().referenceReady (1));
}

//==============================================================================
TEST (BoxGates, OneCaptureFinalChipIsTooFewForTheFullMixEvenWithUsableMasking)
{
    BoxBuilder b;
    // Chip 2 is in the box but its lease is stale, so it does not count towards the two chips the
    // full mix needs.
    b.master().chip (1).chip (2, { .leaseFresh = false }).masking ({ maskingBetween (1, 2) });

    // The masking events stay usable, so the family lines are absent and the chip count is the
    // sole reason.
    EXPECT_TRUE (b.box().gateMasking().usable);
    EXPECT_EQ (b.box().gateFullMix().reasons, (Lines { "full mix needs at least 2 capture-final chips; have 1" }));
}

TEST (BoxGates, MaskingThatComparedNothingIsNotComparableAndUsableBuildupCarriesTheFullMix)
{
    BoxBuilder b;
    // Ingested with an empty list, which differs from not being ingested: the reason is the "not
    // comparable" text instead of "never ingested".
    b.master().chip (1).chip (2).masking ({});

    const auto masking = b.box().gateMasking();
    EXPECT_FALSE (masking.usable);
    EXPECT_TRUE (masking.events.empty());
    EXPECT_EQ (masking.reason, maskingNotComparable);
    // With no events at all the chip gate passes on the reason for the whole capture, not the one
    // for a single chip.
    EXPECT_EQ (b.box().gateChipMasking (1).reason, maskingNotComparable);

    ASSERT_FALSE (b.box().gateFullMix().ok);
    EXPECT_EQ (b.box().gateFullMix().reasons, (Lines {
        "full mix is a relational analysis and neither relationship family is usable here",
        "masking: " + maskingNotComparable,
        "buildup: buildup events were never ingested" }));

    // An empty buildup list of the capture is a finding: the full mix may go on with it.
    b.buildup ({});
    // One usable family is enough, so the full mix passes here although masking is still refused.
    const auto buildup = b.box().gateBuildup();
    EXPECT_TRUE (buildup.usable);
    EXPECT_TRUE (buildup.events.empty());
    EXPECT_TRUE (buildup.reason.empty());
    EXPECT_TRUE (b.box().gateFullMix().ok);
}

TEST (BoxGates, UsableFamiliesHandOutTheBoxEventsWithTheirCalibrations)
{
    BoxBuilder b;
    b.chip (1).chip (2).chip (3);
    b.masking ({ maskingBetween (1, 2), maskingBetween (3, 1), maskingBetween (2, 3) });
    b.buildup ({ buildupIn (1), buildupIn (2) });
    // Written straight into the box, so the gate has to hand out the calibration stored there.
    b.box().relationships.maskingCalibration.smrDb = 5.0f;

    const auto& box = b.box();
    const auto masking = box.gateMasking();
    ASSERT_TRUE (masking.usable);
    ASSERT_EQ (masking.events.size(), 3u);
    // Comparing addresses shows that the gate refers to the events in the box and does not copy
    // them. The result must not outlive the box or a change to its event list.
    EXPECT_EQ (&masking.events[1].get(), &box.relationships.maskingEvents[1]);
    EXPECT_EQ (masking.calibration.smrDb, 5.0f);

    // Chip 1's events only, in box order.
    const auto chip1 = box.gateChipMasking (1);
    // Events 0 and 1 name chip 1, once as the first and once as the second argument, so either
    // side of a pair counts. Event 2 is between chips 2 and 3 and is left out.
    ASSERT_TRUE (chip1.usable);
    ASSERT_EQ (chip1.events.size(), 2u);
    EXPECT_EQ (&chip1.events[0].get(), &box.relationships.maskingEvents[0]);
    EXPECT_EQ (&chip1.events[1].get(), &box.relationships.maskingEvents[1]);

    const auto buildup = box.gateBuildup();
    ASSERT_TRUE (buildup.usable);
    ASSERT_EQ (buildup.events.size(), 2u);
    EXPECT_EQ (&buildup.events[1].get(), &box.relationships.buildupEvents[1]);
    EXPECT_TRUE (buildup.envelopeRecorded);
    EXPECT_EQ (buildup.genreUpperEnvelope[33], -6.0f);
    EXPECT_EQ (buildup.calibration.minBandsForBroad, 3);
}

TEST (BoxGates, AChipMaskingGateRefusesAChipThatIsNotGatedInOrWasNeverCompared)
{
    BoxBuilder b;
    // Chip 4 is fresh but appears in no event, while chip 5 appears in one but has a stale lease.
    // Each is refused for its own reason.
    b.chip (1).chip (2).chip (4).chip (5, { .leaseFresh = false }).masking ({ maskingBetween (1, 2), maskingBetween (5, 2) });

    // The lease decides before the events are looked at, so the event between 5 and 2 is not
    // handed out for chip 5. Here a stale lease does give the "not gated in" line, unlike in
    // gateChip.
    const auto stale = b.box().gateChipMasking (5);
    EXPECT_FALSE (stale.usable);
    EXPECT_TRUE (stale.events.empty());
    EXPECT_EQ (stale.reason, "chip 5 is not gated in for evidence");

    // A chip that was not added gets that same line, where gateChip would say that it is not in
    // the box.
    const auto absent = b.box().gateChipMasking (9);
    EXPECT_EQ (absent.reason, "chip 9 is not gated in for evidence");

    const auto neverCompared = b.box().gateChipMasking (4);
    EXPECT_FALSE (neverCompared.usable);
    EXPECT_TRUE (neverCompared.events.empty());
    EXPECT_EQ (neverCompared.reason,
        "NOT_COMPARABLE for this chip -- masking WAS assessed for this capture, but no assessed (masker, target, "
        "band) cell involves chip 4. This chip was never co-active with another source long enough to reach the "
        "engine's minimum frame count, so nothing was compared FOR IT. This is NOT a finding that this chip is "
        "clean, and it is NOT the capture-level refusal: other chips in this same capture WERE assessed. A chip "
        "that was compared and found harmless appears in SPECTRAL_OVERLAP entries at severity 0.");
}

TEST (BoxGates, RelationshipsOfAnotherOrNoGenerationAreRefusedWithTheirLines)
{
    BoxBuilder other (9);
    // Both families are stamped 7 in a box of generation 9. The second argument of buildup says
    // whether the genre envelope was recorded.
    other.masking ({ maskingBetween (1, 2) }, 7).buildup ({}, true, 7);

    EXPECT_FALSE (other.box().relationshipsCurrent());
    EXPECT_EQ (other.box().gateMasking().reason, "masking events were computed for capture generation 7, not 9");
    EXPECT_EQ (other.box().gateBuildup().reason, "buildup events were computed for capture generation 7, not 9");
    // A refused gate still carries a calibration, here with the default value.
    EXPECT_EQ (other.box().gateMasking().calibration.fractionSevere, MaskingParams {}.fractionSevere);

    // Searches for the one line that matters, because the list may hold other warnings about this
    // sparse box.
    const auto warnings = other.box().warnings().warnings;
    EXPECT_NE (std::find (warnings.begin(), warnings.end(),
                          "relationships were computed for capture generation 7 but the box is generation 9 -- masking "
                          "and buildup are refused as evidence"),
               warnings.end());

    BoxBuilder none (9);
    // Generation 0 is worded as missing rather than as a mismatch "0, not 9".
    none.buildup ({}, true, 0);
    EXPECT_EQ (none.box().gateBuildup().reason, "buildup events carry no capture generation");
    // The families are judged apart: buildup is present without a generation, while masking was
    // not ingested at all.
    EXPECT_EQ (none.box().gateMasking().reason, "masking events were never ingested");

    BoxBuilder unstamped (0);
    // The box has no generation of its own, and that is reported ahead of the 4 on the events.
    unstamped.masking ({ maskingBetween (1, 2) }, 4);
    EXPECT_EQ (unstamped.box().gateMasking().reason, "the box carries no capture generation");

    // A generation stored as -1 is the unsigned 32 bits of the shared counter.
    BoxBuilder wrapped (5);
    // -1 read as unsigned 32 bits is 2^32 - 1 = 4294967295, the number expected in the text.
    wrapped.masking ({}, -1);
    EXPECT_EQ (wrapped.box().gateMasking().reason, "masking events were computed for capture generation 4294967295, not 5");
}

TEST (BoxGates, BuildupWithoutItsGenreEnvelopeCannotQuoteItsBoundary)
{
    BoxBuilder b;
    // The events are there and of the right generation; the missing envelope alone makes the gate
    // refuse and hold them back.
    b.buildup ({ buildupIn (1) }, false);

    const auto gate = b.box().gateBuildup();
    EXPECT_FALSE (gate.usable);
    EXPECT_TRUE (gate.events.empty());
    EXPECT_FALSE (gate.envelopeRecorded);
    EXPECT_EQ (gate.reason, "buildup events are present but the genre envelope they were measured against was not "
                            "recorded -- a verdict cannot quote its own boundary");
}

TEST (BoxGates, TheErbGateNeedsACurrentMasterSpectrumAndOneUsableChipSpectrum)
{
    BoxBuilder b;
    // Three different failures: the master spectrum is of generation 6, chip 1 has no valid ERB
    // spectrum, and chip 2 has a stale lease.
    b.masterErb (true, 6).chip (1, { .erbValid = false }).chip (2, { .leaseFresh = false });

    EXPECT_EQ (b.box().gateErbSpectra().reasons, (Lines {
        "the master ERB spectrum was measured for capture generation 6, not 7",
        "no chip provides a usable ERB spectrum" }));

    // The master spectrum is replaced by a current one and chip 3 is added. Chips 1 and 2 stay
    // unusable, which shows that a single usable chip is enough.
    b.masterErb().chip (3);
    EXPECT_TRUE (b.box().gateErbSpectra().ok);
}
