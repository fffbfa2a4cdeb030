/*
 * Writes records into a zeroed slot's ring with writeRingRecord and reads them back by two routes.
 * The aligner drains the ring and builds cells from it, while readErbRingRecords hands out the
 * single frames. Both routes get the same take identity, because records are matched against it
 * before they are used. Nothing runs concurrently here, so the counts are exact.
 */
#include "analyzer/crosschannel/CrossChannelAligner.h"
#include "reader/SlotRing.h"
#include "tests/reader/support/ScratchBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tonvo::reader::ChannelSlot;
using tonvo::reader::ErbRingRecord;

using tonvo::analyzer::AlignedErbFrame;
using tonvo::analyzer::CrossChannelAligner;
using tonvo::analyzer::ErbRingCursor;
using tonvo::analyzer::ErbRingFrame;

using namespace tonvo::reader;

namespace
{
    constexpr tonvo::analyzer::ErbRingIdentity take { 0xABCDEF, 0, 7, 2 };

    void writeFrames (ChannelSlot& slot, int count, std::int64_t firstTimeline, float levelDb,
                      const tonvo::analyzer::ErbRingIdentity& identity = take)
    {
        float bands[ErbRingRecord::bandCount];
        std::fill (std::begin (bands), std::end (bands), levelDb);

        // The index restarts at 0 on each call, so records of separate calls are told apart by
        // timeline alone: frame 7 from 100000 sits at 128672.
        for (int i = 0; i < count; ++i)
            writeRingRecord (slot, identity, (std::uint32_t) i, firstTimeline + 4096 * i, bands);
    }
}

// The aligner reads a Reader's ring exactly as the Reader wrote it, and the slot's
// records carry the frame index the master's do not.
TEST (SlotRingAlignment, AReadersFramesReachTheCellsUnderItsSlot)
{
    const auto slot = tonvo::test::makeZeroSlot();
    writeFrames (*slot, 8, 100000, -12.5f);

    CrossChannelAligner aligner;
    EXPECT_EQ (aligner.drainSlotRing (SlotRingReader (*slot), 6, take.captureId, take.generation, take.epoch,
                                      take.ownerId), 8);

    std::vector<AlignedErbFrame> cells (64);
    const int n = aligner.buildAlignedFrames (cells.data(), 64);
    ASSERT_GT (n, 0);
    EXPECT_FALSE (cells[0].masterPresent);
    ASSERT_EQ (cells[0].sourceCount, 1);
    EXPECT_EQ (cells[0].sourceSlots[0], 6);
    EXPECT_NEAR (cells[0].sourceErb[0][20], -12.5f, 1e-4f);

    // A fresh cursor gets all 8 records again, because draining the ring into the aligner takes
    // nothing out of it.
    ErbRingCursor cursor;
    std::vector<ErbRingFrame> frames (ChannelSlot::ringCapacity);
    ASSERT_EQ (tonvo::analyzer::readErbRingRecords (SlotRingReader (*slot), cursor, take, frames.data(), (int) frames.size()), 8);
    EXPECT_EQ (frames[7].frameIndex, 7u);
    EXPECT_EQ (frames[7].timelineSample, 100000 + 7 * 4096);
}

// Levels are other processes' bytes: a record whose levels are not numbers is not used.
TEST (SlotRingAlignment, RecordsWithLevelsThatAreNotNumbersCountAsTorn)
{
    const auto slot = tonvo::test::makeZeroSlot();
    writeFrames (*slot, 2, 100000, -20.0f);
    writeFrames (*slot, 1, 200000, std::nanf (""));
    writeFrames (*slot, 1, 300000, -20.0f);

    ErbRingCursor cursor;
    std::vector<ErbRingFrame> frames (ChannelSlot::ringCapacity);
    // Four records went in and the NaN one is dropped without leaving a gap, so the frame from
    // 300000 lands at index 2, not 3.
    EXPECT_EQ (tonvo::analyzer::readErbRingRecords (SlotRingReader (*slot), cursor, take, frames.data(), (int) frames.size()), 3);
    EXPECT_EQ (cursor.torn, 1u);
    EXPECT_EQ (frames[2].timelineSample, 300000);
}
