#pragma once

namespace tonvo::test
{

//==============================================================================
/** Counts the allocations the calling thread makes while the object lives, through a
    hook on the global operator new. A binary gets the hook by using this class (the
    replacement operators live in the same object file); other binaries keep the
    standard allocator. The hook forwards to malloc and counts only on request, so the
    rest of the binary runs as usual, sanitizers included.
*/
class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();

    CountAllocations (const CountAllocations&) = delete;
    CountAllocations& operator= (const CountAllocations&) = delete;

    /** Allocations counted so far. */
    long count() const noexcept;
};

} // namespace tonvo::test
