#include "analyzer/spectral/PitchTracker.h"

#include "analyzer/spectral/BinIndex.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonvo::analyzer
{

namespace
{
    constexpr int numHarmonics = 5;

    // Weights of harmonics 1..5 in the harmonic sum; the candidate bin itself adds 0.4,
    // so that a strong partial is preferred over an empty bin whose multiples happen
    // to land on partials (the subharmonic error).
    constexpr double harmonicWeights[numHarmonics] = { 1.0, 0.55, 0.35, 0.25, 0.18 };
    constexpr double candidateWeight = 0.4;

    // A fundamental is believed from 8 dB peak-to-mean up and fully at 28 dB; frames
    // flatter than 0.25 lose that belief, fully at 0.45 (per-frame white noise sits
    // near 0.56).
    constexpr double confidenceFloorDb = 8.0;
    constexpr double confidenceSpanDb = 20.0;
    constexpr double flatnessKnee = 0.25;
    constexpr double flatnessZero = 0.45;
    constexpr double pitchedConfidence = 0.25;
    constexpr double harmonicConfidence = 0.6;

    // The fundamental's own bins must carry power within 40 dB of the frame's strongest
    // bin: a tone far above the pitch range otherwise names a subharmonic at its top,
    // whose bins hold nothing but the tone's leakage, with full confidence.
    constexpr double carriedFundamentalShare = 1e-4;
}

void PitchTracker::prepare (double sampleRate, int fftSize, float pitchMinHz, float pitchMaxHz, int capacitySeconds)
{
    binHz = sampleRate / fftSize;
    binCount = fftSize / 2 + 1;
    minHz = pitchMinHz;
    maxHz = pitchMaxHz;
    listLimit = (std::size_t) std::max<long long> (60, (long long) capacitySeconds * 30 + 64);

    logPower.assign ((std::size_t) binCount, 0.0);

    for (auto* list : { &fundamentals, &confidences, &thds, &oddEvens })
    {
        list->clear();
        list->reserve (listLimit);
    }

    reset();
}

void PitchTracker::reset() noexcept
{
    for (auto* list : { &fundamentals, &confidences, &thds, &oddEvens })
        list->clear();

    pitchedFrames = 0;
    harmonicFrames = 0;
    sumFundamental = sumFundamentalSquared = sumConfidence = 0.0;
    sumThd = sumOddEven = 0.0;
    listLimitReached = false;
}

void PitchTracker::analyseFrame (const double* power, double largestPower, double frameFlatness) noexcept
{
    const int n = binCount;
    const int first = clampToIndex (std::floor (minHz / binHz), 1, n);
    const int last = clampToIndex (std::ceil (maxHz / binHz), 0, n - 6);

    if (last < first)
        return;

    int peakBin = first;
    double rangeSum = 0.0;

    for (int k = first; k <= last; ++k)
    {
        rangeSum += power[k];

        if (power[k] > power[peakBin])
            peakBin = k;
    }

    const double rangeMean = rangeSum / (last - first + 1);

    // ln is monotonic, so the log of the largest of three bins is the largest of their
    // logs: one log per bin instead of one per candidate and harmonic.
    const double floor = 1e-12 * largestPower;
    const int highestUsed = std::min (n - 1, numHarmonics * last + 1);

    for (int k = 1; k <= highestUsed; ++k)
        logPower[(std::size_t) k] = std::log (std::max (floor, power[k]) + 1e-30);

    const auto largestLogNear = [this, n] (int centre)
    {
        double best = logPower[(std::size_t) std::clamp (centre - 1, 1, n - 1)];
        best = std::max (best, logPower[(std::size_t) std::clamp (centre, 1, n - 1)]);
        return std::max (best, logPower[(std::size_t) std::clamp (centre + 1, 1, n - 1)]);
    };

    int scoreBin = first;
    double bestScore = 0.0;

    for (int l = first; l <= last; ++l)
    {
        double score = candidateWeight * logPower[(std::size_t) l];

        for (int m = 1; m <= numHarmonics && m * l < n; ++m)
            score += harmonicWeights[m - 1] * largestLogNear (m * l);

        if (l == first || score > bestScore)
        {
            bestScore = score;
            scoreBin = l;
        }
    }

    // A partial far stronger than the harmonic-sum winner is the fundamental itself. So
    // is the strongest bin when the winner is its neighbour: both then name the same
    // partial (for a pure tone the sum's leakage terms favour the lower neighbour), and
    // the refinement below can only find the partial's centre from its top bin; taking
    // the neighbour read low sines up to 7 % flat.
    const bool sameLobe = std::abs (peakBin - scoreBin) == 1;
    const int fundamentalBin = sameLobe || power[peakBin] > 8.0 * power[scoreBin] ? peakBin : scoreBin;

    double offset = 0.0;

    if (fundamentalBin > 1 && fundamentalBin < n - 2)
    {
        const double a = std::log (power[fundamentalBin - 1] + 1e-30);
        const double b = std::log (power[fundamentalBin] + 1e-30);
        const double c = std::log (power[fundamentalBin + 1] + 1e-30);
        const double d = a - 2.0 * b + c;

        if (std::abs (d) > 1e-12)
            offset = std::clamp (0.5 * (a - c) / d, -0.5, 0.5);
    }

    const double refinedBin = fundamentalBin + offset;
    const double fundamentalHz = refinedBin * binHz;

    const double peakiness = rangeMean > 1e-30 ? power[fundamentalBin] / rangeMean : 0.0;
    double confidence = std::clamp ((10.0 * std::log10 (std::max (peakiness, 1.0)) - confidenceFloorDb) / confidenceSpanDb, 0.0, 1.0);

    if (frameFlatness > flatnessKnee)
        confidence *= std::clamp ((flatnessZero - frameFlatness) / (flatnessZero - flatnessKnee), 0.0, 1.0);

    const double fundamentalPower = std::max ({ power[std::max (fundamentalBin - 1, 1)], power[fundamentalBin],
                                                power[std::min (fundamentalBin + 1, n - 1)] });

    if (! (fundamentalPower >= carriedFundamentalShare * largestPower))
        confidence = 0.0;

    if (confidence < pitchedConfidence || fundamentalHz < minHz || fundamentalHz > maxHz)
        return;

    if (fundamentals.size() < listLimit)
    {
        fundamentals.push_back ((float) fundamentalHz);
        confidences.push_back ((float) confidence);
        sumFundamental += fundamentalHz;
        sumFundamentalSquared += fundamentalHz * fundamentalHz;
        sumConfidence += confidence;
        ++pitchedFrames;
    }
    else
    {
        listLimitReached = true;
    }

    if (confidence >= harmonicConfidence)
        measureHarmonics (power, refinedBin);
}

void PitchTracker::measureHarmonics (const double* power, double fundamentalBin) noexcept
{
    const int n = binCount;
    double harmonic[numHarmonics + 1] = {};

    for (int h = 1; h <= numHarmonics; ++h)
    {
        const long b = std::lround (h * fundamentalBin);

        if (b < 1 || b > n - 1)
            continue;

        for (long k = std::max (1L, b - 2); k <= std::min<long> (n - 1, b + 2); ++k)
            harmonic[h] += power[k];
    }

    if (! (harmonic[1] > 1e-24))
        return;

    const double thd = std::clamp (100.0 * std::sqrt ((harmonic[2] + harmonic[3] + harmonic[4] + harmonic[5]) / harmonic[1]), 0.0, 200.0);
    const double even = harmonic[2] + harmonic[4];
    const double oddEven = even > 1e-24 ? std::clamp (std::sqrt ((harmonic[3] + harmonic[5]) / even), 0.0, 20.0) : 1.0;

    if (thds.size() < listLimit)
    {
        thds.push_back ((float) thd);
        oddEvens.push_back ((float) oddEven);
        sumThd += thd;
        sumOddEven += oddEven;
        ++harmonicFrames;
    }
    else
    {
        listLimitReached = true;
    }
}

PitchTracker::Results PitchTracker::getResults (std::uint32_t acceptedFrames) const noexcept
{
    Results results;

    const double coverage = acceptedFrames > 0 ? std::clamp ((double) pitchedFrames / acceptedFrames, 0.0, 1.0) : 0.0;
    results.pitchCoverage = (float) coverage;

    if (pitchedFrames == 0)
        return results;

    const double mean = sumFundamental / pitchedFrames;
    const double variance = std::max (0.0, sumFundamentalSquared / pitchedFrames - mean * mean);
    const double stability = mean > 1e-9 ? (1200.0 / std::numbers::ln2) * std::sqrt (variance) / mean : 0.0;
    const double confidence = sumConfidence / pitchedFrames;

    results.pitchHz = (float) mean;
    results.pitchConfidence = (float) confidence;
    results.pitchStabilityCents = (float) stability;
    results.validPitch = coverage >= 0.2 && confidence >= 0.35 && stability <= 50.0;

    if (results.validPitch && coverage >= 0.5 && harmonicFrames > 2)
    {
        results.thdPercent = (float) (sumThd / harmonicFrames);
        results.oddEvenRatio = (float) (sumOddEven / harmonicFrames);
        results.validThd = true;
    }

    return results;
}

} // namespace tonvo::analyzer
