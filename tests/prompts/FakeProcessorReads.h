#pragma once

#include "prompts/ProcessorReads.h"

#include <array>

namespace tonvo::test
{

//==============================================================================
/** A processor whose 32 Reader slots a case fills by hand; counts its reads. */
struct FakeProcessorReads final : prompts::ProcessorReads
{
    ChannelMeasurement getChannelMeasurement (int slot) const override
    {
        ++reads;
        return slot >= 0 && slot < 32 ? channels[(std::size_t) slot] : ChannelMeasurement();
    }

    /** Slot `slot` live under the name (empty: a Reader that published none). */
    FakeProcessorReads& live (int slot, const juce::String& name)
    {
        auto& channel = channels[(std::size_t) slot];
        channel.present = true;
        channel.channelName = name;
        return *this;
    }

    std::array<ChannelMeasurement, 32> channels;
    mutable int reads = 0;
};

} // namespace tonvo::test
