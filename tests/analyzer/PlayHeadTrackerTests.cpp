#include "analyzer/crosschannel/PlayHeadTracker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using tonvo::analyzer::PlayHeadReading;
using tonvo::analyzer::PlayHeadTracker;

// What a block is from what the host's play head gives: both plug-ins read it so.
TEST (PlayHeadTracker, AMissingPlayHeadPositionOrSampleTimeMeansMeasuredButUnplaced)
{
    struct Case { const char* what; bool playHead; PlayHeadReading reading; bool playing; std::int64_t position; };

    const Case cases[] = {
        { "no play head",                     false, {},                     true,  -1 },
        { "a play head without a position",   true,  {},                     true,  -1 },
        { "a position without a sample time", true,  { true, false, -1 },    false, -1 },
        { "a position before the timeline",   true,  { true, true, -4096 },  true,  -1 },
        { "stopped at a position",            true,  { true, false, 48000 }, false, 48000 },
        { "playing at a position",            true,  { true, true, 48000 },  true,  48000 },
    };

    for (const auto& c : cases)
    {
        PlayHeadTracker tracker;
        const auto block = tracker.update (c.playHead ? &c.reading : nullptr, 512);
        EXPECT_EQ (block.playing, c.playing) << c.what;
        EXPECT_EQ (block.position, c.position) << c.what;
        EXPECT_EQ (tracker.epoch(), 0u) << c.what;
    }
}

TEST (PlayHeadTracker, UnplacedBlocksAreNeverJumpsAndTheNextPositionIsComparedWithTheLastKnown)
{
    PlayHeadTracker tracker;
    const PlayHeadReading playing { true, true, 1000 }, later { true, true, 1000 + 3 * 512 };

    tracker.update (&playing, 512);
    tracker.update (nullptr, 512);          // no play head for a block
    EXPECT_EQ (tracker.epoch(), 0u);

    // The unplaced block counted as stopped: the transport is expected where it was.
    tracker.update (&playing, 512);
    EXPECT_EQ (tracker.epoch(), 0u);

    tracker.update (&later, 512);           // two blocks further than one block on
    EXPECT_EQ (tracker.epoch(), 1u);

    // A restart forgets the last position but never the count.
    tracker.restart();
    const PlayHeadReading elsewhere { true, true, 10'000'000 };
    tracker.update (&elsewhere, 512);
    EXPECT_EQ (tracker.epoch(), 1u);
}

TEST (PlayHeadTracker, PositionsFarApartAreAJumpWithoutOverflow)
{
    PlayHeadTracker tracker;
    const PlayHeadReading start { true, true, 0 }, end { true, true, std::numeric_limits<std::int64_t>::max() };

    tracker.update (&end, std::numeric_limits<int>::max());
    tracker.update (&start, std::numeric_limits<int>::max());
    tracker.update (&end, std::numeric_limits<int>::max());
    EXPECT_EQ (tracker.epoch(), 2u);
}
