#include "processor/SequencedDoubleBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

using tonvo::processor::SequencedDoubleBuffer;

namespace
{
    /** A value whose every word carries the same stamp, so that any mix of two
        publications shows. */
    struct Stamped
    {
        std::uint32_t words[101] {};

        static Stamped make (std::uint32_t stamp) noexcept
        {
            Stamped value;

            for (auto& word : value.words)
                word = stamp;

            return value;
        }

        bool isWhole() const noexcept
        {
            for (auto word : words)
                if (word != words[0])
                    return false;

            return true;
        }
    };
}

TEST (MasterPublicationRace, ReaderNeverAcceptsATornCopy)
{
    SequencedDoubleBuffer<Stamped> store;
    std::atomic<bool> writing { true };
    constexpr std::uint32_t publications = 200000;

    std::thread writer ([&] {
        for (std::uint32_t stamp = 1; stamp <= publications; ++stamp)
        {
            if (stamp % 5000 == 0)
                store.reset (Stamped::make (stamp));
            else
                store.publish (Stamped::make (stamp));
        }

        writing.store (false);
    });

    std::uint64_t accepted = 0, refused = 0, torn = 0;
    std::uint32_t lastStamp = 0;
    bool wentBackwards = false;

    while (writing.load())
    {
        Stamped copy;

        if (! store.read (copy))
        {
            ++refused;
            continue;
        }

        ++accepted;
        torn += copy.isWhole() ? 0 : 1;
        wentBackwards = wentBackwards || copy.words[0] < lastStamp;
        lastStamp = copy.words[0];
    }

    writer.join();

    EXPECT_EQ (torn, 0u);
    EXPECT_FALSE (wentBackwards);
    EXPECT_GT (accepted, 0u);
    RecordProperty ("refused", (int) refused);

    Stamped last;
    ASSERT_TRUE (store.read (last));
    EXPECT_EQ (last.words[0], publications);
}

TEST (MasterPublicationRace, ReaderRacingAWriterThatNeverStopsStaysConsistent)
{
    // The writer rewrites buffers as fast as it can; every copy the reader keeps is whole.
    SequencedDoubleBuffer<Stamped> store;
    std::atomic<bool> stop { false };

    std::thread writer ([&] {
        for (std::uint32_t stamp = 1; ! stop.load (std::memory_order_relaxed); ++stamp)
            store.publish (Stamped::make (stamp));
    });

    std::uint64_t accepted = 0;

    for (int i = 0; i < 100000; ++i)
    {
        Stamped copy;

        if (store.read (copy))
        {
            ++accepted;
            ASSERT_TRUE (copy.isWhole());
        }
    }

    stop.store (true);
    writer.join();
    EXPECT_GT (accepted, 0u);
}
