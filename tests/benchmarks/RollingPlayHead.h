#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace tonvo::test
{

/** A playing host transport that a benchmark moves by hand, block by block. */
struct RollingPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setIsPlaying (true);
        return info;
    }

    std::int64_t position = 0;   ///< timeline sample of the next block
};

} // namespace tonvo::test
