// The Reader's threads as a host runs them: the audio thread publishing block after
// block, the message thread ticking the lease, renaming the channel and reading the
// status values, and the main plug-in copying the slot from its read-only view.

#include "reader/SlotName.h"
#include "reader/SlotRing.h"
#include "reader/SlotSummary.h"

#include "tests/reader/support/PublicationFixture.h"

#include <atomic>
#include <string>
#include <thread>

using tonvo::reader::ChannelSlot;
using tonvo::reader::ChannelSlotMemory;

using tonvo::analyzer::ErbRingCursor;
using tonvo::analyzer::ErbRingFrame;

using namespace tonvo::test;

TEST_F (Publication, PublishingWhileTheMessageThreadAndTheMainPlugInWorkStaysConsistent)
{
    ::setenv (tonvo::reader::ReaderPublication::probeVariable, "1", 1);
    // The fixture has already prepared once, before the variable was set; this second prepare is
    // the one that follows it.
    publication.prepare (rate);
    ASSERT_TRUE (publication.isProbeOn());

    constexpr int blocks = 3000;
    std::atomic<bool> done { false };

    std::thread message ([&]
    {
        for (int i = 0; ! done.load (std::memory_order_acquire); ++i)
        {
            lease.tick();
            publication.publishName().set (tonvo::reader::SlotName::from ("Track " + std::to_string (i % 10)));
            const auto fields = publication.probe();
            EXPECT_TRUE (fields.slot == -1 || fields.slot == 0);
            EXPECT_LE (publication.level(), 0.0f);
            EXPECT_LE (publication.peak(), 0.0f);
        }
    });

    // Plain integers are enough: only the main plug-in's thread writes them, and the test reads
    // them after the join.
    std::uint64_t copies = 0, wrong = 0, frames = 0;

    std::thread mainPlugIn ([&]
    {
        // This thread opens its own view of the block by name, for reading only, as another
        // plug-in would.
        ChannelSlotMemory view (name.get());
        ASSERT_TRUE (view.openForReading());
        const auto& slot = *view.slot (0);
        const tonvo::reader::SlotRingReader slotRing (slot);
        ErbRingCursor cursor;
        std::vector<ErbRingFrame> frameCopies (ChannelSlot::ringCapacity);

        while (! done.load (std::memory_order_acquire))
        {
            std::uint64_t samples = 0;
            tonvo::reader::SlotName channel;

            // The callback only copies values out. They are judged after the call has reported a
            // consistent read, so a copy that was overtaken by a publication is not counted.
            if (tonvo::reader::readSummaryConsistently (slot, [&] (const ChannelSlot& s)
                {
                    samples = s.sample_count.load();
                    channel = tonvo::reader::readChannelName (s);
                }))
            {
                // Before the first publication the slot is still as the claim left it.
                ++copies;
                const bool untouched = samples == 0 && channel.view().empty();
                // Each publication adds 512 samples, so a whole copy shows a multiple of 512. The
                // name is "Channel 1" until the message thread's first "Track" name is published.
                const bool whole = samples % blockLength == 0
                                && (channel.view() == "Channel 1" || channel.view().substr (0, 6) == "Track ");
                wrong += whole || untouched ? 0 : 1;
            }

            const tonvo::analyzer::ErbRingIdentity take { readerOwnerId, 0, 0, 0 };
            frames += (std::uint64_t) tonvo::analyzer::readErbRingRecords (slotRing, cursor, take, frameCopies.data(), (int) frameCopies.size());
        }
    });

    // The test's own thread plays the audio thread.
    play (0, blocks, stereo);

    // Both loops run until this store, so they overlap the whole run of blocks; the joins must
    // come before the counters are read.
    done.store (true, std::memory_order_release);
    message.join();
    mainPlugIn.join();

    EXPECT_EQ (wrong, 0u);
    EXPECT_GT (copies, 0u);
    EXPECT_EQ (lease.slot(), 0);
    // 3000 blocks of 512 make 1536000 samples, none lost or counted twice.
    EXPECT_EQ (slot().sample_count.load(), (std::uint64_t) blocks * blockLength);
    // The sequence is odd while a summary is being written, so an even value means the last one
    // was finished.
    EXPECT_EQ (slot().summary_seq.load() % 2, 0u);
    EXPECT_EQ (slot().writer_lock.load(), 0u);
    // The reader may miss frames but must not get more than were written.
    EXPECT_LE (frames, slot().ring_write_index.load());
}
