#pragma once

#include "processor/AudioFileDecoder.h"
#include "processor/SourceSlots.h"

namespace tonvo::test
{

/** A source's samples, read whole; an empty buffer for no source (or one that cannot
    be read to its end). For the short files of the tests only. */
inline juce::AudioBuffer<float> audioOf (const processor::SharedSourceAudio& audio)
{
    if (audio == nullptr)
        return {};

    juce::AudioBuffer<float> samples (audio->getNumChannels(), (int) audio->getNumSamples());
    const auto copy = [&] (const float* const* channels, int numChannels, std::int64_t first, int n)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            samples.copyFrom (ch, (int) first, channels[ch], n);
    };

    const bool whole = processor::readSourceInBlocks (*audio, 65536, copy);

    return whole ? samples : juce::AudioBuffer<float>();
}

/** What loading the file gives, with its samples read whole. */
struct WholeDecode
{
    processor::AudioFileDecoder::Outcome outcome = processor::AudioFileDecoder::Outcome::refused;
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    std::int64_t unmeasurableSamples = 0;
};

inline WholeDecode decodeWhole (const juce::File& file)
{
    const auto loaded = processor::AudioFileDecoder::load (file);
    WholeDecode result;
    result.outcome = loaded.outcome;

    if (loaded.audio != nullptr)
    {
        result.audio = audioOf (loaded.audio);
        result.sampleRate = loaded.audio->getSampleRate();
        result.unmeasurableSamples = loaded.audio->getUnmeasurableSamples();
    }

    return result;
}

} // namespace tonvo::test
