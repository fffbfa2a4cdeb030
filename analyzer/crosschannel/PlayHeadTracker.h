#pragma once

#include <atomic>
#include <cstdint>

namespace tonvo::analyzer
{

//==============================================================================
/** Where the host's play head was for one block, as a plug-in reads it. A host with
    a play head that gives no position for the block, or a position without a sample
    time, leaves the defaults of the missing parts. */
struct PlayHeadReading
{
    bool hasPosition = false;          ///< the play head returned a position for this block
    bool isPlaying = true;             ///< the position's playing flag
    std::int64_t timeInSamples = -1;   ///< host timeline sample of the block's first sample; -1 unknown
};

//==============================================================================
/**
    Follows the host's play head from block to block for both plug-ins: whether the
    block counts as playing, where it sits on the host timeline, and the transport
    epoch, the count of play-head jumps that separates takes within one capture
    generation (a locate, a loop jump or a seek).

    What a missing play head means: a block without a play head, without a position
    or without a sample time is measured (it counts as playing unless the host says
    it is stopped), but its timeline position is unknown, so it is neither aligned
    with other channels nor tested for a jump; the next block with a position is
    compared with the last one that had one.

    A jump is a position further than the tolerance from the expected one: a playing
    transport moves on by the block, a stopped one stays, and 64 samples either way
    (beyond the block while playing) are the host's own jitter. Positions are the
    host's numbers: a drift too large to compute counts as a jump, never overflows.

    Threads: update and restart on the audio thread, without allocation or lock; the
    epoch may be read on any thread.
*/
class PlayHeadTracker
{
public:
    /** Samples of jitter accepted beyond the expected position. */
    static constexpr std::int64_t jitterSamples = 64;

    /** This block as the tracker judged it. */
    struct Block
    {
        bool playing = true;            ///< measure this block
        std::int64_t position = -1;     ///< host timeline sample of its first sample; -1 unknown
    };

    /** Judges one block of numSamples samples; `reading` is null without a play head. */
    Block update (const PlayHeadReading* reading, int numSamples) noexcept;

    /** Forgets the last position (a new take begins); the epoch keeps counting. */
    void restart() noexcept;

    /** Play-head jumps since construction; it wraps, and is never reset. */
    std::uint32_t epoch() const noexcept         { return jumps.load (std::memory_order_relaxed); }

private:
    std::int64_t lastPosition = -1;
    bool lastPlaying = false;
    std::atomic<std::uint32_t> jumps { 0 };   // written by the audio thread only
};

} // namespace tonvo::analyzer
