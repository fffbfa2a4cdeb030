// A host prepares one Reader on a thread of its own while another Reader of the same
// process drains the shared ring on the message thread and a third logs into it from
// its audio thread: the prepare's ring reset and the drain must never overlap.

#include "reader/ChainTraceDrain.h"
#include "reader/ReaderPublication.h"

#include "tests/evidence/ChainTraceTestSupport.h"
#include "tests/reader/support/ScratchBlock.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using tonvo::reader::ChannelSlotMemory;

using tonvo::platform::TraceHop;

TEST (ChainTraceDrainThreads, APrepareOnAHostThreadNeverOverlapsADrain)
{
    ::setenv ("TONVO_V2_CHAIN_TRACE", "1", 1);

    auto ring = tonvo::test::makeTraceRing();
    tonvo::test::ScratchBlockName name;
    ChannelSlotMemory memory (name.get());
    tonvo::reader::SlotLease lease (memory, 0x5EADE4);
    lease.tick();
    tonvo::reader::ReaderPublication publication (memory, lease, *ring);

    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        for (std::uint32_t i = 0; ! done.load (std::memory_order_acquire); ++i)
        {
            ring->logMetric (TraceHop::PRODUCER, 0, 0, "chip:2", "integrated_lufs", "LUFS", -14.0, i);

            if (i % 16 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread message ([&]
    {
        tonvo::reader::ChainTraceDrain drain;

        while (! done.load (std::memory_order_acquire))
            drain.drainToFile (*ring);
    });

    for (int i = 0; i < 40; ++i)
        publication.prepare (48000.0);

    done.store (true, std::memory_order_release);
    audio.join();
    message.join();

    EXPECT_TRUE (publication.isTracing());
    EXPECT_TRUE (ring->isEnabled());
}
