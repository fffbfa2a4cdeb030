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

        if ((c == ']' || c == '}') && depth > 0)
            --depth;

        return true;
    });
}

bool JsonScreen::numbersFit (std::string_view text) noexcept
{
    // Counts a run of digits that starts a number (not one after its point or its
    // exponent, which the parser reads as a double).
    int run = 0;
    bool inFraction = false;

    return eachOutsideStrings (text, [&] (char c)
    {
        if (c >= '0' && c <= '9')
            return inFraction || ++run <= maximumIntegerDigits;

        if (c == '.' || c == 'e' || c == 'E')
            inFraction = true;
        else if (! (c == '+' || c == '-'))
            inFraction = false;

        run = 0;
        return true;
    });
}

} // namespace tonvo::platform
