/*
 * Pins down how the box answers a request for one scalar: an accepted read carries the value with
 * its unit, source and provenance, a refused one carries zero and an exact sentence saying why. A
 * box is stamped with its capture first, then filled through the ingest calls, then asked through
 * masterScalar or chipScalar. Records of another generation are taken in and refused when read.
 * Refusals about the source (absent, stale, other generation) are kept apart from refusals about
 * the value (not carried, not asserted, wrong tier or scope).
 */
#include "evidence/box/EvidenceBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tonvo::evidence::Basis;
using tonvo::evidence::BoxSlot;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::Provenance;
using tonvo::evidence::ReaderTransportStatus;
using tonvo::evidence::slotDelayTimeMs;
using tonvo::evidence::slotIntegratedLufs;
using tonvo::evidence::slotLra;
using tonvo::evidence::slotMomentaryLufs;
using tonvo::evidence::slotPitchHz;
using tonvo::evidence::slotTransientIndexDb;

using tonvo::analyzer::ReaderWireSnapshot;
using tonvo::analyzer::RealtimeSnapshot;
using tonvo::analyzer::ValidLoudness;

namespace
{
    constexpr std::int32_t captureGeneration = 7;

    /** A master record of the box's capture with loudness and levels asserted, the
        loudness range carried but not asserted. */
    RealtimeSnapshot masterRecord (std::uint32_t generation = captureGeneration)
    {
        RealtimeSnapshot r;
        r.captureId = 70;
        r.generation = generation;
        r.sourceKind = 3;
        r.validityFlags.validLoudness = 1;
        r.validityFlags.validLevel = 1;
        // Even with this flag set the transient index is refused as diagnostic, so the refusal is
        // not about a missing assertion.
        r.validityFlags.validTransient = 1;
        r.integratedLufs = -11.25f;
        r.momentaryLufs = -9.0f;
        r.lra = 6.5f;
        r.transientIndexDb = 12.0f;
        return r;
    }

    /** A Reader wire of the given generation with its loudness asserted. */
    ReaderWireSnapshot chipWire (std::uint32_t generation)
    {
        ReaderWireSnapshot w;
        w.analysis_generation = generation;
        // Differs from the box's capture id 70, yet the chip is read as current: a wire is matched
        // to the box by its generation, not by this id.
        w.capture_id = 5;
        w.validity_mask = ValidLoudness;
        w.integrated_lufs = -18.5f;
        return w;
    }

    // Audio freshness follows the lease, so a stale lease from here is stale in both respects.
    ReaderTransportStatus lease (bool fresh)
    {
        ReaderTransportStatus t;
        t.slotActive = true;
        t.leaseFresh = fresh;
        t.audioFresh = fresh;
        return t;
    }

    struct BoxWithSources
    {
        BoxWithSources()
        {
            box.setCapture (70, captureGeneration);
            box.ingestMasterRealtime (masterRecord());
            // Reader slots count from 0 and chips from 1, so what goes in at slot 3 is asked for
            // as chip 4.
            box.ingestReaderWire (3, chipWire (captureGeneration), "Bass", lease (true));   // chip 4
        }

        EvidenceBox box;
    };
}

TEST (BoxScalarRead, AGatedInValueIsReadWithItsSlotUnitAndProvenance)
{
    BoxWithSources f;

    const auto master = f.box.masterScalar (slotIntegratedLufs);
    EXPECT_TRUE (master.ok);
    EXPECT_EQ (master.value, -11.25f);
    EXPECT_EQ (master.field, slotIntegratedLufs);
    EXPECT_EQ (master.unit, "LUFS");
    EXPECT_EQ (master.source, "master");
    EXPECT_EQ (master.provenance, Provenance::masterCoreV2);
    EXPECT_EQ (master.reason, "");

    const auto chip = f.box.chipScalar (4, slotIntegratedLufs);
    EXPECT_TRUE (chip.ok);
    EXPECT_EQ (chip.value, -18.5f);
    EXPECT_EQ (chip.source, "chip:4");
    EXPECT_EQ (chip.provenance, Provenance::readerWire);
    EXPECT_TRUE (f.box.chipGatedIn (4));
    EXPECT_TRUE (f.box.masterCurrent());
}

TEST (BoxScalarRead, ValueConditionsRefuseWithTheirLines)
{
    BoxWithSources f;
    f.box.master.scalars[slotPitchHz].basis = Basis::unknown;   // no ingest leaves a gated value unscoped

    struct Case { BoxSlot slot; const char* reason; };

    // One case for each ground of refusal: absent, transported but not asserted, diagnostic tier,
    // instantaneous basis. The sentences are compared whole, so rewording one breaks the test.
    for (const auto& c : std::vector<Case> {
             { slotDelayTimeMs,     "delay_time_ms is not carried by master core V2" },
             { slotLra,             "lra was transported but the core did not assert it" },
             { slotTransientIndexDb, "transient_index_db is diagnostic, not evidence -- it has no validity assertion of its own" },
             { slotMomentaryLufs,   "momentary_lufs is instantaneous, not a statistic about this capture" },
         })
    {
        const auto read = f.box.masterScalar (c.slot);
        EXPECT_FALSE (read.ok) << c.reason;
        // The record does hold -9 for momentary loudness and 6.5 for lra; a refused read must not
        // leak such a number to a caller who skips the ok check.
        EXPECT_EQ (read.value, 0.0f);
        EXPECT_EQ (read.reason, c.reason);
    }

    // masterRecord sets no pitch flag, so presence and validity are raised by hand. That leaves
    // the scope as the one thing that can refuse the value.
    f.box.master.scalars[slotPitchHz].present = f.box.master.scalars[slotPitchHz].valid = true;
    EXPECT_EQ (f.box.masterScalar (slotPitchHz).reason, "pitch_hz is unknown scope, not a statistic about this capture");
}

TEST (BoxScalarRead, SourceConditionsRefuseBeforeTheValueIsLookedAt)
{
    BoxWithSources f;
    // Each of these three chips has a single fault, a stale lease or a generation other than 7, so
    // the reason cannot come from anything else.
    f.box.ingestReaderWire (5, chipWire (captureGeneration), "Pad", lease (false));   // chip 6
    f.box.ingestReaderWire (6, chipWire (6), "Keys", lease (true));                   // chip 7
    f.box.ingestReaderWire (7, chipWire (0), "Vox", lease (true));                    // chip 8

    struct Case { int chip; const char* reason; };

    // Generation 0 is refused like any other mismatch, although the box's warnings give no line
    // for a chip that has it.
    for (const auto& c : std::vector<Case> {
             { 0,  "chip 0 is not in the box" },
             { 33, "chip 33 is not in the box" },
             { 5,  "chip 5 is not in the box" },
             { 6,  "chip 6 lease is not fresh -- possible zombie slot" },
             { 7,  "chip 7 generation 6 does not match capture generation 7" },
             { 8,  "chip 8 generation 0 does not match capture generation 7" },
         })
    {
        const auto read = f.box.chipScalar (c.chip, slotIntegratedLufs);
        EXPECT_FALSE (read.ok);
        EXPECT_EQ (read.reason, c.reason);
        // A refusal drops the provenance even for a chip that was ingested, while unit and source
        // still describe what was asked.
        EXPECT_EQ (read.provenance, Provenance::none);
        EXPECT_EQ (read.value, 0.0f);
        EXPECT_EQ (read.unit, "LUFS");
        EXPECT_EQ (read.source, "chip:" + std::to_string (c.chip));
    }

    EvidenceBox empty;
    empty.setCapture (70, captureGeneration);
    EXPECT_EQ (empty.masterScalar (slotIntegratedLufs).reason, "no master measurement was ingested");

    // The same box moves from having no master to having one of generation 6, and the reason
    // changes with it.
    empty.ingestMasterRealtime (masterRecord (6));
    EXPECT_EQ (empty.masterScalar (slotIntegratedLufs).reason, "the master snapshot is not from capture generation 7");

    // Generations print as their unsigned 32 bits.
    EvidenceBox wrapped;
    // As a signed number -1 has all 32 bits set, which printed unsigned is 2^32 - 1 = 4294967295.
    wrapped.setCapture (70, -1);
    wrapped.ingestMasterRealtime (masterRecord (5));
    EXPECT_EQ (wrapped.masterScalar (slotIntegratedLufs).reason, "the master snapshot is not from capture generation 4294967295");
}
