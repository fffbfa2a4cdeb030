// A writer publishing as fast as it can against readers copying at the same time: the
// summary's sequence lock, the ring's per-record sequence and the name hand-over must
// only ever hand out whole values, and account for everything they did not.

#include "reader/PublishName.h"
#include "reader/SlotRing.h"
#include "reader/SlotSummary.h"

#include "tests/reader/support/ScratchBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using tonvo::reader::ChannelSlot;
using tonvo::reader::ErbRingRecord;

using tonvo::analyzer::ErbRingCursor;
using tonvo::analyzer::ErbRingFrame;
using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::ValidityFlags;

using namespace tonvo::reader;

namespace
{
    constexpr std::uint64_t owner = 0xC0FFEE;
    constexpr std::uint32_t publications = 40000;

    // Publication k carries k in every value, so that a mixed copy shows at once.
    MeasurementCoreV2::Snapshot snapshotOf (std::uint32_t k)
    {
        MeasurementCoreV2::Snapshot s;
        auto flags = s.validityFlags.bytes();
        flags.fill (1);
        s.validityFlags = ValidityFlags::fromBytes (flags);

        const auto v = (float) k;
        s.identity.generation = k;
        s.sampleCount = k;
        s.momentaryLufs = s.integratedLufs = s.samplePeakDb = s.transientLevelDb = v;
        s.pitchHz = s.resonance2Q = s.dcOffset = v;
        s.bandFraction.fill (v);
        s.signalFingerprint.fill (v);
        return s;
    }

    struct SummaryCopy
    {
        std::uint64_t sampleCount = 0;
        std::uint32_t generation = 0;
        float values[9] {};
        SlotName name;
    };

    SummaryCopy copySummary (const ChannelSlot& slot)
    {
        SummaryCopy c;
        c.sampleCount = slot.sample_count.load();
        c.generation = slot.analysis_generation.load();
        c.values[0] = slot.momentary_lufs.load();
        c.values[1] = slot.integrated_lufs.load();
        c.values[2] = slot.sample_peak_db.load();
        c.values[3] = slot.band_fraction[6].load();
        c.values[4] = slot.signal_fingerprint[0].load();
        c.values[5] = slot.pitch_hz.load();
        c.values[6] = slot.resonance2_q.load();
        c.values[7] = slot.dc_offset.load();
        c.values[8] = slot.transient_level_db.load(); // the tail behind the ring
        c.name = readChannelName (slot);
        return c;
    }
}

TEST (SlotSequenceStress, SummaryCopiesAreWholeOrRefused)
{
    auto slot = tonvo::test::makeZeroSlot();
    slot->owner_id.store (owner);

    const auto publish = [&] (std::uint32_t k)
    {
        const SummaryPublication publication (*slot, owner);
        ASSERT_TRUE (publication.isOpen());
        writeSlotName (*slot, SlotName::from (std::to_string (k)));
        writeSummaryFields (*slot, snapshotOf (k), { k, 0, nullptr });
    };

    publish (0); // the reader never sees the empty slot, whose name would not match

    std::atomic<bool> done { false };
    std::atomic<std::uint64_t> accepted { 0 };
    std::uint64_t refused = 0, mixed = 0;

    std::thread reader ([&]
    {
        std::uint32_t lastGeneration = 0;

        while (! done.load (std::memory_order_acquire))
        {
            SummaryCopy copy;

            if (! readSummaryConsistently (*slot, [&] (const ChannelSlot& s) { copy = copySummary (s); }))
            {
                ++refused;
                continue;
            }

            ++accepted;
            const auto k = copy.generation;
            bool whole = copy.sampleCount == k && copy.generation >= lastGeneration
                      && copy.name.view() == std::to_string (k);

            for (const float value : copy.values)
                whole = whole && value == (float) k;

            mixed += whole ? 0 : 1;
            lastGeneration = k;
        }
    });

    // On a loaded machine the reader may not run at all while the writer hammers the
    // slot, so the writer goes on (giving way between publications) until at least
    // one copy has been taken.
    std::uint32_t published = 0;

    while (published < publications || accepted.load() == 0)
    {
        publish (++published);

        if (published >= publications)
            std::this_thread::yield();
    }

    done.store (true, std::memory_order_release);
    reader.join();

    EXPECT_EQ (mixed, 0u);
    EXPECT_GT (accepted.load(), 0u);
    EXPECT_EQ (slot->summary_seq.load(), 2 * ((std::uint64_t) published + 1));
    EXPECT_EQ (slot->writer_lock.load(), 0u);
    RecordProperty ("refused", (int) refused);
}

TEST (SlotSequenceStress, RingRecordsAreWholeAndEveryRecordIsAccountedFor)
{
    auto slot = tonvo::test::makeZeroSlot();
    const tonvo::analyzer::ErbRingIdentity take { owner, 0, 3, 1 };
    const tonvo::analyzer::ErbRingIdentity otherTake { owner, 0, 3, 2 };

    std::atomic<bool> done { false };
    std::uint64_t taken = 0, damaged = 0;
    ErbRingCursor cursor;
    std::vector<ErbRingFrame> frames (ChannelSlot::ringCapacity);

    // Place the cursor at the start before the writer runs, so that no record is
    // skipped uncounted by a first read that comes late.
    ASSERT_EQ (tonvo::analyzer::readErbRingRecords (SlotRingReader (*slot), cursor, take, frames.data(), (int) frames.size()), 0);

    std::thread reader ([&]
    {
        const SlotRingReader ring (*slot);

        for (bool last = false; ! last;)
        {
            last = done.load (std::memory_order_acquire); // one more read after the writer ends
            const int count = tonvo::analyzer::readErbRingRecords (ring, cursor, take, frames.data(), (int) frames.size());

            for (int i = 0; i < count; ++i)
            {
                const auto& frame = frames[(size_t) i];
                bool whole = frame.timelineSample == (std::int64_t) frame.frameIndex;

                for (const float level : frame.erbBandDb)
                    whole = whole && level == (float) frame.frameIndex;

                damaged += whole ? 0 : 1;
            }

            taken += (std::uint64_t) count;
        }
    });

    float bands[ErbRingRecord::bandCount];
    std::uint64_t ofOtherTake = 0;

    for (std::uint32_t n = 0; n < publications; ++n)
    {
        std::fill (std::begin (bands), std::end (bands), (float) n);
        const bool foreign = n % 97 == 0; // now and then a record of another take
        ofOtherTake += foreign ? 1 : 0;
        writeRingRecord (*slot, foreign ? otherTake : take, n, (std::int64_t) n, bands);
    }

    done.store (true, std::memory_order_release);
    reader.join();

    // A reader lapped by the writer may copy a newer record than the one it asked
    // for (the aligner keeps its frames in order); it never gets a mixed one.
    EXPECT_EQ (damaged, 0u);
    EXPECT_EQ (cursor.position, (std::uint64_t) publications);
    EXPECT_EQ (taken + cursor.overrun + cursor.torn + cursor.stale, (std::uint64_t) publications)
        << "every record was taken or counted";
    EXPECT_LE (cursor.stale, ofOtherTake);
}

TEST (SlotSequenceStress, TheAudioThreadOnlyEverCopiesAWholeName)
{
    PublishName handOver (SlotName::from ("a"));
    std::atomic<bool> done { false };
    std::uint64_t broken = 0, kept = 0;

    std::thread audio ([&]
    {
        SlotName name = SlotName::from ("a");

        while (! done.load (std::memory_order_acquire))
        {
            kept += handOver.readInto (name) ? 0 : 1;

            // Every name written is one letter repeated as often as its position in the
            // alphabet; anything else is a torn copy.
            const auto text = name.view();
            const auto expectedLength = (size_t) (text.empty() ? 0 : text[0] - 'a' + 1);
            broken += text.size() == expectedLength && text.find_first_not_of (text[0]) == std::string_view::npos ? 0 : 1;
        }
    });

    for (int i = 0; i < 200000; ++i)
    {
        const int letter = i % 26;
        handOver.set (SlotName::from (std::string ((size_t) letter + 1, (char) ('a' + letter))));
    }

    done.store (true, std::memory_order_release);
    audio.join();

    EXPECT_EQ (broken, 0u);
    RecordProperty ("kept previous name", (int) kept);
}
