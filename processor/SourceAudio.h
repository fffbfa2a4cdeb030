#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace tonvo::processor
{

//==============================================================================
/** One reading of a source's samples from its first sample, block by block. Each
    reading is used by one thread; several readings of one source may run at once. */
class SourceReader
{
public:
    virtual ~SourceReader() = default;

    /** Up to `count` samples of each of the source's channels into `destination` (one
        pointer per channel); the number written, fewer than asked only at the end of
        the source, and 0 once it has ended. */
    virtual int read (float* const* destination, int count) = 0;

    /** True once the reading ended before the source's length: its file changed since
        it was loaded, or can no longer be read. */
    virtual bool failed() const = 0;
};

//==============================================================================
/**
    Audio as a stem or reference slot holds it: its format, and the means to read its
    samples again whenever a report analyses it, never the samples themselves. A
    two-hour file would take gigabytes as decoded samples; the analyses read it block
    by block instead, so what a slot keeps of a file is small.

    Immutable once made and shared by pointer: a report copies the pointer under the
    source lock and reads without it; a new file replaces the pointer.
*/
class SourceAudio
{
public:
    virtual ~SourceAudio() = default;

    /** The source's channels (1..8 for a file). */
    int getNumChannels() const noexcept { return numChannels; }
    /** Samples per channel. */
    std::int64_t getNumSamples() const noexcept { return numSamples; }
    /** The rate, Hz. */
    double getSampleRate() const noexcept { return sampleRate; }
    /** Samples of the file that were not finite or far beyond full scale (damage, or
        bytes that are not audio); every reading gives them as silence. */
    std::int64_t getUnmeasurableSamples() const noexcept { return unmeasurableSamples; }

    /** A new reading from the first sample. */
    virtual std::unique_ptr<SourceReader> createReader() const = 0;

protected:
    SourceAudio (int channels, std::int64_t samples, double rate, std::int64_t unmeasurable = 0) noexcept
        : numChannels (channels)
        , numSamples (samples)
        , sampleRate (rate)
        , unmeasurableSamples (unmeasurable)
    {}

private:
    int numChannels;
    std::int64_t numSamples;
    double sampleRate;
    std::int64_t unmeasurableSamples;
};

//==============================================================================
/** Samples that are already decoded, held in memory as they are (a buffer a caller
    already has, such as a test's signal). */
class BufferSourceAudio final : public SourceAudio
{
public:
    BufferSourceAudio (juce::AudioBuffer<float> samples, double sampleRate);

    /** The samples. */
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return buffer; }

    std::unique_ptr<SourceReader> createReader() const override;

private:
    juce::AudioBuffer<float> buffer;
};

//==============================================================================
/** What a pass hands each block: the channels' pointers, their number, the block's
    first sample within the source and its length. */
using SourceBlockConsumer = std::function<void (const float* const* channels, int numChannels,
                                                std::int64_t firstSample, int numSamples)>;

/** Reads the whole source once, in blocks of at most `blockSize` samples, and hands
    each to `consume` in order. False when the reading failed before the source's
    length (the blocks read until then have been handed on). */
bool readSourceInBlocks (const SourceAudio& source, int blockSize, const SourceBlockConsumer& consume);

/** A slot's audio, shared: null means none. */
using SharedSourceAudio = std::shared_ptr<const tonvo::processor::SourceAudio>;

} // namespace tonvo::processor
