#include "reader/SlotRing.h"

#include "tests/reader/support/ScratchBlock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tonvo::reader;

namespace
{
    const RingIdentity take { 0xABCDEF, 0, 7, 2 };

    class SlotRing : public testing::Test
    {
    protected:
        // Record n carries n in its frame index, its timeline and its first band.
        void writeUpTo (std::uint64_t count, const RingIdentity& identity = take)
        {
            float bands[ErbRingRecord::bandCount] {};

            for (auto n = slot->ring_write_index.load(); n < count; ++n)
            {
                bands[0] = (float) n;
                bands[33] = -(float) n;
                writeRingRecord (*slot, identity, (std::uint32_t) n, 1000 + (std::int64_t) n, bands);
            }
        }

        std::vector<std::uint32_t> read (const RingIdentity& expected = take)
        {
            const int count = readRingRecords (*slot, cursor, frames.data(), expected);
            std::vector<std::uint32_t> indices;

            for (int i = 0; i < count; ++i)
            {
                const auto& frame = frames[(size_t) i];
                EXPECT_EQ (frame.timelineSample, 1000 + (std::int64_t) frame.frameIndex);
                EXPECT_EQ (frame.erbBandDb[0], (float) frame.frameIndex);
                EXPECT_EQ (frame.erbBandDb[33], -(float) frame.frameIndex);
                indices.push_back (frame.frameIndex);
            }

            return indices;
        }

        static std::vector<std::uint32_t> range (std::uint32_t first, std::uint32_t last)
        {
            std::vector<std::uint32_t> values;

            for (auto n = first; n <= last; ++n)
                values.push_back (n);

            return values;
        }

        std::unique_ptr<ChannelSlot> slot = tonvo::test::makeZeroSlot();
        RingCursor cursor;
        std::vector<RingFrame> frames = std::vector<RingFrame> (ChannelSlot::ringCapacity);
    };
}

TEST_F (SlotRing, ARecordIsWrittenWholeWithItsIdentityAndAnEvenSequence)
{
    writeUpTo (258);

    EXPECT_EQ (slot->ring_write_index.load(), 258u);

    const auto& reused = slot->ring[1]; // record 257, written over record 1
    EXPECT_EQ (reused.record_seq.load(), 4u) << "two writes, each odd then even";
    EXPECT_EQ (reused.frame_index.load(), 257u);
    EXPECT_EQ (reused.timeline_sample.load(), 1257);
    EXPECT_EQ (reused.owner_id.load(), take.ownerId);
    EXPECT_EQ (reused.capture_id.load(), take.captureId);
    EXPECT_EQ (reused.capture_generation.load(), take.generation);
    EXPECT_EQ (reused.transport_epoch.load(), take.epoch);
    EXPECT_EQ (slot->ring[2].record_seq.load(), 2u);
}

TEST_F (SlotRing, ANewReaderStartsOneRingBehindAndAnOverrunIsCounted)
{
    writeUpTo (300);
    EXPECT_EQ (read(), range (44, 299));
    EXPECT_EQ (cursor.overrun, 0u) << "records a new reader never saw are not lost to it";
    EXPECT_EQ (cursor.position, 300u);

    writeUpTo (700);
    EXPECT_EQ (read(), range (444, 699));
    EXPECT_EQ (cursor.overrun, 144u);
    EXPECT_EQ (cursor.torn + cursor.stale, 0u);

    EXPECT_TRUE (read().empty());
    writeUpTo (703);
    EXPECT_EQ (read(), range (700, 702));
}

TEST_F (SlotRing, ASmallRingIsReadFromItsStart)
{
    for (const std::uint64_t written : { 0u, 1u, 256u })
    {
        SCOPED_TRACE (written);
        slot = tonvo::test::makeZeroSlot();
        cursor = {};
        writeUpTo (written);
        EXPECT_EQ (read().size(), written);
    }

    slot = tonvo::test::makeZeroSlot();
    cursor = {};
    writeUpTo (257);
    EXPECT_EQ (read(), range (1, 256));
}

TEST_F (SlotRing, RecordsOfAnotherTakeAreCountedAndNotUsed)
{
    writeUpTo (3);

    auto otherGeneration = take;
    otherGeneration.generation = 8;
    writeUpTo (5, otherGeneration);

    auto otherEpoch = take;
    otherEpoch.epoch = 3;
    writeUpTo (6, otherEpoch);

    auto otherOwner = take;
    otherOwner.ownerId = 0x99;
    writeUpTo (7, otherOwner);

    writeUpTo (8);

    EXPECT_EQ (read(), (std::vector<std::uint32_t> { 0, 1, 2, 7 }));
    EXPECT_EQ (cursor.stale, 4u);
    EXPECT_EQ (cursor.torn, 0u);
}

TEST_F (SlotRing, ARecordBeingWrittenIsCountedTornAndPassedOver)
{
    writeUpTo (4);
    slot->ring[2].record_seq.store (3); // the writer is inside record 2

    EXPECT_EQ (read(), (std::vector<std::uint32_t> { 0, 1, 3 }));
    EXPECT_EQ (cursor.torn, 1u);
    EXPECT_EQ (cursor.position, 4u);
}

TEST_F (SlotRing, AWriteIndexThatWentBackMovesTheCursorThere)
{
    writeUpTo (100);
    EXPECT_EQ (read().size(), 100u);

    slot->ring_write_index.store (10); // a reloaded Reader on the same slot
    EXPECT_TRUE (read().empty());
    EXPECT_EQ (cursor.position, 10u);
    EXPECT_EQ (cursor.overrun, 0u);

    writeUpTo (12);
    EXPECT_EQ (read(), range (10, 11));
}

TEST_F (SlotRing, AWildWriteIndexCostsAtMostOneRing)
{
    writeUpTo (5);
    EXPECT_EQ (read().size(), 5u);

    slot->ring_write_index.store (~std::uint64_t { 0 }); // garbage from another process
    const auto count = readRingRecords (*slot, cursor, frames.data(), take);

    EXPECT_LE (count, ChannelSlot::ringCapacity);
    EXPECT_EQ (cursor.position, ~std::uint64_t { 0 });
    EXPECT_EQ (cursor.overrun, ~std::uint64_t { 0 } - 5 - 256);
    EXPECT_EQ (readRingRecords (*slot, cursor, nullptr, take), 0);
}
