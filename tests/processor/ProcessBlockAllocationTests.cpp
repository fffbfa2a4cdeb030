#include "tests/processor/ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

using tonvo::test::ProcessorRig;

// A counting hook on the global allocator: while the test thread counts, every
// allocation it makes is counted. Replacing operator new applies to the whole test
// binary, so the hook forwards to malloc and counts only on request.
namespace
{
    thread_local bool counting = false;
    std::atomic<long> allocations { 0 };

    void* allocate (std::size_t size, std::size_t alignment = 0)
    {
        if (counting)
            allocations.fetch_add (1, std::memory_order_relaxed);

        if (alignment > alignof (std::max_align_t))
            return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);

        return std::malloc (size == 0 ? 1 : size);
    }

    struct CountAllocations
    {
        CountAllocations()  { allocations = 0; counting = true; }
        ~CountAllocations() { counting = false; }
        long count() const  { return allocations.load(); }
    };
}

void* operator new (std::size_t size)                                   { if (auto* p = allocate (size)) return p; throw std::bad_alloc(); }
void* operator new[] (std::size_t size)                                 { if (auto* p = allocate (size)) return p; throw std::bad_alloc(); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept   { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a)               { if (auto* p = allocate (size, (std::size_t) a)) return p; throw std::bad_alloc(); }
void* operator new[] (std::size_t size, std::align_val_t a)             { if (auto* p = allocate (size, (std::size_t) a)) return p; throw std::bad_alloc(); }
void operator delete (void* p) noexcept                                 { std::free (p); }
void operator delete[] (void* p) noexcept                               { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                    { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                  { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept               { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept             { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept  { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

TEST (ProcessBlockAllocation, TheHookCountsAllocations)
{
    CountAllocations hook;
    juce::String text ("the hook sees ");
    text << "this string grow well past its first allocation";
    EXPECT_GT (hook.count(), 0);
}

TEST (ProcessBlockAllocation, TheAudioThreadAllocatesNothingAfterPrepare)
{
    ProcessorRig rig;
    const auto music = rig.sine (997.0, 0.3);

    // Buffers and the play head's positions are made before counting starts.
    juce::AudioBuffer<float> buffer (2, rig.blockSize);
    juce::MidiBuffer midi;

    auto block = [&] (std::int64_t position, bool playing)
    {
        rig.playHead.set (position, playing, rig.sampleRate);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < rig.blockSize; ++i)
                buffer.setSample (ch, i, music (position + i, ch));

        rig.processor->processBlock (buffer, midi);
    };

    block (0, true);
    rig.processor->beginCaptureGeneration();    // a restart is applied by the next block

    CountAllocations hook;

    // Playing (with a capture restart and a meter reset at the start), stopped, a
    // locate, and playing again long enough for spectra, ERB frames and the Master Bus.
    std::int64_t position = 512;

    for (int b = 0; b < 400; ++b, position += rig.blockSize)
        block (position, true);

    for (int b = 0; b < 20; ++b)
        block (position, false);

    block (10, true);                           // playback restarts near the top: meters reset
    block (960000, true);                       // a locate

    for (int b = 0; b < 100; ++b)
        block (960000 + (b + 1) * rig.blockSize, true);

    EXPECT_EQ (hook.count(), 0);
}
