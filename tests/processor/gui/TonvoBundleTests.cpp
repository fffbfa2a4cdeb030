#include "tests/support/PluginTestHost.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cmath>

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
