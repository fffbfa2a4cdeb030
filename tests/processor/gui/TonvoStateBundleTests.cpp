// The saved state through the built VST3, as a host carries it: saved by one
// processor, restored in instances the host creates from the bundle, and saved again.

#include "tests/processor/ProcessorTestAccess.h"
#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/processor/SavedAnalysisFields.h"
#include "tests/support/PluginTestHost.h"

#include <gtest/gtest.h>

using tonvo::test::AudioFileFixtures;
using tonvo::test::PluginTestHost;

namespace
{
    const juce::File bundle { TONVO_PLUGIN_BUNDLE };

    /** The host's state form: the component's bytes, base64, in a "VST3PluginState". */
    juce::MemoryBlock asHostState (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement state ("VST3PluginState");
        // JUCE's own base64 form, not the standard one: the byte count and a dot come first, so
        // three bytes become "3." and four characters. Only fromBase64Encoding, as in
        // pluginAttributes, reads it back.
        state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
        juce::MemoryBlock block;
        // copyXmlToBinary puts a short binary header before the XML text, and getXmlFromBinary
        // returns null for a block without it.
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    /** The plug-in's own state element inside the host's form. */
    std::map<juce::String, juce::String> pluginAttributes (const juce::MemoryBlock& hostState)
    {
        std::map<juce::String, juce::String> attributes;
        const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

        // An unreadable block gives an empty map, which differs from any real expectation, so
        // settledAttributes keeps polling instead of failing here.
        if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
            return attributes;

        juce::MemoryBlock component;
        component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());

        // The decoded bytes are a second block made by copyXmlToBinary, so the XML is unpacked
        // twice: the host's wrapper first, then the plug-in's element.
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize()))
            for (int i = 0; i < xml->getNumAttributes(); ++i)
                attributes[xml->getAttributeName (i)] = xml->getAttributeValue (i);

        return attributes;
    }

    // Reads a state taken straight from a processor, without the host's wrapper. It gives the same
    // kind of map as pluginAttributes, so the two compare directly, whatever order the attributes
    // were written in.
    std::map<juce::String, juce::String> attributesOf (const juce::MemoryBlock& state)
    {
        std::map<juce::String, juce::String> attributes;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

        for (int i = 0; xml != nullptr && i < xml->getNumAttributes(); ++i)
            attributes[xml->getAttributeName (i)] = xml->getAttributeValue (i);

        return attributes;
    }

    /** The hosted instance's saved attributes once its reload jobs have loaded the
        files (its loaded flags say so); a bounded number of message-loop turns. */
    std::map<juce::String, juce::String> settledAttributes (juce::AudioPluginInstance& instance,
                                                            const std::map<juce::String, juce::String>& expected)
    {
        // Declared outside the loop so that on a timeout the last attributes seen are returned and
        // the caller's EXPECT_EQ prints how they differ.
        std::map<juce::String, juce::String> attributes;

        for (int turn = 0; turn < 500; ++turn)
        {
            juce::MemoryBlock state;
            instance.getStateInformation (state);
            attributes = pluginAttributes (state);

            if (attributes == expected)
                break;

            // The reload needs the message loop to run between two polls; without this the loop
            // would only read the same state again.
            tonvo::test::pumpMessages (10);
        }

        return attributes;
    }
}

TEST (TonvoStateBundle, AStateSavedByOneProcessorIsRestoredByTheHostedPlugIn)
{
    const auto reference = AudioFileFixtures::file ("reference.wav");
    const auto stem = AudioFileFixtures::file ("stem.aiff");
    ASSERT_TRUE (AudioFileFixtures::write (reference, AudioFileFixtures::sine (2, 48000, 48000.0, 440.0), 48000.0));
    ASSERT_TRUE (AudioFileFixtures::write (stem, AudioFileFixtures::sine (1, 44100, 44100.0, 110.0), 44100.0));

    // Outlives the scope below, so the saving processor is gone before the host creates an
    // instance and only these bytes carry the state over.
    juce::MemoryBlock saved;
    {
        tonvo::test::ProcessorRig rig;
        auto& source = *rig.processor;
        source.setGenre ("Afro House");
        tonvo::test::ProcessorTestAccess::editSession (source.session(), [] (tonvo::processor::SessionRecord& session)
        {
            session.genreAndSkill.skillLevel = "Intermediate";
            session.conversation = { { "CTX|stem|0", "", "MSG|assistant|Trim 2 dB at 250 Hz" }, { "sub" } };
            session.baselineMaster = "first master analysis";
            // No file is loaded into stem slot 4 here, so the override has to survive without a
            // stem.
            session.stemTypeOverrides[4] = "Percussion";
        });

        ASSERT_TRUE (source.loadReferenceFile (1, reference.getFullPathName()));
        source.setReferenceNote (1, "club master");
        ASSERT_TRUE (source.loadStemFile (12, stem.getFullPathName()));
        // The edits go on top of what the two loads left in the slots. The analyses get different
        // values, -7.5 and -16, so a mix-up of reference and stem would show.
        tonvo::test::ProcessorTestAccess::editSlots (source.sources(), [] (auto& stems, auto& references)
        {
            references[1].analysed = true;
            references[1].analysis = tonvo::test::recognisableAnalysis (-7.5f);
            references[1].bpm = 122.0f;
            references[1].keyName = "G minor";
            stems[12].displayName = "Bass";
            stems[12].analysed = true;
            stems[12].analysis = tonvo::test::recognisableAnalysis (-16.0f);
        });

        source.getStateInformation (saved);
    }

    const auto expected = attributesOf (saved);
    // Guards the comparisons below: had the save dropped these fields, both sides could lack them
    // and still be equal. The number in each key is the slot, 12 for the stem and 1 for the
    // reference.
    ASSERT_EQ (expected.at ("stemLoaded12"), "1");
    ASSERT_EQ (expected.at ("refKey1"), "G minor");

    PluginTestHost host (bundle);
    juce::String error;
    auto first = host.createInstance (48000.0, 512, error);
    ASSERT_NE (first, nullptr) << error;

    // Each asHostState call makes its own temporary, which lives until the statement ends, so the
    // pointer stays valid during the call. Equal input gives both the same size.
    first->setStateInformation (asHostState (saved).getData(), (int) asHostState (saved).getSize());
    EXPECT_EQ (settledAttributes (*first, expected), expected) << "restored whole, and the stem decoded again";

    // And on from one hosted instance to another, in the host's own form.
    juce::MemoryBlock hosted;
    // Taken after the first instance has settled, and already in the host's form, so it goes to
    // the second one without asHostState.
    first->getStateInformation (hosted);
    // Another sample rate and block size than the first instance, while the expected attributes
    // stay the same.
    auto second = host.createInstance (44100.0, 256, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (hosted.getData(), (int) hosted.getSize());
    EXPECT_EQ (settledAttributes (*second, expected), expected);

    // A damaged block is shrugged off and leaves the instance's state as it was.
    juce::MemoryBlock damaged (hosted);
    // The first 60 bytes stay intact, then bytes 60, 67, 74 and so on are changed. XOR with a
    // non-zero value alters each byte it touches: 'A' (0x41) becomes 0x1b, a control character.
    for (size_t i = 60; i < damaged.getSize(); i += 7)
        static_cast<char*> (damaged.getData())[i] ^= 0x5a;
    second->setStateInformation (damaged.getData(), (int) damaged.getSize());
    // Compared with the whole map again, so a partly applied block would show as a difference. An
    // instance that kept its state matches on the first turn, before any pumping.
    EXPECT_EQ (settledAttributes (*second, expected), expected);
}
