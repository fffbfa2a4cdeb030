#pragma once

#include <string_view>

namespace tonvo::platform
{

//==============================================================================
/** How deep the objects and arrays of a JSON text nest, checked without parsing.

    The framework's JSON parser descends once per nesting level on the call stack, so
    a text from outside (a downloaded document, a service reply) of a few hundred
    kilobytes of "[" would overflow it. A text that passes this check nests no deeper
    than the limit, whatever else is wrong with it; the parser still judges the rest.
*/
struct JsonNesting
{
    /** Deeper than this no JSON the product reads from outside needs to go, and the
        framework's parser is far from the end of any thread's stack. */
    static constexpr int defaultLimit = 256;

    /** False when objects and arrays nest deeper than the limit. Brackets inside
        strings do not count; the scan is linear and allocates nothing. */
    static bool nestsWithin (std::string_view text, int limit = defaultLimit) noexcept;
};

} // namespace tonvo::platform
