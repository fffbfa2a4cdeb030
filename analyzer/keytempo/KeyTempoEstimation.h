#pragma once

#include "analyzer/MeasurementTexts.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tonvo::analyzer
{

//==============================================================================
/** The estimated tempo of a buffer. */
struct TempoEstimate
{
    float bpm = 0.0f;           ///< beats per minute, 50..220 when valid
    float confidence = 0.0f;    ///< 0..1, from the strength of the beat's autocorrelation
    bool valid = false;         ///< a tempo was found
};

/** The estimated musical key of a buffer. */
struct KeyEstimate
{
    std::string keyName = tonvo::analyzer::texts::unknownKey;   ///< tonic and mode ("A minor"), or "Unknown"
    float confidence = 0.0f;            ///< 0..1, from the winning key's lead over the next best
    bool valid = false;                 ///< a key was found
};

//==============================================================================
/** Estimates the tempo of a decoded buffer from the autocorrelation of its onset curve
    (5-ms frames, 50 to 220 BPM): the rise of the level from frame to frame in four
    bands, each level taken over 45 ms centred on its frame. Only the first two channels
    are used; a buffer under 200 frames (1 s), without a channel or with no positive rate
    gives no tempo, and so does a steady tone.
    Allocates its work buffers: for background and message threads, never the audio thread. */
TempoEstimate estimateTempo (const float* const* channels, int numChannels, int numSamples, double sampleRate);

/** Estimates the key of a decoded buffer: a chroma vector from frames of 4096 samples at
    48 kHz (the same duration at other rates; up to 128 of them at 48 kHz and below, fewer
    as they lengthen) spread over the whole buffer, correlated with the 24 major and minor
    key profiles. Only the first two channels are used; a buffer shorter than one frame
    gives "Unknown".
    Allocates its work buffers: for background and message threads, never the audio thread. */
KeyEstimate estimateKey (const float* const* channels, int numChannels, int numSamples, double sampleRate);

/** The Pearson correlation of two 12-value profiles; 0 when either is flat (a sum of
    squared deviations not above 1e-20). */
double keyProfileCorrelation (const std::array<double, 12>& a, const std::array<double, 12>& b) noexcept;

/** The mono sample at `index`: the mean of left and right when two channels are given and
    right is present, else left; 0 without a left channel. */
float monoSample (const float* const* channels, int numChannels, int index) noexcept;

//==============================================================================
/** estimateTempo over a stream, fed block by block in order: a long file is measured
    while it is decoded, keeping only its 5-ms onset energies (about 80 MB for two
    hours of audio), never its samples. The estimate is exactly estimateTempo's of the
    samples pushed, wherever the blocks were cut.
    For background threads (it allocates as the stream grows). */
class TempoEstimator
{
public:
    /** A stream at the rate; `expectedSamples` (0 when unknown) sizes its list ahead. */
    explicit TempoEstimator (double sampleRate, std::int64_t expectedSamples = 0);

    /** The next samples of the first two of the given channels (as estimateTempo reads
        them). */
    void push (const float* const* channels, int numChannels, int numSamples);

    /** The tempo of everything pushed so far. */
    TempoEstimate estimate() const;

private:
    /** One stage of the band split (the same filter estimateTempo runs). */
    struct Stage
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;
        double process (double x) noexcept;
    };

    static constexpr int numBands = 4;

    double sampleRate;
    int hop = 1;
    std::array<Stage, numBands - 1> lowPass, highPass;
    std::array<double, numBands> hopEnergy {};
    int samplesInHop = 0;
    std::vector<double> energies; // numBands per complete hop
};

/** estimateKey over a stream whose length is known before it starts (its frames are
    spread over the whole of it), fed block by block in order: only the mono samples of
    its key frames are kept (at most 524,288 of them at any rate). The estimate is
    exactly estimateKey's of the same samples; a stream that ends early leaves the
    frames it never reached silent.
    For background threads. */
class KeyEstimator
{
public:
    /** A stream of `totalSamples` at the rate. */
    KeyEstimator (double sampleRate, std::int64_t totalSamples);

    /** The next samples of the first two of the given channels. */
    void push (const float* const* channels, int numChannels, int numSamples);

    /** The key of the whole stream. */
    KeyEstimate estimate() const;

private:
    double sampleRate;
    int frameLength = 0;
    std::vector<std::int64_t> frameStarts; // ascending
    std::vector<float> frameSamples;       // frameLength mono samples per frame
    std::size_t firstOpenFrame = 0;        // frames before it are complete
    std::int64_t position = 0;
};

//==============================================================================
/** The tempo decision on an onset autocorrelation, apart from the audio: `autocorrelation`
    is indexed by lag in frames and holds at least maxLag + 1 values; lags minLag..maxLag
    are candidates. Picks the strongest lag (the shortest on ties), refines it between its
    neighbours, and doubles a tempo of at most 78 BPM when the half lag holds at least 0.72
    of the best correlation. */
TempoEstimate tempoFromAutocorrelation (const std::vector<double>& autocorrelation, int minLag, int maxLag,
                                        double frameSeconds);

/** The key decision on a 12-bin chroma vector (C first, any scale), apart from the
    audio: the best of the 24 rotated profiles, "Unknown" below a correlation of 0.15. */
KeyEstimate keyFromChroma (const std::array<double, 12>& chroma);

/** The key profiles, from the tonic upwards in semitones. */
extern const std::array<double, 12> majorKeyProfile;
extern const std::array<double, 12> minorKeyProfile;

} // namespace tonvo::analyzer
