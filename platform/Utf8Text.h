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
    /** True when the bytes are well-formed UTF-8: no stray continuation bytes, no
        overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence. */
    static bool isValid (std::string_view bytes) noexcept;

    /** The bytes with every ill-formed sequence replaced by U+FFFD; well-formed text is
        returned unchanged. */
    static std::string sanitised (std::string_view bytes);
};

} // namespace tonvo::platform
