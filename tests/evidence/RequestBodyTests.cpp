#include "evidence/wire/RequestBody.h"

#include <gtest/gtest.h>

using namespace tonvo::evidence;

namespace
{
    juce::String utf8 (const char* bytes)    { return juce::String::fromUTF8 (bytes); }
}

TEST (RequestBodyEscape, EachCodePointClassIsEscapedOrCopied)
{
    struct Case { const char* in; const char* out; };

    const Case cases[] {
        { "a\r\nb", "a\\nb" },                       // carriage return dropped, line feed escaped
        { "a\tb", "a\\tb" },
        { "\b\f", "\\b\\f" },
        { "\x01", "\\u0001" },
        { "\x1B[0m", "\\u001B[0m" },                 // upper-case hex digits
        { "\x1F", "\\u001F" },
        { "\x7F", "\\u007F" },
        { "say \"hi\"", "say \\\"hi\\\"" },
        { "C:\\mix", "C:\\\\mix" },
        { "caf\xC3\xA9", "caf\xC3\xA9" },            // é unchanged
        { "\xE2\x86\x92 \xF0\x9F\x8E\xB9", "\xE2\x86\x92 \xF0\x9F\x8E\xB9" }, // beyond U+FFFF too
        { "/<>&'", "/<>&'" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (jsonEscape (utf8 (c.in)), utf8 (c.out)) << c.in;
}

TEST (RequestBodyEscape, IllFormedBytesGoOutAsReplacementCharacters)
{
    // The framework string re-encodes what it decodes, and so keeps an encoded
    // surrogate or a value above U+10FFFF: neither may reach the service as bytes that
    // are not UTF-8.
    const auto text = juce::String::fromUTF8 ("a\xED\xA0\x80" "b\xF4\x90\x80\x80");
    ASSERT_EQ (text.getNumBytesAsUTF8(), 9u) << "the string kept the bytes";

    EXPECT_EQ (jsonEscape (text), utf8 ("a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
                                        "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"));
}

TEST (RequestBodySlots, AnEmptyValueLeavesTheSlotOutAndTheRestIsEscaped)
{
    EXPECT_EQ (writeLegacySlot ("lang_block", ""), "");
    EXPECT_EQ (writeLegacySlot ("advice", "- Cut \"mud\"\r\n"), ",\"advice\":\"- Cut \\\"mud\\\"\\n\"");
}

TEST (RequestBodySlots, TheBlockDropsTheFirstCommaOfItsSlots)
{
    EXPECT_EQ (writeLegacyTonvoBlock ("master_fallback", ""), ",\"tonvo\":{\"kind\":\"master_fallback\",\"slots\":{}}");

    const auto slots = writeLegacySlot ("crosstab", "x") + writeLegacySlot ("baseline", "") + writeLegacySlot ("prev", "y");
    EXPECT_EQ (writeLegacyTonvoBlock ("analyze", slots),
               ",\"tonvo\":{\"kind\":\"analyze\",\"slots\":{\"crosstab\":\"x\",\"prev\":\"y\"}}");
}
