#pragma once

#include <cstdint>

namespace tonvo::platform
{

class TraceRing;

//==============================================================================
/** Switching the chain trace on. Tracing is off unless the environment variable
    "TONVO_V2_CHAIN_TRACE" holds exactly "1"; any other value leaves a ring as it is.
*/
struct ChainTraceSwitch
{
    /** The variable that switches tracing on. */
    static constexpr const char* variableName = "TONVO_V2_CHAIN_TRACE";

    /** True when the variable holds exactly "1". */
    static bool isRequested() noexcept;

    /** The main plug-in's Analyze press, right after the capture generation was raised:
        when requested, resets the ring, lets only `generation` through, enables it and
        starts "chain_reader.tsv" afresh with its header line (a file that cannot be
        written is skipped silently). Returns whether tracing was switched on. */
    static bool armCapture (TraceRing& ring, std::uint32_t generation);

    /** A Reader's prepareToPlay: when requested, resets the ring, switches the generation
        filter off and enables it (the Reader re-targets the filter when it adopts a
        generation). Returns whether tracing was switched on. */
    static bool armReader (TraceRing& ring);
};

} // namespace tonvo::platform
