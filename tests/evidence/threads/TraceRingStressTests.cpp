/*
 * Stresses the trace ring with real threads: producers push while a drainer empties it, while the
 * test thread resets it, and while one push is held open by hand. Producers releases its threads
 * through a shared gate and adds up the pushes that returned true. stressRecord and isIntact form
 * a pair, the first deriving every field from two numbers and the second recomputing them from a
 * drained record. The first test balances the ring's counters after the joins, the second looks
 * for torn records under resets, and the third steps through the handshake between a reset and a
 * push.
 */
#include "platform/trace/TraceRing.h"

#include "tests/evidence/ChainTraceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::TraceRing;

namespace
{
    constexpr int producerCount = 4;
    constexpr std::uint64_t pushesPerProducer = 100000;

    /** A record whose fields all derive from (producer, index), so a torn copy shows. */
    ChainTraceRecord stressRecord (int producer, std::uint64_t index)
    {
        ChainTraceRecord record;
        record.generation = (std::uint32_t) producer;
        record.stamp = index;
        // Hops cycle through 1 to 6, so index 7 gives hop 2.
        record.hop = (std::uint8_t) (1 + index % 6);
        record.setSource ("chip:" + std::to_string (producer + 1));
        record.setMetric ("integrated_lufs");
        record.value = (double) index;
        record.sequence = (std::uint32_t) index;
        return record;
    }

    /** True when every field agrees with the generation and stamp it was made from. */
    bool isIntact (const ChainTraceRecord& record)
    {
        // Generation and stamp are taken as given and the rest is recomputed: generation 2 with
        // stamp 8 needs value 8, sequence 8, hop 3 and source "chip:3".
        return record.generation < (std::uint32_t) producerCount
            && record.value == (double) record.stamp
            && record.sequence == (std::uint32_t) record.stamp
            && record.hop == 1 + record.stamp % 6
            && record.sourceText() == "chip:" + std::to_string (record.generation + 1)
            && record.metricText() == "integrated_lufs";
    }

    /** Starts the producers together; each counts the pushes the ring stored. */
    class Producers
    {
    public:
        // The threads keep a reference to the ring, so it must outlive this object.
        explicit Producers (TraceRing& ring)
        {
            for (int p = 0; p < producerCount; ++p)
            {
                threads.emplace_back ([this, &ring, p]
                {
                    // Waiting at the gate keeps the early threads from finishing their pushes
                    // before the last one exists.
                    while (! go.load (std::memory_order_acquire))
                        std::this_thread::yield();

                    // A local count spares the threads a shared atomic on each push, which would
                    // slow them and ease the pressure on the ring.
                    std::uint64_t mine = 0;

                    for (std::uint64_t i = 0; i < pushesPerProducer; ++i)
                        if (ring.push (stressRecord (p, i)))
                            ++mine;

                    // Stored is added before finished, so once running() turns false the total is
                    // complete.
                    stored.fetch_add (mine);
                    finished.fetch_add (1);
                });
            }

            go.store (true, std::memory_order_release);
        }

        // Destroying a std::thread that is still joinable ends the program, so the destructor
        // joins even when a test leaves early.
        ~Producers() { join(); }

        bool running() const { return finished.load() < producerCount; }

        void join()
        {
            // The joinable check allows a second call, which happens when a test joins by hand and
            // the destructor follows.
            for (auto& thread : threads)
                if (thread.joinable())
                    thread.join();
        }

        std::atomic<std::uint64_t> stored { 0 };

    private:
        std::atomic<bool> go { false };
        std::atomic<int> finished { 0 };
        std::vector<std::thread> threads;
    };
}

TEST (TraceRingStress, FourProducersAndADrainerLoseNothingUncounted)
{
    auto ring = tonvo::test::makeTraceRing();
    std::vector<ChainTraceRecord> buffer (TraceRing::capacity);
    std::set<std::pair<std::uint32_t, std::uint64_t>> seen;
    std::uint64_t drained = 0;
    bool allIntact = true;

    // Only the drainer thread calls this, and the test reads the results after joining it, so the
    // set and the totals need no lock.
    const auto drainOnce = [&]
    {
        const int moved = ring->drainReady (buffer);

        for (int i = 0; i < moved; ++i)
        {
            allIntact = allIntact && isIntact (buffer[(std::size_t) i]);
            seen.insert ({ buffer[(std::size_t) i].generation, buffer[(std::size_t) i].stamp });
        }

        drained += (std::uint64_t) moved;
    };

    {
        Producers producers (*ring);
        std::thread drainer ([&]
        {
            while (producers.running())
                drainOnce();

            // Producers may push between the last drain in the loop and the moment running() turns
            // false; this pass collects those records.
            drainOnce();
        });

        drainer.join();
        producers.join();

        const auto written = ring->getWriteCount();
        const auto stored = producers.stored.load();
        const auto dropped = ring->getDropped();
        const auto overwritten = ring->getOverwritten();

        // The write count covers every attempt, 4 * 100000 = 400000, including the pushes the ring
        // dropped.
        EXPECT_EQ (written, (std::uint64_t) producerCount * pushesPerProducer);
        EXPECT_EQ (written, stored + dropped);
        // A stored record must have been drained, been overwritten or still be waiting; anything
        // else would be a loss that no counter shows.
        EXPECT_EQ (stored, drained + overwritten + ring->countReady());
    }

    EXPECT_TRUE (allIntact);
    EXPECT_EQ (seen.size(), drained) << "a record was drained twice";
}

TEST (TraceRingStress, AResetWhileProducersPushNeverTearsARecord)
{
    auto ring = tonvo::test::makeTraceRing();
    std::vector<ChainTraceRecord> buffer (TraceRing::capacity);
    bool allIntact = true;
    int resets = 0;

    // Resets and drains both run on this test thread, so they never overlap each other, only the
    // pushes.
    Producers producers (*ring);

    // The message thread's side: resets in a tight loop, as a Reader's prepareToPlay
    // may while other Readers of the process log. Positions then stay low, so producers
    // keep landing on the slots a reset has just freed.
    while (producers.running())
    {
        ring->reset();

        // Draining on every 64th reset samples the records while keeping the resets close
        // together.
        if (++resets % 64 == 0)
        {
            const int moved = ring->drainReady (buffer);

            for (int i = 0; i < moved; ++i)
                allIntact = allIntact && isIntact (buffer[(std::size_t) i]);
        }
    }

    producers.join();

    // Collects what was pushed after the last drain and survived the last reset.
    const int moved = ring->drainReady (buffer);

    for (int i = 0; i < moved; ++i)
        allIntact = allIntact && isIntact (buffer[(std::size_t) i]);

    EXPECT_TRUE (allIntact);
    // Guards against the producers finishing before the loop has run once, which would test
    // nothing.
    EXPECT_GT (resets, 0);

    // Quiet again, the ring is whole: a reset leaves nothing half-claimed behind.
    ring->reset();
    EXPECT_EQ (ring->countReady(), 0u);
    EXPECT_TRUE (ring->push (stressRecord (0, 1)));
    EXPECT_EQ (ring->drainReady (buffer), 1);
}

TEST (TraceRingStress, AResetWaitsOutAPushInFlightAndRefusesNewOnesUncounted)
{
    using tonvo::test::TraceRingTestAccess;
    auto ring = tonvo::test::makeTraceRing();
    // This stored push makes the write count 1, a value the checks below can tell from a finished
    // reset.
    ASSERT_TRUE (ring->push (tonvo::test::traceRecord (0, 1.0)));

    TraceRingTestAccess::enterPush (*ring); // a producer between its claim and its release
    std::atomic<bool> resetDone { false };
    std::thread resetter ([&] { ring->reset(); resetDone.store (true); });

    // Waits until the reset has announced itself, so that the next push is certain to meet it.
    while (! TraceRingTestAccess::isResetting (*ring))
        std::this_thread::yield();

    // While the reset waits, a new push is turned away and nothing is counted.
    EXPECT_FALSE (ring->push (tonvo::test::traceRecord (0, 2.0)));
    // A push refused by a reset leaves the write count alone, unlike a dropped push, which the
    // first test counts as written.
    EXPECT_EQ (ring->getWriteCount(), 1u);
    EXPECT_EQ (ring->getDropped(), 0u);
    EXPECT_FALSE (resetDone.load());

    // This must come before the join: the reset waits for the open push, so joining first would
    // never return.
    TraceRingTestAccess::leavePush (*ring);
    resetter.join();

    // The write count starts again from zero, and the last push shows that the ring accepts
    // records once the reset is over.
    EXPECT_EQ (ring->getWriteCount(), 0u);
    EXPECT_EQ (ring->countReady(), 0u);
    EXPECT_TRUE (ring->push (tonvo::test::traceRecord (0, 3.0)));
}
