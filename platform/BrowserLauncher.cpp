/*
 * Checks a web address or folder path, starts xdg-open on it as a child process, and gives the
 * child's pid to a background job that polls until the child has exited. Both public openers end
 * in spawnOpener. A true result means only that the program was started: its exit status is
 * collected but not looked at, so a page that failed to open goes unreported.
 */
#include "platform/BrowserLauncher.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>

// POSIX leaves this declaration to the program; the child is given the host's environment through
// it.
extern char** environ;

namespace tonvo::platform
{

namespace
{
    constexpr const char* opener = "xdg-open";
    constexpr auto reapPollInterval = std::chrono::milliseconds (25);

    bool startsWithHttpsScheme (std::string_view text) noexcept
    {
        constexpr std::string_view scheme = "https://";

        if (text.size() < scheme.size())
            return false;

        for (std::size_t i = 0; i < scheme.size(); ++i)
        {
            auto c = text[i];

            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');

            if (c != scheme[i])
                return false;
        }

        return true;
    }

    /** Waits for the child without blocking a stop of the list: polled, so that the
        job ends soon once asked. A child still running then is left to the system. */
    void reapWhenDone (BackgroundJobs::Job& job, pid_t child)
    {
        for (;;)
        {
            int status = 0;
            const auto reaped = ::waitpid (child, &status, WNOHANG);

            // Zero means the child is still running. An error other than EINTR, such as ECHILD
            // when something else in the process has already collected the child, would not go
            // away, so polling ends.
            if (reaped == child || (reaped < 0 && errno != EINTR))
                return;

            if (job.shouldStop())
                return;

            std::this_thread::sleep_for (reapPollInterval);
        }
    }

    bool spawnOpener (const std::string& argument, BackgroundJobs& reapers)
    {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;

        if (::posix_spawn_file_actions_init (&actions) != 0)
            return false;

        if (::posix_spawnattr_init (&attributes) != 0)
        {
            ::posix_spawn_file_actions_destroy (&actions);
            return false;
        }

        // The child reads nothing of ours, and starts with no signal blocked even when
        // the host blocks some on this thread.
        ::posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        sigset_t noSignals;
        sigemptyset (&noSignals);
        ::posix_spawnattr_setsigmask (&attributes, &noSignals);
        ::posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK);

        // The argument vector needs writable char pointers, hence local copies of both strings;
        // they have to live only until posix_spawnp returns.
        std::string program (opener);
        std::string value (argument);
        char* arguments[] = { program.data(), value.data(), nullptr };

        pid_t child = -1;
        const int failed = ::posix_spawnp (&child, opener, &actions, &attributes, arguments, environ);

        ::posix_spawnattr_destroy (&attributes);
        ::posix_spawn_file_actions_destroy (&actions);

        // posix_spawnp returns the error number itself instead of setting errno.
        if (failed != 0)
            return false;

        // The pid is captured by value because the job runs on after this call has returned.
        if (! reapers.launch ([child] (BackgroundJobs::Job& job) { reapWhenDone (job, child); }))
        {
            int status = 0;
            ::waitpid (child, &status, WNOHANG);
        }

        return true;
    }
}

//==============================================================================
bool BrowserLauncher::isOpenableWebAddress (std::string_view address) noexcept
{
    if (! startsWithHttpsScheme (address))
        return false;

    // Read as unsigned, bytes from 0x80 up do not turn negative and fall under 0x20, so UTF-8 text
    // passes.
    for (const unsigned char c : address)
        if (c < 0x20 || c == 0x7f)
            return false;

    const auto rest = address.substr (8);
    return ! rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
}

bool BrowserLauncher::openWebPage (const std::string& address, BackgroundJobs& reapers)
{
    if (! isOpenableWebAddress (address))
        return false;

    return spawnOpener (address, reapers);
}

bool BrowserLauncher::openFolder (const std::filesystem::path& folder, BackgroundJobs& reapers)
{
    // An absolute path starts with "/", so xdg-open cannot mistake it for an option, and it does
    // not depend on the host's working directory.
    if (! folder.is_absolute())
        return false;

    return spawnOpener (folder.string(), reapers);
}

} // namespace tonvo::platform
