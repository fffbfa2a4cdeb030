#pragma once

namespace tonvo::platform
{

//==============================================================================
/** Letter and white-space tests and lower-casing from fixed tables of our own.

    The C library's classification and case mapping follow the process locale, which
    the host sets, so the same channel name could match a stem type in one DAW and not
    in another. These tables never change: lower-casing covers Latin (with its
    extensions), Greek, Cyrillic, Armenian and the full-width Latin letters; the letter
    test covers those scripts plus Hebrew, Arabic, Devanagari, Thai, Georgian, Hangul,
    kana and the CJK ideographs. Digits, spaces, underscores and punctuation are not
    letters.
*/
struct CharacterClasses
{
    /** True when the code point is a letter of one of the scripts above. */
    static bool isAlphabetic (char32_t c) noexcept;

    /** True when the code point is a lower-case letter of Latin (with its extensions),
        Greek, Cyrillic, Armenian or the full-width Latin letters; letters of scripts
        without case are not lower case. */
    static bool isLowerCase (char32_t c) noexcept;

    /** The lower-case form of the code point, or the code point itself. */
    static char32_t toLowerCase (char32_t c) noexcept;

    /** The upper-case form of a lower-case letter of the same scripts (the simple,
        one-character mapping: ß stays ß), or the code point itself. */
    static char32_t toUpperCase (char32_t c) noexcept;

    /** True for the characters of Unicode's White_Space property (tab to carriage
        return, space, next line, the no-break and typographic spaces, the line and
        paragraph separators, the ideographic space). */
    static constexpr bool isWhiteSpace (char32_t c) noexcept
    {
        return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680
            || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f
            || c == 0x205f || c == 0x3000;
    }

    /** ASCII A to Z lowered, every other byte unchanged (for keys that are ASCII by
        definition). */
    static constexpr char toLowerAscii (char c) noexcept { return (c >= 'A' && c <= 'Z') ? (char) (c + 32) : c; }
};

} // namespace tonvo::platform
