#include "processor/SettingsStore.h"
#include "processor/state/SettingsKeys.h"

#include "tests/support/Artefacts.h"
#include "tests/support/PluginTestHost.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/XServer.h"

#include <juce_graphics/juce_graphics.h>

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

    /** Where the plug-in window's 1020 x 680 shows in a capture: the place whose header,
        header line, logo edge and active tab are those of the Dark scheme. */
    std::optional<juce::Point<int>> findPlugInWindow (const tonvo::test::CapturedPixels& pixels)
    {
        constexpr std::uint32_t panel = 0xff10121a, divider = 0xff1e2130, accent = 0xffc01e36;

        for (int y = 0; y + 680 <= pixels.height; ++y)
            for (int x = 0; x + 1020 <= pixels.width; ++x)
                if (pixels.at (x + 500, y + 30) == panel && pixels.at (x + 500, y + 63) == divider
                    && pixels.at (x + 95, y + 20) == divider && pixels.at (x + 94, y + 20) == panel
                    && pixels.at (x + 30, y + 102) == accent && pixels.at (x + 400, y + 103) == divider)
                    return juce::Point<int> (x, y);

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

    // A machine where the tour and the welcome ran and the consent was given and
    // delivered already.
    tonvo::test::ensureJuceInitialised();
    namespace keys = tonvo::processor::settings;
    tonvo::processor::SettingsStore::writeAll ({ { keys::shownWalkthrough, true },
                                                 { keys::shownWelcome, true },
                                                 { keys::trainingConsent, true },
                                                 { keys::trainingConsentSynced, true } });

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

    // Its window shows the plug-in window (the artefact is that, or the last look).
    tonvo::test::XServer server;
    std::optional<juce::Point<int>> editorPlace;

    while (! editorPlace && std::chrono::steady_clock::now() < end)
    {
        const auto place = server.findViewableWindowNamed ("TONVO");

        if (place.width >= 1020 && place.height >= 680)
        {
            const auto pixels = server.capture (place.x, place.y, place.width, place.height);
            editorPlace = findPlugInWindow (pixels);

            if (editorPlace || std::chrono::steady_clock::now() + std::chrono::milliseconds (100) >= end)
            {
                juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false);

                for (int y = 0; y < pixels.height; ++y)
                    for (int x = 0; x < pixels.width; ++x)
                        image.setPixelAt (x, y, juce::Colour (pixels.at (x, y)));

                tonvo::test::writeArtefact (image, "standalone-window");
            }
        }

        if (! editorPlace)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    EXPECT_TRUE (editorPlace.has_value()) << "no plug-in window in the app's window";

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
