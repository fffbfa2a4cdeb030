// A host that crashes takes its Readers with it, but not their slots: the block lives
// on with any other holder, and the next session must get its channels back at once
// and never read the dead ones' data as live, whichever plug-in maps the block first.
// Readers run as processes of their own (the Reader peer); the main plug-in's reading
// side and its pump run here.

#include "processor/CrossChannelAnalysis.h"
#include "processor/ReaderLink.h"
#include "tests/reader/support/PeerProcess.h"
#include "tests/reader/support/ScratchBlock.h"
#include "tests/support/TestSandbox.h"

#include "analyzer/crosschannel/MasterErbRing.h"
#include "platform/MonotonicClock.h"
#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <sstream>

using tonvo::processor::ChannelSlotState;

using tonvo::analyzer::CrossChannelAligner;
using tonvo::analyzer::MasterErbRing;
using tonvo::analyzer::ReaderWireSnapshot;

using tonvo::processor::ReaderLink;
using tonvo::test::FakeClock;
using tonvo::test::PeerProcess;
using tonvo::test::ScratchBlockName;

namespace
{
    /** A Reader process on the block, started with an optional saved slot as a host
        restoring a project would give it, and the slot it reported. */
    struct Reader
    {
        std::unique_ptr<PeerProcess> process;
        int slot = -1;

        void kill()
        {
            process->signal (SIGKILL);
            process->wait();
        }
    };

    Reader startReader (const ScratchBlockName& block, const char* name, double seconds, std::optional<int> savedSlot = {})
    {
        std::vector<std::string> arguments { block.get(), name, tonvo::platform::NumberText::g17 (seconds), "-12" };

        if (savedSlot)
            arguments.push_back (std::to_string (*savedSlot));

        Reader reader { std::make_unique<PeerProcess> (TONVO_READER_PEER, arguments) };
        EXPECT_TRUE (reader.process->isRunning());

        std::istringstream words (reader.process->readLine().value_or (""));
        std::string slotWord;
        words >> slotWord >> reader.slot;
        EXPECT_EQ (slotWord, "slot");
        return reader;
    }

    /** The main plug-in's side: its read-only view of the block and its 66 ms pump. */
    struct MainStandIn
    {
        explicit MainStandIn (const ScratchBlockName& block) : link (block.get())
        {
            aligner.setLengths (8192, 4096, CrossChannelAligner::cellLengthForRate (48000.0));
            aligner.reset();
        }

        void tick() { analysis.tick ({ aligner, masterRing, link, 0, true }); }

        /** Ring records of the slot the pump has taken in so far. */
        std::uint64_t recordsRead (int slot) const { return aligner.getSlotHistory (slot).cursor.position; }

        /** The owner whose take the pump last aligned for the slot; 0 when none. */
        std::uint64_t alignedOwner (int slot) const
        {
            const auto& history = aligner.getSlotHistory (slot);
            return history.initialised ? history.identity.ownerId : 0;
        }

        std::uint64_t ownerOf (int slot) const { return link.ring (slot) ? summary (slot).owner_id : 0; }

        ReaderWireSnapshot summary (int slot) const
        {
            ReaderWireSnapshot copy;
            EXPECT_TRUE (link.readSummary (slot, copy)) << "slot " << slot;
            return copy;
        }

        ReaderLink link;
        CrossChannelAligner aligner;
        MasterErbRing masterRing;
        tonvo::processor::CrossChannelAnalysis analysis;
    };

    double now() { return tonvo::platform::MonotonicClock::nowMsPrecise(); }
}

//==============================================================================
TEST (CrashedReaders, TheirSlotsAreGoneAtOnceAndTakenBackByTheNextSessionWhenTheMainPlugInHoldsTheBlock)
{
    ScratchBlockName block;
    auto kick = startReader (block, "Kick", 2.0);
    auto bass = startReader (block, "Bass", 2.0);
    ASSERT_EQ (kick.slot, 0);
    ASSERT_EQ (bass.slot, 1);

    // The main plug-in maps the block read-only and aligns both channels.
    MainStandIn main (block);
    ASSERT_TRUE (main.link.open());
    main.tick();
    EXPECT_EQ (main.link.state (0, now()), ChannelSlotState::live);
    const auto deadKick = main.alignedOwner (0), deadBass = main.alignedOwner (1);
    ASSERT_NE (deadKick, 0u);
    ASSERT_NE (deadBass, 0u);

    // They publish once more, then their host dies before the next pump tick.
    ASSERT_TRUE (kick.process->ask ("play 1").has_value());
    ASSERT_TRUE (bass.process->ask ("play 1").has_value());
    const auto kickSummary = main.summary (0);
    const auto readBefore = main.recordsRead (0);
    kick.kill();
    bass.kill();

    {
        // A second after their last heartbeat: fresh by the clock, dead by the kernel.
        FakeClock clock ((double) kickSummary.heartbeat_ms + 1000.0);

        for (int slot : { 0, 1 })
        {
            EXPECT_EQ (main.link.state (slot, clock.nowMs()), ChannelSlotState::gone) << slot;
            EXPECT_FALSE (main.link.isFresh (slot, clock.nowMs())) << slot;
        }

        main.tick();
        EXPECT_EQ (main.recordsRead (0), readBefore) << "the dead kick's last frames are never taken";
        EXPECT_GT (main.link.ring (0)->writeCount(), readBefore) << "although its ring holds them";

        // The next session's main plug-in, mapping the block before its Readers, takes
        // nothing of the dead ones either (their rings reach 256 records back).
        MainStandIn next (block);
        ASSERT_TRUE (next.link.open());
        next.tick();
        EXPECT_EQ (next.alignedOwner (0), 0u);
        EXPECT_EQ (next.alignedOwner (1), 0u);
    }

    // The restored Readers ask for their saved slots and get them at once, although the
    // dead owners' heartbeats are far younger than the 10 s after which a slot is reaped.
    auto newBass = startReader (block, "Bass", 1.0, 1);
    auto newKick = startReader (block, "Kick", 1.0, 0);
    EXPECT_EQ (newBass.slot, 1);
    EXPECT_EQ (newKick.slot, 0);
    EXPECT_LT (now() - (double) kickSummary.heartbeat_ms, 10000.0);

    ASSERT_TRUE (newKick.process->ask ("play 1").has_value());
    ASSERT_TRUE (newBass.process->ask ("play 1").has_value());
    main.tick();

    for (int slot : { 0, 1 })
    {
        EXPECT_EQ (main.link.state (slot, now()), ChannelSlotState::live) << slot;
        EXPECT_EQ (main.alignedOwner (slot), main.ownerOf (slot)) << slot;
    }

    EXPECT_NE (main.ownerOf (0), deadKick);
    EXPECT_NE (main.ownerOf (1), deadBass);
    EXPECT_EQ (main.link.currentName (0), "Kick");
    EXPECT_EQ (main.link.currentName (1), "Bass");
}

TEST (CrashedReaders, TheNextSessionsReadersTakeTheirSlotsBackWhenTheyLoadFirstAndAnotherHostHoldsTheBlock)
{
    ScratchBlockName block;
    auto otherHost = startReader (block, "Pad", 1.0);   // a second host of the same user
    auto kick = startReader (block, "Kick", 1.0);
    auto bass = startReader (block, "Bass", 1.0);
    ASSERT_EQ (kick.slot, 1);
    ASSERT_EQ (bass.slot, 2);
    kick.kill();
    bass.kill();

    // The crashed host comes back and loads its Readers before its main plug-in. The
    // block was never empty, so nothing zero-filled it.
    auto newKick = startReader (block, "Kick", 1.0, 1);
    auto newBass = startReader (block, "Bass", 1.0, 2);
    EXPECT_EQ (newKick.slot, 1);
    EXPECT_EQ (newBass.slot, 2);

    MainStandIn main (block);
    ASSERT_TRUE (main.link.open());
    main.tick();

    for (int slot : { 0, 1, 2 })
    {
        EXPECT_EQ (main.link.state (slot, now()), ChannelSlotState::live) << slot;
        EXPECT_EQ (main.alignedOwner (slot), main.ownerOf (slot)) << slot;
    }

    // The dead takes are still in the rings the new owners continue; none was taken.
    EXPECT_GT (main.aligner.getStaleTotal(), 0u);
    EXPECT_EQ (main.link.currentName (1), "Kick");
}

TEST (CrashedReaders, AWriterKilledInsideAPublicationLeavesASlotTheNextOwnerPublishesIn)
{
    ScratchBlockName block;
    auto kick = startReader (block, "Kick", 1.0);
    ASSERT_EQ (kick.slot, 0);
    ASSERT_EQ (kick.process->ask ("hang"), "hanging");
    kick.kill();

    MainStandIn main (block);
    ASSERT_TRUE (main.link.open());
    ReaderWireSnapshot torn;
    EXPECT_FALSE (main.link.readSummary (0, torn)) << "the sequence was left odd";
    EXPECT_EQ (main.link.state (0, now()), ChannelSlotState::gone);

    auto newKick = startReader (block, "Kick", 1.0, 0);
    EXPECT_EQ (newKick.slot, 0) << "taken back at once, the dead writer's lock broken";

    ASSERT_TRUE (newKick.process->ask ("play 1").has_value());
    std::uint32_t sequence = 1;
    ReaderWireSnapshot summary;
    ASSERT_TRUE (main.link.readSummary (0, summary, &sequence));
    EXPECT_EQ (sequence % 2, 0u);
    EXPECT_EQ (main.link.state (0, now()), ChannelSlotState::live);
    EXPECT_GT (summary.publication_count, 0u);

    main.tick();
    EXPECT_EQ (main.alignedOwner (0), summary.owner_id);
}

TEST (CrashedReaders, AReaderHeldStillIsNotDeadAndKeepsItsSlot)
{
    ScratchBlockName block;
    auto kick = startReader (block, "Kick", 1.0);
    ASSERT_EQ (kick.slot, 0);

    MainStandIn main (block);
    ASSERT_TRUE (main.link.open());
    const auto owner = main.ownerOf (0);
    const auto heartbeat = main.summary (0).heartbeat_ms;

    kick.process->signal (SIGSTOP);

    // Asked for by a restored Reader while it is stopped, the slot stays its owner's.
    auto other = startReader (block, "Kick copy", 1.0, 0);
    EXPECT_EQ (other.slot, 1);

    {
        // Five seconds without a heartbeat: stale, as the times say, not gone.
        FakeClock clock ((double) heartbeat + 5000.0);
        EXPECT_EQ (main.link.state (0, clock.nowMs()), ChannelSlotState::stale);
    }

    kick.process->signal (SIGCONT);
    EXPECT_EQ (kick.process->ask ("beat"), "ok");
    EXPECT_EQ (main.ownerOf (0), owner);
    EXPECT_EQ (main.link.state (0, now()), ChannelSlotState::live);
}
