// A slot's ring as both sides use it: the Reader's writer and the shared ring-reading
// rules working on the slot's own words.

#include "reader/SlotRing.h"

#include "tests/reader/support/ScratchBlock.h"

#include <gtest/gtest.h>

#include <vector>

using tonvo::reader::ChannelSlot;
using tonvo::reader::ErbRingRecord;

using tonvo::analyzer::ErbRingCursor;
using tonvo::analyzer::ErbRingFrame;

using tonvo::analyzer::ErbRingIdentity;
using tonvo::reader::SlotRingReader;

namespace
{
    const ErbRingIdentity take { 0xABCDEF, 0, 7, 2 };

    class SlotRing : public testing::Test
    {
    protected:
        // Record n carries n in its frame index, its timeline and its first band.
        void writeUpTo (std::uint64_t count, const ErbRingIdentity& identity = take)
        {
            float bands[ErbRingRecord::bandCount] {};

            // count is the ring's total after the call, not the number to add. Writing resumes at
            // the slot's own write index, so writeUpTo (3) followed by writeUpTo (5) adds records
            // 3 and 4.
            for (auto n = slot->ring_write_index.load(); n < count; ++n)
            {
                bands[0] = (float) n;
                // A second band with the opposite sign shows up levels that were shifted or all
                // filled from one value.
                bands[33] = -(float) n;
                tonvo::reader::writeRingRecord (*slot, identity, (std::uint32_t) n, 1000 + (std::int64_t) n, bands);
            }
        }

        // Reads through the fixture's single cursor, so each call returns only what was written
        // since the previous one. The returned indices keep ring order, and each frame is checked
        // against the pattern writeUpTo gave it.
        std::vector<std::uint32_t> read (const ErbRingIdentity& expected = take)
        {
            const SlotRingReader reader (*slot);
            const int count = tonvo::analyzer::readErbRingRecords (reader, cursor, expected, frames.data(), (int) frames.size());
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

        // Both ends are included: range (44, 299) holds 256 values.
        static std::vector<std::uint32_t> range (std::uint32_t first, std::uint32_t last)
        {
            std::vector<std::uint32_t> values;

            for (auto n = first; n <= last; ++n)
                values.push_back (n);

            return values;
        }

        // GoogleTest builds a new fixture for each test, so ring, cursor and counters start afresh
        // every time.
        std::unique_ptr<ChannelSlot> slot = tonvo::test::makeZeroSlot();
        ErbRingCursor cursor;
        // Room for one whole ring, so a single read is never cut short by the buffer.
        std::vector<ErbRingFrame> frames = std::vector<ErbRingFrame> (ChannelSlot::ringCapacity);
    };
}

TEST_F (SlotRing, ARecordIsWrittenWholeWithItsIdentityAndAnEvenSequence)
{
    // The ring has 256 entries, so records 256 and 257 wrap round onto entries 0 and 1.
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
    EXPECT_EQ (reused.erb_band_db[0].load(), 257.0f);
    // Entry 2 was written once, by record 2; record 258, which would reuse it, does not exist yet.
    EXPECT_EQ (slot->ring[2].record_seq.load(), 2u);

    const SlotRingReader reader (*slot);
    tonvo::analyzer::ErbRingRecordCopy copy;
    // copyEntry and entrySequence take the position in the ring, not the record number: entry 1
    // yields record 257.
    reader.copyEntry (1, copy);
    EXPECT_EQ (reader.writeCount(), 258u);
    EXPECT_EQ (reader.entrySequence (1), 4u);
    EXPECT_EQ (copy.identity, take);
    EXPECT_EQ (copy.frame.frameIndex, 257u);
    EXPECT_EQ (copy.frame.erbBandDb[33], -257.0f);
}

TEST_F (SlotRing, ANewReaderStartsOneRingBehindAndAnOverrunIsCounted)
{
    writeUpTo (300);
    // 300 records less the 256 the ring holds leaves 44 as the oldest one still readable.
    EXPECT_EQ (read(), range (44, 299));
    EXPECT_EQ (cursor.overrun, 0u) << "records a new reader never saw are not lost to it";
    EXPECT_EQ (cursor.position, 300u);

    writeUpTo (700);
    EXPECT_EQ (read(), range (444, 699));
    // The cursor stood at 300 and the oldest surviving record is 444, so 444 - 300 = 144 were
    // overwritten unread.
    EXPECT_EQ (cursor.overrun, 144u);
    EXPECT_EQ (cursor.torn + cursor.stale, 0u);

    // A read with nothing new leaves the cursor at 700, so the next one starts with record 700.
    EXPECT_TRUE (read().empty());
    writeUpTo (703);
    EXPECT_EQ (read(), range (700, 702));
}

TEST_F (SlotRing, RecordsOfAnotherTakeAreCountedAndNotUsed)
{
    writeUpTo (3);

    auto otherGeneration = take;
    otherGeneration.generation = 8; // the summary's analysis_generation moved on
    writeUpTo (5, otherGeneration);

    auto otherEpoch = take;
    otherEpoch.epoch = 3;
    writeUpTo (6, otherEpoch);

    auto otherOwner = take;
    otherOwner.ownerId = 0x99;
    writeUpTo (7, otherOwner);

    writeUpTo (8);

    EXPECT_EQ (read(), (std::vector<std::uint32_t> { 0, 1, 2, 7 }));
    // Records 3 and 4 differ in generation, 5 in epoch and 6 in owner. One differing field is
    // enough to reject a record, and reading still goes on to record 7.
    EXPECT_EQ (cursor.stale, 4u);
    EXPECT_EQ (cursor.torn, 0u);
}

TEST_F (SlotRing, ARecordBeingWrittenIsCountedTornAndPassedOver)
{
    writeUpTo (4);
    // One finished write left this sequence at 2; the odd 3 is what a second write shows until it
    // is done.
    slot->ring[2].record_seq.store (3); // the writer is inside record 2

    EXPECT_EQ (read(), (std::vector<std::uint32_t> { 0, 1, 3 }));
    EXPECT_EQ (cursor.torn, 1u);
    // The cursor moves past the torn record too, so record 2 is not tried again once its writer
    // finishes.
    EXPECT_EQ (cursor.position, 4u);
}
