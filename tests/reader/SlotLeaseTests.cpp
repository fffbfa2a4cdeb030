/*
 * Exercises the slot operations of ChannelSlotMemory directly: claim, heartbeat, release, count
 * and reap, followed by the making of owner ids. The fixture opens one writable view and stores
 * straight into the slot's atomic words to build states such as a stuck lock or an interrupted
 * write. An operation is then judged by its return value and by the words it changed or left
 * alone. The rules behind it all are that owner 0 means free, and that a slot's words may be
 * changed just by its owner or by a reap of an old enough heartbeat.
 */
#include "reader/ChannelSlotMemory.h"
#include "reader/OwnerId.h"

#include "tests/reader/support/ScratchBlock.h"

#include <gtest/gtest.h>

#include <set>

using tonvo::reader::ChannelSlot;
using tonvo::reader::ChannelSlotMemory;

using tonvo::test::ScratchBlockName;

namespace
{
    constexpr std::uint64_t us = 0x1111;
    constexpr std::uint64_t them = 0x2222;
    constexpr std::uint64_t allOnes = ~std::uint64_t { 0 };

    // A fixture that shares its name with the lease class but tests the block underneath it.
    class SlotLease : public testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (memory.openForWriting()); }

        // Dereferences without a check, so it needs the mapping from SetUp and an index from 0 to
        // 31.
        ChannelSlot& slot (int index) { return *memory.writableSlot (index); }

        // The words a claim, release or reap must clear, all set to something.
        void dirtyTenancy (int index)
        {
            // All values are nonzero so that clearing is visible. Owner, writer lock and sequence
            // are left alone, because the tests set those themselves.
            slot (index).summary_valid.store (1);
            slot (index).publication_count.store (9);
            slot (index).last_publication_ms.store (1234);
            slot (index).heartbeat_ms.store (1200);
        }

        void expectTenancyCleared (int index)
        {
            EXPECT_EQ (slot (index).summary_valid.load(), 0u);
            EXPECT_EQ (slot (index).publication_count.load(), 0u);
            EXPECT_EQ (slot (index).last_publication_ms.load(), 0u);
            EXPECT_EQ (slot (index).heartbeat_ms.load(), 0u);
        }

        ScratchBlockName name;
        ChannelSlotMemory memory { name.get() };
    };
}

TEST_F (SlotLease, AClaimTakesOnlyAFreeSlotAndStartsItsTenancyFromNothing)
{
    // Dirtied while the slot is free, so the claim itself has to do the clearing and cannot rely
    // on an earlier release.
    dirtyTenancy (4);
    ASSERT_TRUE (memory.claimSlot (4, us));
    EXPECT_EQ (slot (4).owner_id.load(), us);
    expectTenancyCleared (4);

    EXPECT_FALSE (memory.claimSlot (4, them));
    EXPECT_FALSE (memory.claimSlot (4, us)) << "owned is owned, also by us";
    EXPECT_EQ (slot (4).owner_id.load(), us);

    // Neither value can be an owner: 0 marks a free slot and all ones marks a lock taken for lease
    // work.
    EXPECT_FALSE (memory.claimSlot (5, 0));
    EXPECT_FALSE (memory.claimSlot (5, allOnes));
    EXPECT_FALSE (memory.claimSlot (-1, us));
    EXPECT_FALSE (memory.claimSlot (32, us));
    EXPECT_EQ (slot (5).owner_id.load(), 0u);

    // A second view of the same block, opened for reading, must refuse each operation that writes,
    // even for the rightful owner.
    ChannelSlotMemory readOnly (name.get());
    ASSERT_TRUE (readOnly.openForReading());
    EXPECT_FALSE (readOnly.claimSlot (6, them));
    EXPECT_FALSE (readOnly.heartbeat (4, us, 5000.0));
    EXPECT_FALSE (readOnly.releaseSlot (4, us));
    EXPECT_EQ (readOnly.reapAbandonedSlots (1.0e12, 10000.0), 0);
    EXPECT_EQ (slot (6).owner_id.load(), 0u);
}

TEST_F (SlotLease, AHeartbeatIsWrittenOnlyByTheOwner)
{
    ASSERT_TRUE (memory.claimSlot (2, us));

    EXPECT_TRUE (memory.heartbeat (2, us, 5000.9));
    EXPECT_EQ (slot (2).heartbeat_ms.load(), 5000u) << "truncated";

    EXPECT_FALSE (memory.heartbeat (2, them, 9000.0));
    EXPECT_FALSE (memory.heartbeat (2, 0, 9000.0));
    // The owner word of slot 3 is 0, which matches no usable id.
    EXPECT_FALSE (memory.heartbeat (3, us, 9000.0)) << "a free slot is nobody's";
    EXPECT_EQ (slot (2).heartbeat_ms.load(), 5000u);
    EXPECT_EQ (slot (3).heartbeat_ms.load(), 0u);
}

TEST_F (SlotLease, AReleaseGivesBackOnlyOurOwnIdleSlot)
{
    ASSERT_TRUE (memory.claimSlot (1, us));
    dirtyTenancy (1);

    // A release needs the writer lock for itself. While a publication holds it, the release fails
    // and must leave that lock in place.
    slot (1).writer_lock.store (us); // a publication at work
    EXPECT_FALSE (memory.releaseSlot (1, us));
    EXPECT_EQ (slot (1).owner_id.load(), us);
    EXPECT_EQ (slot (1).writer_lock.load(), us);

    slot (1).writer_lock.store (0);
    // Here the lock is free, so the refusal comes from the owner check, and the tenancy words stay
    // as they were.
    EXPECT_FALSE (memory.releaseSlot (1, them));
    EXPECT_EQ (slot (1).owner_id.load(), us);
    EXPECT_EQ (slot (1).writer_lock.load(), 0u) << "the lease lock is always given back";
    EXPECT_EQ (slot (1).summary_valid.load(), 1u);

    EXPECT_TRUE (memory.releaseSlot (1, us));
    EXPECT_EQ (slot (1).owner_id.load(), 0u);
    EXPECT_EQ (slot (1).writer_lock.load(), 0u);
    expectTenancyCleared (1);

    EXPECT_TRUE (memory.claimSlot (1, them)) << "free again";
}

TEST_F (SlotLease, AbandonedSlotsAreReapedByTheirHeartbeatAge)
{
    constexpr double threshold = 10000.0;
    constexpr double beat = 50000.0;

    // One row is a slot's state before the reap, and what must be left of it afterwards.
    struct Case
    {
        const char* what;
        double ageMs;
        std::uint64_t writerLock;
        std::uint32_t sequence;
        std::uint64_t heartbeat;
        bool reaped;
        std::uint32_t sequenceAfter;
        std::uint64_t writerLockAfter;
    };

    // Each reap runs at beat plus age, so the first row compares 60001 with 50000 and is over the
    // limit by 1 ms. A held writer lock buys more time: 15000 ms is not enough, 20001 ms is.
    // Reaping also closes an interrupted write by making an odd sequence even, 7 to 8, while 6
    // stays 6. A heartbeat of 0 is not reaped at any age.
    const Case cases[] = {
        { "10001 ms old",                      10001.0, 0,    4, (std::uint64_t) beat, true,  4, 0 },
        { "9999 ms old",                        9999.0, 0,    4, (std::uint64_t) beat, false, 4, 0 },
        { "exactly the threshold",             10000.0, 0,    4, (std::uint64_t) beat, false, 4, 0 },
        { "stuck writer lock at 15000 ms",     15000.0, them, 7, (std::uint64_t) beat, false, 7, them },
        { "stuck writer lock at 20001 ms",     20001.0, them, 7, (std::uint64_t) beat, true,  8, 0 },
        { "stuck lock, even sequence",         20001.0, them, 6, (std::uint64_t) beat, true,  6, 0 },
        { "heartbeat 0 (never stamped)",        1.0e12, 0,    0, 0,                    false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The claim clears the tenancy words, so the row's state has to be written after it.
        ASSERT_TRUE (memory.claimSlot (0, them));
        dirtyTenancy (0);
        slot (0).heartbeat_ms.store (c.heartbeat);
        slot (0).writer_lock.store (c.writerLock);
        slot (0).summary_seq.store (c.sequence);

        EXPECT_EQ (memory.reapAbandonedSlots (beat + c.ageMs, threshold), c.reaped ? 1 : 0);
        EXPECT_EQ (slot (0).owner_id.load(), c.reaped ? 0u : them);
        EXPECT_EQ (slot (0).summary_seq.load(), c.sequenceAfter);
        EXPECT_EQ (slot (0).writer_lock.load(), c.writerLockAfter);

        if (c.reaped)
            expectTenancyCleared (0);
        else
            EXPECT_EQ (slot (0).summary_valid.load(), 1u);

        // Stored directly rather than released, since a row may leave the lock held; the next
        // row's claim needs owner 0.
        slot (0).writer_lock.store (0);
        slot (0).owner_id.store (0);
    }
}

TEST_F (SlotLease, AReapFreesEveryAbandonedSlotAndCountsThem)
{
    // Scattered indices that include the last one, so a scan that stops early or at the first hit
    // would miscount.
    for (int i : { 3, 9, 31 })
    {
        ASSERT_TRUE (memory.claimSlot (i, them + (std::uint64_t) i));
        ASSERT_TRUE (memory.heartbeat (i, them + (std::uint64_t) i, 1000.0));
    }

    ASSERT_TRUE (memory.claimSlot (10, us));
    ASSERT_TRUE (memory.heartbeat (10, us, 11000.0)); // alive

    // At 12000 the three are 11000 ms old and slot 10 is 1000 ms old. Counting changes nothing, so
    // the reap that follows still finds all three.
    EXPECT_EQ (memory.countAbandonedSlots (12000.0, 10000.0), 3);
    EXPECT_EQ (memory.reapAbandonedSlots (12000.0, 10000.0), 3);
    EXPECT_EQ (memory.countAbandonedSlots (12000.0, 10000.0), 0);
    EXPECT_EQ (slot (10).owner_id.load(), us);

    for (int i : { 3, 9, 31 })
        EXPECT_EQ (slot (i).owner_id.load(), 0u);
}

TEST (OwnerId, AnIdThatComesOutUnusableIsReplacedByTheFallback)
{
    // The three parts are combined by XOR. Equal parts cancel to 0, which is unusable as an owner,
    // so the fallback is returned.
    EXPECT_EQ (tonvo::reader::ownerIdFrom (0x1234, 0x1234, 0), 0x5A17C3E92BULL);
    EXPECT_EQ (tonvo::reader::ownerIdFrom (0xF0F0, 0x0F0F, 0xFF ^ 0xFF), 0xFFFFULL);
    EXPECT_EQ (tonvo::reader::ownerIdFrom (allOnes, 0, 0), 0x5A17C3E92BULL) << "all ones is the lease lock";
    // 0xAB00 and 0x00CD give 0xABCD, and the third part adds the upper digits.
    EXPECT_EQ (tonvo::reader::ownerIdFrom (0xAB00, 0x00CD, 0x0F0000), 0x0FABCDULL);

    std::set<std::uint64_t> ids;
    int instance = 0;

    // The same address is passed each time, so it cannot be what tells the ids apart.
    for (int i = 0; i < 1000; ++i)
        ids.insert (tonvo::reader::makeOwnerId (&instance));

    EXPECT_EQ (ids.size(), 1000u) << "one instance, one instant: the random part still differs";
    EXPECT_FALSE (ids.count (0));
    EXPECT_FALSE (ids.count (allOnes));
}
