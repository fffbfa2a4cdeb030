/*
 * Serves a source's samples as forward-only readings, and runs one whole reading block by block
 * through a consumer. The in-memory source gives each reader its own position over one shared
 * buffer, so readings don't disturb each other. The block pass trusts the source's stated length,
 * not the reader, to decide whether the reading is complete.
 */
#include "processor/SourceAudio.h"

#include <algorithm>

namespace tonvo::processor
{

namespace
{
    class BufferReader final : public SourceReader
    {
    public:
        explicit BufferReader (const juce::AudioBuffer<float>& samples)
            : buffer (samples)
        {}

        int read (float* const* destination, int count) override
        {
            // Clamped to what is left: with 300 samples and 200 asked for, position 0 gives 200,
            // position 200 gives 100 and position 300 gives 0.
            const int n = std::max (0, std::min (count, buffer.getNumSamples() - position));

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                std::copy_n (buffer.getReadPointer (ch, position), n, destination[ch]);

            position += n;
            return n;
        }

        bool failed() const override { return false; }

    private:
        // Refers to the source's own buffer, so the source must outlive the reader.
        const juce::AudioBuffer<float>& buffer;
        int position = 0;
    };
}

//==============================================================================
BufferSourceAudio::BufferSourceAudio (juce::AudioBuffer<float> samples, double rate)
    : SourceAudio (samples.getNumChannels(), samples.getNumSamples(), rate)
    , buffer (std::move (samples))
{
}

std::unique_ptr<SourceReader> BufferSourceAudio::createReader() const
{
    return std::make_unique<BufferReader> (buffer);
}

//==============================================================================
bool readSourceInBlocks (const SourceAudio& source, int blockSize, const SourceBlockConsumer& consume)
{
    const int channels = source.getNumChannels();
    const auto length = source.getNumSamples();

    // Nothing to read counts as a complete reading: the consumer isn't called.
    if (channels < 1 || length < 1 || blockSize < 1)
        return true;

    juce::AudioBuffer<float> block (channels, blockSize);
    const auto reader = source.createReader();
    std::int64_t done = 0;

    while (done < length)
    {
        const int wanted = (int) std::min ((std::int64_t) blockSize, length - done);
        const int got = reader->read (block.getArrayOfWritePointers(), wanted);

        if (got <= 0)
            break;

        // The pointers lead into a block the next read overwrites, so a consumer must copy what it
        // keeps.
        consume (block.getArrayOfReadPointers(), channels, done, got);
        done += got;
    }

    return done == length && ! reader->failed();
}

} // namespace tonvo::processor
