/*
 * Pushes records through TraceRing and checks what is stored, refused, dropped, overwritten and
 * drained. A push passes the enable switch and the generation filter, takes the next write
 * position and fills the slot that position wraps to. A drain walks the read position forward,
 * copies ready records out and frees their slots. Slot states link the two sides: 0 is free, 1
 * being written, 2 ready and 3 being read, and some cases force a state to imitate another thread.
 * The first cases cover the record's text fields and the name tables, the last two the shared
 * module ring.
 */
#include "platform/trace/TraceRing.h"
#include "platform/trace/TracedMetrics.h"

#include "tests/evidence/ChainTraceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::isTracedMetric;
using tonvo::platform::tracedMetrics;
using tonvo::platform::TraceHop;
using tonvo::platform::traceHopName;
using tonvo::platform::TraceRing;
using tonvo::platform::traceRing;

using tonvo::test::makeTraceRing;
using tonvo::test::traceRecord;
using tonvo::test::TraceRingTestAccess;

namespace
{
    // The buffer holds a full ring, so one drainReady() call can take whatever is ready. The
    // vector is then cut to the returned count, which removes the unused cleared records.
    std::vector<ChainTraceRecord> drainAll (TraceRing& ring)
    {
        std::vector<ChainTraceRecord> out (TraceRing::capacity);
        out.resize ((std::size_t) ring.drainReady (out));
        return out;
    }
}

//==============================================================================
TEST (ChainTraceRecord, IsClearedWithDecimalsMinusOne)
{
    const ChainTraceRecord record;
    EXPECT_EQ (record.generation, 0u);
    EXPECT_EQ (record.stamp, 0u);
    EXPECT_EQ (record.hop, 0u);
    EXPECT_EQ (record.sourceText(), "");
    EXPECT_EQ (record.printedText(), "");
    EXPECT_EQ (record.value, 0.0);
    EXPECT_EQ (record.sequence, 0u);
    // Zero is a valid number of decimals, so -1 stands for a record without printed text.
    EXPECT_EQ (record.decimals, -1);
}

TEST (ChainTraceRecord, TextFieldsAreCutAtCharacterBoundariesAndKeptValid)
{
    ChainTraceRecord record;
    record.setSource ("chip:4-abcdefghijklmnopq"); // 25 characters
    // Nineteen bytes of text fit in the source field: the seven of "chip:4-" and twelve letters.
    EXPECT_EQ (record.sourceText(), "chip:4-abcdefghijkl");

    // "dB" and six 'ü' (2 bytes each) are 14 bytes; of the 11 that fit, "dB" and four
    // 'ü' take 10, and the fifth 'ü' is left out whole rather than cut in half.
    record.setUnit ("dB\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC");
    EXPECT_EQ (record.unitText(), "dB\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC");
    // The terminator comes straight after the tenth byte, so not even the first byte of the fifth
    // 'ü' was written.
    EXPECT_EQ (record.unit[10], 0);

    // A stray continuation byte and a cut sequence are replaced, never copied.
    record.setMetric ("a\x80" "b\xE2\x82");
    // Each bad run becomes U+FFFD, which is three bytes long (EF BF BD). The text can therefore
    // grow, here from five bytes to eight, so the size limit has to be applied to the repaired
    // text.
    EXPECT_EQ (record.metricText(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");

    // A field without its NUL (a record built elsewhere) is read only to its end.
    std::memset (record.text, 'x', sizeof (record.text));
    // The length must come from the array size when no NUL is found, or the read would run on into
    // the fields behind it.
    EXPECT_EQ (record.printedText().size(), ChainTraceRecord::textSize);
}

TEST (TraceHop, NamesTheSixStagesAndNothingElse)
{
    // The index is the hop number. Positions 0 and 7 lie just outside the six stages and must both
    // give "NONE".
    const char* expected[] = { "NONE", "PRODUCER", "PUBLISH", "TRANSPORT_READ", "BOX", "EVIDENCE", "PAYLOAD", "NONE" };

    for (int hop = 0; hop <= 7; ++hop)
        EXPECT_STREQ (traceHopName (hop), expected[hop]) << hop;

    EXPECT_STREQ (traceHopName (-1), "NONE");
    EXPECT_STREQ (traceHopName (TraceHop::TRANSPORT_READ), "TRANSPORT_READ");
}

TEST (TracedMetrics, AreTheEightInContractOrder)
{
    // The size is asserted first because the lines below index into the table.
    ASSERT_EQ (tracedMetrics.size(), 8u);
    EXPECT_STREQ (tracedMetrics.front().metric, "integrated_lufs");
    EXPECT_STREQ (tracedMetrics[5].unit, "dB/oct");
    EXPECT_STREQ (tracedMetrics.back().metric, "stereo_correlation");
    EXPECT_STREQ (tracedMetrics.back().unit, "-1..1");

    EXPECT_TRUE (isTracedMetric ("attack_time_ms"));
    EXPECT_FALSE (isTracedMetric ("transient_index_db")); // the Reader logs it, no contract expects it
    EXPECT_FALSE (isTracedMetric ("integrated_lufs "));
    // A null name is a valid question with the answer false, so callers need not check for it.
    EXPECT_FALSE (isTracedMetric (nullptr));
}

//==============================================================================
TEST (TraceRing, RefusesEverythingUncountedWhileDisabled)
{
    auto ring = makeTraceRing (false);

    EXPECT_FALSE (ring->push (traceRecord (0, -14.5)));
    EXPECT_FALSE (ring->logMetric (TraceHop::PRODUCER, 0, 1, "chip:4", "integrated_lufs", "LUFS", -14.5, 2));
    EXPECT_FALSE (ring->logPayload (0, 1, "chip:4", "integrated_lufs", "LUFS", -14.5, "-14.5", 1));

    // A refusal by the switch takes no write position and is not a drop. The drop count therefore
    // speaks only of pushes that were let in and met a busy slot.
    EXPECT_EQ (ring->getWriteCount(), 0u);
    EXPECT_EQ (ring->getDropped(), 0u);
    EXPECT_EQ (ring->getOverwritten(), 0u);
    EXPECT_EQ (ring->countReady(), 0u);
}

TEST (TraceRing, GenerationFilterRefusesWithoutCounting)
{
    auto ring = makeTraceRing();
    ring->setGenerationFilter (true, 5);

    EXPECT_FALSE (ring->push (traceRecord (4, -14.5)));
    EXPECT_EQ (ring->getWriteCount(), 0u);
    EXPECT_EQ (ring->getDropped(), 0u);

    EXPECT_TRUE (ring->push (traceRecord (5, -14.5)));

    // With the filter off, the generation passed along is ignored: generation 4 is stored although
    // the value is still 5. The write count of 2 leaves out the earlier refusal.
    ring->setGenerationFilter (false, 5);
    EXPECT_TRUE (ring->push (traceRecord (4, -14.5)));
    EXPECT_EQ (ring->getWriteCount(), 2u);
}

TEST (TraceRing, The32769thPushWithoutADrainOverwritesTheFirstRecord)
{
    auto ring = makeTraceRing();

    // The bound is <= on purpose: capacity + 1 pushes, with the last one wrapping onto slot 0.
    // Each value equals its push index, so the drain below can show which record was lost.
    for (std::size_t i = 0; i <= TraceRing::capacity; ++i)
        ASSERT_TRUE (ring->push (traceRecord (0, (double) i)));

    // The write count keeps running past the capacity; only the slot index wraps.
    EXPECT_EQ (ring->getWriteCount(), TraceRing::capacity + 1);
    EXPECT_EQ (ring->getOverwritten(), 1u);
    EXPECT_EQ (ring->getDropped(), 0u);

    const auto drained = drainAll (*ring);
    ASSERT_EQ (drained.size(), TraceRing::capacity);

    // The first record is gone; the rest come out in push order.
    for (std::size_t i = 0; i < drained.size(); ++i)
        ASSERT_EQ (drained[i].value, (double) (i + 1)) << i;

    // The read count ends one above the number of drained records, because the reader also moves
    // past position 0, whose record was overwritten.
    EXPECT_EQ (ring->getReadCount(), TraceRing::capacity + 1);
}

TEST (TraceRing, APushOntoABusySlotIsDropped)
{
    for (std::uint32_t busy : { 1u, 3u }) // being written, being read
    {
        auto ring = makeTraceRing();
        // The state is set before the first push because that push lands on slot 0.
        TraceRingTestAccess::setState (*ring, 0, busy);

        EXPECT_FALSE (ring->push (traceRecord (0, -14.5))) << busy;
        EXPECT_EQ (ring->getDropped(), 1u);
        // A dropped push still uses up its write position. This is what lets the next push go to
        // slot 1 instead of meeting the same busy slot again.
        EXPECT_EQ (ring->getWriteCount(), 1u);
        EXPECT_EQ (ring->getOverwritten(), 0u);
        EXPECT_EQ (TraceRingTestAccess::state (*ring, 0), busy); // the owner's slot is left alone

        // The next position is free and stores normally.
        EXPECT_TRUE (ring->push (traceRecord (0, -13.0)));
        // The drain passes position 0, whose slot is not ready, and returns the one record stored
        // behind it.
        const auto drained = drainAll (*ring);
        ASSERT_EQ (drained.size(), 1u);
        EXPECT_EQ (drained[0].value, -13.0);
    }
}

TEST (TraceRing, DrainsInPushOrderAndFreesTheSlots)
{
    auto ring = makeTraceRing();

    EXPECT_EQ (drainAll (*ring).size(), 0u);
    EXPECT_EQ (ring->getReadCount(), 0u);

    for (double value : { -14.5, -1.0, 0.25 })
        ASSERT_TRUE (ring->push (traceRecord (0, value)));

    // Without room in the buffer nothing moves.
    EXPECT_EQ (ring->drainReady ({}), 0);
    // An empty buffer must leave the read position alone, or the three records would be skipped
    // without being delivered.
    EXPECT_EQ (ring->getReadCount(), 0u);

    const auto drained = drainAll (*ring);
    ASSERT_EQ (drained.size(), 3u);
    EXPECT_EQ (drained[0].value, -14.5);
    EXPECT_EQ (drained[1].value, -1.0);
    EXPECT_EQ (drained[2].value, 0.25);
    EXPECT_EQ (drained[0].sourceText(), "chip:4");
    EXPECT_EQ (ring->getReadCount(), 3u);
    EXPECT_EQ (ring->countReady(), 0u);

    for (std::size_t slot = 0; slot < 3; ++slot)
        EXPECT_EQ (TraceRingTestAccess::state (*ring, slot), 0u);

    // A smaller buffer takes what fits; the next drain goes on from there.
    for (double value : { 1.0, 2.0, 3.0 })
        ASSERT_TRUE (ring->push (traceRecord (0, value)));

    // Positions 3 and 4 go into this buffer and the read position stops at 5, so the next drain
    // starts with the value 3.0.
    std::vector<ChainTraceRecord> two (2);
    EXPECT_EQ (ring->drainReady (two), 2);
    EXPECT_EQ (two[1].value, 2.0);
    const auto rest = drainAll (*ring);
    ASSERT_EQ (rest.size(), 1u);
    EXPECT_EQ (rest[0].value, 3.0);
}

TEST (TraceRing, ADrainPassesOverASlotStillBeingWrittenForGood)
{
    auto ring = makeTraceRing();
    ASSERT_TRUE (ring->push (traceRecord (0, 1.0)));
    ASSERT_TRUE (ring->push (traceRecord (0, 2.0)));
    // The push had left the slot ready, state 2. Setting it back to 1 makes the drain see an
    // unfinished record in front of a finished one.
    TraceRingTestAccess::setState (*ring, 0, 1); // as if a producer were still copying

    auto drained = drainAll (*ring);
    ASSERT_EQ (drained.size(), 1u);
    EXPECT_EQ (drained[0].value, 2.0);

    TraceRingTestAccess::setState (*ring, 0, 2); // that producer finishes
    EXPECT_EQ (drainAll (*ring).size(), 0u);     // position 0 is not revisited
    // countReady() looks at slot states, not at the read position, so it still counts this record
    // although drains have moved past it.
    EXPECT_EQ (ring->countReady(), 1u);
}

TEST (TraceRing, LogMetricAndLogPayloadFillTheRecord)
{
    auto ring = makeTraceRing();

    // The null unit is stored as empty text. The source is longer than its field and is cut to 19
    // bytes, as setSource() does.
    EXPECT_TRUE (ring->logMetric (TraceHop::TRANSPORT_READ, 7, 42, "chip:12345678901234567890", "true_peak_db", nullptr, -1.25, 14));
    EXPECT_TRUE (ring->logPayload (7, 42, "master", "integrated_lufs", "LUFS", -14.53, "-14.5", 1));

    const auto drained = drainAll (*ring);
    ASSERT_EQ (drained.size(), 2u);

    const auto& metric = drained[0];
    EXPECT_EQ (metric.generation, 7u);
    EXPECT_EQ (metric.stamp, 42u);
    EXPECT_EQ (metric.getHop(), TraceHop::TRANSPORT_READ);
    EXPECT_EQ (metric.sourceText(), "chip:12345678901234");
    EXPECT_EQ (metric.metricText(), "true_peak_db");
    EXPECT_EQ (metric.unitText(), "");
    EXPECT_EQ (metric.value, -1.25);
    EXPECT_EQ (metric.sequence, 14u);
    EXPECT_EQ (metric.printedText(), "");
    EXPECT_EQ (metric.decimals, -1);

    const auto& payload = drained[1];
    EXPECT_EQ (payload.getHop(), TraceHop::PAYLOAD);
    EXPECT_EQ (payload.sourceText(), "master");
    EXPECT_EQ (payload.unitText(), "LUFS");
    // The value stays at full precision, -14.53, beside the printed "-14.5", so a reader of the
    // trace can see what rounding did.
    EXPECT_EQ (payload.value, -14.53);
    EXPECT_EQ (payload.sequence, 0u);
    EXPECT_EQ (payload.printedText(), "-14.5");
    EXPECT_EQ (payload.decimals, 1);
}

TEST (TraceRing, ResetFreesSlotsAndCountersButKeepsTheSwitch)
{
    auto ring = makeTraceRing();
    ring->setGenerationFilter (true, 3);

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (ring->push (traceRecord (3, (double) i)));

    // The five pushes used slots 0 to 4, so the sixth meets the busy slot 5 and gives reset() a
    // drop count and a stuck state to clear.
    TraceRingTestAccess::setState (*ring, 5, 1);
    EXPECT_FALSE (ring->push (traceRecord (3, 5.0)));
    EXPECT_EQ (drainAll (*ring).size(), 5u);
    ASSERT_EQ (ring->getDropped(), 1u);

    ring->reset();
    EXPECT_EQ (ring->getWriteCount(), 0u);
    EXPECT_EQ (ring->getReadCount(), 0u);
    EXPECT_EQ (ring->getDropped(), 0u);
    EXPECT_EQ (ring->getOverwritten(), 0u);
    // Reset frees even a slot marked as being written; it does not wait for an owner to finish.
    EXPECT_EQ (TraceRingTestAccess::state (*ring, 5), 0u);
    EXPECT_TRUE (ring->isEnabled());
    EXPECT_TRUE (ring->isFilterOn());
    EXPECT_EQ (ring->getFilterGeneration(), 3u);

    // The next push lands on slot 0 again.
    ASSERT_TRUE (ring->push (traceRecord (3, 9.0)));
    // State 2 on slot 0 shows that positions restart at zero.
    EXPECT_EQ (TraceRingTestAccess::state (*ring, 0), 2u);
    const auto drained = drainAll (*ring);
    ASSERT_EQ (drained.size(), 1u);
    EXPECT_EQ (drained[0].value, 9.0);
}

TEST (TraceRing, ClearDroppedZeroesOnlyTheDropCount)
{
    auto ring = makeTraceRing();
    TraceRingTestAccess::setState (*ring, 0, 3);
    EXPECT_FALSE (ring->push (traceRecord (0, 1.0)));
    ASSERT_EQ (ring->getDropped(), 1u);

    ring->clearDropped();
    EXPECT_EQ (ring->getDropped(), 0u);
    // The write count must survive, since it also decides which slot the next push takes.
    EXPECT_EQ (ring->getWriteCount(), 1u);
}

TEST (TraceRing, TheModuleRingIsCreatedOnceClearedAndDisabled)
{
    auto& ring = tonvo::test::sandboxedTraceRing();
    EXPECT_EQ (&ring, &traceRing());
    EXPECT_FALSE (ring.isEnabled());
    EXPECT_TRUE (ring.isFilterOn());
    EXPECT_EQ (ring.getFilterGeneration(), 0u);
    EXPECT_EQ (ring.getWriteCount(), 0u);

    // Left dirty on purpose: the sandbox puts it back for the next case.
    ring.setEnabled (true);
    // Enabling alone would not be enough: the filter is on for generation 0, and the record below
    // carries generation 1.
    ring.setGenerationFilter (false, 0);
    EXPECT_TRUE (ring.logMetric (TraceHop::BOX, 1, 1, "master", "lra", "LU", 6.0, 0));
}

// Pairs with the case above, which leaves the ring enabled, unfiltered and holding a record. Run
// alone it also passes, but then it proves less.
TEST (TraceRing, TheModuleRingIsBackAsCreatedInTheNextCase)
{
    auto& ring = tonvo::test::sandboxedTraceRing();
    EXPECT_FALSE (ring.isEnabled());
    EXPECT_TRUE (ring.isFilterOn());
    EXPECT_EQ (ring.getWriteCount(), 0u);
    EXPECT_EQ (ring.countReady(), 0u);
}
