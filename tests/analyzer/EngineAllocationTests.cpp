#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

using namespace tonvo::test;

// A counting hook on the global allocator: while a thread counts, every allocation it
// makes is counted. Replacing operator new applies to the whole test binary, so the
// hook forwards to malloc and counts only on request.
namespace
{
    thread_local bool counting = false;
    std::atomic<long> allocations { 0 };

    void* allocate (std::size_t size, std::size_t alignment = 0)
    {
        if (counting)
            allocations.fetch_add (1, std::memory_order_relaxed);

        void* p = nullptr;

        if (alignment > alignof (std::max_align_t))
            p = std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
        else
            p = std::malloc (size == 0 ? 1 : size);

        return p;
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

TEST (EngineAllocation, TheHookCountsAllocations)
{
    CountAllocations hook;
    auto* p = new std::vector<int> (100);
    delete p;
    EXPECT_GE (hook.count(), 2);
}

// A take that runs past its capacity fills and then refuses every list: the whole of
// process, refresh included, must still allocate nothing once prepared.
TEST (EngineAllocation, ProcessAllocatesNothingAfterPrepare)
{
    constexpr double rate = 48000.0;
    MeasurementCoreV2::Config config;
    config.capacitySeconds = 2;

    StereoSignal signal = noise (-20.0, 4.0, rate, true, 21);
    signal.append (silence (1.0, rate));

    // Clicks to drive the hit detector through attacks, decays and tails.
    for (std::int64_t i = (std::int64_t) rate; i < signal.size(); i += 6000)
        signal.left[(std::size_t) i] = signal.right[(std::size_t) i] = 0.9f;

    MeasurementCoreV2 engine;
    engine.prepare (rate, 2, config);

    CaptureIdentity id;
    id.sourceId = "reader-slot-31";
    id.transportStartSample = 0;

    {
        CountAllocations hook;
        engine.reset (id);

        for (int round = 0; round < 3; ++round)
            feed (engine, signal, 511);

        EXPECT_EQ (hook.count(), 0);
    }

    const auto s = engine.buildSnapshot();
    EXPECT_NE (s.confidenceReasonMask & reasonBit (ConfidenceReason::truncated), 0u);
    EXPECT_GT (engine.liveSnapshot().sampleCount, 3u * 4u * 48000u);
}
