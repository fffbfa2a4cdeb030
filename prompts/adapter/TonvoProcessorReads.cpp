/*
 * Answers the prompt builders' questions by passing each call on to the processor or to its
 * snapshots, sources, session or master part. The adapter keeps no results of its own, so every
 * call asks again and two calls may see different states. Two members do slightly more than
 * forward: the reference slots are reduced to three flags, and the key check asks ApiKeyState
 * instead of the processor.
 */
#include "prompts/adapter/TonvoProcessorReads.h"

#include "processor/ApiKeyState.h"
#include "processor/TonvoAudioProcessor.h"

using tonvo::processor::AudioAnalysis;
using tonvo::processor::ChannelMeasurement;

namespace tonvo::prompts
{

// Const covers only this adapter: the processor is held by reference, so the compiler would not
// stop a const member from changing it.
ChannelMeasurement TonvoProcessorReads::getChannelMeasurement (int slot) const
{
    return processor.getChannelMeasurement (slot);
}

AudioAnalysis TonvoProcessorReads::getMasterAnalysis() const
{
    return processor.getMasterAnalysis();
}

// Each part copies under its own lock (a state restore may write them from a host thread).
std::optional<AudioAnalysis> TonvoProcessorReads::masteringSnapshot() const
{
    return processor.snapshots().getMasteringSnapshot();
}

std::optional<AudioAnalysis> TonvoProcessorReads::fullMixSnapshot() const
{
    return processor.snapshots().getFullMixSnapshot();
}

std::array<bool, 3> TonvoProcessorReads::referenceSlotsLoaded() const
{
    // Fetched once before the loop, so all three flags come from the same call.
    const auto slots = processor.sources().getReferenceSlots();
    std::array<bool, 3> loaded {};

    // The bound is the size of the result, so the slots must hold at least three entries.
    for (std::size_t i = 0; i < loaded.size(); ++i)
        loaded[i] = slots[i].loaded;

    return loaded;
}

juce::String TonvoProcessorReads::buildReferenceTracksSection (float loudnessAnchor) const
{
    return processor.buildReferenceTracksSection (loudnessAnchor);
}

bool TonvoProcessorReads::hasApiKey() const
{
    // Only the stored flag leaves here; the key itself is not handed to the builders.
    return tonvo::processor::ApiKeyState::current().stored;
}

void TonvoProcessorReads::countLegacyPrompt()
{
    processor.session().countLegacyPrompt();
}

juce::String TonvoProcessorReads::getBaselineMaster() const
{
    return processor.session().getBaselineMaster();
}

// Test and store travel as one call. Splitting them into a get and a store here would let another
// write slip in between.
bool TonvoProcessorReads::storeBaselineMasterIfEmpty (const juce::String& readings)
{
    return processor.session().storeBaselineMasterIfEmpty (readings);
}

// The session copies each baseline in and out under its lock, held for nothing else.
juce::String TonvoProcessorReads::getBaselineStem (int chip) const
{
    return processor.session().getBaselineStem (chip);
}

bool TonvoProcessorReads::storeBaselineStemIfEmpty (int chip, const juce::String& report)
{
    return processor.session().storeBaselineStemIfEmpty (chip, report);
}

juce::String TonvoProcessorReads::getBaselineFullMix() const
{
    return processor.session().getBaselineFullMix();
}

bool TonvoProcessorReads::storeBaselineFullMixIfEmpty (const juce::String& report)
{
    return processor.session().storeBaselineFullMixIfEmpty (report);
}

juce::StringArray TonvoProcessorReads::getDismissedAdvice() const
{
    return processor.getDismissedAdvice();
}

void TonvoProcessorReads::storeFullMixSnapshot()
{
    processor.storeFullMixSnapshot();
}

bool TonvoProcessorReads::isChannelLive (int slot) const
{
    return processor.isChannelLive (slot);
}

int TonvoProcessorReads::countLiveChannels() const
{
    return processor.countLiveChannels();
}

bool TonvoProcessorReads::transportPlaying() const
{
    return processor.master().isTransportPlaying();
}

juce::String TonvoProcessorReads::getGenre() const
{
    return processor.getGenre();
}

// Each event list is copied under the pump's own lock.
juce::String TonvoProcessorReads::buildCrossChannelMaskingReport() const
{
    return processor.buildCrossChannelMaskingReport();
}

float TonvoProcessorReads::masterLraForPrompts() const
{
    // A relaxed load returns a whole value but sets no order with other reads, so it may belong to
    // a different moment than a getMasterAnalysis result taken beside it.
    return processor.master().meters().lraForPrompts.load (std::memory_order_relaxed);
}

} // namespace tonvo::prompts
