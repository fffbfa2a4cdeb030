/*
 * Replaces the program's malloc family with wrappers that pass each request on to glibc's __libc_
 * functions, noting allocations on the way. A CountMallocs object zeroes the shared total and
 * raises a flag for its own thread; its destructor lowers the flag. Sanitizer builds leave the
 * wrappers out, so the total stays 0.
 */
#include "tests/hosting/strict/MallocCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TONVO_COUNT_MALLOCS 0
#else
 #define TONVO_COUNT_MALLOCS 1
#endif

namespace
{
    // Static TLS of the program itself: reading it never allocates.
    thread_local bool counting = false;
    std::atomic<long> allocations { 0 };

    inline void note() noexcept
    {
        // A failed request counts too, since this runs before the forwarding call. Relaxed order
        // is enough: the total publishes no other data.
        if (counting)
            allocations.fetch_add (1, std::memory_order_relaxed);
    }
}

#if TONVO_COUNT_MALLOCS
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)                  { note(); return __libc_malloc (size); }
    void* calloc (std::size_t count, std::size_t size) { note(); return __libc_calloc (count, size); }
    void* realloc (void* p, std::size_t size)        { note(); return __libc_realloc (p, size); }
    void free (void* p)                              { __libc_free (p); }
    void* memalign (std::size_t alignment, std::size_t size) { note(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (std::size_t alignment, std::size_t size) { note(); return __libc_memalign (alignment, size); }
    void* valloc (std::size_t size)                  { note(); return __libc_valloc (size); }
    void* pvalloc (std::size_t size)                 { note(); return __libc_pvalloc (size); }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        // Zero fails the first test; 24 passes it but fails the second, as 24 & 23 is 16. Refused
        // calls are not counted and leave *out untouched.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        note();
        void* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *out = p;
        return 0;
    }
}
#endif

namespace tonvo::test
{
    // The total is shared by all threads, so a second object restarts the first one's count; keep
    // one alive at a time.
    CountMallocs::CountMallocs()                  { allocations = 0; counting = true; }
    CountMallocs::~CountMallocs()                 { counting = false; }
    long CountMallocs::count() const noexcept     { return allocations.load(); }
    bool CountMallocs::available() noexcept       { return TONVO_COUNT_MALLOCS != 0; }
}
