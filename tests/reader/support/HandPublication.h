#pragma once

#include "reader/ChannelSlotLayout.h"
#include "reader/SlotName.h"

#include <cstdint>

namespace tonvo::test
{

/** Writes one summary publication into a slot by hand, the way a Reader makes it:
    under the sequence lock, the name, the fields the test sets (`fields (slot)`), then
    the publication count, time and the valid flag. Tests use it to stand in for
    Readers whose every value they choose. */
template <typename SetFields>
void publishByHand (reader::ChannelSlot& slot, const char* name, double publishedMs, SetFields&& fields)
{
    slot.summary_seq.fetchAdd (1);
    tonvo::reader::writeSlotName (slot, tonvo::reader::SlotName::from (name));
    fields (slot);
    slot.publication_count.store (slot.publication_count.load() + 1);
    slot.last_publication_ms.store ((std::uint64_t) publishedMs);
    slot.summary_valid.store (1);
    slot.summary_seq.fetchAdd (1);
}

} // namespace tonvo::test
