#include "platform/CharacterClasses.h"

#include <cstdint>
#include <iterator>

namespace tonvo::platform
{

namespace
{
    struct Range
    {
        char32_t first, last;
    };

    /** Letter ranges, ascending. */
    constexpr Range letters[] = {
        { 0x0041, 0x005a }, { 0x0061, 0x007a }, { 0x00aa, 0x00aa }, { 0x00b5, 0x00b5 },
        { 0x00ba, 0x00ba }, { 0x00c0, 0x00d6 }, { 0x00d8, 0x00f6 }, { 0x00f8, 0x02c1 },
        { 0x02c6, 0x02d1 }, { 0x02e0, 0x02e4 }, { 0x0370, 0x0374 }, { 0x0376, 0x037d },
        { 0x037f, 0x037f }, { 0x0386, 0x0386 }, { 0x0388, 0x03f5 }, { 0x03f7, 0x0481 },
        { 0x048a, 0x052f }, { 0x0531, 0x0556 }, { 0x0560, 0x0588 }, { 0x05d0, 0x05ea },
        { 0x0620, 0x064a }, { 0x066e, 0x06d3 }, { 0x0904, 0x0939 }, { 0x0e01, 0x0e30 },
        { 0x10a0, 0x10ff }, { 0x1100, 0x11ff }, { 0x1e00, 0x1fbc }, { 0x1fc2, 0x1fcc },
        { 0x1fd0, 0x1fdb }, { 0x1fe0, 0x1fec }, { 0x1ff2, 0x1ffc }, { 0x3041, 0x3096 },
        { 0x30a1, 0x30fa }, { 0x3400, 0x4dbf }, { 0x4e00, 0x9fff }, { 0xac00, 0xd7a3 },
        { 0xf900, 0xfaff }, { 0xff21, 0xff3a }, { 0xff41, 0xff5a },
    };

    /** Blocks where upper and lower case alternate, upper on the even code point. */
    constexpr Range evenUpperPairs[] = {
        { 0x0100, 0x012f }, { 0x0132, 0x0137 }, { 0x014a, 0x0177 }, { 0x0460, 0x0481 },
        { 0x048a, 0x04bf }, { 0x04d0, 0x052f }, { 0x1e00, 0x1e95 }, { 0x1ea0, 0x1eff },
    };

    /** Blocks where upper and lower case alternate, upper on the odd code point. */
    constexpr Range oddUpperPairs[] = {
        { 0x0139, 0x0148 }, { 0x0179, 0x017e }, { 0x04c1, 0x04ce },
    };

    /** Blocks whose lower case lies a fixed distance above. */
    struct Offset
    {
        char32_t first, last;
        std::int32_t delta;
    };

    constexpr Offset offsets[] = {
        { 0x0041, 0x005a, 0x20 }, { 0x00c0, 0x00d6, 0x20 }, { 0x00d8, 0x00de, 0x20 },
        { 0x0388, 0x038a, 0x25 }, { 0x038e, 0x038f, 0x3f }, { 0x0391, 0x03a1, 0x20 },
        { 0x03a3, 0x03ab, 0x20 }, { 0x0400, 0x040f, 0x50 }, { 0x0410, 0x042f, 0x20 },
        { 0x0531, 0x0556, 0x30 }, { 0xff21, 0xff3a, 0x20 },
    };

    /** Single mappings that fit none of the patterns. */
    constexpr char32_t singles[][2] = {
        { 0x0130, 0x0069 }, { 0x0178, 0x00ff }, { 0x0386, 0x03ac }, { 0x038c, 0x03cc },
        { 0x04c0, 0x04cf }, { 0x1e9e, 0x00df },
    };

    /** Single upper-case mappings that the lower-casing tables do not give backwards
        (the dotted capital I and the capital sharp s lower-case into letters with an
        upper case of their own). */
    constexpr char32_t upperSingles[][2] = {
        { 0x00ff, 0x0178 }, { 0x0131, 0x0049 }, { 0x017f, 0x0053 }, { 0x03ac, 0x0386 },
        { 0x03c2, 0x03a3 }, { 0x03cc, 0x038c }, { 0x04cf, 0x04c0 },
    };

    /** Lower-case letters outside the pair blocks, ascending: those whose upper case
        the offsets and singles above map down, and those without an upper case of
        their own (ß, ĸ, the IPA letters, final sigma). */
    constexpr Range lowerCaseLetters[] = {
        { 0x0061, 0x007a }, { 0x00b5, 0x00b5 }, { 0x00df, 0x00f6 }, { 0x00f8, 0x00ff },
        { 0x0131, 0x0131 }, { 0x0138, 0x0138 }, { 0x0149, 0x0149 }, { 0x017f, 0x017f },
        { 0x0250, 0x02af }, { 0x0390, 0x0390 }, { 0x03ac, 0x03ce }, { 0x0430, 0x045f },
        { 0x04cf, 0x04cf }, { 0x0560, 0x0588 }, { 0x1e96, 0x1e9d }, { 0x1e9f, 0x1e9f },
        { 0xff41, 0xff5a },
    };

    template <typename Table>
    bool inRanges (const Table& table, char32_t c) noexcept
    {
        // Binary search over ascending, non-overlapping ranges.
        std::size_t low = 0, high = std::size (table);

        while (low < high)
        {
            const auto middle = (low + high) / 2;

            if (c < table[middle].first)
                high = middle;
            else if (c > table[middle].last)
                low = middle + 1;
            else
                return true;
        }

        return false;
    }
}

bool CharacterClasses::isAlphabetic (char32_t c) noexcept
{
    return inRanges (letters, c);
}

bool CharacterClasses::isLowerCase (char32_t c) noexcept
{
    if (inRanges (lowerCaseLetters, c))
        return true;

    for (const auto& range : evenUpperPairs)
        if (c >= range.first && c <= range.last)
            return c % 2 == 1;

    for (const auto& range : oddUpperPairs)
        if (c >= range.first && c <= range.last)
            return c % 2 == 0;

    return false;
}

char32_t CharacterClasses::toLowerCase (char32_t c) noexcept
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;

    for (const auto& offset : offsets)
        if (c >= offset.first && c <= offset.last)
            return (char32_t) ((std::int32_t) c + offset.delta);

    for (const auto& single : singles)
        if (c == single[0])
            return single[1];

    for (const auto& range : evenUpperPairs)
        if (c >= range.first && c <= range.last)
            return (c % 2 == 0) ? c + 1 : c;

    for (const auto& range : oddUpperPairs)
        if (c >= range.first && c <= range.last)
            return (c % 2 == 1) ? c + 1 : c;

    return c;
}

char32_t CharacterClasses::toUpperCase (char32_t c) noexcept
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 0x20 : c;

    for (const auto& offset : offsets)
        if ((std::int32_t) c >= (std::int32_t) offset.first + offset.delta
            && (std::int32_t) c <= (std::int32_t) offset.last + offset.delta)
            return (char32_t) ((std::int32_t) c - offset.delta);

    for (const auto& single : upperSingles)
        if (c == single[0])
            return single[1];

    for (const auto& range : evenUpperPairs)
        if (c >= range.first && c <= range.last)
            return (c % 2 == 1) ? c - 1 : c;

    for (const auto& range : oddUpperPairs)
        if (c >= range.first && c <= range.last)
            return (c % 2 == 0) ? c - 1 : c;

    return c;
}

} // namespace tonvo::platform
