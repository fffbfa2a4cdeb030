#include "reader/SlotName.h"

#include <atomic>
#include <cstring>

namespace tonvo::reader
{

namespace
{
    constexpr char replacement[] = "\xEF\xBF\xBD"; // U+FFFD

    bool isContinuation (unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

    // Length of the well-formed UTF-8 character at the start of `text`, or 0 when the
    // bytes there do not form one (overlong forms, surrogates and values past U+10FFFF
    // included).
    size_t characterLength (std::string_view text) noexcept
    {
        const auto byte = [&] (size_t i) { return (unsigned char) text[i]; };
        const auto lead = byte (0);

        if (lead < 0x80)
            return 1;

        size_t length;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte

        if (lead >= 0xC2 && lead <= 0xDF)       length = 2;
        else if (lead == 0xE0)                  { length = 3; low = 0xA0; }
        else if (lead == 0xED)                  { length = 3; high = 0x9F; }
        else if (lead >= 0xE1 && lead <= 0xEF)  length = 3;
        else if (lead == 0xF0)                  { length = 4; low = 0x90; }
        else if (lead == 0xF4)                  { length = 4; high = 0x8F; }
        else if (lead >= 0xF1 && lead <= 0xF3)  length = 4;
        else                                    return 0;

        if (text.size() < length || byte (1) < low || byte (1) > high)
            return 0;

        for (size_t i = 2; i < length; ++i)
            if (! isContinuation (byte (i)))
                return 0;

        return length;
    }

    // Copies up to `capacity` bytes of a NUL-terminated field out of the block.
    template <size_t capacity>
    SlotName readField (const MappedWord<char> (&field)[capacity]) noexcept
    {
        char raw[capacity];
        size_t length = 0;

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
        for (int i = 0; i <= name.length; ++i)
            field[i].store (name.bytes[i]);
    }
}

//==============================================================================
SlotName SlotName::from (std::string_view text) noexcept
{
    SlotName name;
    size_t used = 0;

    // A NUL ends the name: readers of the block stop there anyway.
    text = text.substr (0, text.find ('\0'));

    while (! text.empty())
    {
        const auto length = characterLength (text);
        const std::string_view character = length != 0 ? text.substr (0, length)
                                                       : std::string_view (replacement, 3);

        if (used + character.size() > (size_t) maxBytes)
            break;

        std::memcpy (name.bytes + used, character.data(), character.size());
        used += character.size();
        text.remove_prefix (length != 0 ? length : 1);
    }

    name.bytes[used] = '\0';
    name.length = (int) used;
    return name;
}

//==============================================================================
void writeSlotName (ChannelSlot& slot, const SlotName& name) noexcept
{
    const auto current = slot.name_buffer_index.load (std::memory_order_relaxed) & 1u;
    const auto next = current ^ 1u;

    writeField (slot.name_buffers[next], name);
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
