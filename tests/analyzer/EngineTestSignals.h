/*
 * Builds repeatable stereo test signals and carries them to the engine or to a reference meter.
 * The generators return a StereoSignal whose pieces can be appended; feed() then streams it into
 * an engine the caller has prepared, while measure() does a whole run in one call. ReferenceMeter
 * passes the same samples to libebur128, so both measurements can be set side by side. Levels are
 * given in dB and lengths in seconds, both converted by the two small helpers.
 */
#pragma once

#include "analyzer/MeasurementCoreV2.h"

#include <ebur128.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/** Two channels of test audio, built by appending pieces. */
struct StereoSignal
{
    // Both vectors must have the same length: size() looks at the left one, and the consumers
    // index the right one with it.
    std::vector<float> left, right;

    std::int64_t size() const noexcept { return (std::int64_t) left.size(); }

    // Pieces are joined without a fade, so a join can be a step in the waveform. Returning the
    // signal itself lets calls be chained.
    StereoSignal& append (const StereoSignal& other)
    {
        left.insert (left.end(), other.left.begin(), other.left.end());
        right.insert (right.end(), other.right.begin(), other.right.end());
        return *this;
    }
};

// Amplitude, not power: -20 dB gives 0.1.
inline double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

// Rounds to the nearest sample, because truncating a product that lands just below a whole number
// would lose one.
inline std::int64_t samplesFor (double seconds, double rate) { return std::llround (seconds * rate); }

/** A sine of the given peak level in both channels. */
inline StereoSignal sine (double hz, double peakDbfs, double seconds, double rate, double phase = 0.0)
{
    StereoSignal s;
    const auto n = samplesFor (seconds, rate);
    const double amplitude = dbToGain (peakDbfs);
    s.left.resize ((std::size_t) n);

    // The angle is computed from the index, not accumulated, so rounding errors do not build up
    // over long signals. Each call starts at `phase`, so appended sines do not continue one
    // another by themselves.
    for (std::int64_t i = 0; i < n; ++i)
        s.left[(std::size_t) i] = (float) (amplitude * std::sin (2.0 * std::numbers::pi * hz * (double) i / rate + phase));

    s.right = s.left;
    return s;
}

/** Silence in both channels. */
inline StereoSignal silence (double seconds, double rate)
{
    StereoSignal s;
    s.left.assign ((std::size_t) samplesFor (seconds, rate), 0.0f);
    s.right = s.left;
    return s;
}

/** Deterministic noise: uniform white, or pink (-3 dB per octave) through a filter
    of seven first-order sections. Scaled to the given RMS level per channel;
    `correlated` puts the same noise into both channels. */
inline StereoSignal noise (double rmsDbfs, double seconds, double rate, bool pink, std::uint32_t seed = 1,
                           bool correlated = false)
{
    StereoSignal s;
    const auto n = (std::size_t) samplesFor (seconds, rate);
    // The raw output of mt19937 is fixed by the C++ standard, whereas the library distributions
    // may differ between implementations. A seed thus gives the same sequence everywhere.
    std::mt19937 random (seed);

    // Captures the generator by reference, so a second call continues the sequence and gives a
    // different channel. The filter state is local and starts at zero in both.
    auto channel = [&]
    {
        std::vector<float> x (n);
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;

        for (auto& v : x)
        {
            // Maps the full 32-bit range to -1..1: 0 becomes -1 and 4294967295 becomes 1.
            const double white = (double) random() / 4294967295.0 * 2.0 - 1.0;

            if (! pink)
            {
                v = (float) white;
                continue;
            }

            // The coefficients are fixed per sample, so the filter's shape moves in Hz with the
            // sample rate.
            b0 = 0.99886 * b0 + white * 0.0555179;
            b1 = 0.99332 * b1 + white * 0.0750759;
            b2 = 0.96900 * b2 + white * 0.1538520;
            b3 = 0.86650 * b3 + white * 0.3104856;
            b4 = 0.55000 * b4 + white * 0.5329522;
            b5 = -0.7616 * b5 - white * 0.0168980;
            v = (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362);
            // Set after the output is formed, so the sum above uses the previous white sample.
            // Moving this line up would change the filter's response.
            b6 = white * 0.115926;
        }

        double power = 0.0;

        for (float v : x)
            power += (double) v * v;

        // Scales by the RMS actually measured, so the level is met whatever the seed or filter.
        // White noise has an RMS near 0.577, so -20 dB needs a gain of about 0.173. With no
        // samples the divisor is 1 and the gain is applied to nothing.
        const double gain = dbToGain (rmsDbfs) / std::sqrt (power / (double) std::max<std::size_t> (n, 1));

        for (auto& v : x)
            v = (float) (v * gain);

        return x;
    };

    s.left = channel();
    // The left channel is drawn first, so it is the same for a given seed whether or not the
    // channels are correlated.
    s.right = correlated ? s.left : channel();
    return s;
}

//==============================================================================
/** Feeds a signal to an engine in blocks, as a host would. */
inline void feed (analyzer::MeasurementCoreV2& engine, const StereoSignal& signal, int blockSize = 512, int numChannels = 2)
{
    // The block size must be positive, or the loop would not advance.
    for (std::int64_t done = 0; done < signal.size(); done += blockSize)
    {
        // The last block takes what is left: 48000 samples in blocks of 512 make 93 full blocks
        // and one of 384.
        const int count = (int) std::min<std::int64_t> (blockSize, signal.size() - done);
        const float* channels[2] = { signal.left.data() + done, signal.right.data() + done };
        engine.process (channels, numChannels, count);
    }
}

/** The final Snapshot of a signal measured by a fresh engine. */
inline analyzer::MeasurementCoreV2::Snapshot measure (const StereoSignal& signal, double rate,
                                                      const analyzer::MeasurementCoreV2::Config& config = {}, int numChannels = 2)
{
    const float* channels[2] = { signal.left.data(), signal.right.data() };
    return analyzer::MeasurementCoreV2::analyseBuffer (channels, numChannels, signal.size(), rate, {}, config);
}

//==============================================================================
/** libebur128, the field's reference meter, over the same audio. */
class ReferenceMeter
{
public:
    // The modes decide what libebur128 keeps track of; a value can be queried only if its mode was
    // asked for here.
    ReferenceMeter (double rate, int modes = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK
                                             | EBUR128_MODE_M | EBUR128_MODE_S)
        : state (ebur128_init (2, (unsigned long) rate, modes))
    {
    }

    ~ReferenceMeter() { ebur128_destroy (&state); }

    // The object owns the library state, and a copy would destroy it a second time.
    ReferenceMeter (const ReferenceMeter&) = delete;
    ReferenceMeter& operator= (const ReferenceMeter&) = delete;

    // Successive calls continue the same measurement. A negative count means everything from
    // `from` to the end.
    void add (const StereoSignal& signal, std::int64_t from = 0, std::int64_t count = -1)
    {
        if (count < 0)
            count = signal.size() - from;

        interleaved.resize ((std::size_t) count * 2);

        for (std::int64_t i = 0; i < count; ++i)
        {
            interleaved[(std::size_t) (2 * i)] = signal.left[(std::size_t) (from + i)];
            interleaved[(std::size_t) (2 * i + 1)] = signal.right[(std::size_t) (from + i)];
        }

        // The library counts frames, so this is half the number of floats in the buffer.
        ebur128_add_frames_float (state, interleaved.data(), (std::size_t) count);
    }

    // These read the state as it stands and can be called between two add() calls. Momentary
    // covers the last 400 ms, short-term the last 3 s.
    double integrated() const { double v = 0; ebur128_loudness_global (state, &v); return v; }
    double momentary() const  { double v = 0; ebur128_loudness_momentary (state, &v); return v; }
    double shortTerm() const  { double v = 0; ebur128_loudness_shortterm (state, &v); return v; }
    double range() const      { double v = 0; ebur128_loudness_range (state, &v); return v; }

    double truePeakDb() const
    {
        // The library returns a linear peak per channel; the louder channel counts, and 1.0
        // becomes 0 dB.
        double peak = 0.0;

        for (unsigned c = 0; c < 2; ++c)
        {
            double v = 0;
            ebur128_true_peak (state, c, &v);
            peak = std::max (peak, v);
        }

        return 20.0 * std::log10 (peak);
    }

private:
    ebur128_state* state;
    std::vector<float> interleaved;
};

} // namespace tonvo::test
