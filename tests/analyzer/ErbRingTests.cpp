/*
 * Exercises both ends of a 256-record ring: a reader that follows a writer through a cursor, and a
 * feed that stamps records with a timeline position and an identity. The reading tests fill a
 * hand-driven ring, call the reader and compare the timelines it returns with the cursor's
 * overrun, torn and stale counts. The cursor carries state from one read to the next, so the order
 * of writes and reads within a test matters. The later tests write through a real ring and read it
 * back with the same reader, which ties the two sides to one protocol.
 */
#include "analyzer/crosschannel/ErbRing.h"
#include "analyzer/crosschannel/MasterErbRing.h"
#include "tests/analyzer/FakeErbRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using tonvo::analyzer::ErbRingCursor;
using tonvo::analyzer::ErbRingFrame;
using tonvo::analyzer::MasterErbFeed;
using tonvo::analyzer::MasterErbRing;
using tonvo::analyzer::pushMasterErbRecord;

using tonvo::analyzer::ErbRingIdentity;
using tonvo::analyzer::readErbRingRecords;
using tonvo::test::FakeErbRing;

namespace
{
    /** Reads everything the cursor can take now and returns the timelines taken. */
    std::vector<std::int64_t> readTimelines (const tonvo::analyzer::ErbRingReader& ring, ErbRingCursor& cursor,
                                             const ErbRingIdentity& expected)
    {
        // 256 frames hold one whole ring, so a single call can take everything still readable.
        std::vector<ErbRingFrame> frames (256);
        const int n = readErbRingRecords (ring, cursor, expected, frames.data(), (int) frames.size());

        std::vector<std::int64_t> timelines;
        for (int i = 0; i < n; ++i)
            timelines.push_back (frames[(std::size_t) i].timelineSample);
        return timelines;
    }

    // Both ends are included, so range (744, 999) has 256 values, one full ring.
    std::vector<std::int64_t> range (std::int64_t first, std::int64_t lastInclusive)
    {
        std::vector<std::int64_t> values;
        for (auto v = first; v <= lastInclusive; ++v)
            values.push_back (v);
        return values;
    }
}

//==============================================================================
TEST (ErbRingReading, NewCursorStartsOneRingBehindWithoutCountingOverrun)
{
    FakeErbRing ring;
    ring.writeRun (1000, 0, 1);

    ErbRingCursor cursor;
    // 1000 written less the 256 the ring holds gives 744 as the oldest record left. The 744 before
    // it are not an overrun, because this cursor had never been placed.
    EXPECT_EQ (readTimelines (ring, cursor, ring.identity), range (744, 999));
    EXPECT_EQ (cursor.overrun, 0u);
    EXPECT_EQ (cursor.torn, 0u);
    EXPECT_EQ (cursor.stale, 0u);
    EXPECT_EQ (cursor.position, 1000u);
    EXPECT_TRUE (cursor.initialised);
}

TEST (ErbRingReading, WriterMoreThanARingAheadCountsTheSkippedRecordsAsOverrun)
{
    FakeErbRing ring;
    ring.writeRun (300, 0, 1);

    ErbRingCursor cursor;
    EXPECT_EQ (readTimelines (ring, cursor, ring.identity), range (44, 299));
    EXPECT_EQ (cursor.overrun, 0u);

    ring.writeRun (400, 300, 1);
    // The cursor stood at 300 and the count is now 700, so the oldest record left is 700 - 256 =
    // 444. Records 300 to 443 were overwritten before they could be read, which makes the 144
    // counted below.
    EXPECT_EQ (readTimelines (ring, cursor, ring.identity), range (444, 699));
    EXPECT_EQ (cursor.overrun, 144u);
}

TEST (ErbRingReading, FewRecordsAreReadFromTheStart)
{
    FakeErbRing ring;
    ring.writeRun (3, 10, 10);

    ErbRingCursor cursor;
    EXPECT_EQ (readTimelines (ring, cursor, ring.identity), (std::vector<std::int64_t> { 10, 20, 30 }));
    // The cursor has caught up with the write count, so a second read finds nothing and must not
    // repeat records.
    EXPECT_TRUE (readTimelines (ring, cursor, ring.identity).empty());

    ring.write (40);
    EXPECT_EQ (readTimelines (ring, cursor, ring.identity), (std::vector<std::int64_t> { 40 }));
}

TEST (ErbRingReading, AWriterThatWentBackMovesTheCursorAndReadsNothingThatTime)
{
    FakeErbRing ring;
    ring.writeRun (50, 0, 1);

    ErbRingCursor cursor;
    EXPECT_EQ (readTimelines (ring, cursor, ring.identity).size(), 50u);

    // The cursor is at 50 and the count drops to 20. Entries 20 to 49 still hold the earlier
    // records, and none of them may be returned as new.
    ring.setWriteCount (20);
    EXPECT_TRUE (readTimelines (ring, cursor, ring.identity).empty());
    EXPECT_EQ (cursor.position, 20u);

    // This lands in entry 20, exactly where the cursor was moved, so the next read returns it
    // alone.
    ring.write (1000);
    EXPECT_EQ (readTimelines (ring, cursor, ring.identity), (std::vector<std::int64_t> { 1000 }));
    EXPECT_EQ (cursor.overrun + cursor.torn + cursor.stale, 0u);
}

TEST (ErbRingReading, OpenAndRewrittenRecordsAreCountedTorn)
{
    FakeErbRing ring;
    ring.write (1);
    ring.writeOpenRecord (2);   // a writer stopped inside the record
    ring.write (3);
    ring.write (4);             // rewritten while the reader copies it
    ring.write (5);

    // The hook runs after the copy and raises the sequence from 2 to 4. Both values are even, so
    // only comparing the sequence before and after the copy reveals the rewrite.
    ring.duringCopy = [&ring] (std::uint32_t entry) { if (entry == 3) ring.rewriteEntry (entry); };

    ErbRingCursor cursor;
    EXPECT_EQ (readTimelines (ring, cursor, ring.identity), (std::vector<std::int64_t> { 1, 3, 5 }));
    EXPECT_EQ (cursor.torn, 2u);
    EXPECT_EQ (cursor.stale, 0u);
    // Torn records are passed over, not retried: the cursor ends after all five although three
    // were returned.
    EXPECT_EQ (cursor.position, 5u);
}

TEST (ErbRingReading, DamagedValuesFromAnotherProcessAreCountedTorn)
{
    FakeErbRing ring;
    ErbRingFrame frame;
    frame.erbBandDb.fill (-30.0f);

    // Each record is complete and has an even sequence, so only its contents can get it rejected.
    // One value is damaged at a time.
    auto writeWith = [&] (int band, float value, std::int64_t timeline)
    {
        auto damaged = frame;
        damaged.erbBandDb[(std::size_t) band] = value;
        damaged.timelineSample = timeline;
        ring.writeFrame (damaged);
    };

    writeWith (0, std::numeric_limits<float>::quiet_NaN(), 1);
    writeWith (33, std::numeric_limits<float>::infinity(), 2);
    writeWith (7, -std::numeric_limits<float>::infinity(), 3);
    // The lowest 64-bit value has no positive counterpart, so a range check that negates it would
    // overflow.
    writeWith (0, -30.0f, std::numeric_limits<std::int64_t>::min());
    writeWith (0, -30.0f, tonvo::analyzer::maxErbTimelineMagnitude + 1);
    writeWith (0, -30.0f, tonvo::analyzer::maxErbTimelineMagnitude);     // the largest accepted position
    writeWith (0, -30.0f, -tonvo::analyzer::maxErbTimelineMagnitude);
    writeWith (12, -300.0f, 8);                                // very low, yet a level

    ErbRingCursor cursor;
    EXPECT_EQ (readTimelines (ring, cursor, ring.identity),
               (std::vector<std::int64_t> { tonvo::analyzer::maxErbTimelineMagnitude, -tonvo::analyzer::maxErbTimelineMagnitude, 8 }));
    // Three non-finite levels and two positions out of range make five; both limits and the -300
    // dB level are accepted.
    EXPECT_EQ (cursor.torn, 5u);
}

TEST (ErbRingReading, RecordsOfAnotherTakeAreCountedStale)
{
    struct Case { const char* field; ErbRingIdentity written; };
    const ErbRingIdentity expected { 0xABCDEFull, 0, 7, 3 };
    const Case cases[] = {
        { "owner id",   { 0xABCDEEull, 0, 7, 3 } },
        { "capture id", { 0xABCDEFull, 1, 7, 3 } },
        { "generation", { 0xABCDEFull, 0, 6, 3 } },
        { "epoch",      { 0xABCDEFull, 0, 7, 4 } },
    };

    // Each case differs from the expected identity in one field, so a field left out of the
    // comparison fails under its own name.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.field);
        FakeErbRing ring;
        ring.identity = expected;
        ring.write (1);
        ring.identity = c.written;
        ring.write (2);
        // The matching record after the foreign one shows that a stale record is skipped and does
        // not end the read.
        ring.identity = expected;
        ring.write (3);

        ErbRingCursor cursor;
        EXPECT_EQ (readTimelines (ring, cursor, expected), (std::vector<std::int64_t> { 1, 3 }));
        EXPECT_EQ (cursor.stale, 1u);
        EXPECT_EQ (cursor.torn, 0u);
    }
}

TEST (ErbRingReading, ASmallDestinationLeavesTheRestForTheNextRead)
{
    FakeErbRing ring;
    ring.writeRun (10, 0, 1);

    ErbRingCursor cursor;
    std::vector<ErbRingFrame> frames (4);
    EXPECT_EQ (readErbRingRecords (ring, cursor, ring.identity, frames.data(), 4), 4);
    EXPECT_EQ (frames[3].timelineSample, 3);
    // A null destination or zero capacity takes nothing and leaves the cursor alone: the next read
    // starts at timeline 4 and ends at position 8.
    EXPECT_EQ (readErbRingRecords (ring, cursor, ring.identity, nullptr, 4), 0);
    EXPECT_EQ (readErbRingRecords (ring, cursor, ring.identity, frames.data(), 0), 0);
    EXPECT_EQ (readErbRingRecords (ring, cursor, ring.identity, frames.data(), 4), 4);
    EXPECT_EQ (frames[0].timelineSample, 4);
    EXPECT_EQ (cursor.position, 8u);
}

//==============================================================================
class MasterErbRingTest : public testing::Test
{
protected:
    MasterErbRing ring;
    // A record's position is the feed's first number plus the pushed sample position less the
    // second: 100000 + 13192 - 5000 = 108192.
    MasterErbFeed feed { &ring, 100000, 5000, true };
    std::array<float, tonvo::analyzer::ErbBands::numBands> levels {};

    void SetUp() override
    {
        // Every band gets its own level, from -1 in band 0 downwards, so swapped or shifted bands
        // show up in a comparison.
        for (int b = 0; b < tonvo::analyzer::ErbBands::numBands; ++b)
            levels[(std::size_t) b] = -1.0f - (float) b;
    }

    // A fresh cursor on each call reads the ring from its oldest record again, so one test can
    // read the same records under different identities.
    std::vector<ErbRingFrame> readAll (const ErbRingIdentity& expected)
    {
        ErbRingCursor cursor;
        std::vector<ErbRingFrame> frames (256);
        frames.resize ((std::size_t) readErbRingRecords (ring, cursor, expected, frames.data(), 256));
        return frames;
    }
};

TEST_F (MasterErbRingTest, RecordsCarryTheirTimelinePositionAndTheCurrentIdentity)
{
    ring.setIdentity (42, 3, -2);
    pushMasterErbRecord (&feed, levels.data(), 34, 1, 13192);

    const auto identity = ring.currentIdentity();
    ASSERT_TRUE (identity.has_value());
    // The epoch is stored unsigned, so -2 comes back as 4294967294.
    EXPECT_EQ (*identity, (ErbRingIdentity { 0, 42, 3, (std::uint32_t) -2 }));

    const auto frames = readAll (*identity);
    ASSERT_EQ (frames.size(), 1u);
    EXPECT_EQ (frames[0].timelineSample, 100000 + 13192 - 5000);
    EXPECT_EQ (frames[0].erbBandDb, levels);
    EXPECT_EQ (ring.writeCount(), 1u);
    // One finished write takes the sequence from 0 through odd 1 to even 2.
    EXPECT_EQ (ring.entrySequence (0), 2u);
}

TEST_F (MasterErbRingTest, NothingIsWrittenWithoutAnEnabledFeedOrWithoutLevels)
{
    MasterErbFeed noRing { nullptr, 0, 0, true };
    MasterErbFeed disabled { &ring, 0, 0, false };

    pushMasterErbRecord (nullptr, levels.data(), 34, 1, 8192);
    pushMasterErbRecord (&noRing, levels.data(), 34, 1, 8192);
    pushMasterErbRecord (&disabled, levels.data(), 34, 1, 8192);
    pushMasterErbRecord (&feed, nullptr, 34, 1, 8192);
    // 33 levels do not match the band count, so the push is refused as a whole and no partial
    // record appears.
    pushMasterErbRecord (&feed, levels.data(), 33, 1, 8192);

    // The starting position is already the largest 64-bit value, so adding 8192 would overflow.
    MasterErbFeed edge { &ring, std::numeric_limits<std::int64_t>::max(), 0, true };
    pushMasterErbRecord (&edge, levels.data(), 34, 1, 8192);    // no position fits

    EXPECT_EQ (ring.writeCount(), 0u);
}

TEST_F (MasterErbRingTest, AnIdentityChangeTagsOnlyTheFollowingRecords)
{
    ring.setIdentity (1, 1, 0);
    pushMasterErbRecord (&feed, levels.data(), 34, 1, 8192);
    ring.setIdentity (1, 1, 1);
    pushMasterErbRecord (&feed, levels.data(), 34, 2, 12288);

    // The first record keeps the identity it was written under and stays readable with it after
    // the change.
    EXPECT_EQ (readAll ({ 0, 1, 1, 0 }).size(), 1u);
    const auto current = readAll ({ 0, 1, 1, 1 });
    ASSERT_EQ (current.size(), 1u);
    EXPECT_EQ (current[0].timelineSample, 100000 + 12288 - 5000);
}

TEST_F (MasterErbRingTest, ClearEmptiesTheRing)
{
    ring.setIdentity (9, 9, 9);
    pushMasterErbRecord (&feed, levels.data(), 34, 1, 8192);
    ring.clear();

    EXPECT_EQ (ring.writeCount(), 0u);
    EXPECT_EQ (ring.entrySequence (0), 0u);
    // The identity is optional, and an empty optional would not equal a default one, so this also
    // checks that a cleared ring still reports an identity.
    EXPECT_EQ (ring.currentIdentity(), (ErbRingIdentity {}));
}
