#pragma once

#include "platform/BackgroundJobs.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tonvo::platform
{

//==============================================================================
/**
    Opens a web page in the user's browser, or one of our own folders in the file
    manager, through the desktop's `xdg-open`.

    The program is started with posix_spawnp and an argument vector of exactly two
    entries ("xdg-open" and the address or path), never through a shell: an address
    from outside may hold quotes, ";" or "$(...)", which a shell would act on. Only
    https addresses go to the browser. The child is reaped by a job of the given list,
    so it never lingers as a zombie while the module runs. Any thread.
*/
struct BrowserLauncher
{
    /** True when the text is an https address (scheme in any case) with a host part
        and no control characters: the only kind handed to the browser. */
    static bool isOpenableWebAddress (std::string_view address) noexcept;

    /** Starts `xdg-open <address>`; false, starting nothing, for an address that is not
        openable or when the program could not be started. */
    static bool openWebPage (const std::string& address, BackgroundJobs& reapers);

    /** Starts `xdg-open <folder>` for an absolute folder path of ours; false when the
        path is not absolute or the program could not be started. */
    static bool openFolder (const std::filesystem::path& folder, BackgroundJobs& reapers);
};

} // namespace tonvo::platform
