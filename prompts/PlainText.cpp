/*
 * Trims, decodes, encodes and lower-cases UTF-8 text. The trimming functions return views into the
 * caller's bytes, so the result lives no longer than that text. lowerCased decodes to code points,
 * maps each one and encodes it again.
 */
#include "prompts/PlainText.h"

#include "platform/CharacterClasses.h"
#include "platform/Utf8Text.h"

namespace tonvo::prompts::plain
{

std::string_view trimmed (std::string_view text) noexcept
{
    std::size_t start = 0;

    // The cast keeps bytes from 0x80 up from turning negative where char is signed.
    while (start < text.size() && isWhitespace ((unsigned char) text[start]))
        ++start;

    return trimmedEnd (text.substr (start));
}

std::string_view trimmedEnd (std::string_view text) noexcept
{
    auto end = text.size();

    while (end > 0 && isWhitespace ((unsigned char) text[end - 1]))
        --end;

    return text.substr (0, end);
}

std::u32string decodeUtf8 (std::string_view bytes)
{
    std::u32string result;
    // Enough for the worst case, since a code point takes at least one byte.
    result.reserve (bytes.size());

    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto sequence = platform::Utf8Text::sequenceAt (bytes, i);

        if (! sequence.valid)
        {
            result.push_back (U'\uFFFD');
            // Skips the whole ill-formed sequence. Its length must be at least 1, or the loop
            // would not advance.
            i += sequence.length;
            continue;
        }

        const auto byte = [&] (std::size_t k) { return (char32_t) (unsigned char) bytes[i + k]; };
        char32_t c = 0;

        // The lead byte loses its length marker and each following byte gives six bits: C3 BC
        // becomes 3 << 6 | 3C, which is U+00FC.
        switch (sequence.length)
        {
            case 1:  c = byte (0); break;
            case 2:  c = ((byte (0) & 0x1f) << 6) | (byte (1) & 0x3f); break;
            case 3:  c = ((byte (0) & 0x0f) << 12) | ((byte (1) & 0x3f) << 6) | (byte (2) & 0x3f); break;
            default: c = ((byte (0) & 0x07) << 18) | ((byte (1) & 0x3f) << 12) | ((byte (2) & 0x3f) << 6) | (byte (3) & 0x3f); break;
        }

        result.push_back (c);
        i += sequence.length;
    }

    return result;
}

void appendUtf8 (std::string& out, char32_t c)
{
    // The limits are the largest values that fit 7, 11 and 16 bits. U+00FC takes the second branch
    // and gives C3 BC.
    if (c < 0x80)
    {
        out.push_back ((char) c);
    }
    else if (c < 0x800)
    {
        out.push_back ((char) (0xc0 | (c >> 6)));
        out.push_back ((char) (0x80 | (c & 0x3f)));
    }
    else if (c < 0x10000)
    {
        out.push_back ((char) (0xe0 | (c >> 12)));
        out.push_back ((char) (0x80 | ((c >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (c & 0x3f)));
    }
    else
    {
        out.push_back ((char) (0xf0 | (c >> 18)));
        out.push_back ((char) (0x80 | ((c >> 12) & 0x3f)));
        out.push_back ((char) (0x80 | ((c >> 6) & 0x3f)));
        out.push_back ((char) (0x80 | (c & 0x3f)));
    }
}

std::string encodeUtf8 (std::u32string_view text)
{
    std::string result;
    result.reserve (text.size());

    for (const auto c : text)
        appendUtf8 (result, c);

    return result;
}

std::string lowerCased (std::string_view utf8Text)
{
    std::string result;
    // A starting size only, as a lower-case letter may need more bytes than its capital.
    result.reserve (utf8Text.size());

    for (const auto c : decodeUtf8 (utf8Text))
        appendUtf8 (result, platform::CharacterClasses::toLowerCase (c));

    return result;
}

} // namespace tonvo::prompts::plain
