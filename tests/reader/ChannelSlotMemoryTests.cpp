/*
 * Exercises the POSIX shared memory block that holds the channel slots: who may create it, who may
 * join it, and when it disappears. Writers create or adopt the block and readers just map an
 * existing one, while the last holder to close removes the name. Before joining, the object's
 * permissions, size and link count have to fit. The tests prepare odd objects with raw system
 * calls and then open them through ChannelSlotMemory, using a scratch name so that the per-user
 * block is not touched.
 */
#include "reader/ChannelSlotMemory.h"

#include "tests/reader/support/ScratchBlock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using tonvo::reader::ChannelSlotBlock;
using tonvo::reader::ChannelSlotMemory;

using tonvo::test::ScratchBlockName;

namespace
{
    // Makes an object under the name as a stranger (or an old build) might have left it.
    void makeRawObject (const std::string& name, off_t size, mode_t mode)
    {
        const int fd = ::shm_open (name.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
        ASSERT_GE (fd, 0);
        // The mode given to shm_open is reduced by the process umask: with 022, a requested 0620
        // would become 0600 and the group-writable case would test nothing. fchmod sets the exact
        // bits.
        ASSERT_EQ (::fchmod (fd, mode), 0);
        ASSERT_EQ (::ftruncate (fd, size), 0);
        ::close (fd);
    }

    // An owner id of 0 marks a free slot.
    bool allSlotsFree (const ChannelSlotBlock& block)
    {
        for (const auto& slot : block.slots)
            if (slot.owner_id.load() != 0)
                return false;

        return true;
    }
}

TEST (ChannelSlotMemory, DefaultNameIsPerUser)
{
    // The user id in the name keeps two users on one machine from meeting in the same block.
    EXPECT_EQ (ChannelSlotMemory::defaultName(), "/TONVO_SharedMemory_V18." + std::to_string (::getuid()));
}

TEST (ChannelSlotMemory, AWriterCreatesAPrivateBlockStampedWithTheSchema)
{
    ScratchBlockName name;
    ChannelSlotMemory memory (name.get());

    ASSERT_TRUE (memory.openForWriting());
    EXPECT_TRUE (memory.isMapped());
    EXPECT_TRUE (memory.isWritable());
    EXPECT_TRUE (memory.openForWriting()) << "a held view answers at once";

    struct stat info {};
    ASSERT_EQ (::stat (name.path().c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    // The exact byte size pins the memory layout that separate processes share. A changed field in
    // the block shows up here.
    EXPECT_EQ (info.st_size, 1467936);
    EXPECT_EQ (info.st_uid, ::geteuid());

    const auto& block = *memory.block();
    EXPECT_EQ (block.header.wire_schema_version.load(), 18u);
    EXPECT_EQ (block.header.capture_generation.load(), 0u);
    EXPECT_EQ (memory.captureGeneration(), 0u);
    EXPECT_EQ (memory.lastSchemaSeen(), 18u);
    EXPECT_TRUE (allSlotsFree (block));

    // Valid indexes run from 0 to 31. Outside that range the lookup answers null instead of
    // reading past the array.
    EXPECT_EQ (memory.slot (-1), nullptr);
    EXPECT_EQ (memory.slot (32), nullptr);
    EXPECT_EQ (memory.slot (31), &block.slots[31]);
}

TEST (ChannelSlotMemory, AReaderNeverCreatesTheBlock)
{
    ScratchBlockName name;
    ChannelSlotMemory reader (name.get());

    EXPECT_FALSE (reader.openForReading());
    EXPECT_FALSE (reader.isMapped());
    EXPECT_EQ (reader.block(), nullptr);
    // An unmapped view also reports generation 0, so this value alone does not tell a fresh block
    // from a missing one; isMapped does.
    EXPECT_EQ (reader.captureGeneration(), 0u);
    EXPECT_FALSE (reader.lastSchemaSeen());
    EXPECT_FALSE (name.exists());
}

TEST (ChannelSlotMemory, HoldersShareOneBlockAndTheLastOneRemovesIt)
{
    ScratchBlockName name;
    ChannelSlotMemory writer (name.get());
    ChannelSlotMemory reader (name.get());

    ASSERT_TRUE (writer.openForWriting());
    ASSERT_TRUE (reader.openForReading());
    EXPECT_FALSE (reader.isWritable());
    // A read-only view hands out null for the writable accessors, so callers must check before
    // they store through them.
    EXPECT_EQ (reader.writableBlock(), nullptr);
    EXPECT_EQ (reader.writableSlot (0), nullptr);

    ASSERT_TRUE (writer.claimSlot (3, 77));
    EXPECT_EQ (reader.slot (3)->owner_id.load(), 77u);

    writer.close();
    EXPECT_FALSE (writer.isMapped());
    EXPECT_TRUE (name.exists()) << "the reader still holds it";
    EXPECT_EQ (reader.slot (3)->owner_id.load(), 77u);

    // A second writer joins the held block as it is: nothing is cleared under a holder.
    ChannelSlotMemory second (name.get());
    ASSERT_TRUE (second.openForWriting());
    EXPECT_EQ (second.slot (3)->owner_id.load(), 77u);
    // Closing the second writer does not remove the name, because the reader is still a holder.
    // The close that follows is the last one and does remove it.
    second.close();

    reader.close();
    EXPECT_FALSE (name.exists());
}

TEST (ChannelSlotMemory, ALeftoverWithoutHoldersIsZeroFilledByTheNextWriter)
{
    ScratchBlockName name;
    makeRawObject (name.get(), 5000, 0600); // wrong size, junk left by a crash

    {
        const int fd = ::shm_open (name.get().c_str(), O_RDWR, 0);
        ASSERT_GE (fd, 0);
        // Nine bytes: a little-endian 17 where the schema stamp belongs, then five characters of
        // junk. The next writer has to replace the stamp with 18 and clear the rest.
        ASSERT_EQ (::write (fd, "\x11\x00\x00\x00 junk", 9), 9);
        ::close (fd);
    }

    ChannelSlotMemory memory (name.get());
    ASSERT_TRUE (memory.openForWriting());

    const auto* bytes = reinterpret_cast<const unsigned char*> (memory.block());
    EXPECT_EQ (memory.block()->header.wire_schema_version.load(), 18u);

    size_t nonZero = 0;

    // Starts at 4 because the first four bytes hold the schema stamp, which is 18 and not zero.
    for (size_t i = 4; i < sizeof (ChannelSlotBlock); ++i)
        nonZero += bytes[i] != 0;

    EXPECT_EQ (nonZero, 0u);
}

TEST (ChannelSlotMemory, ABlockThatIsNotOursOrNotWholeIsRefused)
{
    struct Case { const char* what; off_t size; mode_t mode; };

    for (const auto& c : { Case { "readable by others", (off_t) sizeof (ChannelSlotBlock), 0644 },
                           Case { "group-writable", (off_t) sizeof (ChannelSlotBlock), 0620 },
                           Case { "too small", 4096, 0600 } })
    {
        // A fresh name on each pass is needed because makeRawObject creates with O_EXCL and would
        // fail on a name that exists.
        ScratchBlockName name;
        makeRawObject (name.get(), c.size, c.mode);

        {
            // Stamp it as a proper block would be, so that only the checked property differs.
            const int fd = ::shm_open (name.get().c_str(), O_RDWR, 0);
            const std::uint32_t schema = 18;
            ASSERT_EQ (::pwrite (fd, &schema, sizeof schema, 0), (ssize_t) sizeof schema);
            ::close (fd);
        }

        ChannelSlotMemory reader (name.get());
        EXPECT_FALSE (reader.openForReading()) << c.what;
        EXPECT_FALSE (reader.isMapped()) << c.what;

        // The too-small case is left out for the writer: with mode 0600 and no holders, a wrong
        // size counts as a leftover that a writer rebuilds, as the 5000-byte test shows. Wrong
        // permissions are refused by readers and writers alike.
        if (c.mode != 0600)
        {
            ChannelSlotMemory writer (name.get());
            EXPECT_FALSE (writer.openForWriting()) << c.what << ": a writer must not adopt it either";
        }
    }
}

TEST (ChannelSlotMemory, ABlockWithASecondLinkIsRefused)
{
    ScratchBlockName name;
    ChannelSlotMemory holder (name.get());
    ASSERT_TRUE (holder.openForWriting());

    const auto second = name.path().string() + ".link";
    // The hard link raises the object's link count to 2 while the holder keeps its mapping.
    // Removing the link brings the count back to 1, and the same reader can then open the block.
    ASSERT_EQ (::link (name.path().c_str(), second.c_str()), 0);

    ChannelSlotMemory reader (name.get());
    ChannelSlotMemory writer (name.get());
    EXPECT_FALSE (reader.openForReading());
    EXPECT_FALSE (writer.openForWriting());

    ::unlink (second.c_str());
    EXPECT_TRUE (reader.openForReading());
}

TEST (ChannelSlotMemory, TheCaptureGenerationIsRaisedThroughABriefWritableView)
{
    ScratchBlockName name;
    EXPECT_FALSE (ChannelSlotMemory::incrementCaptureGeneration (name.get()));
    EXPECT_FALSE (name.exists()) << "raising the generation never creates the block";

    ChannelSlotMemory reader (name.get());
    ChannelSlotMemory writer (name.get());
    ASSERT_TRUE (writer.openForWriting());
    ASSERT_TRUE (reader.openForReading());

    EXPECT_EQ (ChannelSlotMemory::incrementCaptureGeneration (name.get()), 1u);
    EXPECT_EQ (ChannelSlotMemory::incrementCaptureGeneration (name.get()), 2u);
    // The reader was mapped before both increments and sees 2 without reopening, since all views
    // share the same memory.
    EXPECT_EQ (reader.captureGeneration(), 2u);

    // The largest 32-bit value plus one is 0. Generations can therefore be compared for equality,
    // but a greater-than test would fail across the wrap.
    writer.writableBlock()->header.capture_generation.store (0xFFFFFFFFu);
    EXPECT_EQ (ChannelSlotMemory::incrementCaptureGeneration (name.get()), 0u) << "wraps modulo 2^32";

    writer.close();
    reader.close();
    EXPECT_FALSE (name.exists()) << "the brief view left no hold behind";
}
