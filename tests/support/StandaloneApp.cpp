/*
 * Starts the app with fork and execve and then watches it from outside by polling: waitpid tells
 * whether it lives, /proc shows its threads, and screen captures show its window. Each wait goes
 * through isRunning(), which also reaps the app and stores its wait status, so a crash ends a wait
 * early. Once that status is stored, or the pid is reset, no further signal or wait uses the pid,
 * which the system may have given to another process.
 */
#include "tests/support/StandaloneApp.h"

#include <csignal>
#include <fstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tonvo::test
{

namespace
{
    namespace fs = std::filesystem;

    /** True once one of the process's threads carries the name. */
    bool hasThreadNamed (pid_t pid, const std::string& name)
    {
        // With the error code, a process that has already gone gives an empty loop here instead of
        // an exception.
        std::error_code error;

        for (const auto& task : fs::directory_iterator ("/proc/" + std::to_string (pid) + "/task", error))
        {
            std::ifstream comm (task.path() / "comm");
            std::string threadName;

            // A thread may end between the listing and this read; the read then fails and the
            // thread is passed over.
            if (std::getline (comm, threadName) && threadName == name)
                return true;
        }

        return false;
    }

    /** Where the plug-in window's 1020 x 680 shows in a capture: the place whose header,
        header line, logo edge and active tab are those of the Dark scheme. */
    std::optional<juce::Point<int>> findPlugInWindow (const CapturedPixels& pixels)
    {
        constexpr std::uint32_t panel = 0xff10121a, divider = 0xff1e2130, accent = 0xffc01e36;

        // The bounds keep each probe inside the capture: one of 1022 x 700 is tried at x 0 to 2
        // and y 0 to 20. The neighbouring probes at 94 and 95 must differ in colour, which pins
        // the column to the pixel. The first match from the top wins.
        for (int y = 0; y + StandaloneApp::editorHeight <= pixels.height; ++y)
            for (int x = 0; x + StandaloneApp::editorWidth <= pixels.width; ++x)
                if (pixels.at (x + 500, y + 30) == panel && pixels.at (x + 500, y + 63) == divider
                    && pixels.at (x + 95, y + 20) == divider && pixels.at (x + 94, y + 20) == panel
                    && pixels.at (x + 30, y + 102) == accent && pixels.at (x + 400, y + 103) == divider)
                    return juce::Point<int> (x, y);

        return std::nullopt;
    }

    /** The variable's name: what stands before its '='. */
    std::string nameOf (const std::string& entry)
    {
        return entry.substr (0, entry.find ('='));
    }
}

//==============================================================================
StandaloneApp::StandaloneApp (const fs::path& program, const std::vector<std::string>& extraEnvironment)
{
    std::vector<std::string> environment;

    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string inherited (*entry);
        bool replaced = false;

        // An inherited entry is dropped when an extra has its name, so HOME=/a gives way to
        // HOME=/b. Leaving both in would let a lookup find the old one first.
        for (const auto& extra : extraEnvironment)
            replaced = replaced || nameOf (extra) == nameOf (inherited);

        if (! replaced)
            environment.push_back (inherited);
    }

    environment.insert (environment.end(), extraEnvironment.begin(), extraEnvironment.end());

    std::vector<char*> environmentPointers;

    // These pointers reach into the strings above, so the list must not change from here on. All
    // of it is built before the fork, because the child of a threaded process should not allocate
    // memory before execve.
    for (auto& entry : environment)
        environmentPointers.push_back (entry.data());

    environmentPointers.push_back (nullptr);

    std::string programPath = program.string();
    char* arguments[] = { programPath.data(), nullptr };
    // Taken before the fork so the child can compare: if the test died before the death signal was
    // set up, that signal would never come, and the changed parent makes the child leave with 127
    // instead.
    const auto parent = ::getpid();

    pid = ::fork();

    if (pid == 0)
    {
        // The app goes with the test: a test process that dies (a time-out ends it)
        // leaves no app behind with its window on the shared screen.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);

        if (::getppid() == parent)
            ::execve (programPath.c_str(), arguments, environmentPointers.data());

        ::_exit (127);
    }
}

StandaloneApp::~StandaloneApp()
{
    // This check also reaps an app that has just ended, so the kill goes only to a child that
    // still holds its pid.
    if (isRunning())
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
    }
}

bool StandaloneApp::isRunning()
{
    // A failed fork leaves the pid at -1, which counts as not running.
    if (pid <= 0 || status)
        return false;

    int waitStatus = 0;

    // WNOHANG yields 0 while the app runs and its pid once when it has ended; that one answer must
    // be kept, as it cannot be asked for again.
    if (::waitpid (pid, &waitStatus, WNOHANG) == pid)
        status = waitStatus;

    return ! status;
}

bool StandaloneApp::waitForAudio (std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;

    while (isRunning() && std::chrono::steady_clock::now() < end)
    {
        if (hasThreadNamed (pid, "JUCE ALSA"))
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return false;
}

std::optional<juce::Point<int>> StandaloneApp::waitForEditor (const XServer& server, std::chrono::seconds limit,
                                                              juce::Image* lastLook)
{
    const auto end = std::chrono::steady_clock::now() + limit;

    while (isRunning() && std::chrono::steady_clock::now() < end)
    {
        const auto place = server.findViewableWindowNamed ("TONVO");

        // A smaller window cannot contain the editor, so it is not captured, and the search goes
        // on until it has grown.
        if (place.width >= editorWidth && place.height >= editorHeight)
        {
            const auto pixels = server.capture (place.x, place.y, place.width, place.height);

            // Stored before the search, so that a wait that fails still leaves a picture of what
            // was on screen.
            if (lastLook != nullptr)
                *lastLook = imageOf (pixels);

            if (const auto found = findPlugInWindow (pixels))
                return juce::Point<int> (place.x, place.y) + *found;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return std::nullopt;
}

std::optional<int> StandaloneApp::quit (std::chrono::seconds limit)
{
    // An app that ended earlier reports its stored status; one that never started has none.
    if (! isRunning())
        return status;

    // Ctrl+C asks a JUCE app to quit through its normal shutdown.
    ::kill (pid, SIGINT);
    const auto end = std::chrono::steady_clock::now() + limit;

    while (isRunning() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    // The app may have ended during the last sleep, so it is asked once more before being killed.
    if (! isRunning())
        return status;

    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
    // Marks the app as gone, so the destructor leaves it alone; the stored status stays empty
    // because the app did not end by itself.
    pid = -1;
    return std::nullopt;
}

} // namespace tonvo::test
