/*
 * Moves channel names between plain text and the byte fields of a slot. Text passes through
 * SlotName::from on the way in and again on the way out, so bytes loaded one at a time from shared
 * memory still end up as a valid, bounded name. The writer fills the idle one of two buffers
 * before it flips the index, and readCurrentName follows that index.
 */
#include "reader/SlotName.h"

#include "platform/trace/ChainTraceRecord.h"

namespace tonvo::reader
{

namespace
{
    // Copies up to `capacity` bytes of a NUL-terminated field out of the block.
    template <size_t capacity>
    SlotName readField (const MappedWord<char> (&field)[capacity]) noexcept
    {
        char raw[capacity];
        size_t length = 0;

        // Stops after 63 bytes even when no NUL turns up; raw then has no terminator, so its
        // length travels with it.
        while (length < (size_t) SlotName::maxBytes)
        {
            raw[length] = field[length].load();

            if (raw[length] == '\0')
                break;

            ++length;
        }

        return SlotName::from ({ raw, length });
    }

    template <size_t capacity>
    void writeField (MappedWord<char> (&field)[capacity], const SlotName& name) noexcept
    {
        // The inclusive bound sends the NUL too; what an older, longer name left behind it is not
        // read.
        for (int i = 0; i <= name.length; ++i)
            field[i].store (name.bytes[i]);
    }
}

//==============================================================================
SlotName SlotName::from (std::string_view text) noexcept
{
    SlotName name;

    // A NUL ends the name: readers of the block stop there anyway.
    platform::copyTextField (name.bytes, sizeof (name.bytes), text.substr (0, text.find ('\0')));
    name.length = (int) platform::fieldText (name.bytes, sizeof (name.bytes)).size();
    return name;
}

//==============================================================================
void writeSlotName (ChannelSlot& slot, const SlotName& name) noexcept
{
    const auto current = slot.name_buffer_index.load (std::memory_order_relaxed) & 1u;
    const auto next = current ^ 1u;

    writeField (slot.name_buffers[next], name);
    // From index 0, buffer 1 is filled and the index becomes 1. The release store pairs with the
    // acquire load in readCurrentName, so the flip is not seen before the bytes.
    slot.name_buffer_index.store (next, std::memory_order_release);
    writeField (slot.channel_name, name);
}

SlotName readCurrentName (const ChannelSlot& slot) noexcept
{
    const auto current = slot.name_buffer_index.load (std::memory_order_acquire) & 1u;
    return readField (slot.name_buffers[current]);
}

SlotName readChannelName (const ChannelSlot& slot) noexcept
{
    return readField (slot.channel_name);
}

} // namespace tonvo::reader
