/*
 * Turns numbers into text with std::to_chars and back with std::from_chars, neither of which
 * consults the locale. fixed, g17 and general share formatted, which supplies a stack buffer,
 * while fixedInto passes the caller's buffer straight to writeFormatted. A length of 0 stands for
 * failure there, and formatted turns it into an empty string.
 */
#include "platform/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tonvo::platform
{

namespace
{
    // Large enough for "%.*f" of the largest double with the decimals anybody asks for.
    constexpr std::size_t bufferSize = 512;
    // The largest double has 309 digits before its point; with a sign, the point and 100 decimals
    // that makes 411 characters, which bufferSize holds.
    constexpr int maxDecimals = 100;

    /** printf's spelling of the values to_chars does not share with it. */
    std::size_t writeNonFinite (char* buffer, std::size_t capacity, double value) noexcept
    {
        // The sign of a NaN has to come from signbit, because value < 0 is false for every NaN.
        const char* text = std::isnan (value) ? (std::signbit (value) ? "-nan" : "nan")
                                              : (value < 0 ? "-inf" : "inf");
        std::size_t length = 0;

        while (text[length] != 0)
            ++length;

        if (length > capacity)
            return 0;

        for (std::size_t i = 0; i < length; ++i)
            buffer[i] = text[i];

        // No terminating zero is written here or by to_chars, so callers must go by the returned
        // length.
        return length;
    }

    std::size_t writeFormatted (char* buffer, std::size_t capacity, double value,
                                std::chars_format format, int precision) noexcept
    {
        if (! std::isfinite (value))
            return writeNonFinite (buffer, capacity, value);

        const auto result = std::to_chars (buffer, buffer + capacity, value, format, precision);

        if (result.ec != std::errc())
            return 0;

        return (std::size_t) (result.ptr - buffer);
    }

    std::string formatted (double value, std::chars_format format, int precision)
    {
        char buffer[bufferSize];
        const auto length = writeFormatted (buffer, sizeof (buffer), value, format, precision);
        return std::string (buffer, length);
    }

    // Without the lower bound a negative precision would mean 6 decimals, as in printf; here -3
    // becomes 0 and 250 becomes 100.
    int clampDecimals (int decimals) noexcept
    {
        return decimals < 0 ? 0 : (decimals > maxDecimals ? maxDecimals : decimals);
    }
}

std::string NumberText::fixed (double value, int decimals)
{
    return formatted (value, std::chars_format::fixed, clampDecimals (decimals));
}

std::string NumberText::g17 (double value)
{
    return formatted (value, std::chars_format::general, 17);
}

std::string NumberText::general (double value)
{
    return formatted (value, std::chars_format::general, 6);
}

std::size_t NumberText::fixedInto (char* buffer, std::size_t capacity, double value, int decimals) noexcept
{
    if (buffer == nullptr)
        return 0;

    return writeFormatted (buffer, capacity, value, std::chars_format::fixed, clampDecimals (decimals));
}

std::optional<double> NumberText::parseDouble (std::string_view text) noexcept
{
    if (text.empty())
        return std::nullopt;

    // from_chars takes no leading '+', which strtod (and the files we read) allow.
    if (text.front() == '+')
    {
        // Once the plus is gone, "+-5" would read as a valid "-5", so a minus after it is refused,
        // as is a plus on its own.
        text.remove_prefix (1);

        if (text.empty() || text.front() == '-')
            return std::nullopt;
    }

    double value = 0;
    const auto result = std::from_chars (text.data(), text.data() + text.size(), value);

    // from_chars stops at the first character it cannot use: "1.5x" leaves the x over and is
    // refused. A value out of range, such as "1e999", sets ec instead.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;

    return value;
}

std::optional<long long> NumberText::parseInteger (std::string_view text) noexcept
{
    if (text.empty())
        return std::nullopt;

    if (text.front() == '+')
    {
        text.remove_prefix (1);

        if (text.empty() || text.front() == '-')
            return std::nullopt;
    }

    long long value = 0;
    const auto result = std::from_chars (text.data(), text.data() + text.size(), value);

    // "12.0" is refused because reading stops at the point, and 9223372036854775808, one above the
    // largest long long, because ec reports the overflow.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;

    return value;
}

} // namespace tonvo::platform
