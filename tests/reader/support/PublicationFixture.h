/*
 * Gives the Reader tests a signal source and a fixture with a prepared publication that holds slot
 * 0 of a private block. Set-up claims the slot through the lease and only then prepares the
 * publication. Each publish draws the next audio block from the signal and hands it on with a play
 * head, and playing a run moves that play head on by one block length each time.
 */
#pragma once

#include "reader/ReaderPublication.h"

#include "tests/reader/support/ScratchBlock.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

namespace tonvo::test
{

inline constexpr double rate = 48000.0;
inline constexpr int blockLength = 512;
inline constexpr std::uint64_t readerOwnerId = 0x5EADE4;

inline reader::PlayHeadState playingAt (std::int64_t position)  { return { true, true, position }; }
inline reader::PlayHeadState stoppedAt (std::int64_t position)  { return { true, false, position }; }

//==============================================================================
/** Blocks of audio as a host hands them over: a 997 Hz sine in the first two
    channels and, in any further channels, full-scale noise that must never count. */
class TestSignal
{
public:
    // The pointers stay good because the sample vectors are never resized after this.
    explicit TestSignal (int channels, float amplitude = 0.1f)
        : samples ((size_t) channels, std::vector<float> (blockLength)), pointers ((size_t) channels), gain (amplitude)
    {
        for (size_t c = 0; c < samples.size(); ++c)
            pointers[c] = samples[c].data();
    }

    const float* const* next()
    {
        // The phase runs on from call to call, so the sine has no jump at block borders. Each call
        // overwrites the buffers the previous one returned.
        for (int i = 0; i < blockLength; ++i, ++phase)
        {
            const auto sine = gain * (float) std::sin (2.0 * std::numbers::pi * 997.0 * (double) phase / rate);

            for (size_t c = 0; c < samples.size(); ++c)
                samples[c][(size_t) i] = c < 2 ? sine : (std::rand() % 2 == 0 ? 1.0f : -1.0f);
        }

        return pointers.data();
    }

    int channels() const { return (int) samples.size(); }

private:
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
    float gain;
    std::int64_t phase = 0;
};

//==============================================================================
/** A Reader holding slot 0 of a scratch block, prepared at 48 kHz. */
class Publication : public testing::Test
{
protected:
    void SetUp() override
    {
        // The block is new and empty, so the first tick has to find a free slot, and that is slot
        // 0.
        ASSERT_EQ (lease.tick(), reader::SlotLease::Claim::freeSlot);
        ASSERT_EQ (lease.slot(), 0);
        publication.prepare (rate);
    }

    reader::ChannelSlot& slot (int index = 0) { return *memory.writableSlot (index); }

    void publish (const reader::PlayHeadState* playHead, TestSignal& signal)
    {
        publication.publish (signal.next(), signal.channels(), blockLength, playHead);
    }

    // Plays `blocks` contiguous blocks from `start`, the way a host transport does.
    void play (std::int64_t start, int blocks, TestSignal& signal)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // Positions follow without a gap: from start 0, block 2 begins at sample 1024.
            const auto head = playingAt (start + (std::int64_t) b * blockLength);
            publish (&head, signal);
        }
    }

    // The order of these members matters: the memory needs the name, the lease needs the memory,
    // and the publication needs memory, lease and ring. They are destroyed in reverse.
    FakeClock clock { 50000.0 };
    ScratchBlockName name;
    reader::ChannelSlotMemory memory { name.get() };
    reader::SlotLease lease { memory, readerOwnerId };
    std::unique_ptr<platform::TraceRing> ring = std::make_unique<platform::TraceRing>();
    reader::ReaderPublication publication { memory, lease, *ring };
    TestSignal stereo { 2 };
};

} // namespace tonvo::test
