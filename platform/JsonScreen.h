#pragma once

#include <string_view>

namespace tonvo::platform
{

//==============================================================================
/** What the framework's JSON parser cannot take safely, checked without parsing.

    That parser descends once per nesting level on the call stack, so a text from
    outside (a downloaded document, a service reply) of a few hundred kilobytes of "["
    would overflow it; and it gathers the digits of a number in a signed 64-bit integer
    and those of an exponent in a 32-bit one without a bound, so a number of 19 or more
    digits before its point, or an exponent of 10 or more digits, overflows (undefined
    behaviour; in practice a wrong value). A text that passes `admits` has none of
    these; the parser still judges the rest.
*/
struct JsonScreen
{
    /** Deeper than this no JSON the product reads from outside needs to go, and the
        framework's parser is far from the end of any thread's stack. */
    static constexpr int defaultLimit = 256;

    /** Digits a number may have before its point or exponent (any 18-digit integer
        fits the parser's accumulator; no value the product reads needs more). */
    static constexpr int maximumIntegerDigits = 18;

    /** Digits an exponent may have (any 9-digit exponent fits the parser's; a double's
        reaches 308). */
    static constexpr int maximumExponentDigits = 9;

    /** False when objects and arrays nest deeper than the limit. Brackets inside
        strings do not count; the scan is linear and allocates nothing. */
    static bool nestsWithin (std::string_view text, int limit = defaultLimit) noexcept;

    /** False when a number outside the strings has more than maximumIntegerDigits
        digits before its point or an exponent of more than maximumExponentDigits. */
    static bool numbersFit (std::string_view text) noexcept;

    /** Both checks: the text may be handed to the framework's parser. */
    static bool admits (std::string_view text, int depthLimit = defaultLimit) noexcept
    {
        return nestsWithin (text, depthLimit) && numbersFit (text);
    }
};

} // namespace tonvo::platform
