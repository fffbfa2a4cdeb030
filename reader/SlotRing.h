#pragma once

#include "analyzer/crosschannel/ErbRing.h"
#include "reader/ChannelSlotLayout.h"

#include <cstdint>

namespace tonvo::reader
{

//==============================================================================
/** The identity of a take as ring records carry it. A record belongs to the take
    whose slot summary shows the same owner, capture id, generation and epoch. */
using RingIdentity = tonvo::ErbRingIdentity;

/** One accepted ring record, as handed on to frame alignment. */
using RingFrame = ErbRingFrame;

/** One reader's position in one slot's ring, with what it lost on the way. */
using RingCursor = ErbRingCursor;

/** A slot's ring as the cross-channel aligner reads it (the same rules as the master's
    ring). The slot is shared with other processes: only atomic loads touch it. */
class SlotRingReader final : public tonvo::ErbRingReader
{
public:
    /** Reads the ring of this slot, which must outlive the reader. */
    explicit SlotRingReader (const ChannelSlot& slotToRead) noexcept : slot (slotToRead) {}

    std::uint64_t writeCount() const noexcept override;
    std::uint32_t entrySequence (std::uint32_t entry) const noexcept override;
    void copyEntry (std::uint32_t entry, tonvo::ErbRingRecordCopy& destination) const noexcept override;

private:
    const ChannelSlot& slot;
};

//==============================================================================
/** Appends one record to the slot's ring. The slot's owner is its only writer, on its
    audio thread; readers in other processes see the record once the write index
    moves past it. `bandLevels` holds ErbRingRecord::bandCount values. */
void writeRingRecord (ChannelSlot& slot, const RingIdentity& identity, std::uint32_t frameIndex,
                      std::int64_t timelineSample, const float* bandLevels) noexcept;

/** Reads the records the cursor has not seen yet, at most ChannelSlot::ringCapacity,
    into `destination` (room for ChannelSlot::ringCapacity frames), keeping only
    complete records of the expected take, and returns how many it wrote: the rules of
    tonvo::readErbRingRecords applied to this slot's ring.

    A new cursor starts one ring behind the writer and counts nothing it skipped; a
    writer more than a ring ahead costs the oldest records (counted as overrun); a
    write index that went back (the Reader was reloaded) moves the cursor to it and
    returns nothing this time; a record with damaged values counts as torn. */
int readRingRecords (const ChannelSlot& slot, RingCursor& cursor, RingFrame* destination,
                     const RingIdentity& expected) noexcept;

} // namespace tonvo::reader
