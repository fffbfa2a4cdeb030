#include "tests/support/Artefacts.h"
#include "tests/support/FirstRun.h"
#include "tests/support/PluginTestHost.h"
#include "tests/support/StandaloneApp.h"
#include "tests/support/TestSandbox.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace
{
    namespace fs = std::filesystem;

    /** Generous limits that only end a run that went wrong; the checks themselves wait
        for what they need. */
    constexpr auto startLimit = std::chrono::seconds (60);
    constexpr auto quitLimit = std::chrono::seconds (60);
}

TEST (TonvoStandalone, StartsOnADummyAudioDeviceAndQuitsCleanly)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (run under Xvfb)";

    const fs::path program (TONVO_STANDALONE_APP);
    ASSERT_TRUE (fs::is_regular_file (program)) << program;

    // The sandbox home's ALSA configuration makes the default device a null device: it
    // takes whatever it is given, so the audio callback runs without a sound card.
    const fs::path home (std::getenv ("HOME"));
    std::ofstream (home / ".asoundrc") << "pcm.!default { type null }\n";

    // A machine where the tour and the welcome ran and the consent was given and
    // delivered already.
    tonvo::test::ensureJuceInitialised();
    tonvo::test::markFirstRunDone();

    tonvo::test::StandaloneApp app (program);
    ASSERT_TRUE (app.isRunning());

    // The app is up, with its message loop and its audio device, once the device's
    // thread runs.
    EXPECT_TRUE (app.waitForAudio (startLimit)) << "the app ended early, status " << app.exitStatus().value_or (0);

    // Its window shows the plug-in window (the artefact is that, or the last look).
    tonvo::test::XServer server;
    juce::Image lastLook;
    const auto editorPlace = app.waitForEditor (server, startLimit, &lastLook);

    if (lastLook.isValid())
        tonvo::test::writeArtefact (lastLook, "standalone-window");

    EXPECT_TRUE (editorPlace.has_value()) << "no plug-in window in the app's window";

    const auto status = app.quit (quitLimit);
    ASSERT_TRUE (status.has_value()) << "the app did not quit";
    ASSERT_TRUE (WIFEXITED (*status)) << "ended by signal " << (WIFSIGNALED (*status) ? WTERMSIG (*status) : 0);
    EXPECT_EQ (WEXITSTATUS (*status), 0);

    // A clean shutdown saves the window and audio settings on its way out.
    const auto settings = juce::parseXML (juce::File ((home / ".config" / "TONVO.settings").string()));
    ASSERT_NE (settings, nullptr);
    EXPECT_NE (settings->getChildByAttribute ("name", "windowX"), nullptr);
    EXPECT_NE (settings->getChildByAttribute ("name", "audioSetup"), nullptr);
}
