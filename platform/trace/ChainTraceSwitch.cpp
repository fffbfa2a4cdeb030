/*
 * Readies the trace ring for a new run and switches it on, leaving it untouched unless the
 * environment asks for tracing.
 */
#include "platform/trace/ChainTraceSwitch.h"

#include "platform/trace/ChainTraceFiles.h"
#include "platform/trace/TraceRing.h"
#include "platform/Environment.h"

namespace tonvo::platform
{

bool ChainTraceSwitch::isRequested() noexcept
{
    return platform::isEnvironmentSwitchOn (variableName);
}

bool ChainTraceSwitch::armCapture (TraceRing& ring, std::uint32_t generation)
{
    if (! isRequested())
        return false;

    ring.reset();
    ring.setGenerationFilter (true, generation);
    ring.setEnabled (true);
    ChainTraceFiles::startReaderFile();
    return true;
}

bool ChainTraceSwitch::armReader (TraceRing& ring)
{
    if (! isRequested())
        return false;

    ring.reset();
    // Hands the stored generation back unchanged, because setGenerationFilter writes it even when
    // the filter goes off.
    ring.setGenerationFilter (false, ring.getFilterGeneration());
    ring.setEnabled (true);
    return true;
}

} // namespace tonvo::platform
