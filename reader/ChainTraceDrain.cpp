#include "reader/ChainTraceDrain.h"

#include "platform/trace/ChainReaderFormat.h"
#include "platform/trace/ChainTraceFiles.h"

#include <vector>

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::TraceRing;

namespace tonvo::reader
{

namespace
{
    /** The records of one drain: 4.5 MB, so made at the first drain rather than with the
        module, shared by every Reader of the process and freed when the module goes. */
    std::span<ChainTraceRecord> drainBuffer()
    {
        static std::vector<ChainTraceRecord> buffer (TraceRing::capacity);
        return buffer;
    }
}

std::mutex& ChainTraceDrain::processLock()
{
    static std::mutex lock;
    return lock;
}

std::string ChainTraceDrain::collect (TraceRing& ring, std::span<ChainTraceRecord> buffer)
{
    const auto moved = (std::size_t) ring.drainReady (buffer);
    const auto dropped = ring.getDropped();
    std::string text;

    if (moved == 0 && dropped == lastDropped)
        return text;

    for (std::size_t i = 0; i < moved; ++i)
        platform::appendChainReaderLine (text, buffer[i]);

    // A counter below the last one was reset since (a new take, another Reader's
    // prepare): all it holds now is new.
    if (dropped > lastDropped)
        platform::appendChainReaderDropLine (text, dropped - lastDropped);
    else if (dropped < lastDropped && dropped != 0)
        platform::appendChainReaderDropLine (text, dropped);

    lastDropped = dropped;
    return text;
}

void ChainTraceDrain::drainToFile (TraceRing& ring)
{
    const std::scoped_lock lock (processLock());
    const auto text = collect (ring, drainBuffer());

    // The file is opened only when there is something to write.
    if (! text.empty())
        platform::ChainTraceFiles::appendToReaderFile (text);
}

} // namespace tonvo::reader
