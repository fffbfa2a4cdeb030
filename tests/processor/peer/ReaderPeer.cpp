// A Reader in a process of its own, for the main processor's process tests: it maps
// the named block, claims a slot (and moves to its saved slot when it is given one, as
// a restored Reader does), measures a tone with the Reader's own publication and
// reports what it measured. Then it answers one line per command:
//
//   beat          stamps the heartbeat; "ok"
//   play <secs>   measures that much more of the tone (adopting the block's capture
//                 generation at its first block, as a Reader does) and reports
//                 "generation <g> integrated <lufs> valid <0|1>"
//   hang          starts a publication of the summary and stops inside it (odd
//                 sequence, writer lock held): "hanging", then nothing more
//   exit          releases the slot and ends
//
// Usage: tonvo_reader_peer <block-name> <channel-name> <seconds> <peak-dbfs> [<saved-slot>]

#include "reader/ChannelSlotMemory.h"
#include "reader/OwnerId.h"
#include "reader/ReaderPublication.h"
#include "reader/SlotLease.h"
#include "reader/SlotSummary.h"

#include "platform/NumberText.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: %s <block-name> <channel-name> <seconds> <peak-dbfs> [<saved-slot>]\n", argv[0]);
        return 2;
    }

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto seconds = tonvo::platform::NumberText::parseDouble (argv[3]);
    const auto peakDb = tonvo::platform::NumberText::parseDouble (argv[4]);

    if (! seconds || ! peakDb)
        return 2;

    const double amplitude = std::pow (10.0, *peakDb / 20.0);

    ChannelSlotMemory memory (argv[1]);
    tonvo::reader::SlotLease lease (memory, tonvo::reader::makeOwnerId (&memory));
    lease.tick();

    tonvo::reader::ReaderPublication publication (memory, lease);
    publication.publishName().set (tonvo::reader::SlotName::from (argv[2]));
    publication.prepare (rate);

    if (argc > 5)
        if (const auto saved = tonvo::platform::NumberText::parseInteger (argv[5]); saved && lease.switchTo ((int) *saved))
            publication.requestNewTake();

    std::vector<float> left (blockSize), right (blockSize);
    const float* channels[2] = { left.data(), right.data() };
    tonvo::reader::PlayHeadState playHead;
    playHead.hasPosition = true;
    playHead.isPlaying = true;

    std::int64_t position = 0;

    const auto play = [&] (double playSeconds)
    {
        for (const auto end = position + (std::int64_t) (playSeconds * rate); position < end; position += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // A 997 Hz tone with a slow swell, so that the take has some loudness range.
                const double t = (double) (position + i) / rate;
                const double swell = 0.75 + 0.25 * std::sin (2.0 * M_PI * 0.25 * t);
                left[(size_t) i] = right[(size_t) i] = (float) (amplitude * swell * std::sin (2.0 * M_PI * 997.0 * t));
            }

            playHead.timeInSamples = position;
            publication.publish (channels, 2, blockSize, &playHead);
        }
    };

    const auto loudness = [&]
    {
        const auto& live = publication.engine().liveSnapshot();
        return " integrated " + tonvo::platform::NumberText::g17 (live.integratedLufs)
             + " valid " + (live.validityFlags.validLoudness != 0 ? "1" : "0");
    };

    play (*seconds);
    std::cout << "slot " << lease.slot() << loudness() << std::endl;

    for (std::string line; std::getline (std::cin, line);)
    {
        if (line == "exit")
            break;

        if (line == "beat")
        {
            lease.tick();
            std::cout << "ok" << std::endl;
        }

        if (line == "hang")
        {
            auto* held = memory.writableSlot (lease.slot());

            if (held == nullptr)
            {
                std::cout << "fail" << std::endl;
                continue;
            }

            // The writer dies here, as far as the block can tell: the test kills us.
            const tonvo::reader::SummaryPublication stuck (*held, lease.ownerId());
            std::cout << (stuck.isOpen() ? "hanging" : "fail") << std::endl;

            for (;;)
                ::pause();
        }

        if (line.rfind ("play ", 0) == 0)
        {
            lease.tick();
            play (tonvo::platform::NumberText::parseDouble (line.substr (5)).value_or (0.0));
            std::cout << "generation " << publication.adoptedGeneration() << loudness() << std::endl;
        }
    }

    lease.release();
    return 0;
}
