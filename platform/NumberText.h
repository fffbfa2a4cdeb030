#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tonvo::platform
{

//==============================================================================
/** Number text that never depends on the process locale.

    Hosts set their own locale, and a comma decimal separator would corrupt reports,
    trace files and JSON. Every number the system writes goes through these, which
    produce exactly what the C library's printf does in the "C" locale.
*/
struct NumberText
{
    /** "%.*f": fixed notation with exactly `decimals` digits after the point, correctly
        rounded from the binary value (2.25 -> "2.2", 2.35 -> "2.4"). Negative decimals
        count as 0. */
    static std::string fixed (double value, int decimals);

    /** "%.17g": enough digits to reproduce a double exactly. */
    static std::string g17 (double value);

    /** "%.17g" of a single-precision value, widened first (0.1f -> "0.10000000149011612"). */
    static std::string g17 (float value) { return g17 ((double) value); }

    /** The general form ("%g"): at most 6 significant digits, trailing zeros and point
        dropped, exponent notation when the decimal exponent is below -4 or at least 6. */
    static std::string general (double value);

    /** Writes the fixed form into a caller's buffer without allocating (for the audio
        thread); returns the length written, or 0 when the buffer is too small. */
    static std::size_t fixedInto (char* buffer, std::size_t capacity, double value, int decimals) noexcept;

    /** Parses a whole text as a number in the "C" locale's form; nothing when any
        character is left over or the text is empty. */
    static std::optional<double> parseDouble (std::string_view text) noexcept;

    /** Parses a whole text as a decimal integer; nothing on overflow or junk. */
    static std::optional<long long> parseInteger (std::string_view text) noexcept;
};

} // namespace tonvo::platform
