#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace tonvo::prompts::plain
{

//==============================================================================
// Text helpers of the prompt code that never depend on the process locale: the
// framework's trimming and case mapping follow the host's wide-character classes, so
// the same answer or channel name could be read differently in two hosts.

/** ASCII white space: space, tab, line feed, vertical tab, form feed, carriage return
    (what the C locale counts). */
constexpr bool isWhitespace (char32_t c) noexcept   { return c == U' ' || (c >= U'\t' && c <= U'\r'); }

/** The text without white space at either end. */
std::string_view trimmed (std::string_view text) noexcept;

/** The text without white space at its end. */
std::string_view trimmedEnd (std::string_view text) noexcept;

/** The code points of UTF-8 bytes; each ill-formed sequence becomes one U+FFFD. */
std::u32string decodeUtf8 (std::string_view bytes);

/** Appends the UTF-8 form of a code point. */
void appendUtf8 (std::string& out, char32_t c);

/** The UTF-8 form of code points. */
std::string encodeUtf8 (std::u32string_view text);

/** The UTF-8 text lower-cased code point by code point from the fixed tables. */
std::string lowerCased (std::string_view utf8);

/** A framework string's UTF-8 bytes. */
inline std::string utf8 (const juce::String& text)         { return text.toStdString(); }

/** UTF-8 bytes as a framework string. */
inline juce::String toText (std::string_view utf8Text)     { return juce::String::fromUTF8 (utf8Text.data(), (int) utf8Text.size()); }

} // namespace tonvo::prompts::plain
