#pragma once

#include "processor/SourceSlots.h"

namespace tonvo::test
{

/** A slot's decoded audio, or an empty buffer when the slot holds none. */
inline const juce::AudioBuffer<float>& audioOf (const SharedAudioBuffer& audio)
{
    static const juce::AudioBuffer<float> none;
    return audio != nullptr ? *audio : none;
}

} // namespace tonvo::test
