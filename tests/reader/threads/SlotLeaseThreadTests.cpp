// The audio thread's re-claim against the message thread's timer, while other Readers
// keep taking the slot away: the Reader must never end up owning two slots.

#include "reader/SlotLease.h"

#include "tests/reader/support/ScratchBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using tonvo::reader::ChannelSlotMemory;

using tonvo::reader::SlotLease;

TEST (SlotLeaseThreads, AudioAndMessageThreadsNeverClaimTwoSlots)
{
    constexpr std::uint64_t us = 0xA11CE;
    constexpr std::uint64_t thief = 0x7E1F;
    constexpr int rounds = 100000;

    tonvo::test::ScratchBlockName name;
    ChannelSlotMemory memory (name.get());
    ChannelSlotMemory elsewhere (name.get());
    ASSERT_TRUE (memory.openForWriting());
    ASSERT_TRUE (elsewhere.openForWriting());

    SlotLease lease (memory, us);
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        while (! stop.load())
            if (! lease.isValid())
                lease.claimFirstFreeSlot();
    });

    std::thread message ([&]
    {
        while (! stop.load())
            lease.tick();
    });

    int worstOverlap = 0;

    for (int round = 0; round < rounds; ++round)
    {
        // Take the Reader's slot away as a reaping Reader would.
        if (const int taken = lease.slot(); taken >= 0)
        {
            std::uint64_t expected = us;
            elsewhere.writableSlot (taken)->owner_id.compareExchange (expected, thief);
        }

        int owned = 0;

        for (const auto& slot : elsewhere.block()->slots)
            owned += slot.owner_id.load() == us;

        worstOverlap = std::max (worstOverlap, owned);

        // Give every stolen slot back, so that the block never runs full.
        for (auto& slot : elsewhere.writableBlock()->slots)
        {
            std::uint64_t expected = thief;
            slot.owner_id.compareExchange (expected, 0);
        }
    }

    stop.store (true);
    audio.join();
    message.join();

    EXPECT_LE (worstOverlap, 1);
}
