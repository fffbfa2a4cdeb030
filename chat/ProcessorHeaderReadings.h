#pragma once

#include "chat/client/RequestHeaderPreparation.h"

class TonvoAudioProcessor;

namespace tonvo::chat
{

//==============================================================================
/** The request-header readings of the main processor: the genre of its master
    analysis and the channel names of its channel measurements (message thread). */
class ProcessorHeaderReadings final : public RequestHeaderReadings
{
public:
    explicit ProcessorHeaderReadings (TonvoAudioProcessor& processorToRead) noexcept : processor (processorToRead) {}

    juce::String masterAnalysisGenre() const override;
    juce::String channelName (int channel) const override;

private:
    TonvoAudioProcessor& processor;
};

} // namespace tonvo::chat
