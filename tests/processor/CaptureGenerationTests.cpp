/*
 * Starting a new capture raises a generation number kept both in the processor and in the header
 * of a block shared with the Readers, and these tests pin which of the two wins. With no block, or
 * with the processor's view of it closed, the local number counts by itself; with the view open it
 * takes the header's next value. The request restarts the engine only when the next audio block
 * runs. The last test holds the snapshot store in mid-write to see how its readers fail.
 */
#include "tests/processor/ProcessorTestAccess.h"
#include "tests/processor/ProcessorTestRig.h"

#include <gtest/gtest.h>

using tonvo::reader::ChannelSlotMemory;

using tonvo::analyzer::RealtimeSnapshot;
using tonvo::analyzer::SourceKind;

using tonvo::test::ProcessorRig;

namespace
{
    /** A Reader's side of the block: creates it and can set or read the header. */
    struct ReaderSideBlock
    {
        explicit ReaderSideBlock (const std::string& name) : memory (name)
        {
            // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
            // cannot be used in a constructor.
            EXPECT_TRUE (memory.openForWriting());
        }

        void setGeneration (std::uint32_t value)    { memory.writableBlock()->header.capture_generation.store (value); }
        std::uint32_t generation() const            { return memory.captureGeneration(); }

        ChannelSlotMemory memory;
    };
}

TEST (CaptureGeneration, WithoutABlockOnlyTheLocalGenerationAdvances)
{
    ProcessorRig rig;

    rig.processor->beginCaptureGeneration();
    EXPECT_EQ (rig.processor->getCaptureGeneration(), 1);
    rig.processor->beginCaptureGeneration();
    EXPECT_EQ (rig.processor->getCaptureGeneration(), 2);
    EXPECT_FALSE (rig.blockName.exists());   // the main plug-in never creates the block
}

TEST (CaptureGeneration, WithTheViewClosedTheHeaderAndTheLocalValueEachAdvance)
{
    ProcessorRig rig;                               // no block yet: its view stays closed
    rig.processor->beginCaptureGeneration();
    rig.processor->beginCaptureGeneration();        // local 2

    // Created only after the two calls above, so that those found no block and the processor's
    // view is still closed when the third call runs.
    ReaderSideBlock reader (rig.blockName.get());
    reader.setGeneration (5);

    rig.processor->beginCaptureGeneration();
    EXPECT_EQ (reader.generation(), 6u);
    EXPECT_EQ (rig.processor->getCaptureGeneration(), 3);   // no adoption without a view
}

TEST (CaptureGeneration, WithTheViewOpenBothTakeTheHeadersNextValue)
{
    ProcessorRig rig;
    // The local value is driven above the header's 7 so that the result tells the rules apart:
    // counting locally would give 11, adopting the header gives 8, even though that moves the
    // local value down.
    for (int i = 0; i < 10; ++i)
        rig.processor->beginCaptureGeneration();    // local 10, no block

    ReaderSideBlock reader (rig.blockName.get());
    reader.setGeneration (7);
    rig.processor->countLiveChannels();             // an accessor that opens the view

    rig.processor->beginCaptureGeneration();
    EXPECT_EQ (reader.generation(), 8u);
    EXPECT_EQ (rig.processor->getCaptureGeneration(), 8);
}

TEST (CaptureGeneration, TheRestartReachesTheEngineAtTheNextBlockWithTheNewIdentity)
{
    ProcessorRig rig;
    rig.run (20, 48000, true, rig.sine (440.0, 0.3));

    ReaderSideBlock reader (rig.blockName.get());
    reader.setGeneration (41);
    // Without an open view the local generation would become 1 instead of the header's 41 + 1 =
    // 42.
    rig.processor->countLiveChannels();

    const auto before = rig.snapshot();
    EXPECT_EQ (before.captureId, 0u);
    EXPECT_EQ (before.transportStartSample, 0);   // the take began at prepare, at position 0

    const std::int64_t position = rig.processor->master().getTransportPosition();
    rig.processor->beginCaptureGeneration();
    ASSERT_EQ (rig.processor->getCaptureGeneration(), 42);

    // Nothing changes until the audio thread's next block.
    EXPECT_EQ (rig.snapshot().captureId, 0u);
    EXPECT_EQ (rig.snapshot().sampleCount, before.sampleCount);

    rig.run (1, position + 512, true, rig.sine (440.0, 0.3));

    const auto after = rig.snapshot();
    EXPECT_EQ (after.captureId, 42u);
    EXPECT_EQ (after.generation, 42u);
    EXPECT_EQ (after.sourceKind, (std::uint8_t) SourceKind::masterBus);
    // The new take starts at the transport position read before the restart, although the block
    // that consumed the request was given position + 512.
    EXPECT_EQ (after.transportStartSample, position);
    EXPECT_EQ (after.sampleCount, 512u);

    // The restart is consumed by exactly one block.
    rig.run (1, position + 1024, true, rig.sine (440.0, 0.3));
    // A request still pending would restart the count and leave 512 here; 512 + 512 = 1024 shows
    // the take carried on.
    EXPECT_EQ (rig.snapshot().sampleCount, 1024u);
}

TEST (CaptureGeneration, TheRestartKeepsTheSnapshotCountersRising)
{
    ProcessorRig rig;
    rig.run (8, 0, true);

    auto& store = tonvo::test::ProcessorTestAccess::masterSnapshotStore (*rig.processor);
    // Both slots' counters are kept, since a restart that reset either one could let a reader
    // comparing counters around its copy accept a mixed snapshot.
    const auto before0 = store.sequenceOf (0), before1 = store.sequenceOf (1);

    rig.processor->beginCaptureGeneration();
    rig.run (1, 8 * 512, true);

    EXPECT_GT (store.sequenceOf (0), before0);
    EXPECT_GT (store.sequenceOf (1), before1);
}

//==============================================================================
TEST (MasterSnapshotRead, GivesUpAfterFourTornAttemptsAndMarksTheResultUnavailable)
{
    ProcessorRig rig;
    rig.run (40, 0, true, rig.sine (997.0, 0.1));

    bool valid = true;
    // A non-zero reading first, so that the 0 expected under the held write can only come from the
    // failure.
    ASSERT_NE (rig.processor->getMasterLevelReading (valid), 0.0f);

    RealtimeSnapshot copy;
    copy.sampleCount = 12345;

    {
        // Keeps the store in mid-write until the closing brace; the reads after the brace succeed
        // again.
        tonvo::platform::SequencedDoubleBuffer<RealtimeSnapshot>::HeldWrite held (tonvo::test::ProcessorTestAccess::masterSnapshotStore (*rig.processor));

        EXPECT_FALSE (rig.processor->readRealtimeSnapshot (copy));
        EXPECT_EQ (copy.sampleCount, 12345u);

        const auto analysis = rig.processor->getMasterAnalysis();
        EXPECT_TRUE (analysis.snapshotUnavailable);
        EXPECT_EQ (analysis.validityMask, 0u);
        EXPECT_EQ (analysis.integratedLufs, -70.0f);
        // Two reads have failed by now and a third follows, yet the count stays at 1, so it is not
        // a tally of every failed read.
        EXPECT_EQ (rig.processor->master().getSnapshotReadFailures(), 1);

        EXPECT_EQ (rig.processor->getMasterLevelReading (valid), 0.0f);
        EXPECT_FALSE (valid);
    }

    EXPECT_TRUE (rig.processor->readRealtimeSnapshot (copy));
    EXPECT_FALSE (rig.processor->getMasterAnalysis().snapshotUnavailable);
    EXPECT_EQ (rig.processor->master().getSnapshotReadFailures(), 1);
}
