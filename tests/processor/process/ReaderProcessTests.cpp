/*
 * Checks a whole TonvoAudioProcessor against a Reader running as a separate process, comparing
 * what the processor shows of a channel with what that process reports of itself. The peer's one
 * line of output, turned into a ReaderReport, gives the slot that the later queries ask about.
 * From there the test takes that slot from live through stale to gone, first by moving a fake
 * clock past the last heartbeat, then by killing the process.
 */
#include "processor/TonvoAudioProcessor.h"
#include "tests/reader/support/PeerProcess.h"
#include "tests/reader/support/ScratchBlock.h"
#include "tests/support/TestSandbox.h"

#include "platform/MonotonicClock.h"
#include "platform/NumberText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

using tonvo::processor::ChannelSlotState;

using tonvo::analyzer::ReaderWireSnapshot;
using tonvo::analyzer::ValidLoudness;

using tonvo::test::PeerProcess;
using tonvo::test::ScratchBlockName;

namespace
{
    /** What the Reader process reported of its own measurement. */
    struct ReaderReport
    {
        int slot = -1;
        double integratedLufs = 0.0;
        bool valid = false;
    };

    // A line such as "slot 0 integrated -16.2 valid 1" gives { 0, -16.2, true }. Only "1" counts
    // as valid, so a line cut short before the flag reads as not valid.
    std::optional<ReaderReport> parseReport (const std::string& line)
    {
        std::istringstream words (line);
        std::string slotWord, slot, integratedWord, integrated, validWord, valid;
        words >> slotWord >> slot >> integratedWord >> integrated >> validWord >> valid;

        // Parsed from text because extracting a bad word straight into an int would leave 0, which
        // is a real slot.
        const auto slotNumber = tonvo::platform::NumberText::parseInteger (slot);
        const auto loudness = tonvo::platform::NumberText::parseDouble (integrated);

        if (slotWord != "slot" || integratedWord != "integrated" || ! slotNumber || ! loudness)
            return std::nullopt;

        return ReaderReport { (int) *slotNumber, *loudness, valid == "1" };
    }
}

TEST (ReaderProcess, TheMainProcessorSeesARealReaderLiveWithItsNameAndLoudness)
{
    ScratchBlockName block;
    TonvoAudioProcessor processor (block.get());     // before any Reader: no block yet
    EXPECT_EQ (processor.countLiveChannels(), 0);

    PeerProcess reader (TONVO_READER_PEER, { block.get(), "Lead Vox", "6", "-16" });
    ASSERT_TRUE (reader.isRunning());
    // Puts the two processes in order: the checks below start only after the Reader has reported
    // its slot and loudness.
    const auto line = reader.readLine();
    ASSERT_TRUE (line.has_value());
    const auto report = parseReport (*line);
    ASSERT_TRUE (report.has_value()) << *line;
    ASSERT_TRUE (report->valid);
    ASSERT_GE (report->slot, 0);

    const int slot = report->slot;
    // Nothing here tells the processor that a block now exists, so these queries pass only if it
    // finds the block itself.
    EXPECT_TRUE (processor.isChannelLive (slot));
    EXPECT_EQ (processor.countLiveChannels(), 1);
    EXPECT_EQ (processor.getChannelState (slot), ChannelSlotState::live);
    EXPECT_TRUE (processor.isChannelPublishing (slot));
    EXPECT_EQ (processor.getChannelName (slot), "Lead Vox");
    EXPECT_EQ (processor.getChannelDisplayName (slot), "Lead Vox");

    const auto channel = processor.getChannelMeasurement (slot);
    EXPECT_TRUE (channel.present);
    EXPECT_TRUE (channel.hasValidity (ValidLoudness));
    EXPECT_NEAR (channel.integratedLufs, report->integratedLufs, 0.05);
    EXPECT_EQ (channel.displayLufs, channel.integratedLufs);
    EXPECT_GT (channel.publicationCount, 0u);

    // The generation the main plug-in raises is the block's, seen by the Reader.
    processor.beginCaptureGeneration();
    EXPECT_EQ (processor.getCaptureGeneration(), 1);
    EXPECT_EQ (processor.channels().link().headerCaptureGeneration(), 1u);

    // A Reader held still keeps its slot: its heartbeat ages, and it turns stale, then
    // gone, by the times alone.
    ReaderWireSnapshot summary;
    // This copy is kept past the Reader's death: its heartbeat_ms is the starting point of both
    // fake clocks below.
    ASSERT_TRUE (processor.readReaderSlotSummary (slot, summary));
    reader.signal (SIGSTOP);
    {
        // Stale at 20 s after the heartbeat, gone at 20 + 20 = 40 s.
        tonvo::test::FakeClock clock ((double) summary.heartbeat_ms + 20000.0);
        EXPECT_EQ (processor.getChannelState (slot), ChannelSlotState::stale);
        EXPECT_FALSE (processor.isChannelLive (slot));
        clock.advanceMs (20000.0);
        EXPECT_EQ (processor.getChannelState (slot), ChannelSlotState::gone);
    }

    // A Reader that dies is gone at once, though its heartbeat would pass for fresh.
    reader.signal (SIGKILL);
    // A signal is delivered asynchronously; waiting makes sure the process has ended before its
    // slot is queried.
    reader.wait();
    tonvo::test::FakeClock clock ((double) summary.heartbeat_ms + 1000.0);
    EXPECT_EQ (processor.getChannelState (slot), ChannelSlotState::gone);
    EXPECT_FALSE (processor.isChannelLive (slot));
    EXPECT_NE (processor.getChannelMeasurement (slot).channelName, "Lead Vox");
    EXPECT_EQ (processor.countLiveChannels(), 0);
}
