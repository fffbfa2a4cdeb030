#pragma once

#include "processor/TonvoAudioProcessor.h"
#include "reader/ChannelSlotLayout.h"
#include "tests/reader/support/PeerProcess.h"
#include "tests/support/PluginTestHost.h"
#include "tests/support/SharedPlayHead.h"
#include "tests/support/TestMix.h"
#include "tests/support/TestSandbox.h"

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/** A session of the built plug-ins: bundles loaded each in a process of its own
    (tonvo_bundle_host), on one play head the test moves. The test process plays the
    mix into a main processor of its own on the same timeline and block size, which
    reads the Readers through the user's block, so its accessors show what they
    published. */
class BundleHostSession
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    BundleHostSession()
    {
        ensureJuceInitialised();
        processor->setPlayHead (&ownPlayHead);
        processor->prepareToPlay (rate, blockSize);
    }

    /** Tells every host to end; a host still running is left to its process's owner. */
    ~BundleHostSession()
    {
        playHead->words().quit.store (1);
    }

    /** Starts host `index` (0 to SharedPlayHead::maxHosts - 1) of a bundle playing a
        part of the mix, with the host's further options; true once it is ready. */
    bool start (int index, const juce::File& bundle, const char* part, std::vector<std::string> options)
    {
        std::vector<std::string> arguments { bundle.getFullPathName().toStdString(), playHeadFile.string(),
                                             std::to_string (index), part };
        arguments.insert (arguments.end(), options.begin(), options.end());
        hosts[(size_t) index] = std::make_unique<PeerProcess> (TONVO_BUNDLE_HOST, arguments);
        live[(size_t) index] = true;
        return hosts[(size_t) index]->isRunning() && hosts[(size_t) index]->readLine() == std::optional<std::string> ("ready");
    }

    /** Plays `seconds` of the timeline: the play head moves a few blocks at a time once
        every live host has played up to it, the test's processor plays along and its
        pump ticks every 66 ms of audio. False when a host fell behind for far longer
        than any step takes. When it returns the hosts have played up to the play head
        and process nothing more until the next call, so their slots hold still. */
    bool play (double seconds)
    {
        auto& words = playHead->words();
        words.playing.store (1);
        const auto end = position + (std::int64_t) (seconds * rate);

        while (position < end)
        {
            position += 4 * blockSize;
            words.target.store (position);
            playOwnProcessorTo (position);

            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);

            for (int h = 0; h < SharedPlayHead::maxHosts; ++h)
                while (live[(size_t) h] && words.reached[(size_t) h].load() < position)
                {
                    if (std::chrono::steady_clock::now() > limit)
                        return false;

                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                }
        }

        return true;
    }

    /** Plays a quarter second at a time until the condition holds; false when it still
        does not after 30 s, which only a fault reaches. */
    template <typename Condition>
    bool playUntil (Condition condition)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);

        while (! condition())
            if (std::chrono::steady_clock::now() > limit || ! play (0.25))
                return false;

        return true;
    }

    /** Ends a host at once, as a crash would. */
    void kill (int index)
    {
        hosts[(size_t) index]->signal (SIGKILL);
        hosts[(size_t) index]->wait();
        live[(size_t) index] = false;
    }

    /** Ends every live host through the play head; their wait statuses. */
    std::vector<int> finish()
    {
        playHead->words().quit.store (1);
        std::vector<int> statuses;

        for (int h = 0; h < SharedPlayHead::maxHosts; ++h)
            if (live[(size_t) h])
            {
                statuses.push_back (hosts[(size_t) h]->wait());
                live[(size_t) h] = false;
            }

        return statuses;
    }

    /** The slot a live Reader of that channel name holds, or -1. */
    int slotNamed (const juce::String& name)
    {
        for (int slot = 0; slot < reader::ChannelSlotBlock::slotCount; ++slot)
            if (processor->isChannelLive (slot) && processor->getChannelName (slot) == name)
                return slot;

        return -1;
    }

    const std::filesystem::path playHeadFile = TestSandbox::caseFolder() / "play-head";
    std::unique_ptr<SharedPlayHead> playHead = SharedPlayHead::create (playHeadFile);
    std::unique_ptr<TonvoAudioProcessor> processor = std::make_unique<TonvoAudioProcessor>();

private:
    void playOwnProcessorTo (std::int64_t target)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (; ownPosition < target; ownPosition += blockSize)
        {
            ownPlayHead.set (ownPosition, true, rate);

            for (int i = 0; i < blockSize; ++i)
            {
                buffer.setSample (0, i, mixSample ("sum", ownPosition + i));
                buffer.setSample (1, i, mixSample ("sum", ownPosition + i));
            }

            processor->processBlock (buffer, midi);

            if ((ownPosition / blockSize) % 6 == 5) // 3072 samples: about 66 ms
                processor->pumpCrossChannelAnalysis();
        }
    }

    std::array<std::unique_ptr<PeerProcess>, SharedPlayHead::maxHosts> hosts;
    std::array<bool, SharedPlayHead::maxHosts> live {};
    ManualPlayHead ownPlayHead;
    std::int64_t position = 0;
    std::int64_t ownPosition = 0;
};

} // namespace tonvo::test
