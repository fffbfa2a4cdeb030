// Both bundles held to what a strict plug-in validator asks of a VST3 plug-in, each
// loaded through JUCE's own VST3 hosting as a DAW loads it: created and destroyed over
// and over, played at every common rate with block sizes from 1 to 4096 that change
// within a run, silence, full-scale noise and blocks of NaN and infinity, state got
// and set in random order, damaged and from another thread while audio runs, the
// editor opened, resized and closed while audio runs, the bus layouts, release and
// prepare again, and not one allocation on the audio thread.

#include "reader/ChannelSlotMemory.h"

#include "tests/hosting/strict/MallocCounter.h"
#include "tests/support/Artefacts.h"
#include "tests/support/FirstRun.h"
#include "tests/support/PluginTestHost.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ThreadNames.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using tonvo::reader::ChannelSlotMemory;

using namespace tonvo::test;

namespace
{
    struct Bundle
    {
        const char* name;
        const char* path;
        const char* stateTag;   ///< the root of the plug-in's own saved state
        bool isReader;
    };

    const Bundle bundles[] {
        { "TONVO", TONVO_PLUGIN_BUNDLE, "TONVOState", false },
        { "TONVO_Reader", TONVO_READER_BUNDLE, "TONVOReaderState", true },
    };

    //==============================================================================
    enum class Signal
    {
        silence,
        noise,      ///< full scale: uniform in [-1, 1], some samples exactly +-1
        nonFinite   ///< NaN, +inf and -inf among ordinary samples and denormals
    };

    void fill (juce::AudioBuffer<float>& buffer, int numSamples, Signal signal, juce::Random& random)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* data = buffer.getWritePointer (ch);

            for (int i = 0; i < numSamples; ++i)
            {
                switch (signal)
                {
                    case Signal::silence: data[i] = 0.0f; break;
                    case Signal::noise:   data[i] = i % 97 == 0 ? (i % 2 == 0 ? 1.0f : -1.0f) : random.nextFloat() * 2.0f - 1.0f; break;
                    case Signal::nonFinite:
                    {
                        constexpr float specials[] { std::numeric_limits<float>::quiet_NaN(),
                                                     std::numeric_limits<float>::infinity(),
                                                     -std::numeric_limits<float>::infinity(),
                                                     std::numeric_limits<float>::denorm_min(), 0.5f, -1.0f };
                        data[i] = specials[(size_t) (i + ch) % std::size (specials)];
                        break;
                    }
                }
            }
        }
    }

    /** A hosted instance with its play head, played block by block; every block's
        output is compared bit for bit with its input (both plug-ins only listen). */
    struct Player
    {
        explicit Player (juce::AudioPluginInstance& i) : instance (i) { instance.setPlayHead (&playHead); }
        ~Player() { instance.setPlayHead (nullptr); }

        /** Releases and prepares again at the rate for blocks of up to `maxBlock`. */
        void prepare (double newRate, int maxBlock, int channels = 2)
        {
            instance.releaseResources();
            instance.setPlayConfigDetails (channels, channels, newRate, maxBlock);
            instance.prepareToPlay (newRate, maxBlock);
            rate = newRate;
            buffer.setSize (channels, maxBlock, false, true, false);
            original.setSize (channels, maxBlock, false, true, false);
        }

        /** One block of `numSamples` (0 too) on a playing transport; an empty text when
            the audio came back unchanged. */
        juce::String play (int numSamples, Signal signal)
        {
            playHead.set (position, playing, rate);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
            fill (buffer, numSamples, signal, random);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                std::memcpy (original.getWritePointer (ch), buffer.getReadPointer (ch), sizeof (float) * (size_t) numSamples);

            instance.processBlock (block, midi);
            position += numSamples;

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                if (std::memcmp (original.getReadPointer (ch), buffer.getReadPointer (ch), sizeof (float) * (size_t) numSamples) != 0)
                    return "a block of " + juce::String (numSamples) + " samples came back changed on channel " + juce::String (ch);

            return {};
        }

        juce::AudioPluginInstance& instance;
        ManualPlayHead playHead;
        juce::AudioBuffer<float> buffer { 2, 4096 }, original { 2, 4096 };
        juce::MidiBuffer midi;
        juce::Random random { 0x70a0 };
        std::int64_t position = 0;
        double rate = 48000.0;
        bool playing = true;
    };

    /** Audio played on a thread of its own (the host's audio thread) until stopped; the
        first difference it met, if any. */
    struct AudioThread
    {
        explicit AudioThread (juce::AudioPluginInstance& instance) : player (instance)
        {
            player.prepare (48000.0, 512);
            thread = std::thread ([this]
            {
                const int sizes[] { 512, 64, 1, 333, 512, 0, 128 };

                for (int n = 0; ! stop.load(); ++n)
                {
                    const auto size = sizes[(size_t) n % std::size (sizes)];
                    const auto failure = player.play (size, n % 9 == 4 ? Signal::nonFinite : Signal::noise);
                    ++blocks;

                    if (failure.isNotEmpty() && firstFailure.isEmpty())
                        firstFailure = failure;

                    // About real time, so that the message thread gets its turn.
                    if (n % 8 == 0)
                        std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
            });
        }

        ~AudioThread() { finish(); }

        void finish()
        {
            stop = true;

            if (thread.joinable())
                thread.join();
        }

        Player player;
        std::atomic<bool> stop { false };
        std::atomic<long> blocks { 0 };
        juce::String firstFailure;
        std::thread thread;
    };

    //==============================================================================
    /** A copy of the host's saved state with the plug-in's own bytes replaced. */
    juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& own)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

        if (xml == nullptr)
            return {};

        if (auto* child = xml->getChildByName ("IComponent"))
        {
            child->deleteAllTextElements();
            child->addTextElement (own.toBase64Encoding());
        }

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    /** The root tag of the plug-in's own saved state; empty when it does not parse. */
    juce::String ownStateTag (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        const auto own = componentStateOf (hostState);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
        return xml != nullptr ? xml->getTagName() : juce::String();
    }

    /** Damaged forms of a plug-in's own state, by kind (a seeded random picks them). */
    juce::MemoryBlock damaged (const juce::MemoryBlock& own, juce::Random& random)
    {
        juce::MemoryBlock bytes (own);
        const auto size = bytes.getSize();

        switch (random.nextInt (6))
        {
            case 0: // flipped bytes anywhere, the framing's header among them
                for (int i = 0; i < 1 + random.nextInt (8) && size > 0; ++i)
                    bytes[(size_t) random.nextInt ((int) size)] ^= (char) (1 + random.nextInt (255));
                break;

            case 1: // cut short
                bytes.setSize (size > 0 ? (size_t) random.nextInt ((int) size) : 0);
                break;

            case 2: // nothing at all
                bytes.reset();
                break;

            case 3: // noise of the same length
                for (size_t i = 0; i < size; ++i)
                    bytes[i] = (char) random.nextInt (256);
                break;

            case 4: // a length field that claims far more than there is
                if (size >= 8)
                    for (size_t i = 4; i < 8; ++i)
                        bytes[i] = (char) 0x7f;
                break;

            default: // the text inside made hostile: attribute values out of every range
            {
                const auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());

                if (xml != nullptr)
                {
                    for (int i = 0; i < xml->getNumAttributes(); ++i)
                    {
                        const juce::String hostile[] { "-2147483649", "nan", "1e999", "-1", "99999999999",
                                                       juce::String::repeatedString ("\xc3", 5000) };
                        xml->setAttribute (xml->getAttributeName (i), hostile[random.nextInt ((int) std::size (hostile))]);
                    }

                    bytes.reset();
                    juce::AudioProcessor::copyXmlToBinary (*xml, bytes);
                }
                break;
            }
        }

        return bytes;
    }

    //==============================================================================
    class StrictValidation : public testing::TestWithParam<Bundle>
    {
    protected:
        void SetUp() override
        {
            // A machine where the tour, the welcome and the consent are done and the
            // chat's mode cards switched off, so nothing covers the window.
            markFirstRunDone();
            switchOffNotices (modeCardNotices);

            host = std::make_unique<PluginTestHost> (juce::File (GetParam().path));
            ASSERT_NE (host->description(), nullptr) << GetParam().path;
        }

        std::unique_ptr<juce::AudioPluginInstance> create (double rate = 48000.0, int block = 512)
        {
            juce::String error;
            auto instance = host->createInstance (rate, block, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        /** The slot a hosted Reader saved as its own; -1 none. */
        static int readerSlotOf (juce::AudioPluginInstance& instance)
        {
            juce::MemoryBlock hostState;
            instance.getStateInformation (hostState);
            const auto own = componentStateOf (hostState);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
            return xml != nullptr ? xml->getIntAttribute ("slot", -1) : -1;
        }

        /** The owner word of a slot of the user's block (other sessions on this machine
            share the block, so only a slot's own owner says anything); 0 when free. */
        static std::uint64_t ownerOf (int slot)
        {
            ChannelSlotMemory block;
            return slot >= 0 && slot < 32 && block.openForReading() ? block.slot (slot)->owner_id.load() : 0;
        }

        std::unique_ptr<PluginTestHost> host;
    };
}

//==============================================================================
TEST_P (StrictValidation, IsCreatedAndDestroyedTenTimesLeavingNothingBehind)
{
    // The first load starts what the host keeps for every later one.
    create().reset();
    pumpMessages (50);
    const auto threadsBefore = threadNames();

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        auto instance = create();
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->getName(), host->description()->name);

        int slot = -1;
        std::uint64_t owner = 0;

        if (GetParam().isReader)
        {
            slot = readerSlotOf (*instance);
            owner = ownerOf (slot);
            EXPECT_NE (owner, 0u) << "the Reader holds a slot";
        }

        {
            Player player (*instance);

            for (int block = 0; block < 20; ++block)
                ASSERT_EQ (player.play (512, Signal::noise), juce::String());
        }

        EXPECT_EQ (ownStateTag (*instance), GetParam().stateTag);
        instance.reset();
        pumpMessages (10);

        if (GetParam().isReader)
        {
            EXPECT_NE (ownerOf (slot), owner) << "the slot is given back";
        }
    }

    // Whatever the instances posted or started has run out: no thread of theirs is
    // left, and nothing calls back into them.
    pumpMessages (300);
    EXPECT_EQ (threadNames(), threadsBefore);
}

TEST_P (StrictValidation, PlaysEveryRateWithBlockSizesFrom1To4096ChangingWithinARun)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    Player player (*instance);

    // Sizes as hosts send them: the largest, the smallest, odd ones, zero-length
    // blocks, all within one preparation.
    const int sizes[] { 4096, 1, 2, 3, 0, 7, 64, 511, 512, 4095, 0, 1000, 256, 2048, 17, 4096, 1, 128 };
    const Signal signals[] { Signal::silence, Signal::noise, Signal::nonFinite, Signal::noise, Signal::silence };

    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        player.prepare (rate, 4096);

        for (const auto signal : signals)
            for (const auto size : sizes)
                ASSERT_EQ (player.play (size, signal), juce::String()) << "signal " << (int) signal;

        // A second of noise after the NaN blocks.
        for (int i = 0; i < (int) rate / 1024; ++i)
            ASSERT_EQ (player.play (1024, Signal::noise), juce::String());
    }

    // Prepared for smaller blocks than before, and again after a release.
    player.prepare (48000.0, 32);

    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (player.play (i % 33, Signal::noise), juce::String());

    // What the Reader publishes after all that is numbers again: the NaN blocks did not
    // stay in its measurement.
    if (GetParam().isReader)
    {
        player.prepare (48000.0, 512);

        for (int i = 0; i < 48000 * 3 / 512; ++i)
            ASSERT_EQ (player.play (512, Signal::noise), juce::String());

        pumpMessages (600);
        const int slot = readerSlotOf (*instance);
        ASSERT_GE (slot, 0);

        ChannelSlotMemory block;
        ASSERT_TRUE (block.openForReading());
        const auto& s = *block.slot (slot);
        const float published[] { s.momentary_lufs.load(), s.integrated_lufs.load(), s.short_term_lufs.load(),
                                  s.sample_peak_db.load(), s.active_rms_db.load(), s.crest_factor_db.load(),
                                  s.stereo_correlation.load(), s.stereo_width.load(), s.true_peak_db.load(),
                                  s.band_fraction[0].load(), s.band_fraction[6].load(), s.band_db[3].load(),
                                  s.erb_band_db[10].load(), s.lra.load() };

        for (size_t i = 0; i < std::size (published); ++i)
            EXPECT_TRUE (std::isfinite (published[i])) << "field " << i << ": " << published[i];

        EXPECT_GT (s.momentary_lufs.load(), -20.0f) << "full-scale noise measured as such";
    }
}

TEST_P (StrictValidation, TakesItsStateInAnyOrderDamagedOrNotAndFromAnotherThreadWhileAudioRuns)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    const auto tag = juce::String (GetParam().stateTag);

    juce::MemoryBlock first;
    instance->getStateInformation (first);
    const auto firstOwn = componentStateOf (first);
    ASSERT_GT (firstOwn.getSize(), 0u);

    // A run of gets, sets of earlier states and sets of damaged ones, in an order a
    // seeded random picks; after each the plug-in still saves a state of its own form.
    const auto runOperations = [&] (int count, juce::int64 seed, juce::String& failure)
    {
        juce::Random random (seed);
        std::vector<juce::MemoryBlock> saved { first };

        for (int op = 0; op < count && failure.isEmpty(); ++op)
        {
            switch (random.nextInt (3))
            {
                case 0:
                {
                    juce::MemoryBlock state;
                    instance->getStateInformation (state);
                    saved.push_back (state);
                    break;
                }
                case 1:
                {
                    const auto& state = saved[(size_t) random.nextInt ((int) saved.size())];
                    instance->setStateInformation (state.getData(), (int) state.getSize());
                    break;
                }
                default:
                {
                    const auto bad = withComponentState (first, damaged (firstOwn, random));
                    instance->setStateInformation (bad.getData(), (int) bad.getSize());
                    break;
                }
            }

            if (const auto now = ownStateTag (*instance); now != tag)
                failure = "after operation " + juce::String (op) + " the state is \"" + now + "\"";
        }
    };

    juce::String failure;
    runOperations (150, 0x5eed, failure);
    ASSERT_EQ (failure, juce::String());
    pumpMessages (50);

    // The same from a thread of the host's own while audio runs on another.
    {
        AudioThread audio (*instance);
        std::atomic<bool> done { false };
        juce::String threadFailure;
        std::thread states ([&]
        {
            runOperations (60, 0xfeed, threadFailure);
            done = true;
        });

        // The host's state calls wait for its message thread; it runs here.
        const bool finished = pumpMessagesUntil ([&] { return done.load(); }, 120000);
        states.join();
        ASSERT_TRUE (finished);
        audio.finish();
        EXPECT_EQ (threadFailure, juce::String());
        EXPECT_EQ (audio.firstFailure, juce::String());
        EXPECT_GT (audio.blocks.load(), 0);
    }

    // The work the state calls posted to the message thread has run, and the
    // plug-in takes a good state as before.
    pumpMessages (100);
    instance->setStateInformation (first.getData(), (int) first.getSize());
    pumpMessages (100);
    EXPECT_EQ (ownStateTag (*instance), tag);

    Player player (*instance);
    player.prepare (48000.0, 512);

    for (int i = 0; i < 20; ++i)
        ASSERT_EQ (player.play (512, Signal::noise), juce::String());
}

TEST_P (StrictValidation, OpensResizesAndClosesItsEditorRepeatedlyWhileAudioRuns)
{
    ASSERT_TRUE (hasTestDisplay()) << "the plug-in window needs an X server (run under Xvfb)";
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    pumpMessages (50);

    auto& server = xServer();
    const auto windowsBefore = server.allWindows();
    const auto threadsBefore = threadNames();
    const std::string analysisTitle = "TONVO - Analysis";
    std::vector<unsigned long> pluginClients;

    {
        AudioThread audio (*instance);

        for (int round = 0; round < 6; ++round)
        {
            SCOPED_TRACE (round);
            EditorWindow window (*instance);
            auto* editor = window.editor();
            ASSERT_NE (editor, nullptr);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->isShowing(); }));
            const auto size = editor->getBounds().getBottomRight();

            // The plug-in's windows inside the host's are made by its own connection.
            const auto hostWindow = (unsigned long) (std::uintptr_t) editor->getPeer()->getNativeHandle();
            ASSERT_TRUE (pumpMessagesUntil ([&]
            {
                for (const auto below : server.windowsBelow (hostWindow))
                    if (server.clientOf (below) != server.clientOf (hostWindow) && server.isViewable (below))
                        return true;
                return false;
            })) << "the plug-in's window never showed";

            for (const auto below : server.windowsBelow (hostWindow))
                if (server.clientOf (below) != server.clientOf (hostWindow))
                    if (std::find (pluginClients.begin(), pluginClients.end(), server.clientOf (below)) == pluginClients.end())
                        pluginClients.push_back (server.clientOf (below));

            // The main plug-in's analysis window, opened by its Spectrum button on
            // every other round and left open when the host closes the editor.
            if (! GetParam().isReader && round % 2 == 1)
            {
                flushPaints();
                clickAt (editor->getScreenPosition() + juce::Point<int> (884, 32));
                ASSERT_TRUE (pumpMessagesUntil ([&] { return server.findViewableWindowNamed (analysisTitle).width > 0; }))
                    << "the analysis window never showed";
                const auto place = server.findViewableWindowNamed (analysisTitle);
                EXPECT_EQ (juce::Rectangle<int> (place.x, place.y, place.width, place.height),
                           juce::Rectangle<int> (220, 180, 780, 340));

                if (round == 1)
                    writeArtefact (captureScreen ({ 0, 0, 1100, 760 }), "hosted-editor-with-analysis-window");
            }

            // Sizes a host may ask for: larger, smaller than allowed, back again.
            for (const auto& asked : { juce::Point<int> (1200, 800), juce::Point<int> (300, 200), size })
            {
                editor->setSize (asked.x, asked.y);
                pumpMessages (30);
            }

            if (GetParam().isReader)
                EXPECT_EQ (editor->getBounds().getBottomRight(), size) << "the status card keeps its size";
            else
                EXPECT_EQ (editor->getBounds().getBottomRight(), size);

            pumpMessages (100);
        }

        audio.finish();
        EXPECT_EQ (audio.firstFailure, juce::String());
        EXPECT_GT (audio.blocks.load(), 0);
    }

    // Closed six times: no window of the plug-in is left on the server (the analysis
    // window neither), no thread of it runs, and nothing calls back into it.
    pumpMessages (600);
    ASSERT_FALSE (pluginClients.empty());

    for (const auto client : pluginClients)
        for (const auto window : server.windowsOfClient (client))
            EXPECT_NE (std::find (windowsBefore.begin(), windowsBefore.end(), window), windowsBefore.end())
                << "a window of the plug-in is left: " << window;

    for (const auto window : server.windowsNamed (analysisTitle))
        for (const auto client : pluginClients)
            EXPECT_NE (server.clientOf (window), client) << "the analysis window outlived its editor";

    EXPECT_EQ (threadNames(), threadsBefore);
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
}

TEST_P (StrictValidation, TakesMonoAndStereoAndRefusesEveryOtherLayout)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    using Set = juce::AudioChannelSet;

    // Hosts change layouts only on a released plug-in.
    instance->releaseResources();

    const auto layout = [] (const Set& in, const Set& out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    for (const auto& set : { Set::mono(), Set::stereo() })
    {
        SCOPED_TRACE (set.getDescription());
        EXPECT_TRUE (instance->checkBusesLayoutSupported (layout (set, set)));
        ASSERT_TRUE (instance->setBusesLayout (layout (set, set)));
        EXPECT_EQ (instance->getMainBusNumInputChannels(), set.size());

        {
            Player player (*instance);
            player.prepare (48000.0, 512, set.size());

            for (int i = 0; i < 100; ++i)
                ASSERT_EQ (player.play (i % 2 == 0 ? 512 : 77, i % 10 == 3 ? Signal::nonFinite : Signal::noise), juce::String());
        }

        instance->releaseResources();
    }

    const std::pair<Set, Set> refused[] {
        { Set::mono(), Set::stereo() },
        { Set::stereo(), Set::mono() },
        { Set::create5point1(), Set::create5point1() },
        { Set::quadraphonic(), Set::quadraphonic() },
    };

    for (const auto& [in, out] : refused)
    {
        SCOPED_TRACE ((in.getDescription() + " to " + out.getDescription()).toStdString());
        EXPECT_FALSE (instance->checkBusesLayoutSupported (layout (in, out)));
        instance->setBusesLayout (layout (in, out));
        EXPECT_TRUE (instance->getMainBusNumInputChannels() == instance->getMainBusNumOutputChannels()
                     && (instance->getMainBusNumOutputChannels() == 1 || instance->getMainBusNumOutputChannels() == 2))
            << instance->getMainBusNumInputChannels() << " in, " << instance->getMainBusNumOutputChannels() << " out";
    }

    // A host may switch the input bus off (VST3 asks no plug-in about that): the
    // plug-in then plays on what it is given.
    if (instance->setBusesLayout (layout (Set::disabled(), Set::stereo())))
    {
        Player player (*instance);
        player.prepare (48000.0, 512);

        for (int i = 0; i < 50; ++i)
            player.play (512, i % 5 == 1 ? Signal::nonFinite : Signal::noise);

        instance->releaseResources();
    }

    // Back to stereo, it plays as before.
    ASSERT_TRUE (instance->setBusesLayout (layout (Set::stereo(), Set::stereo())));
    Player player (*instance);
    player.prepare (44100.0, 1024);

    for (int i = 0; i < 50; ++i)
        ASSERT_EQ (player.play (1024, Signal::noise), juce::String());
}

TEST_P (StrictValidation, AllocatesNothingOnTheAudioThreadAfterPrepare)
{
    if (! CountMallocs::available())
        GTEST_SKIP() << "a sanitizer's allocator is in the program";

    auto instance = create();
    ASSERT_NE (instance, nullptr);

    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        long counted = -1;
        juce::String failure;

        // On a thread of its own, as a host's audio thread: prepared there, then played
        // with changing sizes, silence, noise, NaN blocks, stops and locates.
        std::thread audio ([&]
        {
            Player player (*instance);
            player.prepare (rate, 2048);

            // The host's own buffers and the first block's lazy set-up, outside the count.
            for (int i = 0; i < 4; ++i)
                failure += player.play (2048, Signal::noise);

            CountMallocs allocations;
            const int sizes[] { 2048, 1, 512, 0, 2047, 64, 999 };

            for (int i = 0; i < 600 && failure.isEmpty(); ++i)
            {
                const auto signal = i % 13 == 5 ? Signal::nonFinite : i % 7 == 2 ? Signal::silence : Signal::noise;

                if (i == 300)
                    player.position = 10 * (std::int64_t) rate;   // a locate

                player.playing = i % 50 < 45;   // stops now and then
                failure += player.play (sizes[(size_t) i % std::size (sizes)], signal);
            }

            counted = allocations.count();
        });

        // The plug-in's message thread goes on meanwhile (its pump, its timers).
        pumpMessagesUntil ([&] { return counted >= 0; }, 60000);
        audio.join();
        EXPECT_EQ (failure, juce::String());
        EXPECT_EQ (counted, 0) << "allocations on the audio thread";
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, StrictValidation, testing::ValuesIn (bundles),
                          [] (const testing::TestParamInfo<Bundle>& param) { return std::string (param.param.name); });
