#include "reader/ChannelSlotMemory.h"

#include "tests/support/PluginTestHost.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <dlfcn.h>

using tonvo::reader::ChannelSlotMemory;

using tonvo::test::PluginTestHost;

namespace
{
    const juce::File bundle { TONVO_READER_BUNDLE };

    /** The slot and name a hosted Reader saved, as its own state says. */
    struct SavedReader
    {
        int slot = -2;
        juce::String name;
    };

    SavedReader savedReaderOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        const auto own = tonvo::test::componentStateOf (hostState);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());

        if (xml == nullptr || ! xml->hasTagName ("TONVOReaderState"))
            return {};

        return { xml->getIntAttribute ("slot", -2), xml->getStringAttribute ("name") };
    }

    class ReaderBundle : public testing::Test
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> load()
        {
            juce::String error;
            auto instance = host.createInstance (48000.0, 512, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        PluginTestHost host { bundle };
    };
}

TEST_F (ReaderBundle, TheHostFindsItsNameVendorAndSubCategory)
{
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
    const auto* description = host.description();

    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->name, "TONVO Reader");
    EXPECT_EQ (description->manufacturerName, "Quarnel");
    EXPECT_EQ (description->category, "Fx|Analyzer");
    EXPECT_EQ (description->version, "1.0.0");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);
}

TEST_F (ReaderBundle, ExportsNothingButItsEntryPoints)
{
    // Hidden symbols keep the module's statics (its trace ring above all) its own when
    // a host loads TONVO and TONVO Reader into one process.
    const auto libraries = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    ASSERT_EQ (libraries.size(), 1);

    void* module = ::dlopen (libraries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << ::dlerror();

    EXPECT_NE (::dlsym (module, "GetPluginFactory"), nullptr);
    EXPECT_EQ (::dlsym (module, "_Z9traceRingv"), nullptr) << "traceRing()";
    EXPECT_EQ (::dlsym (module, "_ZN20ReaderAudioProcessor13timerCallbackEv"), nullptr) << "ReaderAudioProcessor::timerCallback()";
    EXPECT_EQ (::dlsym (module, "_ZN5tonvo8platform14MonotonicClock5nowMsEv"), nullptr) << "MonotonicClock::nowMs()";

    ::dlclose (module);
}

TEST_F (ReaderBundle, PlaysAudioThroughUnchanged)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "TONVO Reader");
    EXPECT_TRUE (instance->hasEditor());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);

    // Five seconds of a tone with the transport playing, then stopped, then a locate.
    EXPECT_EQ (tonvo::test::playToneThroughUnchanged (*instance, 500, 400, 450, -0.125f), juce::String());
}

TEST_F (ReaderBundle, SavesAndRestoresItsSlotAndName)
{
    // The Readers here share the user's block with whatever else runs: the case
    // follows the slots the block hands out instead of assuming any.
    auto first = load();
    ASSERT_NE (first, nullptr);
    const auto before = savedReaderOf (*first);

    if (before.slot < 0)
        GTEST_SKIP() << "no free slot in the user's block";

    EXPECT_EQ (before.name, "Channel " + juce::String (before.slot + 1));

    // The host names the track; the plug-in hears of it on its own message thread.
    first->updateTrackProperties ({ "Kick In", juce::Colours::orange });
    ASSERT_TRUE (tonvo::test::pumpMessagesUntil ([&] { return savedReaderOf (*first).name == "Kick In"; }));

    juce::MemoryBlock project;
    first->getStateInformation (project);

    // A second Reader given that project while the first still holds the slot keeps its
    // own slot and takes the name.
    auto second = load();
    ASSERT_NE (second, nullptr);
    const auto ownSlot = savedReaderOf (*second).slot;
    ASSERT_GE (ownSlot, 0);
    ASSERT_NE (ownSlot, before.slot);

    second->setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_TRUE (tonvo::test::pumpMessagesUntil ([&] { return savedReaderOf (*second).name == "Kick In"; }));
    EXPECT_EQ (savedReaderOf (*second).slot, ownSlot);

    // Once the first is gone, the project puts the channel back on its slot (unless
    // a Reader elsewhere took it in the meantime) and gives the other slot back.
    first.reset();
    second->setStateInformation (project.getData(), (int) project.getSize());
    const bool moved = tonvo::test::pumpMessagesUntil ([&] { return savedReaderOf (*second).slot == before.slot; }, 3000);

    ChannelSlotMemory block;
    ASSERT_TRUE (block.openForReading());

    if (moved)
        EXPECT_EQ (block.slot (ownSlot)->owner_id.load(), 0u) << "the slot held before is given back";
    else
        EXPECT_NE (block.slot (before.slot)->owner_id.load(), 0u) << "stayed although the saved slot was free";

    EXPECT_EQ (savedReaderOf (*second).name, "Kick In");
}

TEST_F (ReaderBundle, OpensAndClosesItsStatusCard)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "the plug-in window needs a display (run under Xvfb)";

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto before = savedReaderOf (*instance);

    {
        tonvo::test::EditorWindow window (*instance);
        ASSERT_NE (window.editor(), nullptr);
        EXPECT_EQ (window.editor()->getWidth(), 360);
        EXPECT_EQ (window.editor()->getHeight(), 200);

        // A few of the card's refreshes and a heartbeat of the Reader, now on the
        // host's message thread.
        tonvo::test::pumpMessages (600);
    }

    // Back on its own message thread, the Reader keeps its slot and name.
    tonvo::test::pumpMessages (20);
    const auto after = savedReaderOf (*instance);
    EXPECT_EQ (after.slot, before.slot);
    EXPECT_EQ (after.name, before.name);
}
