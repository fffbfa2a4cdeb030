/*
 * Replaces the global operator new and delete of the binary, so that allocations can be counted
 * while going to malloc and free as usual. Every form of new ends in allocate(), which adds to a
 * shared total only if the calling thread has its flag set. CountAllocations sets and clears that
 * flag, and so must be destroyed on the thread that made it.
 */
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
    // Per thread, so allocations of other threads during a count stay out of the total.
    thread_local bool counting = false;
    std::atomic<long> allocations { 0 };

    void* allocate (std::size_t size, std::size_t alignment = 0)
    {
        if (counting)
            allocations.fetch_add (1, std::memory_order_relaxed);

        // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
        // bytes at alignment 64 become 128.
        if (alignment > alignof (std::max_align_t))
            return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);

        // malloc (0) may return null, which operator new would take for a failure.
        return std::malloc (size == 0 ? 1 : size);
    }
}

namespace tonvo::test
{
    // The total is shared and starts again from zero here, so counts must not overlap.
    CountAllocations::CountAllocations()            { allocations = 0; counting = true; }
    CountAllocations::~CountAllocations()           { counting = false; }
    long CountAllocations::count() const noexcept   { return allocations.load(); }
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
