#include "evidence/wire/RequestBody.h"
#include "tests/support/StrictJsonQuery.h"

#include <gtest/gtest.h>

using namespace tonvo::evidence;

TEST (RequestBodyJson, EveryEscapedCodePointDecodesStrictlyToItself)
{
    // Every control character, the two JSON specials, DEL, and characters of each
    // UTF-8 length, inside a slot inside a block.
    juce::String text;

    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        text += juce::String::charToString (c);

    text += "\"\\\x7F/" + juce::String::fromUTF8 ("\xC3\xA9\xE2\x86\x92\xF0\x9F\x8E\xB9");

    const auto body = "{\"model\":\"gpt-4o\"" + writeLegacyTonvoBlock ("analyze", writeLegacySlot ("advice", text)) + "}";

    std::string decoded, problem;
    ASSERT_TRUE (tonvo::test::queryStrictJson (body.toStdString(), "doc['tonvo']['slots']['advice']", decoded, problem))
        << problem;
    EXPECT_EQ (juce::String::fromUTF8 (decoded.data(), (int) decoded.size()), text.removeCharacters ("\r"));
}
