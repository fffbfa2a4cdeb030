#include "prompts/adapter/TonvoProcessorReads.h"

#include "processor/TonvoAudioProcessor.h"

namespace tonvo::prompts
{

ChannelMeasurement TonvoProcessorReads::getChannelMeasurement (int slot) const
{
    return processor.getChannelMeasurement (slot);
}

} // namespace tonvo::prompts
