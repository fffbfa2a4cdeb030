/*
 * Scans JSON text once, tracking strings and escapes so that only brackets outside strings move
 * the depth, and stops at the first opening bracket beyond the limit.
 */
#include "platform/JsonNesting.h"

namespace tonvo::platform
{

bool JsonNesting::nestsWithin (std::string_view text, int limit) noexcept
{
    int depth = 0;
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
        else if (c == '[' || c == '{')
        {
            // With a limit of 1, "[]{}" passes and "[[" fails at its second bracket.
            if (++depth > limit)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }

    return true;
}

} // namespace tonvo::platform
