/*
 * Screens JSON text for deep nesting and overlong numbers without building any values. Both checks
 * pass a lambda to eachOutsideStrings, which skips string contents and stops at the first byte the
 * lambda refuses. The lambda keeps its state, the depth or the part of a number being read, in
 * locals of the calling method.
 */
#include "platform/JsonScreen.h"

namespace tonvo::platform
{

namespace
{
    /** Calls `visit` with every byte outside the strings (quotes included). */
    template <typename Visit>
    bool eachOutsideStrings (std::string_view text, Visit&& visit) noexcept
    {
        bool inString = false;
        bool escaped = false;

        for (const char c : text)
        {
            if (inString)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;

                continue;
            }

            // The opening quote still reaches visit, where it ends a number in progress; the
            // closing one is consumed by the branch above.
            if (c == '"')
                inString = true;

            if (! visit (c))
                return false;
        }

        return true;
    }
}

bool JsonScreen::nestsWithin (std::string_view text, int limit) noexcept
{
    int depth = 0;

    return eachOutsideStrings (text, [&] (char c)
    {
        if (c == '[' || c == '{')
            return ++depth <= limit;

        // An unmatched closing bracket leaves the depth at 0, so it cannot earn room for deeper
        // nesting later.
        if ((c == ']' || c == '}') && depth > 0)
            --depth;

        return true;
    });
}

bool JsonScreen::numbersFit (std::string_view text) noexcept
{
    // Where a number is read up to: its integer part (gathered in a 64-bit integer),
    // its fraction (only significant digits are kept), its exponent (gathered in a
    // 32-bit integer).
    enum class Part { none, integer, fraction, exponentSign, exponent };
    auto part = Part::none;
    int digits = 0;

    return eachOutsideStrings (text, [&] (char c)
    {
        if (c >= '0' && c <= '9')
        {
            switch (part)
            {
                case Part::none:         part = Part::integer;  digits = 1; return true;
                // The 18th digit passes and the 19th ends the scan; leading zeros count too.
                case Part::integer:      return ++digits <= maximumIntegerDigits;
                case Part::fraction:     return true;
                case Part::exponentSign: part = Part::exponent; digits = 1; return true;
                case Part::exponent:     return ++digits <= maximumExponentDigits;
            }
        }

        // "1.5e+07" goes through integer, fraction, exponentSign (kept by the plus) and exponent
        // with 2 digits. Any byte that does not continue a number resets to none, so the next
        // digit starts a new count.
        if (c == '.')
            part = part == Part::integer ? Part::fraction : Part::none;
        else if (c == 'e' || c == 'E')
            part = (part == Part::integer || part == Part::fraction) ? Part::exponentSign : Part::none;
        else if ((c == '+' || c == '-') && part == Part::exponentSign)
            part = Part::exponentSign;
        else
            part = Part::none;

        return true;
    });
}

} // namespace tonvo::platform
