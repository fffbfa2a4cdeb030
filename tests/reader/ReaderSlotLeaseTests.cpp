/*
 * Drives one lease through claiming, renewing, losing, switching and releasing a slot, and checks
 * each outcome through a second view of the same block. The fixture opens that second view,
 * `others`, in SetUp and lets it play the competing Readers. `memory` starts unmapped, so either
 * the lease's first tick maps it or the test opens it by hand. Time moves when a test advances the
 * fake clock, which makes every heartbeat age exact.
 */
#include "reader/SlotLease.h"

#include "tests/reader/support/ScratchBlock.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

using tonvo::reader::ChannelSlotMemory;

using tonvo::reader::SlotLease;
using tonvo::test::FakeClock;
using tonvo::test::ScratchBlockName;
using Claim = SlotLease::Claim;

namespace
{
    constexpr std::uint64_t us = 0xA11CE;

    class ReaderLease : public testing::Test
    {
    protected:
        // Another Reader elsewhere, as the block shows it.
        void occupy (int index, std::uint64_t other, double heartbeatMs)
        {
            // The claim has to come first: a heartbeat is refused unless the id already owns the
            // slot.
            ASSERT_TRUE (others.claimSlot (index, other));
            ASSERT_TRUE (others.heartbeat (index, other, heartbeatMs));
        }

        // Counts in the shared block rather than asking the lease, so a second slot left behind by
        // a claim or a switch would show up here.
        int slotsOwnedBy (std::uint64_t id) const
        {
            int count = 0;

            for (const auto& slot : others.block()->slots)
                count += slot.owner_id.load() == id;

            return count;
        }

        void SetUp() override { ASSERT_TRUE (others.openForWriting()); }

        // Declaration order matters: both views need the name, and the lease works on `memory`, so
        // reverse destruction ends the lease while its view still exists.
        FakeClock clock { 100000.0 };
        ScratchBlockName name;
        ChannelSlotMemory others { name.get() };
        ChannelSlotMemory memory { name.get() };
        SlotLease lease { memory, us };
    };
}

TEST_F (ReaderLease, TheFirstTickMapsTheBlockAndClaimsTheFirstFreeSlot)
{
    occupy (0, 0xB0B, clock.nowMs());
    EXPECT_FALSE (lease.isHeld());
    // Neither of these two calls maps the block; tick() does that before it claims.
    EXPECT_FALSE (lease.claimFirstFreeSlot()) << "no view yet";
    EXPECT_EQ (lease.ensureSlot(), Claim::none);

    EXPECT_EQ (lease.tick(), Claim::freeSlot);
    EXPECT_TRUE (memory.isMapped());
    EXPECT_EQ (lease.slot(), 1);
    EXPECT_TRUE (lease.isValid());
    EXPECT_EQ (others.slot (1)->heartbeat_ms.load(), 100000u) << "a claim stamps at once";

    clock.advanceMs (500.0);
    EXPECT_EQ (lease.tick(), Claim::none);
    EXPECT_EQ (others.slot (1)->heartbeat_ms.load(), 100500u);

    // True means that a valid slot is held, not that a new one was taken.
    EXPECT_TRUE (lease.claimFirstFreeSlot()) << "holding a valid slot already";
    EXPECT_EQ (lease.ensureSlot(), Claim::none);
    EXPECT_EQ (slotsOwnedBy (us), 1);
}

TEST_F (ReaderLease, TheThirtyThirdReaderWaitsForAFreedOrAbandonedSlot)
{
    for (int i = 0; i < 32; ++i)
        occupy (i, 0x1000 + (std::uint64_t) i, clock.nowMs());

    ASSERT_TRUE (memory.openForWriting());
    EXPECT_EQ (lease.ensureSlot(), Claim::none);
    EXPECT_EQ (lease.slot(), -1);

    // One of the 32 goes away properly: the next tick takes its slot.
    ASSERT_TRUE (others.releaseSlot (17, 0x1000 + 17));
    EXPECT_EQ (lease.tick(), Claim::freeSlot);
    EXPECT_EQ (lease.slot(), 17);
}

TEST_F (ReaderLease, SlotsOfVanishedReadersAreReapedAfterTenSecondsAndTheNameStays)
{
    for (int i = 0; i < 32; ++i)
        occupy (i, 0x1000 + (std::uint64_t) i, clock.nowMs());

    ASSERT_TRUE (memory.openForWriting());
    // The age is now exactly 10000 ms, and the limit itself does not count as abandoned.
    clock.advanceMs (10000.0);
    EXPECT_EQ (lease.ensureSlot(), Claim::none) << "exactly 10 s is not abandoned yet";

    clock.advanceMs (1.0);
    ASSERT_TRUE (others.heartbeat (0, 0x1000, clock.nowMs())); // slot 0's Reader is alive
    // Slots 1 to 31 are 10001 ms old and get freed, while slot 0 was just renewed, so the lowest
    // free index is 1.
    EXPECT_EQ (lease.ensureSlot(), Claim::reapedSlot);
    EXPECT_EQ (lease.slot(), 1);
    EXPECT_EQ (slotsOwnedBy (0x1000), 1);
    EXPECT_EQ (others.slot (5)->owner_id.load(), 0u) << "every abandoned slot was freed";
}

TEST_F (ReaderLease, ALeaseLostToAnotherReaderIsDroppedAndClaimedAgain)
{
    ASSERT_EQ (lease.tick(), Claim::freeSlot);
    ASSERT_EQ (lease.slot(), 0);

    // Reaped while we stalled, and taken by someone else.
    others.writableSlot (0)->owner_id.store (0xD00D);
    // Validity depends on the owner word in the block, not on the index the lease remembers.
    EXPECT_FALSE (lease.isValid());

    // The tick that notices the loss just drops the slot; claiming another one is left to a later
    // call.
    EXPECT_EQ (lease.tick(), Claim::none);
    EXPECT_EQ (lease.slot(), -1);
    EXPECT_EQ (others.slot (0)->owner_id.load(), 0xD00Du) << "never written over";

    EXPECT_TRUE (lease.claimFirstFreeSlot()); // the audio thread's re-claim
    EXPECT_EQ (lease.slot(), 1);
    EXPECT_EQ (slotsOwnedBy (us), 1);
}

TEST_F (ReaderLease, ASwitchToTheSavedSlotClaimsItBeforeReleasingTheOldOne)
{
    ASSERT_EQ (lease.tick(), Claim::freeSlot);
    ASSERT_EQ (lease.slot(), 0);

    EXPECT_TRUE (lease.switchTo (5));
    EXPECT_EQ (lease.slot(), 5);
    EXPECT_EQ (others.slot (5)->owner_id.load(), us);
    EXPECT_EQ (others.slot (5)->heartbeat_ms.load(), 100000u);
    EXPECT_EQ (others.slot (0)->owner_id.load(), 0u);

    // A refused switch must leave the lease on slot 5, whether the target is taken, already held
    // or outside 0 to 31.
    occupy (7, 0xB0B, clock.nowMs());
    EXPECT_FALSE (lease.switchTo (7)) << "owned by a live Reader";
    EXPECT_FALSE (lease.switchTo (5)) << "already there";
    EXPECT_FALSE (lease.switchTo (32));
    EXPECT_FALSE (lease.switchTo (-1));
    EXPECT_EQ (lease.slot(), 5);
    EXPECT_EQ (slotsOwnedBy (us), 1);

    lease.release();
    EXPECT_EQ (lease.slot(), -1);
    EXPECT_EQ (others.slot (5)->owner_id.load(), 0u);
}

TEST_F (ReaderLease, ANewReaderWithoutASlotSwitchesStraightToTheSavedOne)
{
    ASSERT_TRUE (memory.openForWriting());
    // With no old slot to give up, the switch is a plain claim of the requested index.
    EXPECT_TRUE (lease.switchTo (4));
    EXPECT_EQ (lease.slot(), 4);
    EXPECT_EQ (slotsOwnedBy (us), 1);
}
