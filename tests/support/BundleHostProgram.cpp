// A host of one of our built VST3 bundles in a process of its own, for the tests that
// run the Readers and the main plug-in as a session would: each process loads its
// bundle through JUCE's VST3 hosting, and plays a part of the test mix on the timeline
// of a play head the test shares with every process.
//
// Usage: tonvo_bundle_host <bundle> <play-head file> <host index> <kick|bass|sum>
//                          [--name <track name>] [--env <NAME=VALUE>]...
//
// --env sets a variable before the bundle loads (the probe switch, a folder of the
// process's own); --name is the host's track name for the plug-in. The host prints
// "ready" once the plug-in is prepared and then follows the play head: while it plays,
// blocks of 512 samples up to its target; while stopped, a stopped block now and then,
// as a DAW keeps calling. Its position goes into its word of the play head. It ends,
// destroying the plug-in, when the play head says so.

#include "tests/support/PluginTestHost.h"
#include "tests/support/SharedPlayHead.h"
#include "tests/support/TestMix.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: %s <bundle> <play-head file> <host index> <kick|bass|sum> [--name N] [--env K=V]...\n", argv[0]);
        return 2;
    }

    const std::string part = argv[4];
    const int index = std::atoi (argv[3]);
    juce::String trackName;

    for (int i = 5; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];

        if (option == "--name")
            trackName = juce::String::fromUTF8 (value.c_str());
        else if (option == "--env" && value.find ('=') != std::string::npos)
            ::setenv (value.substr (0, value.find ('=')).c_str(), value.substr (value.find ('=') + 1).c_str(), 1);
    }

    auto playHeadFile = tonvo::test::SharedPlayHead::open (argv[2]);

    if (playHeadFile == nullptr || index < 0 || index >= tonvo::test::SharedPlayHead::maxHosts)
        return 2;

    auto& shared = playHeadFile->words();

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    tonvo::test::PluginTestHost host (juce::File (juce::String::fromUTF8 (argv[1])));
    juce::String error;
    auto instance = host.createInstance (rate, blockSize, error);

    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    tonvo::test::ManualPlayHead playHead;
    instance->setPlayHead (&playHead);

    if (trackName.isNotEmpty())
        instance->updateTrackProperties ({ trackName, juce::Colours::orange });

    std::printf ("ready\n");
    std::fflush (stdout);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::int64_t position = 0;
    int idleRounds = 0;

    const auto playBlock = [&] (bool playing)
    {
        playHead.set (position, playing, rate);

        for (int i = 0; i < blockSize; ++i)
        {
            const float value = playing ? tonvo::test::mixSample (part, position + i) : 0.0f;
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }

        instance->processBlock (buffer, midi);
    };

    while (shared.quit.load() == 0)
    {
        if (shared.playing.load() != 0 && position < shared.target.load())
        {
            playBlock (true);
            position += blockSize;
            shared.reached[(size_t) index].store (position);
            continue;
        }

        if (shared.playing.load() == 0 && ++idleRounds % 10 == 0)
            playBlock (false);

        shared.reached[(size_t) index].store (position);

        // The host's own messages; the plug-in runs its own on a thread of its own.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    instance.reset();
    return 0;
}
