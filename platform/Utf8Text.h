#pragma once

#include <string>
#include <string_view>

namespace tonvo::platform
{

//==============================================================================
/** Checks and repairs UTF-8. Text that crosses a process or goes into JSON must be
    well formed, and bytes from outside (files, the shared block, replies) may not be.
*/
struct Utf8Text
{
    /** The UTF-8 sequence starting at `position`: its length when well formed, or, when
        not, the length of its longest well-formed prefix (at least 1), which counts as
        one bad character (the Unicode practice for U+FFFD substitution). */
    struct Sequence
    {
        std::size_t length;
        bool valid;
    };

    /** Reads one sequence; `position` must be inside `bytes`. Allocates nothing. */
    static Sequence sequenceAt (std::string_view bytes, std::size_t position) noexcept;

    /** True when the bytes are well-formed UTF-8: no stray continuation bytes, no
        overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence. */
    static bool isValid (std::string_view bytes) noexcept;

    /** The bytes with every ill-formed sequence replaced by one U+FFFD; well-formed text
        is returned unchanged. */
    static std::string sanitised (std::string_view bytes);
};

} // namespace tonvo::platform
