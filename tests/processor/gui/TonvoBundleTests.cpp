#include "tests/support/PluginTestHost.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cmath>

using tonvo::test::ManualPlayHead;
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
    EXPECT_EQ (description->manufacturerName, "TONVO");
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
    EXPECT_FALSE (instance->hasEditor());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);

    ManualPlayHead playHead;
    instance->setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    std::int64_t position = 0;

    // Ten seconds of a tone with the transport playing, then stopped, then a locate.
    for (int block = 0; block < 1200; ++block)
    {
        const bool playing = block < 940;
        playHead.set (block == 1100 ? 480000 : position, playing, 48000.0);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, (float) (0.25 * std::sin (2.0 * M_PI * 440.0 * (position + i) / 48000.0)));

        juce::AudioBuffer<float> original (buffer);
        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; i += 37)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i)) << "block " << block;

        if (playing)
            position += 512;
    }

    // The host may change the rate and block size and prepare again.
    instance->releaseResources();
    instance->setPlayConfigDetails (2, 2, 44100.0, 1024);
    instance->prepareToPlay (44100.0, 1024);
    juce::AudioBuffer<float> large (2, 1024);
    large.clear();
    instance->processBlock (large, midi);
    EXPECT_EQ (large.getMagnitude (0, 1024), 0.0f);
}
