#pragma once

namespace tonvo::test
{

//==============================================================================
/** Counts every heap allocation the calling thread makes while the object lives, in
    this program and in every module it loads (a hosted plug-in's bundle too): the
    program's own malloc family, which a loaded module's calls resolve to, forwards to
    the C library's and counts on request. Under a sanitizer, which brings its own
    allocator, nothing is counted and available() is false. */
class CountMallocs
{
public:
    CountMallocs();
    ~CountMallocs();

    CountMallocs (const CountMallocs&) = delete;
    CountMallocs& operator= (const CountMallocs&) = delete;

    /** Allocations (malloc, calloc, realloc, aligned forms, operator new) so far. */
    long count() const noexcept;

    /** False where the counting allocator is not in the program. */
    static bool available() noexcept;
};

} // namespace tonvo::test
