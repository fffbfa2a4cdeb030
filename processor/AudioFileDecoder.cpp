#include "processor/AudioFileDecoder.h"

#include "platform/AvailableMemory.h"

#include <cmath>
#include <memory>
#include <new>

namespace tonvo::processor
{

namespace
{
    /** Samples (of all channels together) that one byte of a compressed file can hold at
        most: far beyond what FLAC, Vorbis or MP3 reach even on digital silence, so only
        a length field that lies is refused. */
    constexpr double maximumSamplesPerCompressedByte = 16384.0;

    /** Share of the available memory one decode may take: the host, its other plug-ins
        and the offline analysis need the rest. */
    constexpr double decodeShareOfAvailableMemory = 0.75;

    bool storesPlainSamples (const juce::AudioFormatReader& reader)
    {
        const auto format = reader.getFormatName();
        return format.startsWith ("WAV") || format.startsWith ("AIFF");
    }

    /** False when the header claims more audio than the file can hold. */
    bool lengthFitsTheFile (const juce::AudioFormatReader& reader, std::int64_t length, std::int64_t fileBytes)
    {
        const double channelSamples = (double) length * (double) reader.numChannels;

        if (storesPlainSamples (reader))
            return channelSamples * (double) (std::max (8u, reader.bitsPerSample) / 8) <= (double) fileBytes;

        return channelSamples <= (double) fileBytes * maximumSamplesPerCompressedByte;
    }

    bool memoryAllows (double bytes)
    {
        const auto available = platform::AvailableMemory::bytes();
        return ! available || bytes <= (double) *available * decodeShareOfAvailableMemory;
    }
}

//==============================================================================
AudioFileDecoder::AudioFileDecoder()
{
    formatManager.registerBasicFormats();
}

AudioFileDecoder::Result AudioFileDecoder::decode (const juce::File& file)
{
    Result result;

    if (! file.existsAsFile())
        return result;

    const std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));

    if (reader == nullptr || reader->numChannels < 1 || ! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate))
        return result;

    const auto length = juce::jlimit ((std::int64_t) 0, maximumSamplesPerChannel, (std::int64_t) reader->lengthInSamples);
    const int channels = (int) reader->numChannels;

    if (length < 1 || ! lengthFitsTheFile (*reader, length, file.getSize()))
        return result;

    const double bytesNeeded = (double) length * (double) channels * (double) sizeof (float);

    if (! memoryAllows (bytesNeeded))
        return result;

    juce::AudioBuffer<float> audio;

    try
    {
        audio.setSize (channels, (int) length);
    }
    catch (const std::bad_alloc&)
    {
        return result;
    }

    if (! reader->read (audio.getArrayOfWritePointers(), channels, 0, (int) length))
    {
        result.outcome = Outcome::failed;
        return result;
    }

    result.outcome = Outcome::decoded;
    result.audio = std::move (audio);
    result.sampleRate = reader->sampleRate;
    return result;
}

} // namespace tonvo::processor
