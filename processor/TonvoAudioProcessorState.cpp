// TonvoAudioProcessor: the state saved with the project, which is the session and the
// source library's.

#include "processor/TonvoAudioProcessor.h"

#include "processor/SavedState.h"

void TonvoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    tonvo::processor::SavedState::write (sessionState, sourceLibrary, destData);
}

void TonvoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto reload = tonvo::processor::SavedState::restore (sessionState, sourceLibrary, data, sizeInBytes);

    if (reload.isEmpty())
        return;

    // Decoded on a job of the processor's (the destructor stops it at its next read),
    // so that a project naming huge files never holds up the host's window.
    launchJob ([this, reload = std::move (reload)] (const tonvo::platform::BackgroundJobs::Job& job)
    {
        reload.run (sourceLibrary, [&job] { return job.shouldStop(); });
    });
}
