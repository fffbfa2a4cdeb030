#pragma once

#include "platform/trace/TraceRing.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <string>

namespace tonvo::reader
{

//==============================================================================
/** One Reader's part in moving its process's chain-trace records out of the ring and
    into "chain_reader.tsv", where the main plug-in's chain check reads them.

    Every Reader that traces drains the one ring of its process, so a record is written
    once, by whichever Reader drains first. What the ring refused is reported as a drop
    line carrying the count since this Reader's previous drain.

    Threads: the drains of all Readers of a process, and the ring resets of their
    prepares, are kept apart by processLock(). Their timers share the message thread,
    but a host may prepare or destroy a Reader on a thread of its own.
*/
class ChainTraceDrain
{
public:
    /** The lock around every drain and every ring reset of this process's Readers. */
    static std::mutex& processLock();

    /** Moves the ready records of `ring` into `buffer` and returns their record lines,
        then a drop line when the ring's dropped counter moved since the previous call
        (up by the difference; down, after a reset, by its new value unless that is 0).
        Empty when nothing arrived and the counter did not move. The caller holds
        processLock() when the ring is shared. */
    std::string collect (platform::TraceRing& ring, std::span<platform::ChainTraceRecord> buffer);

    /** Collects through the process's drain buffer under processLock() and appends the
        lines to "chain_reader.tsv" in the application-data folder. Lines that cannot be
        written are lost; the drop count moves on all the same. */
    void drainToFile (platform::TraceRing& ring);

    /** The ring's dropped counter as the last collect saw it. */
    std::uint64_t lastDroppedCount() const noexcept { return lastDropped; }

private:
    std::uint64_t lastDropped = 0;
};

} // namespace tonvo::reader
