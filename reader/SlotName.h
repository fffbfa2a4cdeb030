#pragma once

#include "reader/ChannelSlotLayout.h"

#include <string>
#include <string_view>

namespace tonvo::reader
{

//==============================================================================
/** A channel name as the shared block carries it: valid UTF-8 of at most 63 bytes,
    cut on a character boundary, NUL-terminated. The main plug-in shows it and sends
    it on in JSON, so a name never holds a broken character: invalid bytes become
    U+FFFD before the cut.
*/
struct SlotName
{
    /** Most bytes a name keeps. */
    static constexpr int maxBytes = ChannelSlot::nameBytes - 1;

    char bytes[ChannelSlot::nameBytes] {}; ///< the name and a NUL
    int length = 0;                        ///< bytes before the NUL, 0..maxBytes

    /** The name made valid and cut to fit. */
    static SlotName from (std::string_view text) noexcept;

    /** The name's bytes. */
    std::string_view view() const noexcept { return { bytes, (size_t) length }; }

    bool operator== (const SlotName& other) const noexcept { return view() == other.view(); }
};

//==============================================================================
/** Writes the name inside a publication: first into the name buffer readers are not
    using, then flips the buffer index, then into channel_name. */
void writeSlotName (ChannelSlot& slot, const SlotName& name) noexcept;

/** The name a reader takes outside the sequence lock: the buffer that bit 0 of the
    buffer index selects, up to its first NUL and at most 63 bytes, made valid. */
SlotName readCurrentName (const ChannelSlot& slot) noexcept;

/** channel_name as found in the slot, bounded and made valid the same way (consistent
    only inside a good summary copy). */
SlotName readChannelName (const ChannelSlot& slot) noexcept;

} // namespace tonvo::reader
