#include "analyzer/keytempo/KeyTempoEstimation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numbers>

namespace tonvo::analyzer
{

// Krumhansl-Kessler profiles: how well each scale degree fits a major or minor key.
const std::array<double, 12> majorKeyProfile { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
const std::array<double, 12> minorKeyProfile { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };

namespace
{
    constexpr double onsetFrameSeconds = 0.005;    // onset frames of 5 ms
    constexpr int minimumTempoFrames = 200;
    constexpr double slowestBpm = 50.0;
    constexpr double fastestBpm = 220.0;
    constexpr double weakestBeat = 0.08;            // below this autocorrelation there is no beat
    constexpr double halfLagShare = 0.72;           // half lag this strong: the tempo is twice as fast
    constexpr double highestDoubledBpm = 78.0;      // slower estimates are checked for a twice-as-fast beat

    // The onset level of a hop is taken over 9 hops (45 ms) centred on it, Hann-weighted:
    // a single 5-ms hop is shorter than a bass note's period, so its level ripples with
    // the waveform itself and a steady tone reads as a stream of onsets.
    constexpr int onsetWindowHops = 9;

    // The onset rise is summed over four bands, so that a kick, a snare and a hi-hat each
    // count with their own rise instead of the loudest of them masking the others.
    constexpr double onsetBandEdgesHz[] = { 150.0, 800.0, 4000.0 };
    constexpr int numOnsetBands = (int) std::size (onsetBandEdgesHz) + 1;

    // Key frames last 4096 samples at 48 kHz and as long at every other rate, so that
    // the low notes that carry the key are told apart alike whatever the rate. The
    // number of frames falls as they lengthen, so that a call never visits more than
    // 128 frames of 4096 samples for each note.
    constexpr double keyFrameSeconds = 4096.0 / 48000.0;
    constexpr std::int64_t keyFrameBudget = 128 * 4096;
    constexpr int maxKeyFrames = 128;
    constexpr int lowestNote = 36;                  // C2
    constexpr int highestNote = 95;                 // B6
    constexpr double weakestKey = 0.15;

    /** The coefficients of a second-order Butterworth low- or high-pass (Audio EQ
        Cookbook, Q = 1/sqrt 2), run in transposed direct form II. */
    struct BandCoefficients
    {
        double b0, b1, b2, a1, a2;

        BandCoefficients (double hz, double sampleRate, bool highPass)
        {
            const double w0 = 2.0 * std::numbers::pi * std::min (hz, 0.45 * sampleRate) / sampleRate;
            const double alpha = std::sin (w0) / std::numbers::sqrt2;
            const double c = std::cos (w0);
            const double a0 = 1.0 + alpha;
            b0 = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
            b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
            b2 = b0;
            a1 = -2.0 * c / a0;
            a2 = (1.0 - alpha) / a0;
        }
    };

    /** A double limited to an int's range, so that odd rates never overflow a conversion. */
    int toIntSaturated (double value) noexcept
    {
        if (std::isnan (value))
            return 0;

        return (int) std::clamp (value, (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
    }
}

//==============================================================================
TempoEstimate tempoFromAutocorrelation (const std::vector<double>& autocorrelation, int minLag, int maxLag,
                                        double frameSeconds)
{
    if (minLag < 0 || maxLag < minLag || (std::size_t) maxLag >= autocorrelation.size() || ! (frameSeconds > 0.0))
        return {};

    const auto& a = autocorrelation;
    int best = -1;
    double bestValue = -std::numeric_limits<double>::infinity();

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (a[(std::size_t) lag] > bestValue)
        {
            bestValue = a[(std::size_t) lag];
            best = lag;
        }
    }

    if (best < 1 || ! (bestValue >= weakestBeat))
        return {};

    double lag = best;

    if (minLag < best && best < maxLag)
    {
        const double before = a[(std::size_t) best - 1];
        const double after = a[(std::size_t) best + 1];
        const double curvature = before - 2.0 * bestValue + after;

        if (std::abs (curvature) > 1e-12)
            lag += std::clamp (0.5 * (before - after) / curvature, -0.5, 0.5);
    }

    double bpm = 60.0 / (lag * frameSeconds);

    // A slow estimate whose half lag is nearly as strong is the off-beat of a faster tempo.
    // Below 58 BPM too: a pattern that repeats every two beats (kick on one and three,
    // snare on two and four) would otherwise read at half its tempo.
    if (bpm <= highestDoubledBpm)
    {
        const auto half = (long) std::lround (lag / 2.0);

        if (half >= minLag && half <= maxLag && a[(std::size_t) half] >= halfLagShare * bestValue)
            bpm *= 2.0;
    }

    TempoEstimate estimate;
    estimate.bpm = (float) std::clamp (bpm, slowestBpm, fastestBpm);
    estimate.confidence = (float) std::clamp ((bestValue - weakestBeat) / 0.55, 0.0, 1.0);
    estimate.valid = true;
    return estimate;
}

KeyEstimate keyFromChroma (const std::array<double, 12>& chroma)
{
    double sum = 0.0;

    for (auto value : chroma)
        sum += value;

    if (! (sum > 1e-12))
        return {};

    std::array<double, 12> normalised {};

    for (std::size_t i = 0; i < 12; ++i)
        normalised[i] = chroma[i] / sum;

    double best = -2.0, runnerUp = -2.0;
    int bestTonic = 0;
    bool bestMinor = false;

    for (int tonic = 0; tonic < 12; ++tonic)
    {
        for (const bool minor : { false, true })
        {
            const auto& profile = minor ? minorKeyProfile : majorKeyProfile;
            std::array<double, 12> rotated {};

            for (int j = 0; j < 12; ++j)
                rotated[(std::size_t) j] = profile[(std::size_t) ((j - tonic + 12) % 12)];

            const double correlation = keyProfileCorrelation (normalised, rotated);

            if (correlation > best)
            {
                runnerUp = best;
                best = correlation;
                bestTonic = tonic;
                bestMinor = minor;
            }
            else if (correlation > runnerUp)
            {
                runnerUp = correlation;
            }
        }
    }

    if (! (best >= weakestKey))
        return {};

    KeyEstimate estimate;
    estimate.keyName = std::string (texts::noteNames[(std::size_t) bestTonic])
                     + (bestMinor ? texts::minorSuffix : texts::majorSuffix);
    estimate.confidence = (float) std::clamp (std::max (0.0, best - runnerUp) * 2.5 + std::max (0.0, best) * 0.55, 0.0, 1.0);
    estimate.valid = true;
    return estimate;
}

//==============================================================================
float monoSample (const float* const* channels, int numChannels, int index) noexcept
{
    if (channels == nullptr || numChannels < 1 || channels[0] == nullptr)
        return 0.0f;

    if (numChannels >= 2 && channels[1] != nullptr)
        return (channels[0][index] + channels[1][index]) / 2.0f;

    return channels[0][index];
}

double keyProfileCorrelation (const std::array<double, 12>& a, const std::array<double, 12>& b) noexcept
{
    double meanA = 0.0, meanB = 0.0;

    for (std::size_t i = 0; i < 12; ++i)
    {
        meanA += a[i];
        meanB += b[i];
    }

    meanA /= 12.0;
    meanB /= 12.0;

    double cross = 0.0, squaresA = 0.0, squaresB = 0.0;

    for (std::size_t i = 0; i < 12; ++i)
    {
        cross += (a[i] - meanA) * (b[i] - meanB);
        squaresA += (a[i] - meanA) * (a[i] - meanA);
        squaresB += (b[i] - meanB) * (b[i] - meanB);
    }

    if (! (squaresA > 1e-20) || ! (squaresB > 1e-20))
        return 0.0;

    return cross / std::sqrt (squaresA * squaresB);
}

//==============================================================================
double tonvo::analyzer::TempoEstimator::Stage::process (double x) noexcept
{
    const double y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
}

TempoEstimator::TempoEstimator (double rate, std::int64_t expectedSamples)
    : sampleRate (rate)
{
    static_assert (numBands == numOnsetBands);

    if (! (sampleRate > 0.0))
        return;

    hop = std::max (1, toIntSaturated (std::round (onsetFrameSeconds * sampleRate)));

    for (int b = 0; b < numBands - 1; ++b)
    {
        for (const bool high : { false, true })
        {
            const BandCoefficients c (onsetBandEdgesHz[b], sampleRate, high);
            auto& stage = high ? highPass[(std::size_t) b] : lowPass[(std::size_t) b];
            stage = { c.b0, c.b1, c.b2, c.a1, c.a2, 0.0, 0.0 };
        }
    }

    if (expectedSamples > 0)
        energies.reserve ((std::size_t) (expectedSamples / hop) * numBands);
}

void TempoEstimator::push (const float* const* channels, int numChannels, int numSamples)
{
    if (channels == nullptr || numChannels < 1 || numSamples <= 0 || ! (sampleRate > 0.0))
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        // A sample that is not a number would stay in the filters for good.
        double x = monoSample (channels, numChannels, i);
        x = std::isfinite (x) ? x : 0.0;

        // Band b is what passes the high-pass at its lower edge and the low-pass at its upper one.
        for (int b = 0; b < numBands; ++b)
        {
            double y = x;

            if (b > 0)
                y = highPass[(std::size_t) b - 1].process (y);

            if (b < numBands - 1)
                y = lowPass[(std::size_t) b].process (y);

            hopEnergy[(std::size_t) b] += y * y;
        }

        if (++samplesInHop == hop)
        {
            energies.insert (energies.end(), hopEnergy.begin(), hopEnergy.end());
            hopEnergy.fill (0.0);
            samplesInHop = 0;
        }
    }
}

TempoEstimate TempoEstimator::estimate() const
{
    // Each band's energy per 5-ms hop, from the mono signal split at the band edges
    // (a last hop that is not complete does not count).
    const int frames = (int) std::min (energies.size() / numBands, (std::size_t) std::numeric_limits<int>::max());

    if (! (sampleRate > 0.0) || frames < minimumTempoFrames)
        return {};

    // Onset curve: the rise of each band's log level from one hop to the next, summed.
    std::vector<double> window (onsetWindowHops);
    double windowSum = 0.0;

    for (int j = 0; j < onsetWindowHops; ++j)
    {
        window[(std::size_t) j] = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (j + 1) / (onsetWindowHops + 1));
        windowSum += window[(std::size_t) j];
    }

    std::vector<double> rise ((std::size_t) frames, 0.0);
    std::vector<double> level ((std::size_t) frames);

    for (int b = 0; b < numOnsetBands; ++b)
    {
        for (int f = 0; f < frames; ++f)
        {
            double energy = 0.0;

            for (int j = 0; j < onsetWindowHops; ++j)
            {
                const int source = std::clamp (f + j - onsetWindowHops / 2, 0, frames - 1);
                energy += window[(std::size_t) j] * energies[(std::size_t) source * numOnsetBands + (std::size_t) b];
            }

            level[(std::size_t) f] = std::log (1.0 + 1000.0 * std::sqrt (energy / (windowSum * hop)));
        }

        for (int f = 1; f < frames; ++f)
            rise[(std::size_t) f] += std::max (0.0, level[(std::size_t) f] - level[(std::size_t) f - 1]);
    }

    auto onset = rise;

    for (int f = 1; f <= frames - 2; ++f)
        onset[(std::size_t) f] = (rise[(std::size_t) f - 1] + 2.0 * rise[(std::size_t) f] + rise[(std::size_t) f + 1]) / 4.0;

    double mean = 0.0;

    for (auto value : onset)
        mean += value;

    mean /= frames;
    double energy = 0.0;

    for (auto& value : onset)
    {
        value -= mean;
        energy += value * value;
    }

    if (energy < 1e-10)
        return {};

    const double frameSeconds = hop / sampleRate;
    int minLag = toIntSaturated (std::floor (60.0 / (frameSeconds * fastestBpm)));
    const int maxLag = std::min (toIntSaturated (std::ceil (60.0 / (frameSeconds * slowestBpm))), frames / 2);

    if (minLag < 3)
        minLag = 2;

    if (! (minLag + 2 < maxLag))
        return {};

    std::vector<double> autocorrelation ((std::size_t) maxLag + 1, 0.0);

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        double cross = 0.0, early = 0.0, late = 0.0;

        for (int i = 0; i + lag < frames; ++i)
        {
            const double x = onset[(std::size_t) i];
            const double y = onset[(std::size_t) (i + lag)];
            cross += x * y;
            early += x * x;
            late += y * y;
        }

        if (early > 1e-20 && late > 1e-20)
            autocorrelation[(std::size_t) lag] = cross / std::sqrt (early * late);
    }

    return tempoFromAutocorrelation (autocorrelation, minLag, maxLag, frameSeconds);
}

TempoEstimate estimateTempo (const float* const* channels, int numChannels, int numSamples, double sampleRate)
{
    if (channels == nullptr || numChannels < 1 || numSamples <= 0 || ! (sampleRate > 0.0))
        return {};

    tonvo::analyzer::TempoEstimator estimator (sampleRate, numSamples);
    estimator.push (channels, numChannels, numSamples);
    return estimator.estimate();
}

KeyEstimator::KeyEstimator (double rate, std::int64_t totalSamples)
    : sampleRate (rate)
{
    if (! (sampleRate > 0.0))
        return;

    frameLength = std::max (16, toIntSaturated (std::round (keyFrameSeconds * sampleRate)));
    const int keyFrameStep = frameLength / 2;
    const auto frameLimit = (std::int64_t) std::clamp<std::int64_t> (keyFrameBudget / frameLength, 1, maxKeyFrames);

    if (totalSamples < frameLength)
        return;

    // Frames spread evenly from the start to the end of the stream, whatever its length;
    // positions in 64 bits, as (samples - 4096) x frame passes 2^31 beyond 17 M samples.
    const std::int64_t span = totalSamples - frameLength;
    const std::int64_t steps = span / keyFrameStep;
    const int frameCount = (int) std::min<std::int64_t> (steps + 1, frameLimit);
    const std::int64_t divisor = std::min<std::int64_t> (steps, frameLimit - 1);

    for (int j = 0; j < frameCount; ++j)
        frameStarts.push_back (divisor == 0 ? 0 : (std::int64_t) std::llround ((double) span * j / (double) divisor));

    frameSamples.assign (frameStarts.size() * (std::size_t) frameLength, 0.0f);
}

void KeyEstimator::push (const float* const* channels, int numChannels, int numSamples)
{
    if (channels == nullptr || numChannels < 1 || numSamples <= 0)
        return;

    const auto blockEnd = position + numSamples;

    for (auto j = firstOpenFrame; j < frameStarts.size() && frameStarts[j] < blockEnd; ++j)
    {
        const auto frameStart = frameStarts[j];
        const auto from = std::max (frameStart, position);
        const auto to = std::min (frameStart + frameLength, blockEnd);
        float* frame = frameSamples.data() + j * (std::size_t) frameLength;

        for (auto p = from; p < to; ++p)
            frame[p - frameStart] = monoSample (channels, numChannels, (int) (p - position));
    }

    while (firstOpenFrame < frameStarts.size() && frameStarts[firstOpenFrame] + frameLength <= blockEnd)
        ++firstOpenFrame;

    position = blockEnd;
}

KeyEstimate KeyEstimator::estimate() const
{
    if (frameStarts.empty())
        return {};

    std::vector<double> window ((std::size_t) frameLength);

    for (int i = 0; i < frameLength; ++i)
        window[(std::size_t) i] = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / (frameLength - 1));

    struct Note { int pitchClass; double coefficient; double weight; };
    std::vector<Note> notes;

    for (int k = lowestNote; k <= highestNote; ++k)
    {
        const double f = 440.0 * std::pow (2.0, (k - 69) / 12.0);

        if (f >= 0.47 * sampleRate)
            continue;

        // Notes above C3 are weighted down by the square root of their frequency ratio to it.
        notes.push_back ({ k % 12, 2.0 * std::cos (2.0 * std::numbers::pi * f / sampleRate),
                           1.0 / std::sqrt (std::max (1.0, f / 130.81278265)) });
    }

    std::array<double, 12> chroma {};
    std::vector<double> frame ((std::size_t) frameLength);

    for (std::size_t j = 0; j < frameStarts.size(); ++j)
    {
        const float* mono = frameSamples.data() + j * (std::size_t) frameLength;

        for (int i = 0; i < frameLength; ++i)
            frame[(std::size_t) i] = mono[i] * window[(std::size_t) i];

        for (const auto& note : notes)
        {
            double s1 = 0.0, s2 = 0.0;

            for (auto x : frame)
            {
                const double s = x + note.coefficient * s1 - s2;
                s2 = s1;
                s1 = s;
            }

            const double power = std::max (0.0, s1 * s1 + s2 * s2 - note.coefficient * s1 * s2);
            chroma[(std::size_t) note.pitchClass] += power * note.weight;
        }
    }

    return keyFromChroma (chroma);
}

KeyEstimate estimateKey (const float* const* channels, int numChannels, int numSamples, double sampleRate)
{
    if (channels == nullptr || numChannels < 1 || ! (sampleRate > 0.0))
        return {};

    tonvo::analyzer::KeyEstimator estimator (sampleRate, numSamples);
    estimator.push (channels, numChannels, numSamples);
    return estimator.estimate();
}

} // namespace tonvo::analyzer
