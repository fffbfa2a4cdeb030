#pragma once

#include "platform/trace/TraceRing.h"
#include "tests/support/TestSandbox.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace tonvo::test
{

/** Puts the ring where no single-threaded call can: a producer stuck mid-write, a
    drainer mid-read, a push in flight across a reset. */
struct TraceRingTestAccess
{
    static void setState (platform::TraceRing& ring, std::size_t slot, std::uint32_t state) { ring.states[slot].store (state); }
    static std::uint32_t state (const platform::TraceRing& ring, std::size_t slot) { return ring.states[slot].load(); }
    static void enterPush (platform::TraceRing& ring) { ring.pushesInFlight.fetch_add (1); }
    static void leavePush (platform::TraceRing& ring) { ring.pushesInFlight.fetch_sub (1); }
    static bool isResetting (const platform::TraceRing& ring) { return ring.resetting.load(); }
};

/** The module's process-wide ring, put back as created (empty, disabled, filter on for
    generation 0) after every case that asked for it. */
inline platform::TraceRing& sandboxedTraceRing()
{
    static const bool registered = []
    {
        TestSandbox::addResetHook ([]
        {
            auto& ring = platform::traceRing();
            ring.reset();
            ring.setEnabled (false);
            ring.setGenerationFilter (true, 0);
        });
        return true;
    }();

    (void) registered;
    return platform::traceRing();
}

/** A ring of a case's own (4.5 MB: too large for the stack). */
inline std::unique_ptr<platform::TraceRing> makeTraceRing (bool enabled = true)
{
    auto ring = std::make_unique<platform::TraceRing>();
    ring->setEnabled (enabled);
    ring->setGenerationFilter (false, 0);
    return ring;
}

/** A record of one stage of a chain, stamp 1, unit "LUFS". */
inline platform::ChainTraceRecord traceRecord (std::uint32_t generation, double value, platform::TraceHop hop = platform::TraceHop::PRODUCER,
                                               const char* source = "chip:4", const char* metric = "integrated_lufs",
                                               std::uint32_t sequence = 0)
{
    platform::ChainTraceRecord record;
    record.generation = generation;
    record.stamp = 1;
    record.hop = (std::uint8_t) hop;
    record.setSource (source);
    record.setMetric (metric);
    record.setUnit ("LUFS");
    record.value = value;
    record.sequence = sequence;
    return record;
}

/** The case's application-data folder "TONVO" (not created). */
inline std::filesystem::path applicationDataFolder()
{
    return TestSandbox::caseFolder() / "config" / "TONVO";
}

/** A file's bytes; empty when it cannot be read. */
inline std::string fileContents (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace tonvo::test
