// The shared block across real processes: a peer program stands in for the other
// plug-ins (Readers and the main plug-in) of a session.

#include "reader/ChannelSlotMemory.h"

#include "tests/reader/support/PeerProcess.h"
#include "tests/reader/support/ScratchBlock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <set>
#include <sys/wait.h>

using tonvo::reader::ChannelSlotBlock;
using tonvo::reader::ChannelSlotMemory;

using tonvo::test::PeerProcess;
using tonvo::test::ScratchBlockName;

namespace
{
    // The block name goes in front of the commands, so the peer gets it as its first argument. A
    // peer started without commands waits for the lines a test sends later. A failed start is
    // reported with EXPECT, as ASSERT does not compile in a function that returns a value.
    std::unique_ptr<PeerProcess> startPeer (const ScratchBlockName& name, std::vector<std::string> commands = {})
    {
        commands.insert (commands.begin(), name.get());
        auto peer = std::make_unique<PeerProcess> (TONVO_SLOT_PEER, commands);
        EXPECT_TRUE (peer->isRunning());
        return peer;
    }

    // WEXITSTATUS means something only once WIFEXITED holds, so the order of the two matters; a
    // peer ended by a signal gives false.
    bool exitedNormally (int status) { return WIFEXITED (status) && WEXITSTATUS (status) == 0; }
}

TEST (SharedBlockProcesses, TheBlockLivesAsLongAsAnyProcessHoldsIt)
{
    ScratchBlockName name;
    auto writer = startPeer (name);
    auto reader = startPeer (name);

    EXPECT_EQ (reader->ask ("open-read"), "fail") << "nobody has made the block yet";

    ASSERT_EQ (writer->ask ("open-write"), "ok");
    EXPECT_EQ (writer->ask ("claim"), "0");
    ASSERT_EQ (reader->ask ("open-read"), "ok");
    EXPECT_EQ (reader->ask ("schema"), "18");

    // No answer line is expected here, hence send() and not ask(). Once wait() returns the writer
    // is gone, so the checks below see the block with the reader as its only holder.
    writer->send ("exit");
    EXPECT_TRUE (exitedNormally (writer->wait()));
    EXPECT_TRUE (name.exists());
    EXPECT_EQ (reader->ask ("schema"), "18") << "the reader's view outlives its creator";

    reader->send ("exit");
    EXPECT_TRUE (exitedNormally (reader->wait()));
    EXPECT_FALSE (name.exists()) << "the last holder takes the block with it";
    EXPECT_FALSE (name.lockFileExists()) << "and its lock file";
}

TEST (SharedBlockProcesses, AfterTheOnlyHolderIsKilledTheNextWriterFindsAZeroFilledBlock)
{
    ScratchBlockName name;
    auto victim = startPeer (name, { "open-write", "claim", "fill" });

    // Reading all three answers first makes sure the slot is claimed and filled before the kill.
    ASSERT_EQ (victim->readLine(), "ok");
    ASSERT_EQ (victim->readLine(), "0");
    ASSERT_EQ (victim->readLine(), "ok");

    victim->signal (SIGKILL);
    const int status = victim->wait();
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);
    EXPECT_TRUE (name.exists()) << "a killed process cannot remove the name";
    EXPECT_TRUE (name.lockFileExists());

    // This process opens the name the victim left behind while no live process holds the block.
    ChannelSlotMemory next (name.get());
    ASSERT_TRUE (next.openForWriting());

    const auto* bytes = reinterpret_cast<const unsigned char*> (next.block());
    size_t nonZero = 0;

    // The count starts past the first four bytes, which hold the schema version: that is 18 and
    // checked on its own, while every later byte has to be zero.
    for (size_t i = 4; i < sizeof (ChannelSlotBlock); ++i)
        nonZero += bytes[i] != 0;

    EXPECT_EQ (next.block()->header.wire_schema_version.load(), 18u);
    EXPECT_EQ (nonZero, 0u) << "the dead session's slot, name and ring are gone";
}

TEST (SharedBlockProcesses, AWriteThroughTheReadOnlyViewFaults)
{
    ScratchBlockName name;
    ChannelSlotMemory owner (name.get());
    ASSERT_TRUE (owner.openForWriting());

    auto reader = startPeer (name, { "open-read" });
    ASSERT_EQ (reader->readLine(), "ok");

    reader->send ("write-readonly");
    // The pipe closes when the peer dies, so readLine() comes back empty; the wait status below
    // then shows that a signal was the cause.
    EXPECT_FALSE (reader->readLine()) << "the store must not return";

    const int status = reader->wait();
    ASSERT_TRUE (WIFSIGNALED (status));
    // Which of the two signals a forbidden store raises depends on the platform.
    EXPECT_TRUE (WTERMSIG (status) == SIGSEGV || WTERMSIG (status) == SIGBUS) << WTERMSIG (status);
    EXPECT_EQ (owner.block()->header.reserved004.load(), 0u);
}

TEST (SharedBlockProcesses, ABlockOfAnotherSchemaIsRefusedWithNoViewAndNoClaim)
{
    ScratchBlockName name;
    // The holder keeps the block open to the end, so the peers meet a version 17 block that is in
    // use, not an abandoned one.
    ChannelSlotMemory holder (name.get());
    ASSERT_TRUE (holder.openForWriting());
    holder.writableBlock()->header.wire_schema_version.store (17);

    auto writer = startPeer (name, { "open-write", "schema", "claim" });
    EXPECT_EQ (writer->readLine(), "fail");
    EXPECT_EQ (writer->readLine(), "none");
    EXPECT_EQ (writer->readLine(), "-1");

    auto reader = startPeer (name, { "open-read", "schema" });
    EXPECT_EQ (reader->readLine(), "fail");
    EXPECT_EQ (reader->readLine(), "none");

    for (const auto& slot : holder.block()->slots)
        EXPECT_EQ (slot.owner_id.load(), 0u);

    EXPECT_EQ (holder.block()->header.wire_schema_version.load(), 17u) << "a refused block is not restamped";
}

TEST (SharedBlockProcesses, ThirtyThreeClaimantsGetExactlyThirtyTwoDistinctSlots)
{
    ScratchBlockName name;
    std::vector<std::unique_ptr<PeerProcess>> peers;

    for (int i = 0; i < 33; ++i)
        peers.push_back (startPeer (name, { "open-write" }));

    // Every peer has the block open before the first claim goes out, so process start-up does not
    // spread the claims in time.
    for (auto& peer : peers)
        ASSERT_EQ (peer->readLine(), "ok");

    for (auto& peer : peers) // all at once: they race for the slots
        peer->send ("claim");

    // A multiset keeps repeated answers, so a second -1 would show up in the count.
    std::multiset<int> slots;

    for (auto& peer : peers)
    {
        const auto answer = peer->readLine();
        ASSERT_TRUE (answer);
        slots.insert (std::stoi (*answer));
    }

    EXPECT_EQ (slots.count (-1), 1u);
    EXPECT_EQ (std::set<int> (slots.begin(), slots.end()).size(), 33u) << "32 distinct slots and one refusal";
    // 33 different answers with a single -1 among them leave 32 slot numbers; as the highest is
    // 31, they are 0 to 31.
    EXPECT_EQ (*slots.rbegin(), 31);
}

TEST (SharedBlockProcesses, FortyRacingProcessesGetDistinctOwnerIds)
{
    ScratchBlockName name;
    std::vector<std::unique_ptr<PeerProcess>> peers;

    for (int i = 0; i < 40; ++i)
        peers.push_back (startPeer (name));

    // The three commands go out in one write, so the peer need not wait for the test between them.
    for (auto& peer : peers) // map, draw an id and claim at the same moment
        peer->send ("open-write\nowner\nclaim");

    std::set<std::string> ids;
    std::set<int> slots;
    int refused = 0;

    for (auto& peer : peers)
    {
        ASSERT_EQ (peer->readLine(), "ok");
        const auto id = peer->readLine();
        const auto slot = peer->readLine();
        ASSERT_TRUE (id && slot);

        ids.insert (*id);
        const int index = std::stoi (*slot);

        if (index < 0)
            ++refused;
        else
            EXPECT_TRUE (slots.insert (index).second) << "slot " << index << " won twice";
    }

    EXPECT_EQ (ids.size(), 40u);
    // A zero owner_id marks a slot nobody owns, so an id of zero could not be told from a free
    // slot.
    EXPECT_FALSE (ids.count ("0000000000000000"));
    EXPECT_EQ (slots.size(), 32u);
    EXPECT_EQ (refused, 8);
}
