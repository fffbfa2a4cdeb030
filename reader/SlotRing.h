#pragma once

#include "reader/ChannelSlotLayout.h"

#include "analyzer/crosschannel/ErbRing.h"

#include <cstdint>

namespace tonvo::reader
{

//==============================================================================
/** Appends one record to the slot's ring. The slot's owner is its only writer, on its
    audio thread; readers in other processes see the record once the write index
    moves past it. `bandLevels` holds ErbRingRecord::bandCount values. */
void writeRingRecord (ChannelSlot& slot, const analyzer::ErbRingIdentity& identity, std::uint32_t frameIndex,
                      std::int64_t timelineSample, const float* bandLevels) noexcept;

//==============================================================================
/** The reading side of one slot's ring, for readErbRingRecords and the aligner: it
    exposes the slot's words (read-only, so it works on the main plug-in's view) and
    leaves the reading rules to the shared ring reader. */
class SlotRingReader final : public analyzer::ErbRingReader
{
public:
    /** Reads the ring of `slot`, which must outlive the reader. */
    explicit SlotRingReader (const ChannelSlot& slotToRead) noexcept : slot (slotToRead) {}

    std::uint64_t writeCount() const noexcept override;
    std::uint32_t entrySequence (std::uint32_t entry) const noexcept override;
    void copyEntry (std::uint32_t entry, analyzer::ErbRingRecordCopy& destination) const noexcept override;

private:
    const ChannelSlot& slot;
};

static_assert (analyzer::ErbRingReader::capacity == (std::uint64_t) ChannelSlot::ringCapacity);
static_assert (ErbRingRecord::bandCount == (int) std::tuple_size_v<decltype (analyzer::ErbRingFrame::erbBandDb)>);

} // namespace tonvo::reader
