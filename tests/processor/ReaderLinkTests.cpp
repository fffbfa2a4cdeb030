/*
 * Plays the part of the Readers by writing their slots into the shared block by hand, then checks
 * what the main processor makes of them: a state, a name, a channel measurement or ring records. A
 * slot is claimed with an owner id and a time before anything is published into it. A clock moved
 * by the test decides how old the heartbeat and the summary look when the processor is asked. The
 * ring tests go past the processor's queries and read through its link, with a cursor that the
 * caller keeps from one call to the next.
 */
#include "tests/processor/HandWrittenReaders.h"

#include <vector>

using tonvo::processor::ChannelSlotState;

using tonvo::reader::ChannelSlotMemory;

using tonvo::analyzer::ErbRingCursor;
using tonvo::analyzer::ErbRingFrame;
using tonvo::analyzer::ReaderWireSnapshot;
using tonvo::analyzer::ValidThd;

using tonvo::test::FakeClock;
using tonvo::test::HandWrittenSlot;
using tonvo::test::LinkRig;
using tonvo::test::ProcessorRig;

namespace
{
    // Must stay well above zero: a publication time of 0.0 means that nothing was measured yet,
    // and one case asks for a time before the start.
    constexpr double startMs = 1000000.0;
}

TEST (ReaderLink, AHeartbeatUpTo3000MsOldIsLive)
{
    LinkRig link;
    HandWrittenSlot slot (link.readers, 3);
    slot.claim (77, startMs);
    slot.publish ("Kick", -14.0f, -12.0f, startMs);

    struct Case { double nowMs; bool live; };

    // The limit is inclusive: an age of exactly 3000 ms is live and 3000.5 ms is not. An age of -1
    // ms is refused too, so a plain "age <= 3000" would not be enough.
    for (const auto& c : { Case { startMs, true }, Case { startMs + 3000.0, true }, Case { startMs + 3000.5, false },
                           Case { startMs - 1.0, false } })   // a heartbeat from the future
    {
        SCOPED_TRACE (c.nowMs - startMs);
        // The heartbeat is not written again, so its age is just the offset of the clock from the
        // start.
        link.clock.setMs (c.nowMs);
        EXPECT_EQ (link.processor.isChannelLive (3), c.live);
        EXPECT_EQ (link.processor.isChannelConnected (3), c.live);
        EXPECT_EQ (link.processor.getReaderSlotStatus (3).fresh, c.live);
        EXPECT_EQ (link.processor.countLiveChannels(), c.live ? 1 : 0);
    }
}

TEST (ReaderLink, AReaderThatNeverAnalysedIsLiveButNotPublishing)
{
    LinkRig link;
    HandWrittenSlot slot (link.readers, 0);
    slot.claim (5, startMs);
    // The time 0.0 marks a summary that holds no measurement, while the claim above still gives a
    // fresh heartbeat.
    slot.publish ("Vox", -70.0f, -70.0f, 0.0);

    EXPECT_TRUE (link.processor.isChannelLive (0));
    EXPECT_FALSE (link.processor.isChannelPublishing (0));
    EXPECT_EQ (link.processor.getChannelState (0), ChannelSlotState::live);

    const auto status = link.processor.getReaderSlotStatus (0);
    EXPECT_TRUE (status.summaryValid);
    EXPECT_TRUE (status.fresh);
    EXPECT_FALSE (status.publishing);
    // -1 stands for "no age". Subtracting the zero time from the clock would give about 1000000 ms
    // instead.
    EXPECT_EQ (status.ageMs, -1.0);
    EXPECT_EQ (status.lastPublicationMs, 0u);
    // The summary itself was published once, so the count is 1 although no measurement time
    // exists.
    EXPECT_EQ (status.publicationCount, 1u);
}

TEST (ReaderLink, ASilentReaderTurnsStaleAndThenGone)
{
    LinkRig link;
    HandWrittenSlot slot (link.readers, 7);
    slot.claim (9, startMs);
    slot.publish ("Bass", -18.0f, -16.0f, startMs);

    struct Case { double afterMs; ChannelSlotState state; bool publishing; };

    // The rows lie on either side of the limits, not on them: publishing ends between 1000 and
    // 2500 ms, and the slot passes from stale to gone between 30000 and 40000 ms. At 2500 ms the
    // two answers differ, since live allows a longer silence than publishing does.
    for (const auto& c : { Case { 1000.0, ChannelSlotState::live, true }, Case { 2500.0, ChannelSlotState::live, false },
                           Case { 20000.0, ChannelSlotState::stale, false }, Case { 30000.0, ChannelSlotState::stale, false },
                           Case { 40000.0, ChannelSlotState::gone, false } })
    {
        SCOPED_TRACE (c.afterMs);
        link.clock.setMs (startMs + c.afterMs);
        EXPECT_EQ (link.processor.getChannelState (7), c.state);
        EXPECT_EQ (link.processor.isChannelPublishing (7), c.publishing);
        // The age goes on counting from the last publication even when the slot is gone. Whole
        // milliseconds are exact in a double, so equality is fine here.
        EXPECT_EQ (link.processor.getReaderSlotStatus (7).ageMs, c.afterMs);
    }

    // A stale Reader's measurement is not shown as live.
    EXPECT_FALSE (link.processor.getChannelMeasurement (7).present);
}

TEST (ReaderLink, AReaderSwitchedOffInItsHostIsNotLiveThoughItsHeartbeatRuns)
{
    // The host stops running the Reader's audio: nothing is written into its slot any
    // more, but its timer keeps the heartbeat fresh, so the lease holds.
    LinkRig link;
    HandWrittenSlot slot (link.readers, 5);
    slot.claim (41, startMs);
    slot.publish ("Pad", -18.0f, -16.0f, startMs);
    // This query comes before the clock moves, so the processor has already met the summary word
    // at the time the table counts from.
    ASSERT_EQ (link.processor.getChannelState (5), ChannelSlotState::live);

    struct Case
    {
        double afterMs;
        ChannelSlotState state;
    };

    // With the heartbeat renewed, what ages is the unchanged summary: 3000 ms is still live, 3250
    // ms is stale, and even 60000 ms does not lead to gone.
    for (const auto& c : { Case { 1000.0, ChannelSlotState::live }, Case { 3000.0, ChannelSlotState::live },
                           Case { 3250.0, ChannelSlotState::stale }, Case { 16000.0, ChannelSlotState::stale },
                           Case { 60000.0, ChannelSlotState::stale } })
    {
        SCOPED_TRACE (c.afterMs);
        link.clock.setMs (startMs + c.afterMs);
        // Renewed before the queries, so the heartbeat's age is 0 in each row and cannot be the
        // cause of a stale state.
        slot.heartbeat (link.clock.nowMs());
        const bool live = c.state == ChannelSlotState::live;

        EXPECT_TRUE (link.processor.getReaderSlotStatus (5).fresh) << "the heartbeat is fresh throughout";
        EXPECT_EQ (link.processor.getChannelState (5), c.state) << "a slot still held is never gone";
        EXPECT_EQ (link.processor.isChannelLive (5), live);
        EXPECT_EQ (link.processor.isChannelConnected (5), live);
        EXPECT_EQ (link.processor.countLiveChannels(), live ? 1 : 0);
        EXPECT_EQ (link.processor.getChannelMeasurement (5).present, live);
    }

    // Switched on again: its next block rewrites the summary, and it is live at once.
    slot.rewriteSummary();
    // The rewrite brings no new measurement; the changed summary word alone ends the stale state,
    // 60 s after the publication.
    EXPECT_EQ (link.processor.getChannelState (5), ChannelSlotState::live);
    EXPECT_TRUE (link.processor.getChannelMeasurement (5).present);
}

TEST (ReaderLink, AReaderWhoseTransportStoppedStaysLive)
{
    // Stopped, a running Reader measures nothing and publishes no new measurement, but
    // every block still rewrites its summary.
    LinkRig link;
    HandWrittenSlot slot (link.readers, 6);
    slot.claim (43, startMs);
    slot.publish ("Bass", -18.0f, -16.0f, startMs);

    // 80 ticks of 250 ms make 20 s, far beyond the 3000 ms that an unchanged summary is allowed.
    // Asking on each tick lets the processor see each change of the word.
    for (int tick = 1; tick <= 80; ++tick)
    {
        link.clock.advanceMs (250.0);
        slot.heartbeat (link.clock.nowMs());
        slot.rewriteSummary();
        ASSERT_EQ (link.processor.getChannelState (6), ChannelSlotState::live) << tick;
    }

    EXPECT_FALSE (link.processor.isChannelPublishing (6)) << "20 s without a new measurement";
    EXPECT_EQ (link.processor.countLiveChannels(), 1);

    // A new Reader in the slot is watched afresh, even with the same summary word.
    const auto word = slot.slot.summary_seq.load();
    // 5000 ms without a heartbeat or a rewrite would be too long for the old owner, so the live
    // state below can come only from the new claim.
    link.clock.advanceMs (5000.0);
    slot.claim (44, link.clock.nowMs());
    // Claiming leaves the summary word alone, so a watch that compared nothing but the word would
    // miss the change of owner.
    EXPECT_EQ (slot.slot.summary_seq.load(), word);
    EXPECT_EQ (link.processor.getChannelState (6), ChannelSlotState::live);
}

TEST (ReaderLink, NamesAndDisplayNames)
{
    LinkRig link;
    // Slots count from 0 and the displayed numbers from 1, so slot 4 is "Ch 5". The plain name
    // stays empty, which lets a caller tell a real name from the fallback.
    EXPECT_EQ (link.processor.getChannelDisplayName (4), "Ch 5");
    EXPECT_TRUE (link.processor.getChannelName (4).isEmpty());

    HandWrittenSlot slot (link.readers, 4);
    slot.claim (11, startMs);
    // The name is UTF-8 bytes. The hex escape ends before the "t" because that is not a hex digit;
    // a letter from a to f there would be swallowed.
    slot.publish ("Snare \xc3\xa9t\xc3\xa9", -20.0f, -20.0f, startMs);

    EXPECT_EQ (link.processor.getChannelName (4), juce::String::fromUTF8 ("Snare \xc3\xa9t\xc3\xa9"));
    EXPECT_EQ (link.processor.getChannelDisplayName (4), juce::String::fromUTF8 ("Snare \xc3\xa9t\xc3\xa9"));

    // A summary being rewritten throughout: no consistent copy, so the number is shown.
    slot.slot.summary_seq.fetchAdd (1);
    // One step leaves the word as an unfinished write does, and the second step below completes
    // it. The name bytes were not touched, yet they must not be used in between.
    EXPECT_EQ (link.processor.getChannelDisplayName (4), "Ch 5");
    EXPECT_FALSE (link.processor.getChannelMeasurement (4).present);
    slot.slot.summary_seq.fetchAdd (1);
    EXPECT_TRUE (link.processor.getChannelMeasurement (4).present);
}

TEST (ReaderLink, ALiveSlotBecomesAChannelMeasurement)
{
    LinkRig link;
    HandWrittenSlot slot (link.readers, 2);
    slot.claim (21, startMs);

    struct Case { float integrated; float momentary; float thd; float display; float thdShown; };

    // At -69.5 the integrated loudness is too low to show and the momentary -30 takes its place;
    // at -68 it is shown itself. A THD of 12 passes unchanged, 250 is capped at 200.
    for (const auto& c : { Case { -69.5f, -30.0f, 12.0f, -30.0f, 12.0f }, Case { -68.0f, -30.0f, 250.0f, -68.0f, 200.0f } })
    {
        SCOPED_TRACE (c.integrated);
        // The last two arguments are the analysis generation and the transport epoch, which are
        // read back below as 3 and 1.
        slot.publish ("Pad", c.integrated, c.momentary, startMs, c.thd, 3, 1);

        const auto channel = link.processor.getChannelMeasurement (2);
        EXPECT_TRUE (channel.present);
        EXPECT_EQ (channel.channelName, "Pad");
        EXPECT_EQ (channel.displayLufs, c.display);
        EXPECT_EQ (channel.thdPercent, c.thdShown);
        EXPECT_EQ (channel.analysisGeneration, 3u);
        EXPECT_EQ (channel.takeStartSample, 9600);
        EXPECT_TRUE (channel.hasValidity (ValidThd));
    }

    ReaderWireSnapshot summary;
    // Starts at a value that a finished summary does not have, so the comparison below shows that
    // the call filled it in.
    std::uint32_t sequence = 1;
    ASSERT_TRUE (link.processor.readReaderSlotSummary (2, summary, &sequence));
    EXPECT_EQ (sequence, slot.slot.summary_seq.load());
    EXPECT_EQ (summary.owner_id, 21u);
    EXPECT_EQ (summary.transport_epoch, 1u);
    EXPECT_EQ (summary.wire_schema_version, 18u);   // from the header, for the box's chip record
    // Slot 31 is the last, so 32 is the first index to be refused.
    EXPECT_FALSE (link.processor.readReaderSlotSummary (32, summary, &sequence));
}

TEST (ReaderLink, SlotZeroWithoutAReaderIsTheMasterBus)
{
    LinkRig link;
    EXPECT_FALSE (link.processor.getChannelMeasurement (0).present);   // nothing measured yet

    link.rig.run (4, 0, true, link.rig.sine (997.0, 0.1));

    const auto master = link.processor.getChannelMeasurement (0);
    EXPECT_TRUE (master.present);
    EXPECT_EQ (master.channelName, "Master Bus");
    EXPECT_EQ (master.publicationCount, 0u);
    // A sine with a peak of 0.1 lies at 20 * log10 (0.1) = -20 dB.
    EXPECT_NEAR (master.samplePeakDb, -20.0f, 0.01f);
    // The master bus stands in for slot 0 alone; another slot without a Reader stays empty and
    // nameless.
    EXPECT_FALSE (link.processor.getChannelMeasurement (1).present);
    EXPECT_TRUE (link.processor.getChannelMeasurement (1).channelName.isEmpty());

    // A live Reader in slot 0 takes its place.
    HandWrittenSlot slot (link.readers, 0);
    slot.claim (3, startMs);
    slot.publish ("Drums", -12.0f, -11.0f, startMs);
    EXPECT_EQ (link.processor.getChannelMeasurement (0).channelName, "Drums");
}

TEST (ReaderLink, WithoutABlockEverythingIsEmpty)
{
    // The late Reader below stamps its heartbeat with the same start time, so it is live only
    // while the time stands here.
    FakeClock clock { startMs };
    ProcessorRig rig;

    EXPECT_EQ (rig.processor->countLiveChannels(), 0);
    EXPECT_FALSE (rig.processor->isChannelLive (0));
    EXPECT_FALSE (rig.processor->isChannelPublishing (0));
    EXPECT_TRUE (rig.processor->getChannelName (3).isEmpty());
    EXPECT_EQ (rig.processor->getChannelDisplayName (31), "Ch 32");
    EXPECT_EQ (rig.processor->getChannelState (3), ChannelSlotState::gone);
    EXPECT_FALSE (rig.processor->getReaderSlotStatus (3).summaryValid);
    // The queries above found no block to open, and asking has left the view closed.
    EXPECT_FALSE (rig.processor->channels().link().isOpen());

    // A Reader starting later is found by the next call that opens the view.
    ChannelSlotMemory readers (rig.blockName.get());
    ASSERT_TRUE (readers.openForWriting());
    HandWrittenSlot slot (readers, 3);
    slot.claim (4, startMs);
    slot.publish ("Late", -20.0f, -20.0f, startMs);

    // This query has to come before the check of the link, because it is what opens the view.
    EXPECT_TRUE (rig.processor->isChannelLive (3));
    EXPECT_TRUE (rig.processor->channels().link().isOpen());
}

//==============================================================================
TEST (ReaderLinkRing, ARingThatMoved300RecordsCounts44OverrunAndReturns256)
{
    LinkRig link;
    HandWrittenSlot slot (link.readers, 6);
    const tonvo::analyzer::ErbRingIdentity identity { 61, 0, 4, 2 };
    const auto& reader = link.processor.channels().link();
    // The read call takes a bare pointer and no size, so the caller must offer room for the 256
    // records that one call can return.
    std::vector<ErbRingFrame> frames (256);
    ErbRingCursor cursor;

    EXPECT_EQ (reader.readRingRecords (6, cursor, frames.data(), 61, 0, 4, 2), 0);   // places the cursor at 0
    ASSERT_TRUE (cursor.initialised);

    // The cursor stands at 0, so 300 - 256 = 44 records are lost to it and the copy runs from
    // record 44 to record 299.
    slot.writeRecords (300, identity);

    EXPECT_EQ (reader.readRingRecords (6, cursor, frames.data(), 61, 0, 4, 2), 256);
    EXPECT_EQ (cursor.overrun, 44u);
    EXPECT_EQ (cursor.position, 300u);
    EXPECT_EQ (frames[0].frameIndex, 44u);
    // Each written record carries values made from its index, so the last one shows that the
    // frames arrived in order and whole: sample 4096 * 299 and a level of -299.
    EXPECT_EQ (frames[255].timelineSample, 4096 * 299);
    EXPECT_EQ (frames[255].erbBandDb[7], -299.0f);
}

TEST (ReaderLinkRing, ForeignTornAndRestartedRingsAreRefusedAndCounted)
{
    LinkRig link;
    HandWrittenSlot slot (link.readers, 1);
    const auto& reader = link.processor.channels().link();
    std::vector<ErbRingFrame> frames (256);
    ErbRingCursor cursor;

    // Records of another take are skipped as stale.
    slot.writeRecords (10, { 1, 0, 1, 0 });
    // The records carry 1 in the third field of the identity and the call asks for 2. They are
    // passed over, not left waiting, so the next read starts behind them.
    EXPECT_EQ (reader.readRingRecords (1, cursor, frames.data(), 1, 0, 2, 0), 0);
    EXPECT_EQ (cursor.stale, 10u);

    // A record caught in the middle of a write is torn.
    slot.writeRecords (3, { 1, 0, 2, 0 });
    // The three new records have the indices 10 to 12, so this spoils the middle one. The read
    // goes on past it and returns the other two.
    slot.slot.ring[11].record_seq.fetchAdd (1);
    EXPECT_EQ (reader.readRingRecords (1, cursor, frames.data(), 1, 0, 2, 0), 2);
    EXPECT_EQ (cursor.torn, 1u);

    // A Reader that was reloaded writes from a lower index: the cursor follows it.
    slot.slot.ring_write_index.store (5);
    // The cursor stood at 13, ahead of the new write index of 5. It drops to 5 and returns
    // nothing, so old records are not handed out as new ones.
    EXPECT_EQ (reader.readRingRecords (1, cursor, frames.data(), 1, 0, 2, 0), 0);
    EXPECT_EQ (cursor.position, 5u);

    // A slot past the last one and a missing destination both give 0 records.
    EXPECT_EQ (reader.readRingRecords (32, cursor, frames.data(), 1, 0, 2, 0), 0);
    EXPECT_EQ (reader.readRingRecords (1, cursor, nullptr, 1, 0, 2, 0), 0);
}
