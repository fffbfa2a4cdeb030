/*
 * Reads the processor afresh on each call and hands the channel number on as given, without a
 * range check here.
 */
#include "chat/ProcessorHeaderReadings.h"

#include "processor/TonvoAudioProcessor.h"

namespace tonvo::chat
{

juce::String ProcessorHeaderReadings::masterAnalysisGenre() const
{
    return processor.getMasterAnalysis().genre;
}

juce::String ProcessorHeaderReadings::channelName (int channel) const
{
    return processor.getChannelMeasurement (channel).channelName;
}

} // namespace tonvo::chat
