// Owner locks within one process: every ChannelSlotMemory has a lock file description
// of its own, so closing one drops its locks exactly as the death of its process would,
// while its lease words stay behind in the block.

#include "reader/ChannelSlotMemory.h"
#include "reader/SlotLease.h"

#include "tests/reader/support/ScratchBlock.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using tonvo::reader::ChannelSlot;
using tonvo::reader::ChannelSlotMemory;

using tonvo::reader::SlotLease;
using tonvo::test::FakeClock;
using tonvo::test::ScratchBlockName;
using Claim = SlotLease::Claim;

namespace
{
    constexpr std::uint64_t us = 0xA11CE;

    class OwnerLocks : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (holder.openForWriting());
            ASSERT_TRUE (main.openForReading());
        }

        /** A Reader of another process on `slot`, its owner lock taken when asked. */
        std::unique_ptr<ChannelSlotMemory> readerOn (int slot, std::uint64_t id, bool locked = true)
        {
            auto reader = std::make_unique<ChannelSlotMemory> (name.get());
            EXPECT_TRUE (reader->openForWriting());
            EXPECT_TRUE (reader->claimSlot (slot, id));
            EXPECT_TRUE (reader->heartbeat (slot, id, clock.nowMs()));

            if (locked)
            {
                EXPECT_TRUE (reader->holdOwnerLock (slot, id));
            }

            return reader;
        }

        FakeClock clock { 100000.0 };
        ScratchBlockName name;
        ChannelSlotMemory holder { name.get() };   // keeps the block while the others come and go
        ChannelSlotMemory main { name.get() };
    };
}

//==============================================================================
TEST_F (OwnerLocks, OnlyAnOwnerThatRecordedItselfAndLostItsLockIsDead)
{
    auto alive = readerOn (0, 0x10);
    auto dies = readerOn (1, 0x11);
    auto unrecorded = readerOn (2, 0x12, false);   // another build, or a claim on the audio thread
    auto letGo = readerOn (3, 0x13);
    letGo->releaseOwnerLock (3, 0x13);             // still the owner, lock given back properly

    dies->close();
    unrecorded->close();

    EXPECT_FALSE (main.isOwnerDead (0));
    EXPECT_TRUE (main.isOwnerDead (1));
    EXPECT_FALSE (main.isOwnerDead (2)) << "left to its heartbeat";
    EXPECT_FALSE (main.isOwnerDead (3)) << "a live owner without its lock is not taken for dead";
    EXPECT_FALSE (main.isOwnerDead (4)) << "free";
    EXPECT_FALSE (main.isOwnerDead (32));

    // A record names only the owner that wrote it: a slot that changed hands behind the
    // lock file's back (an old build's reap) is left to heartbeats, even once the
    // recorded owner dies.
    holder.writableSlot (0)->owner_id.store (0x99);
    alive->close();
    EXPECT_FALSE (main.isOwnerDead (0));

    EXPECT_FALSE (main.holdOwnerLock (1, 0x11)) << "a read-only view locks nothing";
    EXPECT_FALSE (holder.holdOwnerLock (5, 0x15)) << "nor does a writer that does not own the slot";
}

TEST_F (OwnerLocks, ADeadOwnersSlotIsReclaimedAtOnceEvenFromInsideAPublication)
{
    auto dies = readerOn (4, 0x14);
    auto* slot = holder.writableSlot (4);
    slot->summary_valid.store (1);
    slot->publication_count.store (9);
    slot->writer_lock.store (0x14);   // killed between the two sequence increments
    slot->summary_seq.store (7);
    dies->close();

    auto alive = readerOn (5, 0x15);
    EXPECT_FALSE (holder.reclaimDeadSlot (5, us)) << "a live owner keeps its slot";
    EXPECT_FALSE (holder.reclaimDeadSlot (6, us)) << "a free slot is claimed, not reclaimed";
    EXPECT_FALSE (holder.reclaimDeadSlot (4, 0x14)) << "not for its own dead id";
    EXPECT_FALSE (main.reclaimDeadSlot (4, us)) << "not through a read-only view";

    ASSERT_TRUE (holder.reclaimDeadSlot (4, us));
    EXPECT_EQ (slot->owner_id.load(), us);
    EXPECT_EQ (slot->writer_lock.load(), 0u);
    EXPECT_EQ (slot->summary_seq.load(), 8u) << "the dead writer's odd sequence is closed";
    EXPECT_EQ (slot->summary_valid.load(), 0u);
    EXPECT_EQ (slot->publication_count.load(), 0u);
    EXPECT_FALSE (main.isOwnerDead (4));
    EXPECT_FALSE (holder.reclaimDeadSlot (4, 0x77));
}

TEST_F (OwnerLocks, AReclaimLeavesASlotToAReleaseAtWork)
{
    // A release or another reclaim at work keeps the slot; the caller tries again later.
    auto dies = readerOn (7, 0x17);
    dies->close();
    holder.writableSlot (7)->writer_lock.store (ChannelSlot::lockedForLease);

    EXPECT_FALSE (holder.reclaimDeadSlot (7, us));
    EXPECT_EQ (holder.slot (7)->owner_id.load(), 0x17u);

    holder.writableSlot (7)->writer_lock.store (0);
    EXPECT_TRUE (holder.reclaimDeadSlot (7, us));
}

//==============================================================================
TEST_F (OwnerLocks, TheLeaseTakesItsSavedSlotBackFromADeadOwnerButFreeSlotsFirst)
{
    auto dies = readerOn (0, 0x10);
    auto lives = readerOn (2, 0x12);
    dies->close();

    ChannelSlotMemory memory (name.get());
    SlotLease lease (memory, us);
    EXPECT_EQ (lease.tick(), Claim::freeSlot);
    EXPECT_EQ (lease.slot(), 1) << "a dead slot may be another channel's saved slot";

    EXPECT_FALSE (lease.switchTo (2)) << "owned by a live Reader";
    EXPECT_TRUE (lease.switchTo (0));
    EXPECT_EQ (lease.slot(), 0);
    EXPECT_EQ (holder.slot (1)->owner_id.load(), 0u);

    // The lease now holds the slot's lock: our own death frees it at once too.
    memory.close();
    EXPECT_TRUE (main.isOwnerDead (0));
}

TEST_F (OwnerLocks, WithNoFreeSlotADeadOwnersSlotIsTakenWithoutWaitingForItsHeartbeatToAge)
{
    std::vector<std::unique_ptr<ChannelSlotMemory>> readers;

    for (int i = 0; i < 32; ++i)
        readers.push_back (readerOn (i, 0x100 + (std::uint64_t) i));

    readers[9]->close();

    ChannelSlotMemory memory (name.get());
    SlotLease lease (memory, us);
    EXPECT_EQ (lease.tick(), Claim::reapedSlot) << "the name stays, as for any slot not found free";
    EXPECT_EQ (lease.slot(), 9);
    EXPECT_EQ (holder.slot (10)->owner_id.load(), 0x10Au) << "live owners, fresh heartbeats: untouched";
}

TEST_F (OwnerLocks, TheOwnerLockFollowsTheSlotTheLeaseHolds)
{
    // The audio thread's claim makes no system call: until the next tick takes the lock,
    // the slot is left to its heartbeat.
    {
        ChannelSlotMemory memory (name.get());
        SlotLease lease (memory, 0x20);
        ASSERT_TRUE (memory.openForWriting());
        ASSERT_TRUE (lease.claimFirstFreeSlot());
        ASSERT_EQ (lease.slot(), 0);
    }
    EXPECT_FALSE (main.isOwnerDead (0));

    {
        ChannelSlotMemory memory (name.get());
        SlotLease lease (memory, 0x21);
        ASSERT_TRUE (memory.openForWriting());
        ASSERT_TRUE (lease.claimFirstFreeSlot());
        ASSERT_EQ (lease.slot(), 1);
        lease.tick();
    }
    EXPECT_TRUE (main.isOwnerDead (1));

    // A slot the lease moved away from or gave back keeps no record of it, so the same
    // owner claiming it again on its audio thread is never taken for dead.
    ChannelSlotMemory memory (name.get());
    SlotLease lease (memory, us);
    ASSERT_EQ (lease.tick(), Claim::freeSlot);
    ASSERT_EQ (lease.slot(), 2);
    ASSERT_TRUE (lease.switchTo (3));
    ASSERT_TRUE (memory.claimSlot (2, us));
    EXPECT_FALSE (main.isOwnerDead (2));

    lease.release();
    ASSERT_TRUE (memory.claimSlot (3, us));
    EXPECT_FALSE (main.isOwnerDead (3));
}

//==============================================================================
TEST (OwnerLockFile, GoesWithTheBlockAndStartsAfreshWithANewOne)
{
    ScratchBlockName name;

    {
        ChannelSlotMemory first (name.get());
        ASSERT_TRUE (first.openForWriting());
        EXPECT_TRUE (name.lockFileExists());

        struct stat info {};
        ASSERT_EQ (::stat (("/dev/shm" + name.lockName()).c_str(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0600u);
        EXPECT_EQ (info.st_size, 256);
    }

    EXPECT_FALSE (name.exists());
    EXPECT_FALSE (name.lockFileExists()) << "the last holder takes it with the block";

    // Records a crashed session left with no holder are emptied with the block.
    {
        const int fd = ::shm_open (name.lockName().c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE (fd, 0);
        const std::uint64_t stale[32] = { 0x42 };
        ASSERT_EQ (::write (fd, stale, sizeof stale), (ssize_t) sizeof stale);
        ::close (fd);
    }

    ChannelSlotMemory next (name.get()), main (name.get());
    ASSERT_TRUE (next.openForWriting());
    ASSERT_TRUE (main.openForReading());
    ASSERT_TRUE (next.claimSlot (0, 0x42));   // the same id, never recorded by this block
    EXPECT_FALSE (main.isOwnerDead (0));
}

TEST (OwnerLockFile, OneThatIsNotOursLeavesTheBlockWorkingOnHeartbeats)
{
    enum class Made { symlink, before, afterTheFirstHolder };
    struct Case { const char* what; Made made; off_t size; mode_t mode; };

    for (const auto& c : { Case { "readable by others", Made::before, 256, 0644 },
                           Case { "a symbolic link", Made::symlink, 256, 0600 },
                           Case { "resized under its holders", Made::afterTheFirstHolder, 4096, 0600 } })
    {
        SCOPED_TRACE (c.what);
        ScratchBlockName name;
        const auto target = tonvo::test::TestSandbox::caseFolder() / "elsewhere";

        const auto make = [&]
        {
            if (c.made == Made::symlink)
            {
                std::ofstream (target).put ('x');
                std::filesystem::create_symlink (target, std::filesystem::path ("/dev/shm") / name.lockName().substr (1));
                return;
            }

            const int fd = ::shm_open (name.lockName().c_str(), O_RDWR | O_CREAT, c.mode);
            ASSERT_GE (fd, 0);
            ASSERT_EQ (::fchmod (fd, c.mode), 0);
            ASSERT_EQ (::ftruncate (fd, c.size), 0);
            ::close (fd);
        };

        if (c.made != Made::afterTheFirstHolder)
            make();

        ChannelSlotMemory holder (name.get()), reader (name.get()), main (name.get());
        ASSERT_TRUE (holder.openForWriting());

        if (c.made == Made::afterTheFirstHolder)
            make();

        ASSERT_TRUE (reader.openForWriting());
        ASSERT_TRUE (main.openForReading());
        ASSERT_TRUE (reader.claimSlot (0, 0x10));
        EXPECT_FALSE (reader.holdOwnerLock (0, 0x10));

        reader.close();
        EXPECT_FALSE (main.isOwnerDead (0));
        EXPECT_FALSE (holder.reclaimDeadSlot (0, us));

        if (c.made == Made::symlink)
        {
            EXPECT_EQ (std::filesystem::file_size (target), 1u) << "never written through";
        }
    }
}
