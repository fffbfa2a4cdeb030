#pragma once

#include "processor/SourceAudio.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace tonvo::processor
{

//==============================================================================
/**
    Loads a stem or reference file: opens and screens it, reads it through once in
    blocks, and returns the means to read it again (SourceAudio), never its samples.
    WAV, AIFF and FLAC are decoded by libsndfile, Ogg Vorbis by libvorbisfile and MP3 by
    libmpg123: all are made for untrusted files and kept under fuzzing, where the
    framework's readers trusted chunk sizes and enumeration values they read.

    The file is untrusted. Only a regular file (or a link to one) is opened, and without
    blocking, so a pipe named like an audio file cannot stall the caller; the container
    is told by its first bytes, never by the file's name. A file whose header claims
    more audio than the file holds is refused, as is one outside the limits below, and
    one that ends well before its header's length has failed. The read-through counts
    the samples (compressed headers are not believed) and the samples that no audio can
    hold, which every later reading gives as silence.

    The file stays open while its SourceAudio lives, so a report reads the bytes that
    were loaded even when the file is renamed or replaced on disk meanwhile; a reading
    of a file that changed in place fails.

    Loading blocks the calling thread for the time of one read-through (a job's, never
    the message thread's) and takes no lock; several loads may run at once.
*/
class AudioFileDecoder
{
public:
    /** Samples per channel at most: two hours at 48 kHz. */
    static constexpr std::int64_t maximumSamplesPerChannel = 345'600'000;
    /** Seconds at most, at any rate (the work lists of the analyses grow with them). */
    static constexpr double maximumSeconds = 7200.0;
    /** The rates a file may have, Hz: no real file has another, and the analyses size
        their buffers from the rate. */
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 768000.0;
    /** Channels at most (the analyses use the first two). */
    static constexpr int maximumChannels = 8;

    /** Larger samples are no audio a file can mean: sixty decibels above full scale,
        where a float file's damage reaches far beyond (1e38, whose square overflows
        every sum of the analysis, or a million times full scale, whose peak and DC
        offset would be printed as if they were real). */
    static constexpr float largestMeasurableSample = 1000.0f;

    /** How a load ended. */
    enum class Outcome
    {
        decoded, ///< audio reads the file
        refused, ///< not loaded (missing, a folder, a pipe, unknown or broken format,
                 ///< empty, a header that lies, outside the limits, stopped): the slot
                 ///< stays as it was
        failed   ///< the decoder gave up part way through, or the file ended well
                 ///< before its header's length
    };

    /** A load's result. */
    struct Result
    {
        Outcome outcome = Outcome::refused;   ///< see Outcome
        SharedSourceAudio audio;              ///< the file, when decoded
    };

    /** Asked between reads; true ends the load as refused (the processor is going). */
    using StopCheck = std::function<bool()>;

    /** Loads the file (see the class description). */
    static Result load (const juce::File& file, const StopCheck& shouldStop = {});

    /** The most samples per channel a file at this rate may hold: two hours, and never
        more than maximumSamplesPerChannel. */
    static std::int64_t maximumSamplesAt (double sampleRate) noexcept;

    /** Whether a file of this many channels at this rate may be loaded. */
    static bool admitsFormat (int numChannels, double sampleRate) noexcept;
};

} // namespace tonvo::processor
