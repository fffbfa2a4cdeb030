/*
 * Checks a store of two slots in which each publication fills the slot not being read and then
 * makes it the active one. Every slot has a counter that is odd while a write is held and even
 * otherwise, and a read that keeps meeting an odd one gives up with false. The tests run on one
 * thread, holding a write open by hand to stand for a writer caught midway.
 */
#include "platform/lockfree/SequencedDoubleBuffer.h"

#include <gtest/gtest.h>

using tonvo::platform::SequencedDoubleBuffer;

namespace
{
    struct Reading
    {
        float level = -70.0f;
        int count = 0;
    };
}

TEST (SequencedDoubleBuffer, ReadsTheInitialValueThenEachPublication)
{
    SequencedDoubleBuffer<Reading> store (Reading { -70.0f, 0 });
    Reading copy;

    ASSERT_TRUE (store.read (copy));
    EXPECT_EQ (copy.level, -70.0f);

    store.publish ({ -12.5f, 1 });
    ASSERT_TRUE (store.read (copy));
    EXPECT_EQ (copy.level, -12.5f);
    EXPECT_EQ (store.activeIndex(), 1);

    store.publish ({ -6.0f, 2 });
    ASSERT_TRUE (store.read (copy));
    EXPECT_EQ (copy.count, 2);
    EXPECT_EQ (store.activeIndex(), 0);
}

TEST (SequencedDoubleBuffer, GivesUpAfterFourAttemptsWhileAWriteIsHeld)
{
    SequencedDoubleBuffer<Reading> store;
    store.publish ({ -3.0f, 7 });
    Reading copy { 1.0f, 99 };

    {
        SequencedDoubleBuffer<Reading>::HeldWrite held (store);
        EXPECT_EQ (store.sequenceOf (store.activeIndex()) & 1u, 1u);
        EXPECT_FALSE (store.read (copy));
        // A failed read leaves the caller's 99 in place, so an old copy may still be used.
        EXPECT_EQ (copy.count, 99);   // untouched
    }

    ASSERT_TRUE (store.read (copy));
    EXPECT_EQ (copy.count, 7);
}

TEST (SequencedDoubleBuffer, ResetNeverLowersACounter)
{
    SequencedDoubleBuffer<Reading> store;

    for (int i = 0; i < 5; ++i)
        store.publish ({ (float) i, i });

    // A counter that fell back could repeat a number that a reader had already noted, hiding the
    // change from it.
    const auto before0 = store.sequenceOf (0), before1 = store.sequenceOf (1);
    store.reset (Reading {});

    EXPECT_GT (store.sequenceOf (0), before0);
    EXPECT_GT (store.sequenceOf (1), before1);
    EXPECT_EQ (store.sequenceOf (0) & 1u, 0u);
    EXPECT_EQ (store.sequenceOf (1) & 1u, 0u);
    // Five publications went to slots 1, 0, 1, 0, 1, so the reset really moved the index back.
    EXPECT_EQ (store.activeIndex(), 0);

    Reading copy;
    ASSERT_TRUE (store.read (copy));
    EXPECT_EQ (copy.count, 0);
}
