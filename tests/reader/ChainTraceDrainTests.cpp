/*
 * Checks how trace records and drop counts in a shared ring turn into tab-separated text. A drain
 * takes the waiting records out of the ring, formats them, and adds a drop line when the ring's
 * counter has moved since that drain last looked. The read position belongs to the ring, but the
 * last seen drop count belongs to the drain, so two drains share the records and still count drops
 * separately. The file test runs the same path through to disk.
 */
#include "reader/ChainTraceDrain.h"

#include "tests/evidence/ChainTraceTestSupport.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <vector>

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::TraceHop;
using tonvo::platform::TraceRing;

using tonvo::reader::ChainTraceDrain;
using tonvo::test::TraceRingTestAccess;

namespace
{
    class Drain : public testing::Test
    {
    protected:
        /** n pushes that land on a busy slot: the ring's dropped counter goes up by n. */
        void drop (int n)
        {
            for (int i = 0; i < n; ++i)
            {
                // The slot is worked out again on each pass because it has to be the one the next
                // push will try. Its state goes back to 0 afterwards, otherwise later pushes in
                // the test would be refused too.
                const auto slot = (std::size_t) (ring->getWriteCount() % TraceRing::capacity);
                TraceRingTestAccess::setState (*ring, slot, 1);
                ASSERT_FALSE (ring->push (tonvo::test::traceRecord (1, 0.0)));
                TraceRingTestAccess::setState (*ring, slot, 0);
            }
        }

        std::string collect() { return drain.collect (*ring, buffer); }

        std::unique_ptr<TraceRing> ring = tonvo::test::makeTraceRing();
        // As many records as the ring has slots, so one collect can empty a full ring.
        std::vector<ChainTraceRecord> buffer = std::vector<ChainTraceRecord> (TraceRing::capacity);
        ChainTraceDrain drain;
    };
}

TEST_F (Drain, RecordsBecomeOneTabSeparatedLineEach)
{
    // Widening 0.1f to double gives 0.10000000149011612, and the line must show those digits and
    // not a rounded 0.1. The other records use the largest 32-bit and 64-bit values to show that
    // no column is narrowed or turned negative.
    auto producer = tonvo::test::traceRecord (7, (double) 0.1f, TraceHop::PRODUCER, "chip:4", "integrated_lufs", 12);
    auto published = tonvo::test::traceRecord (7, -14.5, TraceHop::PUBLISH, "chip:4", "integrated_lufs", 12);
    auto peak = tonvo::test::traceRecord (4294967295u, (double) -3.25f, TraceHop::PUBLISH, "chip:32", "sample_peak_db", 4294967295u);
    published.stamp = 18446744073709551615ull;
    peak.setUnit ("dBFS");
    peak.setText ("-3.3");
    peak.decimals = 1;

    for (const auto& record : { producer, published, peak })
        ASSERT_TRUE (ring->push (record));

    EXPECT_EQ (collect(),
               "7\t1\t1\tchip:4\tintegrated_lufs\tLUFS\t0.10000000149011612\t-1\t-\t12\n"
               "7\t18446744073709551615\t2\tchip:4\tintegrated_lufs\tLUFS\t-14.5\t-1\t-\t12\n"
               "4294967295\t1\t2\tchip:32\tsample_peak_db\tdBFS\t-3.25\t1\t-3.3\t4294967295\n");

    EXPECT_EQ (collect(), "") << "each record is written once";
    EXPECT_EQ (ring->getReadCount(), 3u);
}

TEST_F (Drain, DropLinesCountWhatTheRingRefusedSinceTheLastDrain)
{
    drop (5);
    EXPECT_EQ (collect(), "# dropped 5\n");
    EXPECT_EQ (drain.lastDroppedCount(), 5u);

    // Unchanged: nothing to say.
    EXPECT_EQ (collect(), "");

    // 5 then 7: the difference, after the drain's records.
    ASSERT_TRUE (ring->push (tonvo::test::traceRecord (1, -20.0)));
    // The counter now stands at 7 and the drain remembers 5, so the line says 2.
    drop (2);
    EXPECT_EQ (collect(), "1\t1\t1\tchip:4\tintegrated_lufs\tLUFS\t-20\t-1\t-\t0\n# dropped 2\n");

    // 7 then 5, and 5 then 2: the counter was reset since (a new take), so all of
    // what it holds is new.
    ring->clearDropped();
    drop (5);
    EXPECT_EQ (collect(), "# dropped 5\n");
    // The new count, 2, is again below the remembered 5. Subtracting would underflow, so a lower
    // count is reported whole.
    ring->clearDropped();
    drop (2);
    EXPECT_EQ (collect(), "# dropped 2\n");
    EXPECT_EQ (drain.lastDroppedCount(), 2u);
}

TEST_F (Drain, ACounterResetToZeroWritesNoDropLine)
{
    drop (5);
    collect();

    ring->clearDropped();
    EXPECT_EQ (collect(), "");
    // The drain adopts the 0 even though it wrote nothing, so the next 3 drops are counted from
    // there.
    EXPECT_EQ (drain.lastDroppedCount(), 0u);

    // Counting starts again from 0.
    drop (3);
    EXPECT_EQ (collect(), "# dropped 3\n");
}

TEST_F (Drain, EachReaderCountsItsOwnDropsOfTheSharedRing)
{
    ChainTraceDrain other;
    drop (4);
    ASSERT_TRUE (ring->push (tonvo::test::traceRecord (1, -1.0)));

    // The first drain takes the record; both report the drops they have not seen.
    EXPECT_EQ (collect(), "1\t1\t1\tchip:4\tintegrated_lufs\tLUFS\t-1\t-1\t-\t0\n# dropped 4\n");
    // The record is gone from the ring, but this drain still remembers 0 drops and so reports all
    // 4.
    EXPECT_EQ (other.collect (*ring, buffer), "# dropped 4\n");
}

TEST_F (Drain, TheFileIsAppendedOnlyWhenThereIsSomethingToWrite)
{
    const auto file = tonvo::test::applicationDataFolder() / "chain_reader.tsv";

    // An empty drain must not create the file. The later calls append, so the record of the second
    // call stays in front of what the third one adds.
    drain.drainToFile (*ring);
    EXPECT_FALSE (std::filesystem::exists (file)) << "nothing arrived";

    ASSERT_TRUE (ring->push (tonvo::test::traceRecord (3, -6.0, TraceHop::PRODUCER, "chip:2", "active_rms_db", 2)));
    drain.drainToFile (*ring);
    ASSERT_TRUE (ring->push (tonvo::test::traceRecord (3, -6.5, TraceHop::PUBLISH, "chip:2", "active_rms_db", 2)));
    drop (1);
    drain.drainToFile (*ring);

    EXPECT_EQ (tonvo::test::fileContents (file),
               "3\t1\t1\tchip:2\tactive_rms_db\tLUFS\t-6\t-1\t-\t2\n"
               "3\t1\t2\tchip:2\tactive_rms_db\tLUFS\t-6.5\t-1\t-\t2\n"
               "# dropped 1\n");
}
