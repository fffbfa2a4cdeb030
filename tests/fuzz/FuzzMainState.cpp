// The main plug-in's saved state, as the host hands it to setStateInformation, and
// what it writes back afterwards. The reload a restore gives back is dropped unrun,
// so the files the bytes name are never opened.
#include "processor/SavedState.h"
#include "processor/SourceLibrary.h"
#include "processor/state/SessionState.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace tonvo::processor;

    static SessionState session;
    static SourceLibrary sources;

    SavedState::restore (session, sources, data, (int) std::min<std::size_t> (size, 0x7fffffff));

    juce::MemoryBlock written;
    SavedState::write (session, sources, written);
    SavedState::restore (session, sources, written.getData(), (int) written.getSize());
    return 0;
}
