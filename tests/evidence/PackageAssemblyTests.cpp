/*
 * Runs EvidenceAssembler over small sealed boxes and checks the EvidencePackage it returns for
 * different route families and intents. A BoxBuilder collects the master, chips and references and
 * seals them into a box, while a ScriptedTolerances answers the queries for ranges and conventions
 * and logs them. The assembler turns box, tolerances and request into subjects, measurements,
 * vector lanes, refusals and blockers. Tests look at both ends: the package shows what was carried
 * or judged, the log shows what was asked. The log keeps growing over all assemblies that share
 * one ScriptedTolerances, so an exact count depends on what ran before it.
 */
#include "evidence/package/EvidenceAssembler.h"
#include "tests/evidence/BoxBuilder.h"
#include "tests/evidence/ScriptedTolerances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using tonvo::evidence::AssemblyRequest;
using tonvo::evidence::Basis;
using tonvo::evidence::BoxSlot;
using tonvo::evidence::boxSlotCount;
using tonvo::evidence::CharacterPolicy;
using tonvo::evidence::EvidencePackage;
using tonvo::evidence::Intent;
using tonvo::evidence::MixingRules;
using tonvo::evidence::PackageMeasurement;
using tonvo::evidence::PackageMetricId;
using tonvo::evidence::PackageRefusal;
using tonvo::evidence::ProductionConventions;
using tonvo::evidence::Provenance;
using tonvo::evidence::RefusalKind;
using tonvo::evidence::RouteFamily;
using tonvo::evidence::slotAttackTimeMs;
using tonvo::evidence::slotDcOffset;
using tonvo::evidence::slotDecayTimeMs;
using tonvo::evidence::slotIntegratedLufs;
using tonvo::evidence::slotPitchHz;
using tonvo::evidence::slotSampleRate;
using tonvo::evidence::slotStereoCorrelation;
using tonvo::evidence::slotStereoWidth;
using tonvo::evidence::slotTransientIndexDb;
using tonvo::evidence::slotTruePeakDb;
using tonvo::evidence::SubjectSourceKind;
using tonvo::evidence::toleranceKeyForMetric;
using tonvo::evidence::ToleranceRung;

using tonvo::analyzer::ValidAttack;
using tonvo::analyzer::ValidDecay;
using tonvo::analyzer::ValidPitch;

using namespace tonvo::evidence;
using tonvo::test::BoxBuilder;
using tonvo::test::ScriptedTolerances;

namespace
{
    // Sets only what these requests have in common. Chip, references, supporting chips and the
    // include flags keep their defaults until a test changes them.
    AssemblyRequest requestFor (RouteFamily family, Intent intent, std::string genre = "Pop")
    {
        AssemblyRequest request;
        request.family = family;
        request.intent = intent;
        request.genre = std::move (genre);
        return request;
    }

    // The chip number is the one used in source keys such as chip:1, so it starts at 1 and is not
    // an index into the box.
    AssemblyRequest stemRequest (int chip, std::string genre = "Pop")
    {
        auto request = requestFor (RouteFamily::STEM, Intent::ANALYZE, std::move (genre));
        request.chip = chip;
        return request;
    }

    bool contains (const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find (lines.begin(), lines.end(), line) != lines.end();
    }

    // Used where a blocker has to appear an exact number of times, which contains cannot tell.
    int countOf (const std::vector<std::string>& lines, const std::string& line)
    {
        return (int) std::count (lines.begin(), lines.end(), line);
    }

    // Gives the first match or null. The pointer leads into package.refusals, so the package has
    // to outlive it.
    const PackageRefusal* refusalOf (const EvidencePackage& package, const std::string& source, const std::string& metric)
    {
        for (const auto& r : package.refusals)
            if (r.source == source && r.metric == metric)
                return &r;

        return nullptr;
    }

    // Must equal the assembler's line in every character, because contains and countOf compare
    // whole strings. If the wording drifted apart, the checks that the line is absent would pass
    // for the wrong reason.
    const std::string bandDbBlocker =
        "bandDb: the band curve is a RELATIVE shape (band level against the source's own broadband RMS); absolute band "
        "dBFS has no calibrated envelope of its own -- lanes carried, not judged. The relative judgement is on "
        "bandFraction.";

    // The fixture's usual bits do not assert the attack time, so a test that wants it as a
    // measurement has to add ValidAttack.
    constexpr std::uint64_t withAttack = tonvo::test::measuredBits | ValidAttack;
}

//==============================================================================
TEST (PackageAssembly, WithoutAGenreNothingIsJudgedAndNoConventionIsAskedFor)
{
    BoxBuilder builder;
    builder.master().chip (1, { .name = "Kick" });
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    // Every query would find a range here, so the missing verdicts can only be due to the missing
    // genre.
    tolerances.everyKey().stemTypeOf ("Kick", "kick");

    for (const auto family : { RouteFamily::MASTERING, RouteFamily::STEM })
    {
        SCOPED_TRACE ((int) family);
        auto request = family == RouteFamily::STEM ? stemRequest (1, "") : requestFor (family, Intent::ANALYZE, "");
        const auto package = EvidenceAssembler (box, tolerances).assemble (request);

        ASSERT_FALSE (package.blockers.empty());
        EXPECT_EQ (package.blockers.front(), "genre: none selected -- every verdict in this package is NONE");
        EXPECT_EQ (package.countWithVerdict(), 0);
        EXPECT_FALSE (contains (package.blockers, bandDbBlocker));

        // Every measurement with a key for its subject carries the no-genre refusal, value kept.
        const auto kind = family == RouteFamily::STEM ? SubjectSourceKind::chip : SubjectSourceKind::master;
        // Counted so that the loop cannot pass merely by finding no measurement with a key.
        int keyed = 0;

        for (const auto& m : package.measurements)
        {
            // A metric without a key for this kind of subject is skipped, since the missing genre
            // is not what keeps it from a verdict.
            if (toleranceKeyForMetric ((PackageMetricId) m.slot, kind) == nullptr)
                continue;

            ++keyed;
            const auto* refusal = refusalOf (package, m.source, m.metric);
            ASSERT_NE (refusal, nullptr) << m.metric;
            EXPECT_EQ (refusal->reason, "no calibrated range: no genre selected -- verdict NONE. The value WAS measured and is included.");
            EXPECT_EQ (refusal->kind, RefusalKind::NOT_CALIBRATED);
            EXPECT_TRUE (refusal->hasValue);
            // Widening a float to double is exact, so plain equality holds if the refusal carries
            // the measured value unrounded.
            EXPECT_EQ (refusal->value, (double) m.value);
            EXPECT_FALSE (m.tolerance.calibrated);
        }

        EXPECT_EQ (keyed, family == RouteFamily::STEM ? 2 : 5);   // stereo only on a chip; peak, loudness, range too on the master
        EXPECT_EQ (package.genreConventions.rung, 0);
        EXPECT_TRUE (package.mixingRules.relations.empty());
    }

    // Without a genre the provider must not be consulted at all. Asking for the query kind alone,
    // without genre or stem type, covers queries of that kind whatever their arguments.
    EXPECT_EQ (tolerances.asked ("tolerance "), 0);
    EXPECT_EQ (tolerances.asked ("decimals "), 0);
    EXPECT_EQ (tolerances.asked ("genreConventions "), 0);
    EXPECT_EQ (tolerances.asked ("productionConventions "), 0);
    EXPECT_EQ (tolerances.asked ("mixingRules "), 0);
}

// A failed chip gate ends the assembly before anything else is gathered. Reference 1 is loaded and
// requested, yet it is not even recorded in requestedRefs, and the tolerance log stays empty.
TEST (PackageAssembly, AStemRequestForAnAbsentChipHoldsOnlyTheChipGateAndOneBlocker)
{
    BoxBuilder builder;
    builder.master().chip (1).reference (1);
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    tolerances.everyKey();

    auto request = stemRequest (7);
    request.references = { 1 };
    const auto package = EvidenceAssembler (box, tolerances).assemble (request);

    EXPECT_FALSE (package.readiness.ok);
    // The reasons are passed on from the box's gate unchanged; the literal on the next line fixes
    // their wording as well.
    EXPECT_EQ (package.readiness.reasons, box.gateChip (7).reasons);
    EXPECT_EQ (package.readiness.reasons, std::vector<std::string> { "chip 7 is not in the box" });
    EXPECT_EQ (package.blockers, std::vector<std::string> { "chip:7: no such chip in this capture" });
    EXPECT_TRUE (package.subjects.empty());
    EXPECT_TRUE (package.measurements.empty());
    EXPECT_TRUE (package.references.empty());
    EXPECT_FALSE (package.referenceComparisonRequested);
    EXPECT_TRUE (package.requestedRefs.empty());
    EXPECT_EQ (package.genreConventions.rung, 0);
    EXPECT_TRUE (tolerances.log.empty());
    // assemble hands the package back open. Only the call to assembleSealed sets the seal, and it
    // does so even for a package that holds nothing but a blocker.
    EXPECT_FALSE (package.sealed);
    EXPECT_TRUE (EvidenceAssembler (box, tolerances).assembleSealed (request).sealed);

    // Outside 1..32 the same.
    EXPECT_EQ (EvidenceAssembler (box, tolerances).assemble (stemRequest (33)).blockers,
               std::vector<std::string> { "chip:33: no such chip in this capture" });
}

// Puts the same four slots to a master, a chip and a reference. True peak has a key on master and
// reference, attack time on a chip, and the two stereo metrics on all three. everyKey supplies a
// range for any query, so a missing verdict comes from the key mapping and not from the provider.
TEST (PackageAssembly, TolerancesKeysFollowTheSubjectKind)
{
    BoxBuilder builder;
    // All three sources assert the attack time. Without that bit the master and the reference
    // would have no measured value, and there would be nothing for the missing key to refuse.
    builder.master ({ .validity = withAttack }).chip (1, { .name = "Kick", .validity = withAttack }).reference (1, withAttack);
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    tolerances.everyKey().stemTypeOf ("Kick", "kick");

    auto mastering = requestFor (RouteFamily::MASTERING, Intent::ANALYZE);
    mastering.references = { 1 };
    const auto master = EvidenceAssembler (box, tolerances).assemble (mastering);
    const auto stem = EvidenceAssembler (box, tolerances).assemble (stemRequest (1));
    ASSERT_EQ (master.references.size(), 1u);

    // Chips and references share this wording; only the master's refusal names its source.
    const std::string noKeyHere =
        "no calibrated tolerance key exists for this metric on this source -- verdict NONE. The value WAS measured and is "
        "included.";
    const std::string noKeyOnMaster =
        "no calibrated tolerance key exists for this metric on master -- verdict NONE. The value WAS measured and is "
        "included.";

    struct Case
    {
        const char* source;
        BoxSlot slot;
        bool judged;
        std::string refusal;   // when not judged
    };

    const std::vector<Case> cases {
        { "master", slotTruePeakDb,        true,  {} },
        { "master", slotAttackTimeMs,      false, noKeyOnMaster },
        { "master", slotStereoCorrelation, true,  {} },
        { "master", slotStereoWidth,       true,  {} },
        { "chip:1", slotTruePeakDb,        false, noKeyHere },
        { "chip:1", slotAttackTimeMs,      true,  {} },
        { "chip:1", slotStereoCorrelation, true,  {} },
        { "chip:1", slotStereoWidth,       true,  {} },
        { "ref:1",  slotTruePeakDb,        true,  {} },
        { "ref:1",  slotAttackTimeMs,      false, noKeyHere },
        { "ref:1",  slotStereoCorrelation, true,  {} },
        { "ref:1",  slotStereoWidth,       true,  {} },
        { "master", slotSampleRate,        false, noKeyOnMaster },   // bookkeeping stays a measurement
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.source) + " " + slotName (c.slot));
        const std::string source = c.source;
        const auto& package = source == "chip:1" ? stem : master;
        const PackageMeasurement* m = nullptr;

        // A reference keeps its measurements in its own section, not among the package's, so they
        // are searched by hand here.
        if (source == "ref:1")
        {
            for (const auto& candidate : master.references[0].measurements)
                if (candidate.slot == (std::uint32_t) c.slot)
                    m = &candidate;
        }
        else
        {
            m = package.findMeasurement ((std::uint32_t) c.slot, source);
        }

        ASSERT_NE (m, nullptr) << "not measured";
        EXPECT_EQ (m->hasVerdict, c.judged);
        EXPECT_EQ (m->tolerance.calibrated, c.judged);
        const auto* refusal = refusalOf (package, source, slotName (c.slot));

        if (c.judged)
        {
            EXPECT_EQ (refusal, nullptr);
            // The ranges from everyKey are wide enough for the fixture values, so a judged value
            // is also in spec.
            EXPECT_TRUE (m->inSpec);
        }
        else
        {
            ASSERT_NE (refusal, nullptr);
            EXPECT_EQ (refusal->reason, c.refusal);
            EXPECT_TRUE (refusal->hasValue);
        }
    }

    // The reference was asked about as a master, and the chip as its own stem type.
    EXPECT_GE (tolerances.asked ("tolerance Pop/master/true_peak"), 2);
    EXPECT_EQ (tolerances.asked ("tolerance Pop/kick/attack_ms"), 1);
    // A metric without a key is refused before the provider is asked, which is why no true peak
    // query for the kick appears in the log.
    EXPECT_EQ (tolerances.asked ("tolerance Pop/kick/true_peak"), 0);
}

TEST (PackageAssembly, AJudgedMeasurementCopiesTheRangeAndTheVerdict)
{
    BoxBuilder builder;
    builder.master();
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    // This range names a character policy and a rung, which the true peak range leaves to the
    // defaults. That way the test can see that both are copied from the provider's answer.
    tolerances.range ("master", "lufs_integrated", -16.0, -12.0, -14.0, CharacterPolicy::TOWARD_HIGH, ToleranceRung::FAMILY)
              .range ("master", "true_peak", -3.0, -2.0, -2.5);

    const auto package = EvidenceAssembler (box, tolerances).assemble (requestFor (RouteFamily::MASTERING, Intent::ANALYZE));

    // -11.25 rounds to -11.3 at one decimal: above -12 by 0.7.
    const auto* lufs = package.findMeasurement (slotIntegratedLufs, "master");
    ASSERT_NE (lufs, nullptr);
    EXPECT_EQ (lufs->metric, "integrated_lufs");
    EXPECT_EQ (lufs->unit, "LUFS");
    EXPECT_EQ (lufs->value, -11.25f);
    EXPECT_EQ (lufs->provenance, Provenance::masterCoreV2);
    EXPECT_EQ (lufs->basis, Basis::captureWindow);
    EXPECT_TRUE (lufs->captureFinal);
    EXPECT_TRUE (lufs->tolerance.calibrated);
    EXPECT_EQ (lufs->tolerance.lo, -16.0);
    EXPECT_EQ (lufs->tolerance.ideal, -14.0);
    EXPECT_EQ (lufs->tolerance.rung, ToleranceRung::FAMILY);
    EXPECT_EQ (lufs->tolerance.characterPolicy, CharacterPolicy::TOWARD_HIGH);
    EXPECT_TRUE (lufs->hasVerdict);
    EXPECT_TRUE (lufs->outOfSpec);
    EXPECT_FALSE (lufs->inSpec);
    EXPECT_EQ (lufs->verdict.decimals, 1);
    // Only the verdict holds the rounded number; value keeps the raw -11.25. The distance follows
    // the rounded one, so it is 0.7 and not 0.75. -11.25 lies exactly halfway and is exact as a
    // float, so this also fixes that a tie rounds away from zero.
    EXPECT_NEAR (lufs->verdict.value, -11.3, 1e-12);
    EXPECT_NEAR (lufs->distanceToRange, 0.7, 1e-9);

    // -1.25 is above -2 as well; both count out of spec, nothing else has a range.
    EXPECT_EQ (package.countOutOfSpec(), 2);
    EXPECT_EQ (package.countWithVerdict(), 2);

    // Keys the provider has no range for are refused with the query spelled out.
    const auto* lra = refusalOf (package, "master", "lra");
    ASSERT_NE (lra, nullptr);
    EXPECT_EQ (lra->reason, "no calibrated range for genre 'Pop', stem type 'master', key 'lra' -- verdict NONE. The value "
                            "WAS measured and is included.");
    // A refusal is told twice: as a record with source and metric, and as a blocker line led by
    // the metric name.
    EXPECT_TRUE (contains (package.blockers, "lra: " + lra->reason));
}

TEST (PackageAssembly, AVerdictRoundsToTheDecimalsTheProviderGivesItsKey)
{
    // Decay and pitch are judged in whole numbers, stereo correlation with two decimals.
    auto wire = tonvo::test::chipWire (1, 7, tonvo::test::measuredBits | ValidDecay | ValidPitch);
    // Each of the three values changes when rounded to the decimals of its key: 123.6 becomes 124,
    // 220.4 becomes 220 and 0.456 becomes 0.46. A key that got the wrong number of decimals would
    // therefore show in the rounded value too.
    wire.decay_time_ms = 123.6f;
    wire.pitch_hz = 220.4f;
    wire.stereo_correlation = 0.456f;
    BoxBuilder builder;
    builder.master().chipFrom (1, wire, "Kick");
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    tolerances.everyKey().stemTypeOf ("Kick", "kick");

    const auto package = EvidenceAssembler (box, tolerances).assemble (stemRequest (1));

    struct Case
    {
        BoxSlot slot;
        std::int32_t decimals;
        double rounded;
    };

    for (const auto& c : { Case { slotDecayTimeMs, 0, 124.0 }, Case { slotPitchHz, 0, 220.0 },
                           Case { slotStereoCorrelation, 2, 0.46 } })
    {
        const auto* m = package.findMeasurement ((std::uint32_t) c.slot, "chip:1");
        ASSERT_NE (m, nullptr) << slotName (c.slot);
        ASSERT_TRUE (m->hasVerdict) << slotName (c.slot);
        EXPECT_EQ (m->verdict.decimals, c.decimals) << slotName (c.slot);
        EXPECT_NEAR (m->verdict.value, c.rounded, 1e-9) << slotName (c.slot);
    }
}

// No slot may vanish without a trace: it is either read into a measurement or refused as
// NOT_SUPPLIED.
TEST (PackageAssembly, EverySlotLeavesAMeasurementOrARefusal)
{
    BoxBuilder builder;
    builder.master().chip (2, { .name = "Kick" });
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    tolerances.everyKey().stemTypeOf ("Kick", "kick");

    // Gathers the slots from both sides into a multiset, so a slot that was visited twice, or both
    // measured and refused as not supplied, appears twice and breaks the comparison. Refusals of
    // other kinds are left out because they accompany a value that was measured, and its slot is
    // already counted.
    const auto visitedSlots = [] (const EvidencePackage& package, const std::string& source)
    {
        std::multiset<std::string> seen;

        for (const auto& m : package.measurements)
            if (m.source == source)
                seen.insert (m.metric);

        for (const auto& r : package.refusals)
            if (r.source == source && r.kind == RefusalKind::NOT_SUPPLIED)
                seen.insert (r.metric);

        return seen;
    };

    std::multiset<std::string> allButDiagnostics;
    std::multiset<std::string> everySlot;

    for (int s = 0; s < boxSlotCount; ++s)
    {
        everySlot.insert (slotName (s));

        if (! isDiagnosticSlot (s))
            allButDiagnostics.insert (slotName (s));
    }

    // Guards the expected set itself. A slot added to the box changes this number and so cannot
    // slip into the expectation unnoticed.
    ASSERT_EQ (allButDiagnostics.size(), 48u);

    for (const bool diagnostics : { false, true })
    {
        SCOPED_TRACE (diagnostics);
        auto stem = stemRequest (2);
        stem.includeDiagnostics = diagnostics;
        auto mastering = requestFor (RouteFamily::MASTERING, Intent::ANALYZE);
        mastering.includeDiagnostics = diagnostics;

        const auto chipPackage = EvidenceAssembler (box, tolerances).assemble (stem);
        const auto masterPackage = EvidenceAssembler (box, tolerances).assemble (mastering);

        EXPECT_EQ (visitedSlots (chipPackage, "chip:2"), diagnostics ? everySlot : allButDiagnostics);
        // The flag widens only the chip package. The master package leaves the diagnostic slots
        // out in both rounds, even when they are requested.
        EXPECT_EQ (visitedSlots (masterPackage, "master"), allButDiagnostics);

        // The diagnostic values that were read are marked and never judged or refused.
        for (const auto& m : chipPackage.measurements)
        {
            EXPECT_EQ (m.diagnosticOnly, isDiagnosticSlot ((int) m.slot)) << m.metric;

            if (m.diagnosticOnly)
            {
                EXPECT_FALSE (m.hasVerdict);
                EXPECT_EQ (refusalOf (chipPackage, "chip:2", m.metric), nullptr);
            }
        }
    }

    // The builder's chips assert transients: the diagnostic transient index is read.
    auto stem = stemRequest (2);
    // The comparison above accepts a refusal for a diagnostic slot as well, so one slot is looked
    // up by name to prove that diagnostics can really arrive as measurements.
    stem.includeDiagnostics = true;
    const auto withDiagnostics = EvidenceAssembler (box, tolerances).assemble (stem);
    const auto* transient = withDiagnostics.findMeasurement (slotTransientIndexDb, "chip:2");
    ASSERT_NE (transient, nullptr);
    EXPECT_TRUE (transient->diagnosticOnly);
    EXPECT_EQ (transient->value, 9.0f);
}

// The line is added once for each call that builds judged lanes, so its count shows how many
// sources went through that path.
TEST (PackageAssembly, TheRelativeShapeBlockerFollowsEveryLaneCallWhileAGenreIsSelected)
{
    BoxBuilder builder;
    builder.fullMix().chip (3, { .name = "Pad" }).reference (1);
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    tolerances.everyKey();

    struct Case
    {
        const char* name;
        AssemblyRequest request;
        // The first number counts the line as the package's own subjects write it, the second the
        // same line led by ref:1.
        int plain;
        int referencePrefixed;
    };

    auto mastering = requestFor (RouteFamily::MASTERING, Intent::ANALYZE);
    mastering.references = { 1 };
    auto noGenre = requestFor (RouteFamily::FULL_MIX, Intent::ANALYZE, "");

    // Full Mix takes its lanes from chips only: the two from fullMix and the pad make 3, and the
    // master adds none. Mastering yields one line for the master and one for the reference.
    // Spectrum carries chip lanes too, but they are not judged and leave no line.
    const std::vector<Case> cases {
        { "full mix: one per chip", requestFor (RouteFamily::FULL_MIX, Intent::ANALYZE), 3, 0 },
        { "stem", stemRequest (2), 1, 0 },
        { "mastering with a measured reference", mastering, 1, 1 },
        { "spectrum: the master only", requestFor (RouteFamily::SPECTRUM, Intent::FOLLOW_UP), 1, 0 },
        { "no genre", noGenre, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto package = EvidenceAssembler (box, tolerances).assemble (c.request);
        // countOf compares whole strings, so the line with the ref:1 prefix does not count towards
        // the plain one.
        EXPECT_EQ (countOf (package.blockers, bandDbBlocker), c.plain);
        EXPECT_EQ (countOf (package.blockers, "ref:1 " + bandDbBlocker), c.referencePrefixed);
    }
}

// A Spectrum request measures five stereo slots of the master and nothing else. The chips join as
// subjects that bring only lanes, without scalar measurements or band verdicts.
TEST (PackageAssembly, SpectrumReadsTheMasterStereoPictureAndCarriesTheChipLanes)
{
    BoxBuilder builder;
    // Chip 4 does not assert its ERB levels, so that lane is refused while its band correlation
    // still travels.
    builder.master().masterErb().chip (1, { .name = "Kick" }).chip (4, { .name = "Pad", .erbValid = false });
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    tolerances.everyKey().stemTypeOf ("Kick", "kick");

    const auto package = EvidenceAssembler (box, tolerances).assemble (requestFor (RouteFamily::SPECTRUM, Intent::FOLLOW_UP));

    // Readiness follows the gate for the ERB spectra here.
    EXPECT_EQ (package.readiness.ok, box.gateErbSpectra().ok);

    std::vector<std::string> metrics;

    for (const auto& m : package.measurements)
        metrics.push_back (m.source + " " + m.metric);

    // Compared as a list, so the order of the five slots is fixed along with their selection.
    EXPECT_EQ (metrics, (std::vector<std::string> { "master stereo_correlation", "master stereo_width",
                                                    "master mono_fold_loss_db", "master lr_imbalance_db", "master dc_offset" }));
    EXPECT_TRUE (package.findMeasurement (slotStereoCorrelation, "master")->hasVerdict);
    // The DC offset is carried without a verdict although everyKey has a range ready for any
    // query.
    EXPECT_FALSE (package.findMeasurement (slotDcOffset, "master")->hasVerdict);

    ASSERT_EQ (package.subjects.size(), 3u);
    EXPECT_EQ (package.subjects[1].key, "chip:1");
    EXPECT_EQ (package.subjects[2].key, "chip:4");

    // The chips' lanes: ERB levels and band correlation, carried as read.
    const auto* erb = package.findVectorLane ("chip:1", "erbBandDb");
    ASSERT_NE (erb, nullptr);
    EXPECT_EQ (erb->values.size(), 34u);
    EXPECT_EQ (erb->values[0], -31.0f);
    const auto* correlation = package.findVectorLane ("chip:1", "bandCorrelation");
    ASSERT_NE (correlation, nullptr);
    // Kick has a stem type and a genre is selected, yet the lane holds no ranges and no judged
    // bands: on this route the chip lanes are evidence to look at, not to judge.
    EXPECT_TRUE (correlation->tolerances.empty());
    EXPECT_TRUE (correlation->judged.empty());
    // bandFraction is the lane on which the relative band judgement rests, and a chip does not
    // bring it here.
    EXPECT_EQ (package.findVectorLane ("chip:1", "bandFraction"), nullptr);

    EXPECT_EQ (package.findVectorLane ("chip:4", "erbBandDb"), nullptr);
    const auto refused = box.chipErbBandDb (4);
    ASSERT_FALSE (refused.ok);
    EXPECT_EQ (refused.reason, "erbBandDb was transported but is not asserted valid");
    // The blocker joins the source, the lane and the box's own reason. That reason opens with the
    // lane name itself, so the name stands there twice.
    EXPECT_TRUE (contains (package.blockers, "chip:4 erbBandDb: erbBandDb was transported but is not asserted valid"));
    EXPECT_NE (package.findVectorLane ("chip:4", "bandCorrelation"), nullptr);

    // The master's five lanes went through the lane builder, the master ERB spectrum among them.
    for (const char* label : { "bandFraction", "bandDb", "bandCorrelation", "erbBandDb", "signalFingerprint" })
        EXPECT_NE (package.findVectorLane ("master", label), nullptr) << label;

    // A master that cannot be read refuses the five slots with the read's own line.
    BoxBuilder stale;
    // The capture in these boxes has generation 7, so a master of generation 3 is present but may
    // not be read.
    stale.master ({ .generation = 3u });
    const auto staleBox = stale.sealed();
    const auto refusedPackage = EvidenceAssembler (staleBox, tolerances).assemble (requestFor (RouteFamily::SPECTRUM, Intent::FOLLOW_UP));
    EXPECT_TRUE (refusedPackage.measurements.empty());
    EXPECT_EQ (refusedPackage.refusals.size(), 5u);
    EXPECT_TRUE (contains (refusedPackage.blockers,
                           "stereo_width: the master snapshot is not from capture generation 7"));
}

// A supporting chip is a second subject beside the master, with measurements, relationships and
// conventions of its own. It needs both the Mastering family and the follow-up intent; the later
// parts of the test change one of these at a time.
TEST (PackageAssembly, SupportingChipsJoinOnlyAMasteringFollowUp)
{
    BoxBuilder builder;
    builder.master().chip (1, { .name = "Kick" }).chip (2, { .name = "Bass" })
        .masking ({ tonvo::test::maskingBetween (1, 2) }).buildup ({ tonvo::test::buildupIn (2) });
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    tolerances.everyKey().stemTypeOf ("Bass", "bass");

    auto followUp = requestFor (RouteFamily::MASTERING, Intent::FOLLOW_UP);
    // Chip 9 is not in the box. It costs a blocker of its own but must not keep chip 2 from
    // joining.
    followUp.supportingChips = { 2, 9 };
    const auto package = EvidenceAssembler (box, tolerances).assemble (followUp);

    ASSERT_EQ (package.subjects.size(), 2u);
    EXPECT_TRUE (package.subjects[0].isMaster);
    EXPECT_FALSE (package.subjects[0].supporting);
    EXPECT_EQ (package.subjects[1].key, "chip:2");
    EXPECT_EQ (package.subjects[1].displayName, "Bass");
    EXPECT_TRUE (package.subjects[1].supporting);
    EXPECT_TRUE (package.subjects[1].ready);
    EXPECT_NE (package.findMeasurement (slotIntegratedLufs, "chip:2"), nullptr);
    EXPECT_TRUE (contains (package.blockers, "chip:9: requested as supporting evidence, but no such chip is in this capture"));
    // The package's stem type stays that of the main subject, even though a chip with another type
    // has joined.
    EXPECT_EQ (package.stemType, "master");

    // The master's buildup and the supporting chip's masking are both carried.
    ASSERT_EQ (package.buildup.size(), 1u);
    EXPECT_EQ (package.buildup[0].contributorChips, std::vector<std::int32_t> { 2 });
    ASSERT_EQ (package.masking.size(), 1u);
    EXPECT_EQ (package.masking[0].maskerChip, 1);
    EXPECT_EQ (package.masking[0].targetChip, 2);
    EXPECT_EQ (package.masking[0].state, "ACTIONABLE_MASKING");
    EXPECT_EQ (package.masking[0].severity, 2);
    EXPECT_EQ (package.masking[0].audibilityMarginDb, -4.0f);

    // The chip is judged as its own stem type, and its conventions are its own.
    EXPECT_GE (tolerances.asked ("tolerance Pop/bass/"), 1);
    // Production conventions are asked once for each subject, genre conventions for the stem type
    // of the package. The exact counts have to be taken here, because the two assemblies further
    // down write to the same log.
    EXPECT_EQ (tolerances.asked ("productionConventions Pop/bass"), 1);
    EXPECT_EQ (tolerances.asked ("productionConventions Pop/master"), 1);
    EXPECT_EQ (tolerances.asked ("genreConventions Pop/master"), 1);

    const std::string ignoredOnAnalyze =
        "supportingChips: ignored: supporting chips are honoured only on a Mastering FOLLOW-UP, not on the initial Analyze";
    auto analyze = requestFor (RouteFamily::MASTERING, Intent::ANALYZE);
    analyze.supportingChips = { 2 };
    // Chip 2 is in the box and was accepted above, so the intent alone keeps it out now. The
    // masking entry that came with it goes as well.
    const auto onAnalyze = EvidenceAssembler (box, tolerances).assemble (analyze);
    EXPECT_EQ (onAnalyze.subjects.size(), 1u);
    EXPECT_TRUE (onAnalyze.masking.empty());
    EXPECT_EQ (countOf (onAnalyze.blockers, ignoredOnAnalyze), 1);

    auto fullMix = requestFor (RouteFamily::FULL_MIX, Intent::FOLLOW_UP);
    fullMix.supportingChips = { 2 };
    const auto onFullMix = EvidenceAssembler (box, tolerances).assemble (fullMix);
    EXPECT_EQ (onFullMix.blockers[0],
               "supportingChips: ignored: supporting chips exist for Mastering follow-ups only, and this is a Full Mix request");
    // Both chips are subjects of the mix anyway, so the ignored request neither adds chip 2 a
    // second time nor removes it.
    EXPECT_EQ (onFullMix.subjects.size(), 2u);
}

// References are measured and judged like the master but must stay apart from it, or their values
// could be taken for those of the mix. Only refusals and blockers share the package's lists, and
// there the source or the prefix tells them apart.
TEST (PackageAssembly, ReferencesGoToTheirOwnSectionWithPrefixedLines)
{
    BoxBuilder builder;
    builder.master().reference (1).unmeasuredReference (2);
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    tolerances.range ("master", "lufs_integrated", -16.0, -12.0, -14.0);

    auto request = requestFor (RouteFamily::MASTERING, Intent::COMPARE_REFERENCE);
    // Three states in one request: 1 is measured, 2 is loaded without measurements, and 3 is not
    // loaded at all.
    request.references = { 1, 2, 3 };
    const auto package = EvidenceAssembler (box, tolerances).assemble (request);

    EXPECT_TRUE (package.referenceComparisonRequested);
    // requestedRefs repeats the request as it came and usableRefs keeps only what was measured.
    // The references section has an entry for each loaded slot, hence 2 of the 3.
    EXPECT_EQ (package.requestedRefs, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (package.usableRefs, std::vector<int> { 1 });
    ASSERT_EQ (package.references.size(), 2u);

    const auto& measured = package.references[0];
    EXPECT_EQ (measured.ref, 1);
    EXPECT_EQ (measured.fileName, "ref1.wav");
    EXPECT_TRUE (measured.measured);
    EXPECT_FALSE (measured.measurements.empty());
    std::vector<std::string> labels;

    for (const auto& lane : measured.vectors)
    {
        labels.push_back (lane.label);
        EXPECT_EQ (lane.source, "ref:1");
    }

    // This fixes the order too. A reference brings four lanes, without the erbBandDb lane that a
    // master can have.
    EXPECT_EQ (labels, (std::vector<std::string> { "bandFraction", "bandDb", "bandCorrelation", "signalFingerprint" }));

    // -10 LUFS is judged against the master range, above it.
    const PackageMeasurement* lufs = nullptr;

    for (const auto& m : measured.measurements)
        if (m.metric == "integrated_lufs")
            lufs = &m;

    ASSERT_NE (lufs, nullptr);
    EXPECT_EQ (lufs->source, "ref:1");
    EXPECT_TRUE (lufs->outOfSpec);

    // Nothing of the reference reaches the package's own measurements, lanes or subjects.
    EXPECT_EQ (package.subjects.size(), 1u);

    for (const auto& m : package.measurements)
        EXPECT_EQ (m.source, "master");

    for (const auto& lane : package.vectors)
        EXPECT_EQ (lane.source, "master");

    // Its refusals keep their source; every one has its blocker, prefixed.
    int referenceRefusals = 0;

    for (const auto& r : package.refusals)
    {
        if (r.source != "ref:1")
            continue;

        ++referenceRefusals;
        EXPECT_TRUE (contains (package.blockers, "ref:1 " + r.metric + ": " + r.reason)) << r.metric;
    }

    // Only loudness has a range in this script, so many of the reference's values end in a
    // refusal. The lower bound keeps the loop above from passing on an empty set.
    EXPECT_GT (referenceRefusals, 10);
    // The bands are reported one by one, with the band name in the place where the lines above
    // have a metric.
    EXPECT_TRUE (contains (package.blockers, "ref:1 mud: no calibrated band range -- band condition NONE"));

    const auto& unmeasured = package.references[1];
    EXPECT_EQ (unmeasured.ref, 2);
    EXPECT_FALSE (unmeasured.measured);
    EXPECT_EQ (unmeasured.unmeasuredReason, "reference is loaded but carries no measurements");
    EXPECT_TRUE (unmeasured.measurements.empty());
    EXPECT_TRUE (contains (package.blockers, "ref:2: LOADED but NOT MEASURED -- reference is loaded but carries no measurements"));
    EXPECT_TRUE (contains (package.blockers, "ref:3: requested, but no reference is loaded in this slot"));

    // A reason the box recorded is quoted as it is.
    BoxBuilder withReason;
    withReason.master().unmeasuredReference (1, "decoder failed");
    const auto reasonBox = withReason.sealed();
    request.references = { 1 };
    const auto quoted = EvidenceAssembler (reasonBox, tolerances).assemble (request);
    EXPECT_TRUE (contains (quoted.blockers, "ref:1: LOADED but NOT MEASURED -- decoder failed"));
}

// Mastering rests on the master and Full Mix on its chips. When that basis is missing, the package
// has to say so and must not simply come back empty.
TEST (PackageAssembly, MasteringAndFullMixSayWhyTheirGroundTruthIsMissing)
{
    ScriptedTolerances tolerances;
    tolerances.everyKey();

    const auto mastering = requestFor (RouteFamily::MASTERING, Intent::ANALYZE);

    BoxBuilder empty;
    // Sealed without a master or a chip, this box serves both the mastering and the Full Mix
    // requests.
    const auto emptyBox = empty.sealed();
    const auto absent = EvidenceAssembler (emptyBox, tolerances).assemble (mastering);
    EXPECT_TRUE (contains (absent.blockers, "master: no master measurement ingested -- mastering has no ground truth"));
    EXPECT_EQ (absent.readiness.reasons, std::vector<std::string> { "no master measurement was ingested" });

    BoxBuilder stale;
    stale.master ({ .generation = 3u });
    const auto staleBox = stale.sealed();
    const auto old = EvidenceAssembler (staleBox, tolerances).assemble (mastering);
    EXPECT_TRUE (contains (old.blockers, "master: master snapshot is consistent but NOT current for this capture"));
    // An outdated master is not an absent one: the two lines exclude each other, so a reader can
    // tell which case it is.
    EXPECT_FALSE (contains (old.blockers, "master: no master measurement ingested -- mastering has no ground truth"));

    // A Full Mix without chips still asks the relationship gates.
    const auto fullMix = EvidenceAssembler (emptyBox, tolerances).assemble (requestFor (RouteFamily::FULL_MIX, Intent::ANALYZE));
    EXPECT_TRUE (contains (fullMix.blockers, "full mix: no active chips in this capture"));
    // The expected reasons are read from the box's gates, so this checks that they are passed on
    // behind the right prefix and leaves their wording to the gates.
    EXPECT_TRUE (contains (fullMix.blockers, "masking: " + emptyBox.gateMasking().reason));
    EXPECT_TRUE (contains (fullMix.blockers, "buildup: " + emptyBox.gateBuildup().reason));

    auto withoutRelationships = requestFor (RouteFamily::FULL_MIX, Intent::ANALYZE);
    // The request before did not set this flag and still got the gate lines, so relationships are
    // included unless a request turns them off.
    withoutRelationships.includeRelationships = false;
    const auto quiet = EvidenceAssembler (emptyBox, tolerances).assemble (withoutRelationships);
    EXPECT_FALSE (contains (quiet.blockers, "masking: " + emptyBox.gateMasking().reason));
}

TEST (PackageAssembly, AStemChipWithoutAStemTypeIsCarriedUnjudged)
{
    BoxBuilder builder;
    builder.master().chip (5, { .name = "Mystery" });
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    // Any range query would succeed, but no stem type is scripted for the name Mystery. What is
    // missing below therefore comes from the unresolved type alone.
    tolerances.everyKey();

    const auto package = EvidenceAssembler (box, tolerances).assemble (stemRequest (5));

    EXPECT_EQ (package.stemType, "");
    EXPECT_TRUE (contains (package.blockers, "stem type: unresolved for channel 'Mystery' -- no calibrated ranges apply"));
    EXPECT_EQ (package.countWithVerdict(), 0);
    EXPECT_EQ (refusalOf (package, "chip:5", "stereo_width")->reason,
               "no calibrated range: stem type unresolved -- verdict NONE. The value WAS measured and is included.");
    // A query needs a stem type next to genre and key, so without one the provider is not asked
    // and the refusal is written directly.
    EXPECT_EQ (tolerances.asked ("tolerance "), 0);
    EXPECT_EQ (package.genreConventions.rung, 0);
    EXPECT_EQ (tolerances.asked ("genreConventions "), 0);

    // An explicit stem type wins over the name.
    auto explicitType = stemRequest (5);
    explicitType.stemType = "pad";
    const auto typed = EvidenceAssembler (box, tolerances).assemble (explicitType);
    EXPECT_EQ (typed.stemType, "pad");
    EXPECT_GT (typed.countWithVerdict(), 0);
    // This one query belongs to the second assembly; the first left none in the log, as checked
    // above.
    EXPECT_EQ (tolerances.asked ("genreConventions Pop/pad"), 1);
}

// Follows a bad value through both stages. The box refuses it on ingest, and the assembler then
// finds nothing valid to turn into a measurement.
TEST (PackageAssembly, AReaderValueThatIsNotANumberIsNoMeasurement)
{
    auto wire = tonvo::test::chipWire (3, 7);
    wire.stereo_correlation = std::numeric_limits<float>::quiet_NaN();
    wire.stereo_width = 5.0f; // out of the range below: counted

    BoxBuilder builder;
    builder.master().chipFrom (3, wire, "Kick");
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    // The NaN gets a range on purpose. It compares false with both limits, so a range check on it
    // would give no meaningful answer if it got that far.
    tolerances.stemTypeOf ("Kick", "kick").range ("kick", "stereo_correlation", 0.0, 1.0, 0.5)
              .range ("kick", "stereo_width", 0.0, 1.0, 0.5);

    const auto package = EvidenceAssembler (box, tolerances).assemble (stemRequest (3));
    // Refused at ingest (not valid in the box), so the package holds no measurement
    // of it; the finite value out of range is still judged.
    EXPECT_EQ (package.findMeasurement (slotStereoCorrelation, "chip:3"), nullptr);
    EXPECT_NE (package.findMeasurement (slotStereoWidth, "chip:3"), nullptr);
    // Exactly one: the width of 5.0 lies above its limit of 1.0, and the NaN must not add to the
    // count in either direction.
    EXPECT_EQ (package.countOutOfSpec(), 1);
}

TEST (PackageAssembly, ConventionsAreAskedPerSubjectStemType)
{
    BoxBuilder builder;
    builder.fullMix();
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    // Of the two chips from fullMix only Kick gets a stem type. Bass stays untyped and shows that
    // conventions are neither asked for nor carried over from another subject.
    tolerances.stemTypeOf ("Kick", "kick");

    ProductionConventions kick;
    kick.values.push_back ({ "comp_ratio", 2.0, 4.0, 3.0, "ratio" });
    tolerances.productionConventionsOf ("kick", kick);
    MixingRules rules;
    rules.relations.push_back ({ "kick_bass_gap_db", 1.0, 3.0, 2.0, "dB" });
    tolerances.mixingRulesAre (rules);

    const auto package = EvidenceAssembler (box, tolerances).assemble (requestFor (RouteFamily::FULL_MIX, Intent::ANALYZE));

    ASSERT_EQ (package.subjects.size(), 2u);
    EXPECT_EQ (package.subjects[0].productionConventions.values.size(), 1u);
    // Neither this stem type nor the genre of the mixing rules below was set when the script was
    // filled. Both are added on the way into the package.
    EXPECT_EQ (package.subjects[0].productionConventions.stemType, "kick");
    EXPECT_TRUE (package.subjects[1].productionConventions.values.empty());
    EXPECT_EQ (package.mixingRules.relations.size(), 1u);
    EXPECT_EQ (package.mixingRules.genre, "Pop");
    // Full Mix has no package stem type: no genre conventions.
    EXPECT_EQ (tolerances.asked ("genreConventions "), 0);
    EXPECT_EQ (tolerances.asked ("productionConventions Pop/kick"), 1);
    EXPECT_EQ (tolerances.asked ("productionConventions "), 1);   // "Bass" has no stem type here
    EXPECT_EQ (tolerances.asked ("mixingRules Pop"), 1);
}

// These facts come from the box and the Reader wire, not from any judgement, and are copied to the
// subject so that a reader of the package can weigh its numbers.
TEST (PackageAssembly, ASubjectCarriesItsSourceFacts)
{
    auto wire = tonvo::test::chipWire (6, 7);
    // Two bits are set and exactly two names are expected below, so an unset bit must not add a
    // reason.
    wire.confidence_reason_mask = 4 | 16;

    BoxBuilder builder;
    builder.master().chipFrom (6, wire, "Lead");
    const auto box = builder.sealed();
    // Nothing is scripted: no stem type and no ranges. The subject still has to be complete, since
    // its facts do not depend on tolerances.
    ScriptedTolerances tolerances;

    const auto package = EvidenceAssembler (box, tolerances).assemble (stemRequest (6));
    ASSERT_EQ (package.subjects.size(), 1u);
    const auto& subject = package.subjects[0];
    EXPECT_EQ (subject.key, "chip:6");
    EXPECT_EQ (subject.chip, 6);
    EXPECT_EQ (subject.displayName, "Lead");
    EXPECT_EQ (subject.provenance, Provenance::readerWire);
    EXPECT_FALSE (subject.isMaster);
    // Compared with the box's gate and not with a literal, so that the two cannot drift apart.
    EXPECT_EQ (subject.ready, box.gateChip (6).ok);
    EXPECT_EQ (subject.confidenceReasons, (std::vector<std::string> { "capture_under_2_seconds", "too_few_spectral_frames" }));
    // The event counts are carried even though the attack time itself is not asserted, which lets
    // a reader see that events were found and why no time is given.
    EXPECT_EQ (subject.attackEventsUsable, 3);
    EXPECT_EQ (subject.attackEventsFloorLimited, 1);
    EXPECT_EQ (subject.attackProvenance, "below_estimator_floor");   // events, but ValidAttack is not asserted
    EXPECT_EQ (package.captureGeneration, 7u);
    EXPECT_EQ (package.captureId, 70u);
}
