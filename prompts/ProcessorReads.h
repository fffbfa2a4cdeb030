#pragma once

#include "processor/state/AnalysisRecords.h"

namespace tonvo::prompts
{

//==============================================================================
/** What the prompt builders read of the main processor, and nothing more: the builders
    and the chat state they fill are tested over a stand-in, and the product hands them
    the adapter over the processor (prompts/adapter/TonvoProcessorReads.h). Each read
    returns a copy; none fails.

    Threads: message thread, like every prompt builder.
*/
class ProcessorReads
{
public:
    virtual ~ProcessorReads() = default;

    /** The record of Reader slot 0..31: a live slot's consistent summary read (present,
        with its current channel name); otherwise, for slot 0, the master bus channel
        measured locally and named "Master Bus", and for any other slot a default record
        that is not present. */
    virtual ChannelMeasurement getChannelMeasurement (int slot) const = 0;
};

} // namespace tonvo::prompts
