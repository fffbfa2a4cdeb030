// TonvoAudioProcessor: the state saved with the project.

#include "processor/TonvoAudioProcessor.h"

#include "processor/SavedState.h"

void TonvoAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    tonvo::processor::SavedState::write (*this, destData);
}

void TonvoAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    tonvo::processor::SavedState::restore (*this, data, sizeInBytes);
}
