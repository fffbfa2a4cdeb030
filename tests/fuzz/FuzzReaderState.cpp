// The Reader's saved state, as the host hands it to setStateInformation, on a Reader
// of a block of this run's own.
#include "FuzzSandbox.h"

#include "reader/plugin/ReaderAudioProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<ReaderAudioProcessor> reader;

    void closeReader()
    {
        reader.reset();   // releases the slot; the last holder removes the block
        framework.reset();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tonvo::fuzz::enterSandbox();
    framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    reader = std::make_unique<ReaderAudioProcessor> ("/TONVO_fuzz_reader." + std::to_string (::getpid()));
    std::atexit (closeReader);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    reader->setStateInformation (data, (int) std::min<std::size_t> (size, 0x7fffffff));

    // A slot move a restore asks for runs on the message thread: run it now.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (0);

    juce::MemoryBlock written;
    reader->getStateInformation (written);
    return 0;
}
