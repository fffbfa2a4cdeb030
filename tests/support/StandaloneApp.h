#pragma once

#include "tests/support/WindowHarness.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/**
    The built standalone app as a process of its own, started as a user starts it: the
    program alone, in the test's environment (its sandboxed home and folders) with a few
    variables more. The window and the audio device are the app's own; the test sees
    them through the X server and /proc. An app still running when the object goes is
    killed and reaped, and one whose test process dies is killed by the system.

    The limits only end a run that went wrong: every wait returns as soon as what it
    waits for is there.
*/
class StandaloneApp
{
public:
    /** Starts `program` with the test's environment plus `extraEnvironment` ("NAME=value"
        entries, over the inherited ones). */
    StandaloneApp (const std::filesystem::path& program, const std::vector<std::string>& extraEnvironment = {});
    ~StandaloneApp();

    StandaloneApp (const StandaloneApp&) = delete;
    StandaloneApp& operator= (const StandaloneApp&) = delete;

    /** True while the app runs (it was started and has not ended). */
    bool isRunning();

    /** The wait status of an app that ended; nothing while it runs. */
    std::optional<int> exitStatus() const noexcept   { return status; }

    /** Waits until the app's audio device runs (its ALSA thread is there); false when
        the app ended or the limit passed first. */
    bool waitForAudio (std::chrono::seconds limit);

    /** Where the plug-in window shows in the app's window on the screen, once the
        app's window ("TONVO") shows one in the Dark scheme; nothing past the limit.
        `lastLook` gets the app's window as last captured. */
    std::optional<juce::Point<int>> waitForEditor (const XServer& server, std::chrono::seconds limit,
                                                   juce::Image* lastLook = nullptr);

    /** Asks the app to quit as Ctrl+C does and waits for it; its wait status, or nothing
        when it did not end within the limit (it is then killed). */
    std::optional<int> quit (std::chrono::seconds limit);

    /** The size of the plug-in window the app shows. */
    static constexpr int editorWidth = 1020, editorHeight = 680;

private:
    pid_t pid = -1;
    std::optional<int> status;
};

} // namespace tonvo::test
