/*
 * Each test files values into a box with BoxBuilder, seals it, and turns it into a previous
 * package with assembleSealed; assembleReanalysis then sets a second capture against that package.
 * A refused comparison still gives a sealed package: its reason is filled in, one blocker is
 * appended at the end and the change list stays empty. An accepted one lists the judged metrics as
 * changes, classified from their rounded values and ranges. The stem and full mix tests share one
 * wide-open set of tolerances, while tests about particular metrics script their own. The last
 * test checks reanalysisSideOf, which reads the compared fields back out of a package.
 */
#include "evidence/package/EvidenceAssembler.h"
#include "tests/evidence/BoxBuilder.h"
#include "tests/evidence/ScriptedTolerances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using tonvo::evidence::AssemblyRequest;
using tonvo::evidence::ChangeStatus;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::EvidencePackage;
using tonvo::evidence::Intent;
using tonvo::evidence::PackageSubject;
using tonvo::evidence::RouteFamily;
using tonvo::evidence::VectorLane;

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::SourceKind;

using namespace tonvo::evidence;
using tonvo::test::BoxBuilder;
using tonvo::test::ScriptedTolerances;

namespace
{
    // The genre must not be empty: the scripted tolerances find no range without one, so no metric
    // would get a verdict. Chip 0 stands for a request that is not about a chip.
    AssemblyRequest requestFor (RouteFamily family, Intent intent = Intent::ANALYZE, int chip = 0)
    {
        AssemblyRequest request;
        request.family = family;
        request.intent = intent;
        request.chip = chip;
        request.genre = "Pop";
        return request;
    }

    bool contains (const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find (lines.begin(), lines.end(), line) != lines.end();
    }

    /** A sealed box of generation `generation` holding the master and chip `chip` whose
        take lasted `seconds`. */
    EvidenceBox boxWithChip (std::int32_t generation, int chip, float seconds)
    {
        auto wire = tonvo::test::chipWire (chip, (std::uint32_t) generation);
        wire.duration_sec = seconds;
        // The capture id follows the generation: 7 gives 107 and 8 gives 108. Two boxes with the
        // same chip and length therefore still count as separate captures.
        BoxBuilder builder (generation, 100 + (std::uint64_t) generation);
        builder.master().chipFrom (chip, wire, "Kick");
        return builder.sealed();
    }

    // Hands out one object by reference to several tests, so a range scripted on it in one test
    // would stay for the later ones. Tests that need narrow ranges build their own
    // ScriptedTolerances. Its log of questions also keeps growing across tests.
    ScriptedTolerances& kickTolerances()
    {
        static ScriptedTolerances tolerances;
        static bool filled = false;

        // The ranges are filed on the first call only. Any channel named "Kick" resolves to stem
        // type "kick", and every key gets the range -1000 to 1000.
        if (! filled)
        {
            tolerances.stemTypeOf ("Kick", "kick").everyKey();
            filled = true;
        }

        return tolerances;
    }
}

//==============================================================================
TEST (Reanalysis, AFullMixIsNeverCompared)
{
    BoxBuilder builder;
    builder.fullMix();
    const auto box = builder.sealed();
    auto& tolerances = kickTolerances();
    const EvidenceAssembler assembler (box, tolerances);

    const auto request = requestFor (RouteFamily::FULL_MIX);
    // Both packages come from the same box and the same request, so nothing differs between the
    // captures and the refusal can only come from the route family.
    const auto previous = assembler.assembleSealed (request);
    const auto package = assembler.assembleReanalysis (request, previous);

    const std::string reason = "re-analysis is defined for Stem and Mastering only; Full Mix has multiple subjects and no "
                               "agreed rule for matching or aggregating them across captures";
    EXPECT_TRUE (package.sealed);
    EXPECT_TRUE (package.reanalysisRequested);
    EXPECT_FALSE (package.reanalysisComparable);
    EXPECT_EQ (package.reanalysisReason, reason);
    EXPECT_EQ (package.blockers.back(), "reanalysis: captures are not comparable -- " + reason);
    EXPECT_TRUE (package.changes.empty());

    // Otherwise the package of a plain Full Mix.
    EXPECT_EQ (package.measurements.size(), previous.measurements.size());
    // The refusal adds exactly one blocker, behind those the plain package already had, which is
    // why back() finds it above.
    EXPECT_EQ (package.blockers.size(), previous.blockers.size() + 1);

    // The previous package here is still the Full Mix one. The reason names Spectrum, so its text
    // follows the family of the current request.
    const auto spectrum = assembler.assembleReanalysis (requestFor (RouteFamily::SPECTRUM), previous);
    EXPECT_EQ (spectrum.reanalysisReason, "re-analysis is defined for Stem and Mastering only; Spectrum has multiple "
                                          "subjects and no agreed rule for matching or aggregating them across captures");
    EXPECT_TRUE (spectrum.sealed);
}

TEST (Reanalysis, CapturesOfAnotherSectionOrSourceAreNotCompared)
{
    auto& tolerances = kickTolerances();
    const auto before = boxWithChip (7, 3, 10.0f);
    const auto previous = EvidenceAssembler (before, tolerances).assembleSealed (requestFor (RouteFamily::STEM, Intent::ANALYZE, 3));

    // One follow-up capture, set against the package of chip 3 from generation 7, with the refusal
    // expected for it.
    struct Case
    {
        const char* name;
        EvidenceBox after;
        int chip;
        std::string reason;
        bool sameSource;
    };

    // Each case changes one thing against the 10 s take of chip 3. A 12 s take keeps the source
    // but not the section; chip 4 keeps the length but not the source.
    const std::vector<Case> cases {
        { "same chip, 10 s then 12 s", boxWithChip (8, 3, 12.0f), 3, "different capture section", true },
        { "another chip", boxWithChip (8, 4, 10.0f), 4, "different source", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto package = EvidenceAssembler (c.after, tolerances)
                                 .assembleReanalysis (requestFor (RouteFamily::STEM, Intent::ANALYZE, c.chip), previous);
        EXPECT_TRUE (package.sealed);
        EXPECT_TRUE (package.reanalysisRequested);
        EXPECT_FALSE (package.reanalysisComparable);
        EXPECT_EQ (package.reanalysisReason, c.reason);
        // sameSource is filled in even when the comparison is refused, so a caller can tell a
        // moved section from another source.
        EXPECT_EQ (package.sameSource, c.sameSource);
        EXPECT_TRUE (package.changes.empty());
        EXPECT_EQ (package.blockers.back(), "reanalysis: captures are not comparable -- " + c.reason);
        EXPECT_GT (package.countWithVerdict(), 0);   // the current verdicts are kept
    }
}

TEST (Reanalysis, TheSameTakeIsUnchangedMetricByMetric)
{
    auto& tolerances = kickTolerances();
    const auto before = boxWithChip (7, 3, 10.0f);
    // Only the generation and capture id differ from the box before (8 and 108 against 7 and 107).
    // A new capture by itself must not count as changed audio.
    const auto after = boxWithChip (8, 3, 10.0f);
    const auto request = requestFor (RouteFamily::STEM, Intent::ANALYZE, 3);
    const auto previous = EvidenceAssembler (before, tolerances).assembleSealed (request);
    const auto package = EvidenceAssembler (after, tolerances).assembleReanalysis (request, previous);

    EXPECT_TRUE (package.sealed);
    EXPECT_TRUE (package.reanalysisComparable);
    EXPECT_TRUE (package.sameSource);
    EXPECT_TRUE (package.sameSection);
    EXPECT_FALSE (package.audioChanged);
    EXPECT_EQ (package.reanalysisReason, "");
    // Exact equality holds because identical fingerprints leave no difference to sum.
    EXPECT_EQ (package.fingerprintDistance, 0.0f);
    EXPECT_FALSE (contains (package.blockers, "reanalysis: captures are not comparable -- "));

    // One change per judged metric, each UNCHANGED.
    ASSERT_EQ ((int) package.changes.size(), package.countWithVerdict());

    for (const auto& change : package.changes)
    {
        EXPECT_EQ (change.status, ChangeStatus::UNCHANGED) << change.metric;
        EXPECT_EQ (change.delta, 0.0) << change.metric;
    }

    EXPECT_EQ (package.changes.front().metric, "stereo_correlation");
}

TEST (Reanalysis, AMovedValueIsClassifiedAgainstItsRange)
{
    // Only these two ranges exist, so only two metrics can be judged and the change list below has
    // two entries. Ranges are filed under the tolerance key "lufs_integrated", while the change
    // carries the metric name "integrated_lufs".
    ScriptedTolerances tolerances;
    tolerances.range ("master", "lufs_integrated", -14.0, -10.0, -12.0).range ("master", "stereo_width", 0.5, 0.7, 0.6);

    BoxBuilder before;
    before.master();
    const auto beforeBox = before.sealed();
    const auto request = requestFor (RouteFamily::MASTERING);
    const auto previous = EvidenceAssembler (beforeBox, tolerances).assembleSealed (request);

    auto record = tonvo::test::masterRecord (8);
    record.integratedLufs = -9.0f;   // from inside to above
    BoxBuilder after (8);
    after.masterFrom (record);
    const auto afterBox = after.sealed();
    const auto package = EvidenceAssembler (afterBox, tolerances).assembleReanalysis (request, previous);

    ASSERT_TRUE (package.reanalysisComparable) << package.reanalysisReason;
    // The size is asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ (package.changes.size(), 2u);
    EXPECT_EQ (package.changes[0].metric, "integrated_lufs");
    // The range ends at -10, so -9 lies 1 above it while the earlier value lay inside; leaving the
    // range is what makes the change DEGRADED.
    EXPECT_EQ (package.changes[0].status, ChangeStatus::DEGRADED);
    // The delta is taken between rounded values. The raw ones, -11.25 and -9.0, would give 2.25
    // and fail the 1e-9 margin.
    EXPECT_NEAR (package.changes[0].delta, 2.3, 1e-9);   // -11.3 rounded before, -9.0 after
    EXPECT_EQ (package.changes[1].metric, "stereo_width");
    EXPECT_EQ (package.changes[1].status, ChangeStatus::UNCHANGED);
}

TEST (Reanalysis, APreviousPackageWithoutAFingerprintComparesAgainstZeros)
{
    auto& tolerances = kickTolerances();
    const auto before = boxWithChip (7, 3, 10.0f);
    const auto after = boxWithChip (8, 3, 10.0f);
    const auto request = requestFor (RouteFamily::STEM, Intent::ANALYZE, 3);
    // Not const, because the fingerprint lane is taken out of the finished package below.
    auto previous = EvidenceAssembler (before, tolerances).assembleSealed (request);

    std::erase_if (previous.vectors, [] (const VectorLane& lane) { return lane.label == "signalFingerprint"; });
    // Confirms that the lane is gone before the comparison runs; otherwise the distance would be
    // that of two equal takes, 0.
    ASSERT_EQ (previous.findVectorLane ("chip:3", "signalFingerprint"), nullptr);

    const auto package = EvidenceAssembler (after, tolerances).assembleReanalysis (request, previous);

    // Sixteen shares of 1/16 against zeros: half of their sum.
    EXPECT_TRUE (package.reanalysisComparable);
    EXPECT_FLOAT_EQ (package.fingerprintDistance, 0.5f);
    // A missing fingerprint does not block the comparison. It shows as changed audio, although
    // both takes were built from the same values.
    EXPECT_TRUE (package.audioChanged);
}

TEST (Reanalysis, AMasteringFollowUpWithSupportingChipsIsNotCompared)
{
    BoxBuilder builder;
    builder.master().chip (1).chip (2);
    const auto box = builder.sealed();
    auto& tolerances = kickTolerances();
    const EvidenceAssembler assembler (box, tolerances);

    const auto previous = assembler.assembleSealed (requestFor (RouteFamily::MASTERING));
    auto followUp = requestFor (RouteFamily::MASTERING, Intent::FOLLOW_UP);
    // Each supporting chip becomes a subject beside the master, 1 + 2 = 3, and a comparison needs
    // exactly one subject on each side.
    followUp.supportingChips = { 1, 2 };
    const auto package = assembler.assembleReanalysis (followUp, previous);

    EXPECT_EQ (package.subjects.size(), 3u);
    EXPECT_FALSE (package.reanalysisComparable);
    // The previous package's count comes first and the current one second; the reversed case below
    // gives "3 and 1".
    EXPECT_EQ (package.reanalysisReason, "expected exactly one subject on each side, got 1 and 3");
    EXPECT_EQ (package.blockers.back(),
               "reanalysis: captures are not comparable -- expected exactly one subject on each side, got 1 and 3");
    EXPECT_TRUE (package.changes.empty());
    EXPECT_TRUE (package.sealed);

    // The other way round: the previous package had the supporting chips.
    const auto afterFollowUp = assembler.assembleReanalysis (requestFor (RouteFamily::MASTERING), package);
    EXPECT_EQ (afterFollowUp.subjects.size(), 1u);
    EXPECT_FALSE (afterFollowUp.reanalysisComparable);
    EXPECT_EQ (afterFollowUp.reanalysisReason, "expected exactly one subject on each side, got 3 and 1");
    EXPECT_TRUE (afterFollowUp.changes.empty());
}

TEST (Reanalysis, OnlyTheSameRoundedValueInTheSamePositionIsUnchanged)
{
    ScriptedTolerances tolerances;
    tolerances.range ("master", "lufs_integrated", -14.0, -10.0, -12.0);

    BoxBuilder before;
    before.master();
    const auto beforeBox = before.sealed();
    const auto request = requestFor (RouteFamily::MASTERING);
    const auto previous = EvidenceAssembler (beforeBox, tolerances).assembleSealed (request);

    // A second loudness and the status it should get against the first capture.
    struct Case
    {
        float lufs;
        ChangeStatus status;
    };

    // -11.25 shows as -11.3 before; every move of the shown value inside the range is a change.
    for (const auto& c : { Case { -11.26f, ChangeStatus::UNCHANGED }, Case { -11.0f, ChangeStatus::CHANGED_IN_SPEC },
                           Case { -11.5f, ChangeStatus::CHANGED_IN_SPEC } })
    {
        // With one decimal, -11.26 shows as -11.3, the same as before, so the raw difference of
        // 0.01 is no change. -11.0 moves up by 0.3, away from the ideal of -12, and -11.5 moves
        // down by 0.2, towards it. Both stay between -14 and -10 and get the same status, so the
        // direction does not matter.
        auto record = tonvo::test::masterRecord (8);
        record.integratedLufs = c.lufs;
        BoxBuilder after (8);
        after.masterFrom (record);
        const auto afterBox = after.sealed();
        const auto package = EvidenceAssembler (afterBox, tolerances).assembleReanalysis (request, previous);

        ASSERT_TRUE (package.reanalysisComparable) << package.reanalysisReason;
        ASSERT_EQ (package.changes.size(), 1u) << c.lufs;
        EXPECT_EQ (package.changes[0].metric, "integrated_lufs");
        EXPECT_EQ (package.changes[0].status, c.status) << c.lufs;
    }
}

TEST (Reanalysis, TheSideHoldsOnlyTheFieldsItCompares)
{
    BoxBuilder builder;
    builder.master();
    const auto box = builder.sealed();
    ScriptedTolerances tolerances;
    const auto package = EvidenceAssembler (box, tolerances).assembleSealed (requestFor (RouteFamily::MASTERING));

    // The side is rebuilt from the package alone; the box is not passed in.
    const auto side = reanalysisSideOf (package);
    EXPECT_EQ (side.identity.sourceKind, (std::uint8_t) SourceKind::masterBus);
    EXPECT_EQ (side.identity.sourceId, "master");
    // The transport positions and the capture id are not carried over and keep these unset values.
    EXPECT_EQ (side.identity.transportStartSample, -1);
    EXPECT_EQ (side.identity.transportEndSample, -1);
    EXPECT_EQ (side.identity.captureId, 0u);
    EXPECT_EQ (side.sampleRate, 48000.0);
    EXPECT_EQ (side.durationSec, 10.0f);
    EXPECT_EQ (side.activeRmsDb, -12.0f);
    EXPECT_EQ (side.stereoWidth, 0.6f);
    // Index 15 is the last of the sixteen shares. 1/16 is exact in binary, so plain equality is
    // enough.
    EXPECT_EQ (side.signalFingerprint[15], 1.0f / 16.0f);
    // The master's loudness is not copied into the side, so the field still equals that of a fresh
    // snapshot.
    EXPECT_EQ (side.integratedLufs, MeasurementCoreV2::Snapshot {}.integratedLufs);

    // Nothing measured leaves the defaults.
    const auto empty = reanalysisSideOf (EvidencePackage {});
    EXPECT_EQ (empty.identity.sourceId, "");
    EXPECT_EQ (empty.activeRmsDb, -120.0f);

    // A subject with no measurements: the source kind comes from the subject itself, while the
    // sample rate and level keep their defaults.
    PackageSubject chip;
    chip.key = "chip:4";
    chip.chip = 4;
    EvidencePackage chipPackage;
    chipPackage.subjects.push_back (chip);
    const auto chipSide = reanalysisSideOf (chipPackage);
    EXPECT_EQ (chipSide.identity.sourceKind, (std::uint8_t) SourceKind::readerSlot);
    EXPECT_EQ (chipSide.sampleRate, 0.0);
    EXPECT_EQ (chipSide.activeRmsDb, -120.0f);
}
