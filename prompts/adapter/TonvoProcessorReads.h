#pragma once

#include "prompts/ProcessorReads.h"

class TonvoAudioProcessor;

namespace tonvo::prompts
{

//==============================================================================
/** The prompt builders' reads of the real main processor: each one forwards to the
    processor's accessor or part of the same name. Keep it that thin, so that it can follow
    the processor's parts as they move. The processor must outlive it.
*/
class TonvoProcessorReads final : public ProcessorReads
{
public:
    explicit TonvoProcessorReads (TonvoAudioProcessor& processorToRead) noexcept : processor (processorToRead) {}

    processor::ChannelMeasurement getChannelMeasurement (int slot) const override;
    processor::AudioAnalysis getMasterAnalysis() const override;
    std::optional<processor::AudioAnalysis> masteringSnapshot() const override;
    std::optional<processor::AudioAnalysis> fullMixSnapshot() const override;
    std::array<bool, 3> referenceSlotsLoaded() const override;
    juce::String buildReferenceTracksSection (float loudnessAnchor) const override;
    bool hasApiKey() const override;
    void countLegacyPrompt() override;
    juce::String getBaselineMaster() const override;
    bool storeBaselineMasterIfEmpty (const juce::String& readings) override;
    juce::String getBaselineStem (int chip) const override;
    bool storeBaselineStemIfEmpty (int chip, const juce::String& report) override;
    juce::String getBaselineFullMix() const override;
    bool storeBaselineFullMixIfEmpty (const juce::String& report) override;
    juce::StringArray getDismissedAdvice() const override;
    void storeFullMixSnapshot() override;
    bool isChannelLive (int slot) const override;
    int countLiveChannels() const override;
    bool transportPlaying() const override;
    juce::String getGenre() const override;
    juce::String buildCrossChannelMaskingReport() const override;
    float masterLraForPrompts() const override;

private:
    TonvoAudioProcessor& processor;
};

} // namespace tonvo::prompts
