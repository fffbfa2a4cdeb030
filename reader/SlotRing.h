#pragma once

#include "reader/ChannelSlotLayout.h"

#include <cstdint>

namespace tonvo::reader
{

//==============================================================================
/** The identity of a take as ring records carry it. A record belongs to the take
    whose slot summary shows the same owner, capture id, generation and epoch. */
struct RingIdentity
{
    std::uint64_t ownerId = 0;    ///< the writing Reader's owner id
    std::uint64_t captureId = 0;  ///< capture id of the take (0 from Readers)
    std::uint32_t generation = 0; ///< capture generation of the take
    std::uint32_t epoch = 0;      ///< the writer's play-head epoch

    bool operator== (const RingIdentity&) const = default;
};

/** One accepted ring record, as handed on to frame alignment. */
struct RingFrame
{
    float erbBandDb[ErbRingRecord::bandCount] {}; ///< the frame's band levels, dB
    std::uint32_t frameIndex = 0;                 ///< the writer's accepted-frame count
    std::int64_t timelineSample = 0;              ///< host timeline position of the frame
};

/** One reader's position in one slot's ring, with what it lost on the way. */
struct RingCursor
{
    std::uint64_t position = 0; ///< next record number to read
    std::uint64_t overrun = 0;  ///< records the writer overwrote before we read them
    std::uint64_t torn = 0;     ///< records rewritten while we copied them
    std::uint64_t stale = 0;    ///< complete records of another take
    bool initialised = false;   ///< false until the first read places the cursor
};

//==============================================================================
/** Appends one record to the slot's ring. The slot's owner is its only writer, on its
    audio thread; readers in other processes see the record once the write index
    moves past it. `bandLevels` holds ErbRingRecord::bandCount values. */
void writeRingRecord (ChannelSlot& slot, const RingIdentity& identity, std::uint32_t frameIndex,
                      std::int64_t timelineSample, const float* bandLevels) noexcept;

/** Reads the records the cursor has not seen yet, at most ChannelSlot::ringCapacity,
    into `destination` (room for ChannelSlot::ringCapacity frames), keeping only
    complete records of the expected take, and returns how many it wrote.

    A new cursor starts one ring behind the writer and counts nothing it skipped; a
    writer more than a ring ahead costs the oldest records (counted as overrun); a
    write index that went back (the Reader was reloaded) moves the cursor to it and
    returns nothing this time. */
int readRingRecords (const ChannelSlot& slot, RingCursor& cursor, RingFrame* destination,
                     const RingIdentity& expected) noexcept;

} // namespace tonvo::reader
