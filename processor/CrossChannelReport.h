#pragma once

#include "analyzer/crosschannel/BuildupAnalyser.h"
#include "analyzer/crosschannel/MaskingEngineV2.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace tonvo::processor
{

//==============================================================================
/** The cross-channel masking and buildup report: what the live analysers measured
    during the capture (directional masking between Reader channels over the whole
    capture, and buildup on the master with the channels that feed it), with the fixed
    paragraphs that tell the advice model how to read it, including a capture in which
    masking was not assessed and a measured negative result. Never empty. Pure text
    building over copies of the event lists.

    @param channelName  the display name of a Reader slot
*/
juce::String crossChannelMaskingReport (const std::vector<analyzer::MaskingEvent>& maskingEvents,
                                        const std::vector<analyzer::BuildupEvent>& buildupEvents,
                                        const std::function<juce::String (int slot)>& channelName);

} // namespace tonvo::processor
