#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace tonvo::processor
{

//==============================================================================
/**
    Decodes a whole stem or reference file into memory, keeping every channel of the
    file and at most 345,600,000 samples per channel (2 hours at 48 kHz). WAV, AIFF,
    FLAC and Ogg Vorbis are read by the framework's readers; MP3 by libmpg123, a
    decoder kept under fuzzing, in place of the framework's own.

    The file is untrusted. Only a regular file (or a link to one) is opened, and
    without blocking, so a pipe named like an audio file cannot stall the caller. The
    buffer grows as samples arrive, within the memory the system can give, instead of
    trusting the length a header claims: a header that claims more audio than the file
    can hold is refused, and a file whose samples stop well before its claimed length
    has ended early and fails.

    Decoding blocks the calling thread for the time of the read and takes no lock;
    several decodes may run at once on different decoders.
*/
class AudioFileDecoder
{
public:
    /** Samples per channel kept at most. */
    static constexpr std::int64_t maximumSamplesPerChannel = 345'600'000;

    /** Silent samples per channel a decoder may still hand out after the whole file has
        been read (what its buffers can hold of highly compressed silence). Past that,
        the samples the header claims are not in the file: it ended early. */
    static constexpr std::int64_t maximumSamplesAfterTheFileEnds = 1 << 24;

    /** Larger samples are no audio a file can mean (a float file's damage reaches
        1e38, whose square overflows every sum of the analysis). */
    static constexpr float largestMeasurableSample = 1.0e6f;

    /** How a decode ended. */
    enum class Outcome
    {
        decoded,    ///< audio holds the file
        refused,    ///< not opened (missing, a folder, a pipe, unknown or broken format,
                    ///< empty, implausible header, no memory): nothing was decoded
        failed      ///< the format's reader gave up part way through the decode, or the
                    ///< file ended early
    };

    /** A decode's result. */
    struct Result
    {
        Outcome outcome = Outcome::refused;   ///< see Outcome
        juce::AudioBuffer<float> audio;       ///< the file's channels and samples when decoded
        double sampleRate = 0.0;              ///< the file's rate, Hz, when decoded
        /** Samples that were not finite or beyond +-largestMeasurableSample: held as
            silence, as the engine measures such samples from a host. */
        std::int64_t unmeasurableSamples = 0;
    };

    /** A decoder with the formats above. */
    AudioFileDecoder();

    /** Decodes the file from its first sample. */
    Result decode (const juce::File& file);

private:
    juce::AudioFormatManager formatManager;
};

} // namespace tonvo::processor
