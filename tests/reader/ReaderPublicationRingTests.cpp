// The Reader's ring records: one per accepted spectral frame, stamped with the take
// and the host timeline, written only while the host plays with a known position.

#include "tests/reader/support/PublicationFixture.h"

using tonvo::reader::ChannelSlotMemory;

using namespace tonvo::test;

TEST_F (Publication, RingRecordsCarryTheTakeAndTheHostTimeline)
{
    // A block is 512 samples, so 40 blocks give 20480. The first frame is complete at 8192 samples
    // and another follows after each further 4096, which makes four.
    play (96000, 40, stereo); // 20480 samples: frames at 8192, 12288, 16384 and 20480

    EXPECT_EQ (slot().ring_write_index.load(), 4u);
    EXPECT_EQ (publication.ringContext().published, 4u);
    EXPECT_EQ (publication.ringContext().refusedNotArmed, 0u);

    const auto& first = slot().ring[0];
    // The sequence stands at 2 after a single write, and frame_index counts from 1 although the
    // ring index starts at 0.
    EXPECT_EQ (first.record_seq.load(), 2u);
    EXPECT_EQ (first.frame_index.load(), 1u);
    // The stamp is the host position at the end of the frame: 96000 + 8192 = 104192.
    EXPECT_EQ (first.timeline_sample.load(), 96000 + 8192);
    EXPECT_EQ (first.owner_id.load(), readerOwnerId);
    EXPECT_EQ (first.capture_id.load(), 0u);
    EXPECT_EQ (first.capture_generation.load(), 0u);
    EXPECT_EQ (first.transport_epoch.load(), 0u);
    EXPECT_EQ (slot().ring[3].timeline_sample.load(), 96000 + 20480);
    EXPECT_EQ (slot().ring[3].frame_index.load(), 4u);

    EXPECT_EQ (slot().take_start_sample.load(), 96000);
    EXPECT_EQ (slot().take_end_sample.load(), 96000 + 20480);
    EXPECT_EQ (slot().erb_valid.load(), 1u);
    EXPECT_GT (slot().erb_band_db[10].load(), -120.0f);
}

TEST_F (Publication, FramesOfAHostWithoutPlayHeadAreRefusedAsNotArmed)
{
    for (int b = 0; b < 40; ++b)
        publish (nullptr, stereo);

    EXPECT_EQ (slot().ring_write_index.load(), 0u);
    // The analyzer still accepted its four frames; they were refused at the ring because no host
    // position could be given to them.
    EXPECT_EQ (slot().spectral_frames.load(), 4u);
    EXPECT_EQ (publication.ringContext().refusedNotArmed, 4u);
    EXPECT_EQ (publication.ringContext().published, 0u);
}

TEST_F (Publication, FramesAfterAGenerationBumpCarryTheNewGeneration)
{
    play (0, 40, stereo);
    ASSERT_EQ (slot().spectral_frames.load(), 4u);

    ASSERT_EQ (ChannelSlotMemory::incrementCaptureGeneration (name.get()), 1u);
    // This block adopts the new generation and restarts the take, so the frame count falls back to
    // 0 and the take begins at sample 20480.
    play (40 * blockLength, 1, stereo);
    EXPECT_EQ (slot().spectral_frames.load(), 0u);

    play (41 * blockLength, 20, stereo); // 10752 samples of the new take: one frame
    // The write index runs on across takes, from 4 to 5, so the new record sits at ring[4]. Its
    // position is 20480 + 8192 = 28672.
    ASSERT_EQ (slot().ring_write_index.load(), 5u);
    EXPECT_EQ (slot().ring[4].capture_generation.load(), 1u);
    EXPECT_EQ (slot().ring[4].timeline_sample.load(), 40 * blockLength + 8192);
}
