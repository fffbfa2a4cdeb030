/*
 * Steps through UTF-8 one sequence at a time. Validation stops at the first bad sequence, while
 * repair carries on with the same step and puts U+FFFD in place of each bad one. Both loops
 * advance by the returned length, which is at least 1, so they end on any input.
 */
#include "platform/Utf8Text.h"

#include <cstdint>

namespace tonvo::platform
{

Utf8Text::Sequence Utf8Text::sequenceAt (std::string_view bytes, std::size_t i) noexcept
{
    const auto byte = [&] (std::size_t k) { return (std::uint8_t) bytes[i + k]; };
    const auto lead = byte (0);

    if (lead < 0x80)
        return { 1, true };

    // The bounds of the second byte follow the Unicode table of well-formed UTF-8.
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xbf;

    if (lead >= 0xc2 && lead <= 0xdf)      { length = 2; }
    else if (lead == 0xe0)                 { length = 3; low = 0xa0; }
    else if (lead >= 0xe1 && lead <= 0xec) { length = 3; }
    else if (lead == 0xed)                 { length = 3; high = 0x9f; } // no surrogates
    else if (lead >= 0xee && lead <= 0xef) { length = 3; }
    else if (lead == 0xf0)                 { length = 4; low = 0x90; }
    else if (lead >= 0xf1 && lead <= 0xf3) { length = 4; }
    else if (lead == 0xf4)                 { length = 4; high = 0x8f; } // up to U+10FFFF
    else                                   { return { 1, false }; }

    for (std::size_t k = 1; k < length; ++k)
    {
        // The size test comes first, so a cut-off text is not read past its end. The narrowed
        // bounds apply to the second byte alone: e0 80 fails at k = 1 because 0x80 is below 0xa0.
        const bool inRange = i + k < bytes.size()
                          && byte (k) >= (k == 1 ? low : 0x80) && byte (k) <= (k == 1 ? high : 0xbf);

        // The k bytes before the failing one form the bad sequence: e2 82 41 gives length 2, and
        // 41 is then read afresh as a character of its own.
        if (! inRange)
            return { k, false };
    }

    return { length, true };
}

bool Utf8Text::isValid (std::string_view bytes) noexcept
{
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto sequence = sequenceAt (bytes, i);

        if (! sequence.valid)
            return false;

        i += sequence.length;
    }

    return true;
}

std::string Utf8Text::sanitised (std::string_view bytes)
{
    if (isValid (bytes))
        return std::string (bytes);

    std::string result;
    result.reserve (bytes.size() + 8);

    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto sequence = sequenceAt (bytes, i);
        result.append (sequence.valid ? bytes.substr (i, sequence.length) : std::string_view ("\xef\xbf\xbd"));
        i += sequence.length;
    }

    return result;
}

} // namespace tonvo::platform
