/*
 * Feeds blocks of test audio through a reader's publication and checks what arrives in its shared
 * slot. For a block the publication needs a slot from the lease, follows the current capture
 * generation and the host transport, feeds the engine, and then writes the summary under the
 * writer lock. The tests step in between blocks by moving the play head, raising the generation,
 * changing the owner or holding the lock, and then look at the next block's result. Most expected
 * counts are whole multiples of blockLength, because the engine takes in complete blocks.
 */
#include "reader/SlotName.h"

#include "tests/reader/support/PublicationFixture.h"

using tonvo::reader::ChannelSlot;
using tonvo::reader::ChannelSlotMemory;

using tonvo::analyzer::ValidLoudness;

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::TraceHop;
using tonvo::platform::TraceRing;

using tonvo::reader::PlayHeadState;
using tonvo::reader::ReaderPublication;
using tonvo::reader::SlotLease;

using namespace tonvo::test;

TEST_F (Publication, APlayHeadJumpStartsANewTransportEpoch)
{
    // A position is compared with where the last block should have led. While playing, 1000 leads
    // to 1512, so 2088 is off by 576 = 512 + 64 and still passes; the next step is off by 577 and
    // starts an epoch. While stopped, the expected place is the last one and the margin is 64, so
    // 100065 after 100000 is a jump.
    struct Step { bool playing; std::int64_t position; std::uint32_t epochAfter; };

    const struct { const char* what; std::vector<Step> steps; } cases[] = {
        { "contiguous blocks",                { { true, 47488, 0 }, { true, 48000, 0 } } },
        { "a locate while playing",           { { true, 47488, 0 }, { true, 48000, 0 }, { true, 100000, 1 } } },
        { "stopped at the same place",        { { false, 100000, 0 }, { false, 100000, 0 } } },
        { "a playing block may drift a block and 64 samples", { { true, 1000, 0 }, { true, 2088, 0 }, { true, 2088 + 512 + 577, 1 } } },
        { "stopped, then a locate",           { { false, 100000, 0 }, { false, 100065, 1 } } },
        { "backwards loop jump",              { { true, 96000, 0 }, { true, 48000, 1 } } },
        { "no position keeps the last one",   { { true, 1000, 0 }, { true, -1, 0 }, { true, 1000, 0 }, { true, 3000, 1 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        publication.requestNewTake(); // forgets the last position, keeps the epoch

        // Epochs run on from case to case, so each case measures the increase from its own start.
        const auto before = publication.transportEpoch();
        const PlayHeadState start {};
        publish (&start, stereo);

        for (const auto& step : c.steps)
        {
            const PlayHeadState head { step.position >= 0, step.playing, step.position };
            publish (&head, stereo);
            EXPECT_EQ (publication.transportEpoch() - before, step.epochAfter) << step.position;
        }
    }

    EXPECT_EQ (slot().transport_epoch.load(), publication.transportEpoch());
}

TEST_F (Publication, AHostWithoutPlayHeadIsMeasuredButNotAligned)
{
    for (int b = 0; b < 40; ++b)
        publish (nullptr, stereo);

    EXPECT_EQ (slot().summary_valid.load(), 1u);
    EXPECT_EQ (slot().sample_count.load(), 40u * blockLength);
    EXPECT_EQ (slot().publication_count.load(), 40u);
    EXPECT_EQ (slot().ring_write_index.load(), 0u);
    // A start and end of -1 mean that the take has no place on the host timeline, even though
    // 20480 samples were measured.
    EXPECT_EQ (slot().take_start_sample.load(), -1);
    EXPECT_EQ (slot().take_end_sample.load(), -1);
}

TEST_F (Publication, AStoppedTransportWritesNoRingRecordsAndKeepsTheSummaryValid)
{
    play (0, 40, stereo);
    const auto records = slot().ring_write_index.load();
    const auto samples = slot().sample_count.load();
    const auto count = slot().publication_count.load();
    const auto lastPublication = slot().last_publication_ms.load();
    ASSERT_EQ (count, 40u);
    ASSERT_EQ (lastPublication, 50000u);

    // Moving the clock makes the timestamp check meaningful: a stopped block that renewed
    // last_publication_ms would now leave 51000 instead of 50000.
    clock.advanceMs (1000.0);
    const auto sequence = slot().summary_seq.load();

    for (int b = 0; b < 40; ++b)
    {
        const auto head = stoppedAt (40 * blockLength);
        publish (&head, stereo);
    }

    EXPECT_EQ (slot().ring_write_index.load(), records);
    EXPECT_EQ (slot().sample_count.load(), samples) << "the engine is not fed";
    EXPECT_EQ (slot().summary_valid.load(), 1u);
    EXPECT_EQ (slot().publication_count.load(), count);
    EXPECT_EQ (slot().last_publication_ms.load(), lastPublication);
    // One summary write raises the sequence by 2, so 40 blocks add 80. The publication count stays
    // put because these blocks brought no new audio.
    EXPECT_EQ (slot().summary_seq.load(), sequence + 80) << "republished every block";
    EXPECT_EQ (publication.ringContext().refusedNotArmed, 0u) << "no frames without audio";
}

TEST_F (Publication, ANewCaptureGenerationRestartsTheTake)
{
    play (0, 40, stereo);
    ASSERT_EQ (slot().sample_count.load(), 40u * blockLength);
    ASSERT_EQ (slot().analysis_generation.load(), 0u);

    ASSERT_EQ (ChannelSlotMemory::incrementCaptureGeneration (name.get()), 1u);
    // The generation is noticed when the next block is published, so that block already belongs to
    // the new take and is its first 512 samples.
    play (40 * blockLength, 1, stereo);

    EXPECT_EQ (publication.adoptedGeneration(), 1u);
    EXPECT_EQ (slot().analysis_generation.load(), 1u);
    EXPECT_EQ (slot().sample_count.load(), (std::uint64_t) blockLength) << "restarted from 0, then this block";
    EXPECT_EQ (slot().take_start_sample.load(), 40 * blockLength);
}

TEST_F (Publication, OnlyTheFirstTwoChannelsAreMeasured)
{
    TestSignal sixChannels (6);
    TestSignal mono (1);
    play (0, 300, sixChannels); // 3.2 s

    EXPECT_EQ (slot().num_channels.load(), 2u);
    EXPECT_NEAR (slot().sample_peak_db.load(), -20.0f, 0.02f) << "the noise channels never count";
    EXPECT_NEAR (slot().integrated_lufs.load(), -20.0f, 0.05f);

    ChannelSlotMemory monoMemory (name.get());
    // A second owner id is needed so that the mono publication gets a slot of its own in the same
    // block and does not write into the fixture's.
    SlotLease monoLease (monoMemory, readerOwnerId + 1);
    ReaderPublication monoPublication (monoMemory, monoLease, *ring);
    ASSERT_EQ (monoLease.tick(), SlotLease::Claim::freeSlot);
    monoPublication.prepare (rate);

    for (int b = 0; b < 10; ++b)
        monoPublication.publish (mono.next(), 1, blockLength, nullptr);

    EXPECT_EQ (slot (monoLease.slot()).num_channels.load(), 1u);
}

TEST_F (Publication, A997HzSineAtMinus20DbfsPublishesMinus20Lufs)
{
    // 470 blocks of 512 samples at 48 kHz last 5.01 seconds. In BS.1770 loudness a 997 Hz sine at
    // full scale reads about -3 LUFS in one channel and 0 in two, so a stereo sine at -20 dBFS
    // reads -20 LUFS.
    play (0, 470, stereo); // about 5 s

    const auto& s = slot();
    // The loudness fields count as measured when this bit is set, so it is checked before their
    // values.
    EXPECT_NE (s.validity_mask.load() & ValidLoudness, 0u);
    EXPECT_NEAR (s.integrated_lufs.load(), -20.0f, 0.05f);
    EXPECT_NEAR (s.momentary_lufs.load(), -20.0f, 0.05f);
    EXPECT_NEAR (publication.level(), -20.0f, 0.05f);
    EXPECT_NEAR (publication.peak(), -20.0f, 0.02f);
    EXPECT_EQ (s.sample_rate.load(), 48000);
    EXPECT_EQ (s.summary_valid.load(), 1u);
    EXPECT_EQ (s.publication_count.load(), 470u);
    EXPECT_EQ (s.last_publication_ms.load(), 50000u);
    EXPECT_EQ (s.writer_lock.load(), 0u);
    // The sequence is even between writes, since a write adds 2. An odd value here would mean a
    // summary left half written.
    EXPECT_EQ (s.summary_seq.load() % 2, 0u);
}

TEST_F (Publication, TheNameIsPublishedWithEverySummary)
{
    play (0, 1, stereo);
    EXPECT_EQ (tonvo::reader::readCurrentName (slot()).view(), "Channel 1");

    // Of the 70 characters 63 are kept, and index 63 holds the terminating zero. The new name
    // reaches the slot with the next block's summary, not at the moment it is set.
    publication.publishName().set (tonvo::reader::SlotName::from (std::string (70, 'k')));
    play (blockLength, 1, stereo);

    EXPECT_EQ (tonvo::reader::readCurrentName (slot()).view(), std::string (63, 'k'));
    EXPECT_EQ (tonvo::reader::readChannelName (slot()).view(), std::string (63, 'k'));
    EXPECT_EQ (slot().channel_name[63].load(), '\0');
}

TEST_F (Publication, ASlotTakenOverBetweenBlocksIsLeftToItsNewOwner)
{
    play (0, 40, stereo);
    slot (0).owner_id.store (0xD00D); // reaped and claimed by another Reader
    const auto theirSequence = slot (0).summary_seq.load();

    // The owner id no longer matches, so the publication gives up slot 0 and claims slot 1 within
    // this block. The count there is 512 and not 20992, because the old take is not carried over.
    play (40 * blockLength, 1, stereo);

    EXPECT_EQ (lease.slot(), 1);
    EXPECT_EQ (slot (0).summary_seq.load(), theirSequence) << "never written again";
    EXPECT_EQ (slot (1).summary_valid.load(), 1u);
    EXPECT_EQ (slot (1).sample_count.load(), (std::uint64_t) blockLength) << "a new take under the new slot";
}

TEST_F (Publication, ABusyWriterLockSkipsTheSummaryButTheEngineIsFed)
{
    play (0, 1, stereo);
    slot().writer_lock.store (ChannelSlot::lockedForLease); // a reap at work
    const auto sequence = slot().summary_seq.load();

    play (blockLength, 3, stereo);

    // The slot still shows the first block's 512 samples while the engine has 2048 from four
    // blocks. Once the lock is free, the next summary brings the slot to 2560 in one step, so a
    // skipped summary loses no audio.
    EXPECT_EQ (slot().summary_seq.load(), sequence);
    EXPECT_EQ (slot().sample_count.load(), (std::uint64_t) blockLength);
    EXPECT_EQ (publication.engine().liveSnapshot().sampleCount, 4u * blockLength);

    slot().writer_lock.store (0);
    play (4 * blockLength, 1, stereo);
    EXPECT_EQ (slot().sample_count.load(), 5u * blockLength);
    EXPECT_EQ (slot().publication_count.load(), 2u) << "only completed publications count";
}

TEST_F (Publication, WithoutAFreeSlotNothingIsMeasured)
{
    lease.release();

    ChannelSlotMemory others (name.get());
    ASSERT_TRUE (others.openForWriting());

    for (int i = 0; i < 32; ++i)
    {
        // All 32 slots get an owner and a current heartbeat, so the lease finds no free slot and
        // no stale one to take over.
        ASSERT_TRUE (others.claimSlot (i, 0x1000 + (std::uint64_t) i));
        ASSERT_TRUE (others.heartbeat (i, 0x1000 + (std::uint64_t) i, clock.nowMs()));
    }

    play (0, 10, stereo);
    EXPECT_EQ (lease.slot(), -1);
    EXPECT_EQ (publication.engine().liveSnapshot().sampleCount, 0u);

    // The release names the owner that claimed slot 9, 0x1000 + 9. The next block then claims the
    // slot and is itself measured, which gives 512 samples.
    ASSERT_TRUE (others.releaseSlot (9, 0x1009));
    play (10 * blockLength, 1, stereo);
    EXPECT_EQ (lease.slot(), 9) << "the audio thread claims the freed slot";
    EXPECT_EQ (slot (9).sample_count.load(), (std::uint64_t) blockLength);
}

TEST_F (Publication, TracingLogsEachMeasuredMetricAsProducedAndAsPublished)
{
    ::setenv ("TONVO_V2_CHAIN_TRACE", "1", 1);
    // Prepared again so that the trace variable set just above takes effect.
    publication.prepare (rate);
    ASSERT_TRUE (publication.isTracing());
    ASSERT_TRUE (ring->isEnabled());
    EXPECT_TRUE (ring->isFilterOn()) << "the take's generation is the filter";

    // Ten blocks are 5120 samples or about 107 ms, enough for one 100-ms step of 4800 samples but
    // short of the 400 ms that a gated loudness block needs.
    play (0, 10, stereo); // one 100-ms step: levels, but no gated loudness yet

    std::vector<ChainTraceRecord> records (TraceRing::capacity);
    const int count = ring->drainReady (records);
    records.resize ((size_t) count);

    const auto sequence = slot().summary_seq.load();
    int producerPeaks = 0, publishPeaks = 0;

    for (const auto& record : records)
    {
        EXPECT_NE (record.metricText(), "integrated_lufs") << "ValidLoudness is not set yet";
        EXPECT_EQ (record.sourceText(), "chip:1");
        EXPECT_EQ (record.generation, 0u);
        EXPECT_EQ (record.decimals, -1);

        // Earlier blocks may have left peak records too. Matching the slot's latest summary
        // sequence narrows the count to the last publication, where the metric must appear once as
        // produced and once as published.
        if (record.metricText() == "sample_peak_db" && record.sequence == sequence)
        {
            EXPECT_EQ (record.unitText(), "dBFS");
            // Exact equality is right here: the trace has to carry the same float that was stored
            // in the slot, merely widened to double.
            EXPECT_EQ (record.value, (double) slot().sample_peak_db.load());
            producerPeaks += record.getHop() == TraceHop::PRODUCER;
            publishPeaks += record.getHop() == TraceHop::PUBLISH;
        }
    }

    EXPECT_EQ (producerPeaks, 1);
    EXPECT_EQ (publishPeaks, 1);
}
