/*
 * Reads scalars and vectors back out of an evidence box and pins when a read is refused, in which
 * words, and what a refused result still contains. BoxBuilder assembles each box, and every read
 * answers with ok, a reason and its data, so a refusal is an ordinary return value. The first test
 * walks a table of conditions, the second inspects refused vectors, and the last two check that
 * accepted reads deliver their own source's values without range checks.
 */
#include "tests/evidence/BoxBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using tonvo::evidence::Basis;
using tonvo::evidence::BoxSlot;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::Provenance;
using tonvo::evidence::slotDelayTimeMs;
using tonvo::evidence::slotIntegratedLufs;
using tonvo::evidence::slotLra;
using tonvo::evidence::slotMomentaryLufs;
using tonvo::evidence::slotStereoCorrelation;
using tonvo::evidence::slotTransientIndexDb;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidLra;

using tonvo::test::BoxBuilder;
using tonvo::test::measuredBits;

namespace
{
    /** What a read gave, scalar or vector alike. */
    struct Outcome
    {
        // The table expects ok exactly when the reason is empty.
        bool ok;
        std::string reason;
    };

    // A template because scalar reads and vectors of different lengths return different types; ok
    // and reason are the members used here.
    template <typename Read>
    Outcome outcomeOf (const Read& read) { return { read.ok, read.reason }; }

    /** Capture 7: a master without the loudness range and band bits, chip 3 gated in,
        chip 4 of generation 6, chip 5 of generation 0, chip 6 stale, and references 1
        (measured) and 2 (loaded, not measured). */
    EvidenceBox mixedBox()
    {
        BoxBuilder b (7);
        // The cast widens the bits before they are inverted. Inverting a 32-bit unsigned value and
        // widening it afterwards would clear the upper half of the mask and drop unrelated
        // validity bits.
        b.master ({ .validity = measuredBits & ~(std::uint64_t) (ValidLra | ValidBands) });
        // Against capture 7, generation 6 is an older capture and 0 means none was given; both are
        // refused by the same comparison. Chip 6 differs only in its lease, which isolates the
        // staleness refusal.
        b.chip (3).chip (4, { .generation = 6 }).chip (5, { .generation = 0 }).chip (6, { .leaseFresh = false });
        b.reference (1).unmeasuredReference (2, "no retained snapshot");
        return b.sealed();
    }
}

//==============================================================================
TEST (BoxReads, EachConditionRefusesWithItsOneLine)
{
    const auto box = mixedBox();

    // Has an ERB spectrum of generation 5 but no capture and no master measurement, so it serves
    // both the generation mismatch and the missing master cases.
    BoxBuilder unstamped (0);
    unstamped.masterErb (true, 5);
    const auto noCapture = unstamped.sealed();

    // Reads are stored as callables and run later in the loop. The lambdas capture the boxes by
    // reference, so both boxes must outlive the table.
    struct Case
    {
        const char* what;
        std::function<Outcome()> read;
        std::string reason;   // empty: the read passes
    };

    // Scalar and vector reads word some refusals differently: a stale lease adds "possible zombie
    // slot" and an unmeasured reference adds its cause only for scalars. The gate on the source
    // comes before the question of diagnostics, so chip 4 reports its generation even when
    // diagnostics are allowed. Slots outside the table, 51 and -1, are named "unknown" and refused
    // instead of being used as an index. The measured reference case combines two reads into one
    // ok and supplies the empty reason itself.
    const std::vector<Case> cases {
        { "a slot the master's transport never carries",
          [&] { return outcomeOf (box.masterScalar (slotDelayTimeMs)); }, "delay_time_ms is not carried by master core V2" },
        { "a carried, unasserted scalar",
          [&] { return outcomeOf (box.masterScalar (slotLra)); }, "lra was transported but the core did not assert it" },
        { "a carried, unasserted vector",
          [&] { return outcomeOf (box.masterBandDb()); }, "bandDb was transported but is not asserted valid" },
        { "a diagnostic scalar",
          [&] { return outcomeOf (box.chipScalar (3, slotTransientIndexDb)); },
          "transient_index_db is diagnostic, not evidence -- it has no validity assertion of its own" },
        { "a diagnostic scalar read with diagnostics",
          [&] { return outcomeOf (box.chipScalarWithDiagnostics (3, slotTransientIndexDb)); }, "" },
        { "a diagnostic scalar of a chip that is not gated in",
          [&] { return outcomeOf (box.chipScalarWithDiagnostics (4, slotTransientIndexDb)); },
          "chip 4 generation 6 does not match capture generation 7" },
        { "an evidence scalar with diagnostics is the plain read",
          [&] { return outcomeOf (box.chipScalarWithDiagnostics (3, slotLra)); }, "" },
        { "an instantaneous scalar",
          [&] { return outcomeOf (box.masterScalar (slotMomentaryLufs)); },
          "momentary_lufs is instantaneous, not a statistic about this capture" },
        { "a chip of an older capture, scalar",
          [&] { return outcomeOf (box.chipScalar (4, slotIntegratedLufs)); }, "chip 4 generation 6 does not match capture generation 7" },
        { "a chip of an older capture, vector",
          [&] { return outcomeOf (box.chipBandDb (4)); }, "chip 4 generation 6 does not match capture generation 7" },
        { "a chip without a generation, scalar",
          [&] { return outcomeOf (box.chipScalar (5, slotIntegratedLufs)); }, "chip 5 generation 0 does not match capture generation 7" },
        { "a chip without a generation, vector",
          [&] { return outcomeOf (box.chipErbBandDb (5)); }, "chip 5 generation 0 does not match capture generation 7" },
        { "a stale chip, scalar",
          [&] { return outcomeOf (box.chipScalar (6, slotIntegratedLufs)); }, "chip 6 lease is not fresh -- possible zombie slot" },
        { "a stale chip, vector",
          [&] { return outcomeOf (box.chipBandCorrelation (6)); }, "chip 6 lease is not fresh" },
        { "a chip outside the box, vector",
          [&] { return outcomeOf (box.chipSignalFingerprint (33)); }, "chip 33 is not in the box" },
        { "a gated-in chip's ERB bands",
          [&] { return outcomeOf (box.chipErbBandDb (3)); }, "" },
        { "the master ERB spectrum of a box without a capture",
          [&] { return outcomeOf (noCapture.masterErbBandDb()); },
          "the master ERB spectrum was measured for capture generation 5, not 0" },
        { "a master ERB spectrum that was never filed",
          [&] { return outcomeOf (box.masterErbBandDb()); }, "the master ERB spectrum carries no capture generation" },
        { "an unmeasured reference, scalar",
          [&] { return outcomeOf (box.referenceScalar (2, slotIntegratedLufs)); },
          "reference 2 is loaded but not measured: no retained snapshot" },
        { "an unmeasured reference, vector",
          [&] { return outcomeOf (box.referenceBandDb (2)); }, "reference 2 is loaded but not measured" },
        { "an empty reference slot, scalar",
          [&] { return outcomeOf (box.referenceScalar (3, slotIntegratedLufs)); }, "reference 3 is not loaded" },
        { "a reference number outside 1..3, vector",
          [&] { return outcomeOf (box.referenceSignalFingerprint (4)); }, "reference 4 is not loaded" },
        { "a measured reference, scalar and vector",
          [&] { return Outcome { box.referenceScalar (1, slotIntegratedLufs).ok && box.referenceBandFraction (1).ok, "" }; }, "" },
        { "a master vector of a box without a master",
          [&] { return outcomeOf (noCapture.masterSignalFingerprint()); }, "no master measurement was ingested" },
        { "a slot past the table, read through a gated-in chip",
          [&] { return outcomeOf (box.chipScalar (3, (BoxSlot) 51)); }, "unknown is not carried by reader wire" },
        { "a negative slot, read through the master",
          [&] { return outcomeOf (box.masterScalar ((BoxSlot) -1)); }, "unknown is not carried by master core V2" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = c.read();
        // The expected ok is derived from the reason, so a row cannot contradict itself; an
        // unexpected pass and an unexpected refusal both fail here.
        EXPECT_EQ (outcome.ok, c.reason.empty()) << c.what;
        EXPECT_EQ (outcome.reason, c.reason) << c.what;
    }
}

// Zero is a plausible level or correlation, so callers must test ok before using values. Unit,
// field and source are filled in regardless, which lets a refusal be reported without knowing
// which read was made.
TEST (BoxReads, ARefusedVectorReadHoldsZerosButKeepsItsUnitAndField)
{
    const auto box = mixedBox();

    // Refused at the chip's gate, before the vector itself is considered, so provenance and basis
    // stay at none and unknown.
    const auto stale = box.chipBandCorrelation (6);
    EXPECT_FALSE (stale.ok);
    EXPECT_EQ (stale.values, (std::array<float, 4> {}));
    EXPECT_EQ (stale.provenance, Provenance::none);
    EXPECT_EQ (stale.basis, Basis::unknown);
    EXPECT_EQ (stale.unit, "-1..1");
    EXPECT_EQ (stale.field, "bandCorrelation");
    EXPECT_EQ (stale.source, "chip:6");

    // Refused for its value: the vector's provenance and basis are reported, not its values.
    const auto unasserted = box.masterBandDb();
    EXPECT_EQ (unasserted.values, (std::array<float, 7> {}));
    EXPECT_EQ (unasserted.provenance, Provenance::masterCoreV2);
    EXPECT_EQ (unasserted.basis, Basis::captureWindow);
    EXPECT_EQ (unasserted.unit, "dBFS");

    // The field is named after the read, masterErbBandDb, whereas the band correlation read
    // reports plain bandCorrelation.
    const auto erb = box.masterErbBandDb();
    EXPECT_EQ (erb.unit, "dB");
    EXPECT_EQ (erb.field, "masterErbBandDb");
    EXPECT_EQ (erb.source, "master");

    // Reference 2 has no measurement at all, so these units come from the kind of vector requested
    // and not from stored data.
    EXPECT_EQ (box.referenceBandFraction (2).unit, "0..1");
    EXPECT_EQ (box.referenceSignalFingerprint (2).unit, "-");
    EXPECT_EQ (box.referenceSignalFingerprint (2).field, "signalFingerprint");
}

TEST (BoxReads, APassedReadCopiesTheValuesOfItsOwnSource)
{
    BoxBuilder b;
    b.fullMix();
    const auto box = b.sealed();

    const auto chip2 = box.chipErbBandDb (2);
    ASSERT_TRUE (chip2.ok);
    // Chips are numbered from 1 but stored from index 0, so chip 2 is chips[1]. Reading chips[2]
    // here would compare against the neighbour.
    EXPECT_EQ (chip2.values, box.chips[1].erbBandDb.values);
    // A fixed number backs up the comparison above, which two arrays of zeros would also satisfy.
    EXPECT_EQ (chip2.values[0], -32.0f);
    EXPECT_EQ (chip2.provenance, Provenance::readerWire);
    EXPECT_EQ (chip2.basis, Basis::captureWindow);
    EXPECT_EQ (chip2.source, "chip:2");

    const auto master = box.masterErbBandDb();
    ASSERT_TRUE (master.ok);
    // Index 33 is the last of the 34 ERB bands, so a copy that stopped early would show here.
    EXPECT_EQ (master.values[33], -53.0f);

    EXPECT_EQ (box.masterBandFraction().values, box.master.bandFraction.values);
    EXPECT_EQ (box.chipBandFraction (1).values, box.chips[0].bandFraction.values);
    EXPECT_EQ (box.chipScalar (2, slotIntegratedLufs).value, -20.0f);
}

TEST (BoxReads, ReadsDoNotRangeCheckValues)
{
    // Box values come from another process: a value out of its range reads as it came,
    // but a NaN in an asserted capture slot was refused at ingest (not valid).
    BoxBuilder b;
    // Generation 7 has to agree with the builder's capture; otherwise both reads would be refused
    // by the generation check and the values would not be tested.
    auto wire = tonvo::test::chipWire (1, 7);
    wire.stereo_correlation = std::numeric_limits<float>::quiet_NaN();
    // Far outside the -1..1 unit of this vector, yet finite, so it is expected back unchanged as
    // 7.0. Range checking is left to whoever uses the value.
    wire.band_correlation[0] = 7.0f;
    b.chipFrom (1, wire, "Odd");

    // Reads the box without sealing it first: sealing stops further writes and is not a
    // precondition for reading.
    const auto read = b.box().chipScalar (1, slotStereoCorrelation);
    EXPECT_FALSE (read.ok);
    EXPECT_TRUE (b.box().chipBandCorrelation (1).ok);
    EXPECT_EQ (b.box().chipBandCorrelation (1).values[0], 7.0f);
}
