#include "prompts/adapter/TonvoProcessorReads.h"

#include "processor/TonvoAudioProcessor.h"

namespace tonvo::prompts
{

ChannelMeasurement TonvoProcessorReads::getChannelMeasurement (int slot) const
{
    return processor.getChannelMeasurement (slot);
}

AudioAnalysis TonvoProcessorReads::getMasterAnalysis() const
{
    return processor.getMasterAnalysis();
}

// A state restore may write the stored analyses from a host thread, so they are copied
// under the lock that guards them.
std::optional<AudioAnalysis> TonvoProcessorReads::masteringSnapshot() const
{
    const juce::ScopedLock hold (processor.snapshotLock);
    return processor.hasMasteringSnapshot ? std::optional<AudioAnalysis> (processor.masteringSnapshot) : std::nullopt;
}

std::optional<AudioAnalysis> TonvoProcessorReads::fullMixSnapshot() const
{
    const juce::ScopedLock hold (processor.snapshotLock);
    return processor.hasFullMixSnapshot ? std::optional<AudioAnalysis> (processor.fullMixSnapshot) : std::nullopt;
}

std::array<bool, 3> TonvoProcessorReads::referenceSlotsLoaded() const
{
    const juce::ScopedLock hold (processor.sourceLock);
    std::array<bool, 3> loaded {};

    for (std::size_t i = 0; i < loaded.size(); ++i)
        loaded[i] = processor.referenceSlots[i].loaded;

    return loaded;
}

juce::String TonvoProcessorReads::buildReferenceTracksSection (float loudnessAnchor) const
{
    return processor.buildReferenceTracksSection (loudnessAnchor);
}

} // namespace tonvo::prompts
