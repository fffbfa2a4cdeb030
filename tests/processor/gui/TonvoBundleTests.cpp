#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/FirstRun.h"
#include "tests/support/PluginTestHost.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ThreadNames.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using tonvo::test::PluginTestHost;

namespace
{
    const juce::File bundle { TONVO_PLUGIN_BUNDLE };
}

TEST (TonvoBundle, TheHostFindsItsNameVendorAndSubCategory)
{
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
    PluginTestHost host (bundle);
    const auto* description = host.description();

    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->name, "TONVO");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_EQ (description->category, "Fx|Analyzer");
    EXPECT_EQ (description->manufacturerName, "Quarnel");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);
}

TEST (TonvoBundle, PlaysAudioThroughUnchanged)
{
    PluginTestHost host (bundle);
    juce::String error;
    auto instance = host.createInstance (48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    EXPECT_EQ (instance->getName(), "TONVO");
    EXPECT_TRUE (instance->hasEditor());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);

    // Ten seconds of a tone with the transport playing, then stopped, then a locate.
    EXPECT_EQ (tonvo::test::playToneThroughUnchanged (*instance, 1200, 940, 1100, 0.25f), juce::String());
}

//==============================================================================
namespace
{
    // The window's Dark scheme, as a user sees it on first start.
    constexpr juce::uint32 panel = 0xff10121a, divider = 0xff1e2130, accent = 0xffc01e36;
}

TEST (TonvoBundle, TheHostedWindowOpensHoldsItsLimitsAndLeavesNothingBehind)
{
    ASSERT_TRUE (tonvo::test::hasTestDisplay()) << "the plug-in window needs an X server (run under Xvfb)";

    // A machine where the tour and the welcome ran and the consent was given and
    // delivered already.
    tonvo::test::markFirstRunDone();

    PluginTestHost host (bundle);
    juce::String error;
    auto instance = host.createInstance (48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    tonvo::test::pumpMessages (50);

    // Other processes on the same server open and close windows meanwhile: only the
    // plug-in's own connection counts.
    auto& server = tonvo::test::xServer();
    const auto windowsBefore = server.allWindows();
    unsigned long pluginClient = 0;
    const auto threadsBefore = tonvo::test::threadNames();

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        tonvo::test::EditorWindow window (*instance);
        auto* editor = window.editor();
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (tonvo::test::pumpMessagesUntil ([&] { return editor->isShowing(); }));
        EXPECT_EQ (editor->getWidth(), 1020);
        EXPECT_EQ (editor->getHeight(), 680);

        // Its own window, inside the host's, shows the header and the tabs once the
        // plug-in painted it (on the host's run loop).
        juce::Image image;
        EXPECT_TRUE (tonvo::test::pumpMessagesUntil ([&]
        {
            image = tonvo::test::captureScreen (editor->getScreenBounds());
            return tonvo::test::argbAt (image, 30, 102) == accent;
        }));
        EXPECT_EQ (tonvo::test::argbAt (image, 500, 30), panel);
        EXPECT_EQ (tonvo::test::argbAt (image, 500, 63), divider);
        EXPECT_EQ (tonvo::test::argbAt (image, 95, 20), divider);
        EXPECT_EQ (tonvo::test::argbAt (image, 30, 102), accent) << "the Stems tab's underline";
        EXPECT_EQ (tonvo::test::argbAt (image, 400, 103), divider) << "the tab row's line";

        if (round == 0)
        {
            // The plug-in's window inside the host's is made by the plug-in's connection.
            const auto hostWindow = (unsigned long) (std::uintptr_t) editor->getPeer()->getNativeHandle();

            for (const auto below : server.windowsBelow (hostWindow))
                if (server.clientOf (below) != server.clientOf (hostWindow))
                    pluginClient = server.clientOf (below);

            EXPECT_NE (pluginClient, 0u) << "no window of the plug-in in the host's";
            tonvo::test::writeArtefact (image, "hosted-editor-1020x680");

            // Asked for less than its smallest size, it keeps that.
            editor->setSize (700, 500);
            EXPECT_EQ (editor->getWidth(), 780);
            EXPECT_EQ (editor->getHeight(), 540);

            juce::Image small;
            EXPECT_TRUE (tonvo::test::pumpMessagesUntil ([&]
            {
                small = tonvo::test::captureScreen (editor->getScreenBounds());
                return small.getWidth() == 780 && tonvo::test::argbAt (small, 400, 51) == divider;
            })) << "the header of the smallest window";
            tonvo::test::writeArtefact (small, "hosted-editor-780x540");
        }
    }

    // Closed five times: no window of it on the server, no thread of it running, and
    // nothing left to call back into it (its timers, had one survived, would fire
    // within these 600 ms into a destroyed window).
    tonvo::test::pumpMessages (600);
    for (const auto window : server.windowsOfClient (pluginClient))
        EXPECT_NE (std::find (windowsBefore.begin(), windowsBefore.end(), window), windowsBefore.end())
            << "a window of the plug-in is left: " << window;

    EXPECT_EQ (tonvo::test::threadNames(), threadsBefore);
    EXPECT_EQ (instance->getActiveEditor(), nullptr);

    EXPECT_EQ (tonvo::test::playToneThroughUnchanged (*instance, 100, 80, 90, 0.25f), juce::String());
}
