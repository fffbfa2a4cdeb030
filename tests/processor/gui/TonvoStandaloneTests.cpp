#include "tests/support/TestSandbox.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
    namespace fs = std::filesystem;

    /** Generous limits that only end a run that went wrong; the checks themselves wait
        for what they need. */
    constexpr auto startLimit = std::chrono::seconds (60);
    constexpr auto quitLimit = std::chrono::seconds (60);

    /** True once one of the process's threads carries the name. */
    bool hasThreadNamed (pid_t pid, const std::string& name)
    {
        std::error_code error;

        for (const auto& task : fs::directory_iterator ("/proc/" + std::to_string (pid) + "/task", error))
        {
            std::ifstream comm (task.path() / "comm");
            std::string threadName;

            if (std::getline (comm, threadName) && threadName == name)
                return true;
        }

        return false;
    }

    /** Waits for the child to end; its wait status, or nothing past the limit. */
    std::optional<int> waitForExit (pid_t pid, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;

        while (std::chrono::steady_clock::now() < end)
        {
            int status = 0;

            if (::waitpid (pid, &status, WNOHANG) == pid)
                return status;

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        return std::nullopt;
    }
}

TEST (TonvoStandalone, StartsOnADummyAudioDeviceAndQuitsCleanly)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (run under Xvfb)";

    const fs::path app (TONVO_STANDALONE_APP);
    ASSERT_TRUE (fs::is_regular_file (app)) << app;

    // The sandbox home's ALSA configuration makes the default device a null device: it
    // takes whatever it is given, so the audio callback runs without a sound card.
    const fs::path home (std::getenv ("HOME"));
    std::ofstream (home / ".asoundrc") << "pcm.!default { type null }\n";

    pid_t pid = -1;
    char* arguments[] = { const_cast<char*> (app.c_str()), nullptr };
    ASSERT_EQ (::posix_spawn (&pid, app.c_str(), nullptr, nullptr, arguments, environ), 0);

    // The app is up, with its message loop and its audio device, once the device's
    // thread runs.
    const auto end = std::chrono::steady_clock::now() + startLimit;
    bool audioRunning = false;

    while (! audioRunning && std::chrono::steady_clock::now() < end)
    {
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, WNOHANG), 0) << "the app ended early, status " << status;
        audioRunning = hasThreadNamed (pid, "JUCE ALSA");

        if (! audioRunning)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    EXPECT_TRUE (audioRunning);

    // Ctrl+C asks a JUCE app to quit through its normal shutdown.
    ::kill (pid, SIGINT);
    const auto status = waitForExit (pid, quitLimit);

    if (! status)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, nullptr, 0);
        FAIL() << "the app did not quit";
    }

    ASSERT_TRUE (WIFEXITED (*status)) << "ended by signal " << (WIFSIGNALED (*status) ? WTERMSIG (*status) : 0);
    EXPECT_EQ (WEXITSTATUS (*status), 0);

    // A clean shutdown saves the window and audio settings on its way out.
    const auto settings = juce::parseXML (juce::File ((home / ".config" / "TONVO.settings").string()));
    ASSERT_NE (settings, nullptr);
    EXPECT_NE (settings->getChildByAttribute ("name", "windowX"), nullptr);
    EXPECT_NE (settings->getChildByAttribute ("name", "audioSetup"), nullptr);
}
