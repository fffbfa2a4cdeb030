// A stand-in for a second plug-in process, driven by the process tests: the block
// name comes first, then commands (from the command line, then one per input line),
// each answered with one output line.
//
//   open-write | open-read   "ok" or "fail"
//   schema                   the header's schema word, or "none" without a view
//   owner                    makes this process's owner id; prints it in hex
//   claim                    claims the first free slot (and stamps it); the slot or -1
//   fill                     writes a heartbeat, a name, a ring record and a summary
//                            word into the held slot; "ok" or "fail"
//   write-readonly           stores into the read-only view (must not survive it)
//   close                    unmaps; "ok"
//   exit                     ends the process normally

#include "reader/ChannelSlotMemory.h"
#include "reader/OwnerId.h"
#include "reader/SlotName.h"
#include "reader/SlotRing.h"

#include "platform/MonotonicClock.h"

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

using tonvo::reader::ChannelSlotBlock;
using tonvo::reader::ChannelSlotMemory;
using tonvo::reader::ErbRingRecord;

namespace
{
    struct Peer
    {
        explicit Peer (const char* blockName) : memory (blockName) {}

        std::string run (const std::string& command)
        {
            const auto now = tonvo::platform::MonotonicClock::nowMsPrecise();

            if (command == "open-write")
                return memory.openForWriting() ? "ok" : "fail";

            if (command == "open-read")
                return memory.openForReading() ? "ok" : "fail";

            if (command == "schema")
                return memory.isMapped() ? std::to_string (memory.block()->header.wire_schema_version.load()) : "none";

            if (command == "owner")
            {
                ownerId = tonvo::reader::makeOwnerId (this);
                char text[32];
                std::snprintf (text, sizeof text, "%016" PRIx64, ownerId);
                return text;
            }

            if (command == "claim")
            {
                if (ownerId == 0)
                    ownerId = tonvo::reader::makeOwnerId (this);

                for (int i = 0; i < ChannelSlotBlock::slotCount; ++i)
                {
                    if (memory.claimSlot (i, ownerId))
                    {
                        slot = i;
                        memory.heartbeat (i, ownerId, now);
                        break;
                    }
                }

                return std::to_string (slot);
            }

            if (command == "fill")
            {
                auto* held = memory.writableSlot (slot);

                if (held == nullptr || ! memory.heartbeat (slot, ownerId, now))
                    return "fail";

                const float bands[ErbRingRecord::bandCount] = { -12.5f, -20.0f };
                tonvo::reader::writeSlotName (*held, tonvo::reader::SlotName::from ("Peer Kick"));
                tonvo::reader::writeRingRecord (*held, { ownerId, 0, 1, 0 }, 1, 48000, bands);
                held->summary_valid.store (1);
                held->integrated_lufs.store (-14.0f);
                return "ok";
            }

            if (command == "write-readonly")
            {
                auto* view = const_cast<ChannelSlotBlock*> (memory.block());

                if (view == nullptr)
                    return "fail";

                // The fault itself is the answer; a sanitizer's handler would turn it
                // into an abort.
                std::signal (SIGSEGV, SIG_DFL);
                std::signal (SIGBUS, SIG_DFL);
                view->header.reserved004.store (1);
                return "wrote";
            }

            if (command == "close")
            {
                memory.close();
                return "ok";
            }

            return "unknown command";
        }

        ChannelSlotMemory memory;
        std::uint64_t ownerId = 0;
        int slot = -1;
    };
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <block-name> [command...]\n", argv[0]);
        return 2;
    }

    Peer peer (argv[1]);

    auto answer = [&] (const std::string& command)
    {
        if (command == "exit")
            return false;

        std::cout << peer.run (command) << std::endl;
        return true;
    };

    for (int i = 2; i < argc; ++i)
        if (! answer (argv[i]))
            return 0;

    for (std::string line; std::getline (std::cin, line);)
        if (! answer (line))
            return 0;

    return 0;
}
