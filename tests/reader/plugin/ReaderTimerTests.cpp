/*
 * Calls the Reader's timer by hand under a fake clock and checks what each tick does outside the
 * audio thread. Blocks played through the rig leave trace records and ring data behind; a tick
 * then refreshes or renews the slot lease, appends a probe status line if the probe is on, and
 * drains the trace ring into the chain file. Destroying the Reader performs the last drain and
 * gives the slot back. Both switches are environment variables, set before the Reader is made.
 */
#include "platform/trace/ChainReaderFormat.h"
#include "platform/UserFolders.h"
#include "reader/ReaderProbe.h"

#include "tests/evidence/ChainTraceTestSupport.h"
#include "tests/reader/support/ReaderProcessorRig.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using tonvo::platform::parseChainReaderTsv;
using tonvo::platform::traceRing;

using tonvo::reader::ReaderProbe;

namespace
{
    class ReaderTimer : public testing::Test
    {
    protected:
        void SetUp() override { tonvo::test::sandboxedTraceRing(); }

        std::filesystem::path probeFile() const
        {
            return *tonvo::platform::UserFolders::privateTemporary() / ReaderProbe::fileName;
        }

        // Counts the lines that begin with the given text, so a match in the middle of a line does
        // not count. A last line without a line feed is included, and empty text gives 0.
        static int countLines (const std::string& text, std::string_view start)
        {
            int count = 0;

            for (std::size_t at = 0; at < text.size();)
            {
                const auto end = text.find ('\n', at);
                count += std::string_view (text).substr (at).starts_with (start);
                at = end == std::string::npos ? text.size() : end + 1;
            }

            return count;
        }

        tonvo::test::FakeClock clock { 1000.0 };
        tonvo::test::ReaderProcessorRig rig;
    };
}

TEST_F (ReaderTimer, TheProbeWritesItsHeaderOnceAndAStatusLinePerTick)
{
    ::setenv ("TONVO_V14_PROBE", "1", 1);
    auto& reader = rig.makeReader();
    reader.prepareToPlay (48000.0, 512);
    ::unsetenv ("TONVO_V14_PROBE"); // once on, the probe stays on
    rig.play (40);

    // Ticks at 1000 and 1500 ms on the fake clock give the lines stamped 1.00 and 1.50.
    reader.timerCallback();
    clock.advanceMs (500.0);
    reader.timerCallback();

    auto text = tonvo::test::fileContents (probeFile());
    ASSERT_TRUE (text.starts_with (ReaderProbe::header())) << text;
    EXPECT_EQ (countLines (text, "# TONVO V14 RUNTIME PROBE"), 1);
    EXPECT_EQ (countLines (text, "t="), 2);

    // The header is cut off so that none of its text can satisfy the searches below.
    const auto status = text.substr (ReaderProbe::header().size());
    EXPECT_NE (status.find ("t=    1.00 slot= 0 owner="), std::string::npos) << status;
    EXPECT_NE (status.find ("t=    1.50 slot= 0"), std::string::npos) << status;
    EXPECT_NE (status.find (" armed=1 tk=1 tpos="), std::string::npos) << status;
    EXPECT_EQ (status.find ('\r'), std::string::npos) << "status lines end in a line feed alone";

    // The published count and the ring's write index agree once armed.
    const auto writeIndex = rig.others.slot (0)->ring_write_index.load();
    // Without this check, an index of 0 on both sides would pass as agreement.
    EXPECT_GT (writeIndex, 0u);
    EXPECT_NE (status.find ("| writeIndex=" + std::to_string (writeIndex)), std::string::npos) << status;

    std::filesystem::remove (probeFile());
    reader.timerCallback();
    text = tonvo::test::fileContents (probeFile());
    EXPECT_TRUE (text.starts_with (ReaderProbe::header())) << "a deleted file starts again with its header";
    EXPECT_EQ (countLines (text, "t="), 1);
}

TEST_F (ReaderTimer, TheProbeIsOffUnlessTheSwitchIsExactlyOne)
{
    // The cast gives the list one element type; null stands for a variable that is not set at all.
    for (const char* value : { (const char*) nullptr, "true", "yes", "01", "" })
    {
        SCOPED_TRACE (value != nullptr ? value : "(unset)");

        if (value != nullptr)
            ::setenv ("TONVO_V14_PROBE", value, 1);
        else
            ::unsetenv ("TONVO_V14_PROBE");

        auto& reader = rig.makeReader();
        reader.prepareToPlay (48000.0, 512);
        rig.play (4);
        reader.timerCallback();
        // Destroyed before the check, so a file written on the way out would be noticed too.
        rig.reader.reset();

        EXPECT_FALSE (std::filesystem::exists (probeFile()));
    }
}

TEST_F (ReaderTimer, TracedRecordsReachTheChainFileByTheTimerAndTheLastDrain)
{
    ::setenv ("TONVO_V2_CHAIN_TRACE", "1", 1);
    // Taking slot 0 puts the Reader on index 1, so the "chip:2" expected below shows that records
    // count chips from one.
    rig.occupy (0, 0x0B0B, clock.nowMs());
    auto& reader = rig.makeReader();
    ASSERT_EQ (reader.getSlot(), 1);
    reader.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (traceRing().isEnabled());

    const auto file = tonvo::test::applicationDataFolder() / "chain_reader.tsv";
    rig.play (30);
    reader.timerCallback();

    const auto first = tonvo::test::fileContents (file);
    // Starts at -1 so that the 0 expected below must have come from the parser.
    std::int32_t malformed = -1;
    const auto drained = parseChainReaderTsv (first, &malformed);
    EXPECT_EQ (malformed, 0);
    ASSERT_FALSE (drained.empty());
    EXPECT_EQ (first.find ('\r'), std::string::npos);

    std::set<int> hops;

    for (const auto& record : drained)
    {
        hops.insert (record.hop);
        EXPECT_EQ (record.sourceText(), "chip:2");
        EXPECT_NE (record.sequence, 0u);
        EXPECT_EQ (record.decimals, -1);
    }

    // Both hops must occur at least once, and no other may.
    EXPECT_EQ (hops, (std::set<int> { 1, 2 }));

    // Records logged after the last tick are written when the Reader goes.
    rig.play (5);
    // The file is read only after the Reader is gone, since no further tick follows the five
    // blocks.
    rig.reader.reset();

    const auto all = parseChainReaderTsv (tonvo::test::fileContents (file));
    EXPECT_GT (all.size(), drained.size());
    EXPECT_EQ (traceRing().countReady(), 0u);
}

TEST_F (ReaderTimer, TheTimerKeepsTheLeaseAlive)
{
    auto& reader = rig.makeReader();
    ASSERT_EQ (reader.getSlot(), 0);
    // The claim itself stamps the heartbeat, before any tick.
    EXPECT_EQ (rig.others.slot (0)->heartbeat_ms.load(), 1000u);

    clock.advanceMs (500.0);
    reader.timerCallback();
    EXPECT_EQ (rig.others.slot (0)->heartbeat_ms.load(), 1500u);

    // A slot taken over while this Reader stalled is dropped, and a free one claimed
    // and named after its chip at the next tick.
    rig.others.releaseSlot (0, reader.getOwnerId());
    rig.occupy (0, 0x0B0B, clock.nowMs());
    reader.timerCallback();
    // Dropping and claiming take separate ticks, so there is one tick without a slot. Index 0 then
    // belongs to the other owner, which makes index 1 the first free one.
    EXPECT_EQ (reader.getSlot(), -1);
    reader.timerCallback();
    EXPECT_EQ (reader.getSlot(), 1);
    EXPECT_EQ (reader.getChannelName(), "Channel 2");
}

TEST_F (ReaderTimer, TheDestructorGivesTheSlotBack)
{
    rig.makeReader();
    // Checked first because a slot that was never claimed would read 0 afterwards as well.
    ASSERT_EQ (rig.ownerOf (0), rig.reader->getOwnerId());

    rig.reader.reset();
    EXPECT_EQ (rig.ownerOf (0), 0u);
}
