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
    tonvo::processor::SavedState::restore (sessionState, sourceLibrary, data, sizeInBytes);
}
