#include "analyzer/crosschannel/CrossChannelAligner.h"
#include "tests/analyzer/FakeErbRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tonvo::analyzer::AlignedErbFrame;
using tonvo::analyzer::CrossChannelAligner;
using tonvo::analyzer::ErbRingFrame;

using tonvo::analyzer::ErbRingIdentity;
using tonvo::test::FakeErbRing;

namespace
{
    double powerOf (double db) { return std::pow (10.0, db / 10.0); }
    double dbOf (double power) { return 10.0 * std::log10 (power); }

    //==============================================================================
    /** An aligner at the engines' defaults at 48 kHz with a master ring and a few slot
        rings written by hand. */
    class AlignerTest : public testing::Test
    {
    protected:
        static constexpr ErbRingIdentity masterIdentity { 0, 77, 1, 0 };

        CrossChannelAligner aligner;
        FakeErbRing master;
        std::array<FakeErbRing, 32> slots;
        std::vector<AlignedErbFrame> cells = std::vector<AlignedErbFrame> (64);

        void SetUp() override
        {
            aligner.setLengths (8192, 4096, CrossChannelAligner::cellLengthForRate (48000.0));
            aligner.reset();
            master.identity = masterIdentity;

            for (int s = 0; s < 32; ++s)
                slots[(std::size_t) s].identity = { 0x1000u + (std::uint64_t) s, 0, 1, 0 };
        }

        int drainMaster()
        {
            return aligner.drainMasterRing (master, masterIdentity.captureId, (std::int32_t) masterIdentity.generation,
                                            (std::int32_t) masterIdentity.epoch);
        }

        int drainSlot (int slot)
        {
            const auto& id = slots[(std::size_t) slot].identity;
            return aligner.drainSlotRing (slots[(std::size_t) slot], slot, id.captureId, id.generation, id.epoch, id.ownerId);
        }

        int build() { return aligner.buildAlignedFrames (cells.data(), (int) cells.size()); }

        static ErbRingFrame frameAt (std::int64_t timeline, float levelDb)
        {
            ErbRingFrame frame;
            frame.erbBandDb.fill (levelDb);
            frame.timelineSample = timeline;
            return frame;
        }
    };
}

//==============================================================================
TEST (CrossChannelAlignerSetup, CellLengthIsAFifteenthOfTheIntegerRate)
{
    EXPECT_EQ (CrossChannelAligner::cellLengthForRate (48000.0), 3200);
    EXPECT_EQ (CrossChannelAligner::cellLengthForRate (44100.0), 2940);
    EXPECT_EQ (CrossChannelAligner::cellLengthForRate (96000.9), 6400);
    EXPECT_EQ (CrossChannelAligner::cellLengthForRate (10.0), 1);
    EXPECT_EQ (CrossChannelAligner::cellLengthForRate (0.0), 1);
    EXPECT_EQ (CrossChannelAligner::cellLengthForRate (std::nan ("")), 1);
    EXPECT_GT (CrossChannelAligner::cellLengthForRate (1.0e300), 1);

    CrossChannelAligner aligner;
    aligner.setLengths (0, -5, 1LL << 40);
    EXPECT_EQ (aligner.getFrameLength(), 1);
    EXPECT_EQ (aligner.getHopLength(), 1);
    EXPECT_EQ (aligner.getCellLength(), 1LL << 32);
}

TEST_F (AlignerTest, EachFrameStandsForTheHopLongSlabAroundItsCentre)
{
    // The frame at 20000 has its centre at 15904 and its slab over [13856, 17952): 2144
    // samples of the cell at 12800 and 1952 of the cell at 16000. Its neighbours one hop
    // away fill the rest of both cells.
    master.writeFrame (frameAt (15904, 0.0f));
    master.writeFrame (frameAt (20000, -10.0f));
    master.writeFrame (frameAt (24096, -20.0f));
    master.writeFrame (frameAt (28192, -30.0f));
    EXPECT_EQ (drainMaster(), 4);

    ASSERT_EQ (build(), 2);   // the newest slab begins at 22048: the cell at 19200 must wait

    EXPECT_EQ (cells[0].start, 12800);
    EXPECT_EQ (cells[1].start, 16000);

    const double first = dbOf ((1056.0 * powerOf (0.0) + 2144.0 * powerOf (-10.0)) / 3200.0);
    const double second = dbOf ((1952.0 * powerOf (-10.0) + 1248.0 * powerOf (-20.0)) / 3200.0);

    for (int band : { 0, 17, 33 })
    {
        EXPECT_NEAR (cells[0].masterErb[(std::size_t) band], first, 1e-5);
        EXPECT_NEAR (cells[1].masterErb[(std::size_t) band], second, 1e-5);
    }

    EXPECT_TRUE (cells[0].masterPresent);
    EXPECT_NEAR (cells[0].masterLevel, first + dbOf (34.0), 1e-4);
    EXPECT_EQ (cells[0].sourceCount, 0);
    EXPECT_EQ (aligner.getNextCell(), 19200);
}

TEST_F (AlignerTest, TwoHalfCellFramesAverageTheirEnergy)
{
    auto frame = [] (std::int64_t timeline, float band5)
    {
        auto f = frameAt (timeline, -60.0f);
        f.erbBandDb[5] = band5;
        return f;
    };

    // Slabs [29504, 33600) and [33600, 37696) split the cell at 32000 in half.
    master.writeFrame (frame (31552, -60.0f));
    master.writeFrame (frame (35648, 0.0f));
    master.writeFrame (frame (39744, -10.0f));
    master.writeFrame (frame (43840, -60.0f));
    drainMaster();

    ASSERT_EQ (build(), 2);
    EXPECT_EQ (cells[1].start, 32000);
    EXPECT_NEAR (cells[1].masterErb[5], -2.596, 0.0005);
    EXPECT_NEAR (cells[1].masterErb[5], dbOf ((1.0 + 0.1) / 2.0), 1e-5);
    EXPECT_NEAR (cells[1].masterErb[6], -60.0, 1e-4);
}

TEST_F (AlignerTest, ACellGridTooFarBehindTheFramesRestartsAtAMultipleOfTheCellLength)
{
    master.write (1000000);
    drainMaster();
    EXPECT_EQ (build(), 0);
    EXPECT_EQ (aligner.getNextCell(), 998400);
    EXPECT_TRUE (aligner.getMasterHistory().frames.empty());   // its slab ends before the grid
    EXPECT_EQ (aligner.getRestarts(), 0u);

    slots[3].write (2001000);
    drainSlot (3);
    EXPECT_EQ (build(), 0);
    EXPECT_EQ (aligner.getRestarts(), 1u);
    EXPECT_EQ (aligner.getNextCell(), 2000000);
    EXPECT_EQ (aligner.getEra(), 0u);
}

TEST_F (AlignerTest, AnEarlierFrameThanTheGridRestartsIt)
{
    master.writeRun (6, 100000, 4096);
    drainMaster();
    EXPECT_EQ (build(), 4);
    EXPECT_EQ (aligner.getNextCell(), 112000);

    slots[0].writeRun (6, 50000, 4096);   // a new Reader whose ring reaches further back
    drainSlot (0);
    ASSERT_GT (build(), 0);

    EXPECT_EQ (aligner.getRestarts(), 1u);
    EXPECT_EQ (cells[0].start, 48000);
    EXPECT_FALSE (cells[0].masterPresent);
}

TEST_F (AlignerTest, CellsCarryWhateverSourcesCoverThem)
{
    master.writeRun (8, 100000, 4096, -20.0f);
    drainMaster();
    int n = build();
    ASSERT_GT (n, 0);

    for (int i = 0; i < n; ++i)
    {
        EXPECT_TRUE (cells[(std::size_t) i].masterPresent);
        EXPECT_EQ (cells[(std::size_t) i].sourceCount, 0);
    }

    // Readers alone, after the master's frames ran out.
    const auto start = aligner.getNextCell();
    for (int s : { 9, 2 })
    {
        slots[(std::size_t) s].writeRun (8, start + 20000, 4096, s == 2 ? -12.0f : -30.0f);
        drainSlot (s);
    }

    n = build();
    ASSERT_GT (n, 1);
    const auto& last = cells[(std::size_t) n - 1];
    EXPECT_FALSE (last.masterPresent);
    ASSERT_EQ (last.sourceCount, 2);
    EXPECT_EQ (last.sourceSlots[0], 2);
    EXPECT_EQ (last.sourceSlots[1], 9);
    EXPECT_NEAR (last.sourceErb[0][0], -12.0f, 1e-4);
    EXPECT_NEAR (last.sourceErb[1][33], -30.0f, 1e-4);
}

TEST_F (AlignerTest, ACellInAGapOfEveryHistoryIsStillEmitted)
{
    master.writeRun (3, 100000, 4096);
    master.writeRun (3, 140000, 4096);    // about 0.6 s without frames in between
    drainMaster();

    const int n = build();
    bool sawGap = false;

    for (int i = 0; i < n; ++i)
    {
        const auto& cell = cells[(std::size_t) i];
        if (! cell.masterPresent)
        {
            sawGap = true;
            EXPECT_EQ (cell.sourceCount, 0);
            EXPECT_EQ (cell.masterErb[0], 0.0f);
        }
    }

    EXPECT_TRUE (sawGap);
}

TEST_F (AlignerTest, AtMostSixtyFourCellsPerBuildAndTheRestLater)
{
    master.writeRun (256, 0, 4096);   // about 22 s of frames
    drainMaster();

    EXPECT_EQ (build(), 64);
    EXPECT_EQ (aligner.getNextCell(), 64 * 3200);
    EXPECT_EQ (aligner.buildAlignedFrames (cells.data(), 5), 5);
    EXPECT_EQ (aligner.buildAlignedFrames (nullptr, 5), 0);
    EXPECT_EQ (aligner.buildAlignedFrames (cells.data(), 0), 0);
    EXPECT_EQ (cells[0].start, 64 * 3200);

    // Frames no future cell can reach are gone.
    const auto& frames = aligner.getMasterHistory().frames;
    ASSERT_FALSE (frames.empty());
    EXPECT_GT (frames.front().timeline - 4096 + 2048, aligner.getNextCell());
}

TEST_F (AlignerTest, AnEpochChangeInOneReaderEmptiesEveryHistory)
{
    master.writeRun (5, 100000, 4096);
    slots[2].writeRun (5, 100000, 4096);
    slots[5].writeRun (4, 100000, 4096);
    drainMaster();
    drainSlot (2);
    drainSlot (5);

    // The Reader on slot 5 was located elsewhere: its new epoch's frames follow in its ring.
    slots[5].identity.epoch = 1;
    slots[5].writeRun (6, 500000, 4096);
    EXPECT_EQ (drainSlot (5), 6);

    EXPECT_EQ (aligner.getEra(), 1u);
    EXPECT_EQ (aligner.getRestarts(), 1u);
    EXPECT_EQ (aligner.getStranded(), 5u + 5u + 4u);
    EXPECT_EQ (aligner.getStaleTotal(), 4u);   // the old epoch's records, read again by the new cursor
    EXPECT_TRUE (aligner.getMasterHistory().frames.empty());
    EXPECT_TRUE (aligner.getSlotHistory (2).frames.empty());
    EXPECT_EQ (aligner.getSlotHistory (5).frames.size(), 6u);
    EXPECT_FALSE (aligner.isNextCellSet());

    // The grid starts again from the new frames; the master's old records are not read again.
    EXPECT_EQ (drainMaster(), 0);
    ASSERT_GT (build(), 0);
    EXPECT_EQ (cells[0].start, 499200);
    EXPECT_EQ (cells[0].sourceCount, 1);
    EXPECT_EQ (cells[0].sourceSlots[0], 5);

    // Histories emptied at this era change are emptied again at the next one.
    slots[2].identity.generation = 2;
    slots[2].writeRun (2, 600000, 4096);
    drainSlot (2);
    EXPECT_EQ (aligner.getEra(), 2u);
    EXPECT_TRUE (aligner.getSlotHistory (5).frames.empty());
}

TEST_F (AlignerTest, ANewMasterIdentityTakesOnlyItsOwnRecordsFromWhereTheCursorIs)
{
    master.writeRun (4, 100000, 4096);
    drainMaster();
    EXPECT_EQ (aligner.getEra(), 0u);

    master.identity.epoch = 1;
    master.writeRun (3, 300000, 4096);
    EXPECT_EQ (aligner.drainMasterRing (master, 77, 1, 1), 3);
    EXPECT_EQ (aligner.getEra(), 1u);
    EXPECT_EQ (aligner.getStranded(), 4u);
    EXPECT_EQ (aligner.getStaleTotal(), 0u);
    EXPECT_EQ (aligner.getMasterHistory().frames.front().timeline, 300000);
}

TEST_F (AlignerTest, ASlotSeenForTheFirstTimeStartsNoEra)
{
    master.writeRun (4, 100000, 4096);
    drainMaster();
    slots[7].writeRun (4, 100000, 4096);
    drainSlot (7);

    EXPECT_EQ (aligner.getEra(), 0u);
    EXPECT_EQ (aligner.getStranded(), 0u);
    EXPECT_EQ (aligner.drainSlotRing (slots[7], 32, 0, 1, 0, 0x1007), 0);
    EXPECT_EQ (aligner.drainSlotRing (slots[7], -1, 0, 1, 0, 0x1007), 0);
}

TEST_F (AlignerTest, LossesOfEveryRingAddUpInTheTotals)
{
    slots[1].writeRun (300, 0, 4096);
    drainSlot (1);                                // a new cursor: nothing counted
    slots[1].writeRun (300, 300 * 4096, 4096);    // 44 more than a ring since the last read
    slots[1].writeOpenRecord (600 * 4096);
    drainSlot (1);

    slots[4].write (0);
    slots[4].identity.captureId = 99;
    slots[4].write (4096);
    slots[4].identity.captureId = 0;
    drainSlot (4);

    EXPECT_EQ (aligner.getOverrunTotal(), 45u);   // 44, plus the one the open record pushed out
    EXPECT_EQ (aligner.getTornTotal(), 1u);
    EXPECT_EQ (aligner.getStaleTotal(), 1u);

    aligner.reset();
    EXPECT_EQ (aligner.getOverrunTotal(), 45u);
    EXPECT_EQ (aligner.getEra(), 0u);
    EXPECT_FALSE (aligner.getSlotHistory (1).initialised);
}

TEST_F (AlignerTest, ALappedReadKeepsTheFramesInTimelineOrder)
{
    slots[6].writeRun (256, 0, 4096);

    // While the reader copies record 0, the writer laps it: record 256 replaces record 0
    // (torn) and record 257 replaces record 1, which the reader then copies whole.
    bool lapped = false;
    slots[6].duringCopy = [&] (std::uint32_t entry)
    {
        if (entry != 0 || lapped)
            return;
        lapped = true;
        slots[6].write (256 * 4096);
        slots[6].write (257 * 4096);
    };

    EXPECT_EQ (drainSlot (6), 255);   // records 2..255 and 257
    slots[6].duringCopy = nullptr;
    drainSlot (6);                    // records 256 (too late now) and 257 (already taken)

    // Records 0, 1 and 256 are lost; each record read is counted once, taken or lost.
    EXPECT_EQ (aligner.getTornTotal(), 1u);
    EXPECT_EQ (aligner.getOverrunTotal(), 2u);

    const auto& frames = aligner.getSlotHistory (6).frames;
    ASSERT_EQ (frames.size(), 255u);
    for (std::size_t i = 1; i < frames.size(); ++i)
        ASSERT_LT (frames[i - 1].timeline, frames[i].timeline) << "at " << i;

    EXPECT_EQ (frames.back().timeline, 257 * 4096);
}

TEST_F (AlignerTest, ASecondHostOnAnotherTimelineNeitherMovesNorRestartsTheGrid)
{
    // Our host plays from 10 s on with a Reader on slot 0; a second host of the same user
    // loops a stretch of its own song elsewhere on its timeline with a Reader on slot 3,
    // into the same block. Frames arrive as the pump would find them, one tick (66 ms)
    // at a time.
    struct Case { const char* what; std::int64_t otherOffset; };

    for (const auto& c : { Case { "far ahead", 57600000 }, Case { "behind", -400000 } })
    {
        SCOPED_TRACE (c.what);
        SetUp();
        master = FakeErbRing();
        master.identity = masterIdentity;
        slots[0] = FakeErbRing();
        slots[3] = FakeErbRing();
        slots[0].identity = { 0x1000, 0, 1, 0 };
        slots[3].identity = { 0x1003, 0, 1, 0 };

        const std::int64_t start = 480000;
        std::int64_t played = 0, nextFrame = 4096;
        int cellsWithUs = 0, cellsWithout = 0, cellsWithOther = 0;

        for (int tick = 0; tick < 150; ++tick)
        {
            for (played += 3200; nextFrame <= played; nextFrame += 4096)
            {
                master.write (start + nextFrame, -20.0f);
                slots[0].write (start + nextFrame, -25.0f);

                // The other host loops 2 s of its song: each jump back is a new take.
                slots[3].identity.epoch = (std::uint32_t) (nextFrame / 96000);
                slots[3].write (start + c.otherOffset + nextFrame % 96000, -10.0f);
            }

            drainMaster();
            drainSlot (0);
            drainSlot (3);
            ASSERT_EQ (aligner.getEra(), 0u) << "at tick " << tick;

            const int n = build();

            for (int i = 0; i < n; ++i)
            {
                const auto& cell = cells[(std::size_t) i];
                const bool withUs = cell.masterPresent && cell.sourceCount >= 1 && cell.sourceSlots[0] == 0;
                cellsWithUs += withUs ? 1 : 0;
                cellsWithout += withUs ? 0 : 1;

                for (int s = 0; s < cell.sourceCount; ++s)
                    cellsWithOther += cell.sourceSlots[(std::size_t) s] == 3 ? 1 : 0;
            }
        }

        EXPECT_EQ (aligner.getRestarts(), 0u);
        EXPECT_EQ (cellsWithOther, 0);
        EXPECT_LE (cellsWithout, 2) << "the first cells before both of our sources cover them";
        EXPECT_GE (cellsWithUs, 140) << "about one cell per tick, all of our own timeline";
        EXPECT_GE (aligner.getStranded() + aligner.getStaleTotal(), 110u) << "the other host's frames are dropped and counted";
        EXPECT_LE (aligner.getSlotHistory (3).frames.size(), 2u) << "and never pile up";
    }
}

TEST_F (AlignerTest, WithoutMasterFramesTheLowestSlotHoldsTheTimeline)
{
    // Our transport is stopped: two other hosts' Readers play on timelines far apart.
    for (int tick = 0; tick < 40; ++tick)
    {
        slots[2].write (1000000 + 4096 * tick);
        slots[7].write (90000000 + 4096 * tick);
        drainSlot (2);
        drainSlot (7);

        const int n = build();

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (cells[(std::size_t) i].sourceCount, 1);
            EXPECT_EQ (cells[(std::size_t) i].sourceSlots[0], 2);
        }
    }

    EXPECT_EQ (aligner.getRestarts(), 0u);

    // Once our master plays, the grid is ours again (the other hosts' frames are behind).
    slots[2] = FakeErbRing();
    master.writeRun (6, 200000000, 4096);
    slots[7].write (200000000);
    drainMaster();
    drainSlot (7);
    ASSERT_GT (build(), 0);
    EXPECT_TRUE (aligner.getSlotHistory (2).frames.empty());
}
