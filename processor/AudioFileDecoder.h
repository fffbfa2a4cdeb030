#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace tonvo::processor
{

//==============================================================================
/**
    Decodes a whole stem or reference file into memory, with the framework's basic
    formats (WAV, AIFF, FLAC, Ogg Vorbis, MP3), keeping every channel of the file and
    at most 345,600,000 samples per channel (2 hours at 48 kHz).

    The file is untrusted: a header that claims more audio than the file can hold, or
    a decode that would need more memory than the system can give, is refused before
    anything is allocated, so a damaged or hostile file cannot end the host.

    Decoding blocks the calling thread for the time of the read and takes no lock;
    several decodes may run at once on different decoders.
*/
class AudioFileDecoder
{
public:
    /** Samples per channel kept at most. */
    static constexpr std::int64_t maximumSamplesPerChannel = 345'600'000;

    /** How a decode ended. */
    enum class Outcome
    {
        decoded,    ///< audio holds the file
        refused,    ///< not opened (missing, a folder, unknown or broken format, empty,
                    ///< implausible header, no memory): nothing was decoded
        failed      ///< the format's reader gave up part way through the decode
    };

    /** A decode's result. */
    struct Result
    {
        Outcome outcome = Outcome::refused;   ///< see Outcome
        juce::AudioBuffer<float> audio;       ///< the file's channels and samples when decoded
        double sampleRate = 0.0;              ///< the file's rate, Hz, when decoded
    };

    /** A decoder with the basic formats registered. */
    AudioFileDecoder();

    /** Decodes the file from its first sample. */
    Result decode (const juce::File& file);

private:
    juce::AudioFormatManager formatManager;
};

} // namespace tonvo::processor
