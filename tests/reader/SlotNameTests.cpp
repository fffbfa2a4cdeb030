/*
 * Covers how a channel name is made fit for the block, written there and read back. SlotName::from
 * repairs invalid UTF-8 and cuts the result to 63 bytes, leaving room for a closing NUL in a
 * 64-byte field. writeSlotName puts it in the name buffer not in use, switches the index to that
 * buffer and fills channel_name as well. The read functions apply the same limits again, so
 * nothing depends on what the block contains.
 */
#include "reader/SlotName.h"

#include "tests/reader/support/ScratchBlock.h"

#include <gtest/gtest.h>

using tonvo::reader::SlotName;

namespace
{
    // Keeps NUL bytes and everything after them, so a comparison covers the whole field and not
    // just the visible name.
    std::string fieldBytes (const tonvo::reader::MappedWord<char>* field, int count)
    {
        std::string bytes;

        for (int i = 0; i < count; ++i)
            bytes += field[i].load();

        return bytes;
    }
}

TEST (SlotName, NamesAreValidUtf8CutOnACharacterBoundary)
{
    const std::string a62 (62, 'a');
    const std::string a63 (63, 'a');
    // U+FFFD takes three bytes, so 21 of them fill the limit exactly.
    std::string replacements21; // 63 bytes

    for (int i = 0; i < 21; ++i)
        replacements21 += "\xEF\xBF\xBD";

    // A character that does not fit is dropped whole: 62 + 2 and 61 + 3 both make 64, while 59 + 4
    // makes 63 and stays. A truncated but otherwise valid sequence becomes one replacement,
    // whereas each byte of an overlong, surrogate or out-of-range form gets its own. Split
    // literals stop a hex escape from swallowing the next letter, and the explicit length 7 keeps
    // the text after the embedded NUL.
    const struct { const char* what; std::string in; std::string out; } cases[] = {
        { "empty",                      "",                          "" },
        { "plain",                      "Kick In",                   "Kick In" },
        { "70 bytes keep 63",           std::string (70, 'x'),       std::string (63, 'x') },
        { "exactly 63",                 a63,                         a63 },
        { "2-byte character at 62",     a62 + "\xC3\xA9",            a62 },
        { "3-byte character at 61",     std::string (61, 'a') + "\xE2\x82\xAC", std::string (61, 'a') },
        { "4-byte character fits",      std::string (59, 'a') + "\xF0\x9F\x8E\xB8", std::string (59, 'a') + "\xF0\x9F\x8E\xB8" },
        { "multi-byte text",            "Gitarre \xC3\xBC" "ber",    "Gitarre \xC3\xBC" "ber" },
        { "stray continuation byte",    "a\x80" "b",                 "a\xEF\xBF\xBD" "b" },
        { "truncated sequence",         "a\xE2\x82",                 "a\xEF\xBF\xBD" },
        { "overlong NUL",               "\xC0\x80",                  "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "surrogate",                  "\xED\xA0\x80",              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "past U+10FFFF",              "\xF4\x90\x80\x80",          "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "a NUL ends the name",        std::string ("Bass\0DI", 7), "Bass" },
        { "replacements are cut too",   std::string (21, '\xFF') + "z", replacements21 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto name = SlotName::from (c.in);

        EXPECT_EQ (std::string (name.view()), c.out);
        // The length counts bytes, not characters, and the NUL sits right behind them, at index 63
        // at the latest.
        EXPECT_EQ (name.length, (int) c.out.size());
        EXPECT_EQ (name.bytes[name.length], '\0');
    }
}

TEST (SlotName, AWrittenNameLandsInTheIdleBufferAndInChannelName)
{
    // A zeroed slot has buffer index 0, so the first write must go to buffer 1.
    auto slot = tonvo::test::makeZeroSlot();
    const auto name = SlotName::from (std::string (70, 'N'));

    tonvo::reader::writeSlotName (*slot, name);

    const auto expected = std::string (63, 'N') + '\0';
    EXPECT_EQ (slot->name_buffer_index.load(), 1u);
    EXPECT_EQ (fieldBytes (slot->name_buffers[1], 64), expected);
    EXPECT_EQ (fieldBytes (slot->channel_name, 64), expected);
    EXPECT_EQ (fieldBytes (slot->name_buffers[0], 64), std::string (64, '\0')) << "the copy readers used is left alone";
    EXPECT_EQ (tonvo::reader::readCurrentName (*slot), name);
    EXPECT_EQ (tonvo::reader::readChannelName (*slot), name);

    // The second write goes back to buffer 0. Buffer 1 keeps the long name, so a reader still
    // copying it is not disturbed by this write.
    tonvo::reader::writeSlotName (*slot, SlotName::from ("Snare"));
    EXPECT_EQ (slot->name_buffer_index.load(), 0u);
    EXPECT_EQ (tonvo::reader::readCurrentName (*slot).view(), "Snare");
    EXPECT_EQ (fieldBytes (slot->name_buffers[1], 64), expected);
}

TEST (SlotName, ANameReadFromTheBlockIsBoundedWhateverTheBlockHolds)
{
    auto slot = tonvo::test::makeZeroSlot();

    for (int i = 0; i < 64; ++i)
    {
        slot->name_buffers[0][i].store ('A');         // no NUL anywhere
        slot->name_buffers[1][i].store ((char) 0xFF); // not UTF-8 at all
        slot->channel_name[i].store ('C');
    }

    // The low bit of 0xFFFFFFFE is 0, which selects buffer 0; used whole, the value would index
    // far outside the two buffers.
    slot->name_buffer_index.store (0xFFFFFFFEu); // only bit 0 counts
    EXPECT_EQ (std::string (tonvo::reader::readCurrentName (*slot).view()), std::string (63, 'A'));
    EXPECT_EQ (std::string (tonvo::reader::readChannelName (*slot).view()), std::string (63, 'C'));

    // The low bit is 1 this time, so the read takes the buffer of invalid bytes.
    slot->name_buffer_index.store (0x80000001u);
    const auto replaced = tonvo::reader::readCurrentName (*slot);
    // Each 0xFF grows to three bytes, so the limit has to apply to the repaired text: 21 times 3
    // is 63.
    EXPECT_EQ (replaced.length, 63); // 21 replacement characters
    EXPECT_EQ (SlotName::from (replaced.view()), replaced) << "already valid UTF-8";
}
