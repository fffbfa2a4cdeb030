#include "analyzer/crosschannel/PlayHeadTracker.h"

#include <algorithm>

namespace tonvo::analyzer
{

PlayHeadTracker::Block PlayHeadTracker::update (const PlayHeadReading* reading, int numSamples) noexcept
{
    const bool hasPosition = reading != nullptr && reading->hasPosition;

    Block block;
    block.playing = hasPosition ? reading->isPlaying : true;
    block.position = hasPosition && reading->timeInSamples >= 0 ? reading->timeInSamples : -1;

    if (block.position < 0)
    {
        lastPlaying = false;
        return block;
    }

    if (lastPosition >= 0)
    {
        const std::int64_t advance = lastPlaying ? std::max (numSamples, 0) : 0;
        const std::int64_t tolerance = advance + jitterSamples;

        // position - (lastPosition + advance), kept clear of overflow: both positions
        // are at least 0, and a drift too large to hold is a jump as well.
        std::int64_t drift = 0;

        if (__builtin_sub_overflow (block.position - lastPosition, advance, &drift)
            || drift > tolerance || drift < -tolerance)
            jumps.store (jumps.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    lastPosition = block.position;
    lastPlaying = block.playing;
    return block;
}

void PlayHeadTracker::restart() noexcept
{
    lastPosition = -1;
    lastPlaying = false;
}

} // namespace tonvo::analyzer
