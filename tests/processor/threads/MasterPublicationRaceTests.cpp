/*
 * Races one writer thread against one reader over a SequencedDoubleBuffer and checks that no copy
 * the reader accepts mixes two publications. stamped() fills a snapshot from a single number and
 * isWhole() rebuilds the expected values from generation, so a copy joined from two stamps
 * contradicts itself. The first case fixes the number of publications and also checks their order
 * and the final value. The second fixes the number of reads and lets the writer run until it is
 * told to stop.
 */
#include "analyzer/MeasurementRecords.h"
#include "platform/lockfree/SequencedDoubleBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

using tonvo::analyzer::RealtimeSnapshot;

using tonvo::platform::SequencedDoubleBuffer;

namespace
{
    /** A master measurement whose every field carries the same stamp, so that any mix
        of two publications shows. */
    RealtimeSnapshot stamped (std::uint32_t stamp) noexcept
    {
        RealtimeSnapshot snapshot;
        // A float holds whole numbers exactly up to 2^24 = 16777216, so the 200000 stamps of the
        // first case all give different values.
        const auto value = (float) stamp;
        snapshot.captureId = stamp;
        snapshot.generation = stamp;
        snapshot.sampleCount = stamp;
        snapshot.transportStartSample = stamp;
        snapshot.integratedLufs = value;
        snapshot.momentaryLufs = value;
        snapshot.samplePeakDb = value;
        snapshot.bandDb.fill (value);
        snapshot.bandFraction.fill (value);
        snapshot.signalFingerprint.fill (value);
        snapshot.spectralFrames = stamp;
        snapshot.confidenceReasonMask = stamp;
        return snapshot;
    }

    bool isWhole (const RealtimeSnapshot& s) noexcept
    {
        const auto stamp = s.generation;
        const auto value = (float) stamp;
        auto all = [value] (const auto& values)
        {
            for (auto v : values)
                if (v != value)
                    return false;
            return true;
        };

        return s.captureId == stamp && s.sampleCount == stamp && s.transportStartSample == (std::int64_t) stamp
            && s.integratedLufs == value && s.momentaryLufs == value && s.samplePeakDb == value
            && all (s.bandDb) && all (s.bandFraction) && all (s.signalFingerprint)
            && s.spectralFrames == stamp && s.confidenceReasonMask == stamp;
    }
}

TEST (MasterPublicationRace, ReaderNeverAcceptsATornCopy)
{
    SequencedDoubleBuffer<RealtimeSnapshot> store (stamped (0));
    std::atomic<bool> writing { true };
    constexpr std::uint32_t publications = 200000;

    std::thread writer ([&] {
        for (std::uint32_t stamp = 1; stamp <= publications; ++stamp)
        {
            // Every 5000th stamp goes through reset, 40 times in all, so the reader races that
            // path too. The last stamp, 200000, is one of them.
            if (stamp % 5000 == 0)
                store.reset (stamped (stamp));
            else
                store.publish (stamped (stamp));
        }

        writing.store (false);
    });

    std::uint64_t accepted = 0, refused = 0, torn = 0;
    std::uint32_t lastStamp = 0;
    bool wentBackwards = false;

    while (writing.load())
    {
        RealtimeSnapshot copy;

        if (! store.read (copy))
        {
            // A refused read is an allowed outcome: it is counted and tried again, because only
            // accepted copies have to be whole.
            ++refused;
            continue;
        }

        ++accepted;
        torn += isWhole (copy) ? 0 : 1;
        // The same stamp may be read twice between two publications, so only a lower one counts as
        // going backwards.
        wentBackwards = wentBackwards || copy.generation < lastStamp;
        lastStamp = copy.generation;
    }

    writer.join();

    EXPECT_EQ (torn, 0u);
    EXPECT_FALSE (wentBackwards);
    // Without one accepted copy the two checks above would pass without having tested anything.
    EXPECT_GT (accepted, 0u);
    RecordProperty ("refused", (int) refused);

    RealtimeSnapshot last;
    ASSERT_TRUE (store.read (last));
    EXPECT_EQ (last.generation, publications);
}

TEST (MasterPublicationRace, ReaderRacingAWriterThatNeverStopsStaysConsistent)
{
    // The writer rewrites buffers as fast as it can; every copy the reader keeps is whole.
    SequencedDoubleBuffer<RealtimeSnapshot> store (stamped (0));
    std::atomic<bool> stop { false };

    std::thread writer ([&] {
        for (std::uint32_t stamp = 1; ! stop.load (std::memory_order_relaxed); ++stamp)
            store.publish (stamped (stamp));
    });

    std::uint64_t accepted = 0;

    for (int i = 0; i < 100000; ++i)
    {
        RealtimeSnapshot copy;

        if (store.read (copy))
        {
            ++accepted;
            ASSERT_TRUE (isWhole (copy));
        }
    }

    // The flag has to be set before the join, since the writer's loop has no other end.
    stop.store (true);
    writer.join();
    EXPECT_GT (accepted, 0u);
}
