/*
 * Collects stereo samples in two rings, and whenever a hop is complete windows and transforms the
 * latest fftSize samples. A frame above the silence threshold adds its powers to sums that run
 * over the whole take, goes to the pitch tracker, and has all band metrics derived again from
 * those sums. Writing a snapshot then mostly copies finished values. prepare must run before
 * samples are pushed, since it sizes the buffers and fixes which bins belong to which band; reset
 * starts a new take and keeps that layout.
 */
#include "analyzer/spectral/SpectralAnalyser.h"

#include "analyzer/spectral/BinIndex.h"
#include "analyzer/spectral/ResonancePeaks.h"
#include "analyzer/spectral/SpectralKernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonvo::analyzer
{

namespace
{
    constexpr int minimumFftSize = 1024;
    constexpr int maximumFftSize = 1 << 30;   // keeps the power-of-two search inside an int

    constexpr double flatnessLowHz = 50.0;
    constexpr double flatnessHighHz = 16000.0;
    constexpr double sibilanceHiHz = 4000.0;
    constexpr double sibilanceLowHz = 6000.0;
    constexpr double sibilanceHighHz = 10000.0;

    // The slope fits sixth-octave band levels from 50 Hz; it is withheld when one band
    // holds 85 % of the energy (a lone low sine has no meaningful tilt).
    constexpr double slopeLowHz = 50.0;
    constexpr int maximumSlopeBands = 64;
    constexpr double slopeDominance = 0.85;

    constexpr int numFingerprintBands = FingerprintBands::numBands;

    // The floor of 1e-30 turns zero power into -300 dB instead of minus infinity.
    double powerToDb (double power) noexcept { return 10.0 * std::log10 (std::max (power, 1e-30)); }

    /** ErbBands::sumOverBand, vectorised. */
    double bandSum (const double* spectrum, const ErbBands::Bins& bins) noexcept
    {
        // The last bin of an ERB band is inclusive, while the kernel expects an exclusive end,
        // hence the + 1. Bands marked as centre only read a single bin.
        return bins.usesCentreOnly() ? spectrum[bins.centre] : SpectralKernels::sum (spectrum, bins.first, bins.last + 1);
    }

    int resolveFftSize (int requested) noexcept
    {
        int size = minimumFftSize;

        // Rounds up to a power of two: 3000 becomes 4096, and anything up to 1024, zero and
        // negative values included, becomes 1024.
        while (size < requested && size < maximumFftSize)
            size *= 2;

        return size;
    }
}

//==============================================================================
void SpectralAnalyser::prepare (double rate, const MeasurementConfig& config)
{
    // The order matters from here on: the FFT size limits the hop, and the rate, size and top
    // frequency together decide the bin layout. A rate of 1000 Hz or less, or one that is not a
    // number, is replaced by 48 kHz.
    sampleRate = rate > 1000.0 ? rate : 48000.0;
    fftSize = resolveFftSize (config.fftSize);
    // Keeps the hop between 1 and fftSize. With a hop no longer than the ring, no sample is
    // overwritten before a frame has seen it.
    hopSize = std::max (1, config.hopSize < fftSize ? config.hopSize : fftSize);
    silenceThresholdDb = config.silenceThresholdDb;
    topHz = std::min (sampleRate / 2.0, (double) config.maxFrequencyHz);

    const auto n = (std::size_t) fftSize;
    const auto bins = (std::size_t) getBinCount();

    fft.prepare (fftSize);
    SpectralKernels::choose();

    for (auto* buffer : { &ringLeft, &ringRight })
        buffer->assign (n, 0.0f);

    window.resize (n);

    // A symmetric Hann window: dividing by n - 1 makes both the first and the last weight zero.
    for (std::size_t i = 0; i < n; ++i)
        window[i] = (float) (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) i / (double) (n - 1)));

    framePower.assign (bins, 0.0);

    for (auto* sums : { &meanPowerSums, &leftPowerSums, &rightPowerSums, &crossPowerSums })
        sums->assign (bins, 0.0);

    for (int band = 0; band < ErbBands::numBands; ++band)
        erbBins[(std::size_t) band] = ErbBands::getErbBandBins (band, fftSize, sampleRate, (int) bins);

    prepareBinLayout();
    pitchTracker.prepare (sampleRate, fftSize, config.pitchMinHz, config.pitchMaxHz, config.capacitySeconds);

    reset();
}

// Turns the frequency limits of every metric into bin ranges with an exclusive end. It reads
// sampleRate, fftSize and topHz, so it has to run again whenever one of them changes.
void SpectralAnalyser::prepareBinLayout()
{
    // Every test below is the one the band metrics would make per bin and per refresh;
    // made once here, it leaves the frames only the sums.
    const int n = fftSize;
    const int bins = getBinCount();
    const auto binFrequency = [this, n] (int k) { return k * sampleRate / n; };
    // The tiny margin lets a bin lying exactly on topHz pass the strict upper test of the last
    // band.
    const double namedTop = topHz + 1e-9;
    const double flatnessTop = std::min (topHz, flatnessHighHz);
    const double frameFlatnessTop = std::min (0.49 * sampleRate, flatnessHighHz);

    // Finds the first unbroken run of bins that pass the test, so the test must describe a single
    // interval. At 48 kHz and 4096 points a bin is 11.71875 Hz wide, and 6 to 10 kHz gives first =
    // 512 and end = 854. When no bin passes, first and end both equal to and every sum over the
    // range is empty.
    auto rangeOf = [&] (int from, int to, auto&& inside)
    {
        BinRange range { from, from };

        while (range.first < to && ! inside (binFrequency (range.first)))
            ++range.first;

        range.end = range.first;

        while (range.end < to && inside (binFrequency (range.end)))
            ++range.end;

        return range;
    };

    // One past the last bin at or below topHz. It starts at 1, which leaves DC out of the ranges
    // built on it.
    walkEnd = 1;

    while (walkEnd < bins && binFrequency (walkEnd) <= topHz)
        ++walkEnd;

    for (std::size_t j = 0; j < (std::size_t) NamedBands::numBands; ++j)
    {
        const double lo = NamedBands::edgesHz[j];
        const double up = std::min (namedTop, (double) NamedBands::edgesHz[j + 1]);
        // The lower edge is inclusive and the upper exclusive, so a bin on a shared edge counts in
        // one band only. Bands wholly above topHz come out empty.
        namedBins[j] = rangeOf (1, walkEnd, [lo, up] (double f) { return f >= lo && f < up; });
    }

    sibilanceHigh = rangeOf (1, walkEnd, [] (double f) { return f >= sibilanceHiHz; });
    sibilanceBand = rangeOf (1, walkEnd, [] (double f) { return f >= sibilanceLowHz && f < sibilanceHighHz; });
    flatnessBins = rangeOf (1, walkEnd, [flatnessTop] (double f) { return f >= flatnessLowHz && f <= flatnessTop; });
    // Unlike the take's flatness, this range ignores topHz, so the configured analysis top does
    // not change the pitch confidence.
    frameFlatnessBins = rangeOf (0, bins, [frameFlatnessTop] (double f) { return f >= flatnessLowHz && f <= frameFlatnessTop; });

    for (int r = 0; r < CorrelationBands::numBands; ++r)
    {
        const double lo = CorrelationBands::edgesHz[(std::size_t) r];
        const double up = std::min (topHz + 1e-9, CorrelationBands::edgesHz[(std::size_t) r + 1]);
        correlationBins[(std::size_t) r] = rangeOf (1, bins, [lo, up] (double f) { return f >= lo && f < up; });
    }

    fingerprintBins = {};

    // Above 20 Hz the ratio exceeds 1 and the band edges rise. Otherwise the ranges stay empty and
    // deriveFields skips the fingerprint under the same condition.
    if (topHz > 20.0)
    {
        const double ratio = topHz / 20.0;
        const double binHz = sampleRate / n;

        for (int j = 0; j < numFingerprintBands; ++j)
        {
            const double lo = 20.0 * std::pow (ratio, (double) j / numFingerprintBands);
            const double up = 20.0 * std::pow (ratio, (double) (j + 1) / numFingerprintBands);

            // One bin early: the division may land just past the band's first bin.
            const int from = clampToIndex (std::ceil (lo / binHz) - 1.0, 1, bins);
            fingerprintBins[(std::size_t) j] = rangeOf (from, bins, [lo, up] (double f) { return f >= lo && f < up; });
        }
    }

    slopeBands.clear();
    const double slopeTop = std::min (topHz, flatnessHighHz);

    if (slopeTop > 100.0)
    {
        int count = (int) std::floor (6.0 * std::log2 (slopeTop / slopeLowHz));

        if (count < 4)
            count = 3;

        // deriveFields stores one point per band in arrays of this size, so the list must never
        // grow longer. A top of 16 kHz gives 49 bands.
        count = std::min (count, maximumSlopeBands);
        const double binsPerHz = n / sampleRate;

        for (int v = 0; v < count; ++v)
        {
            const double lo = slopeLowHz * std::pow (2.0, v / 6.0);
            const double up = slopeLowHz * std::pow (2.0, (v + 1) / 6.0);
            SlopeBand band;
            band.first = clampToIndex (std::ceil (lo * binsPerHz), 1, n / 2 + 1);
            band.last = clampToIndex (std::floor (up * binsPerHz), 0, n / 2);
            // The band's geometric centre in octaves, so that the fitted line comes out directly
            // in dB per octave.
            band.x = std::log2 (std::sqrt (lo * up));

            // Low bands can be narrower than a bin. At 48 kHz and 4096 points, 50 to 56.1 Hz spans
            // positions 4.27 to 4.79, giving first = 5 and last = 4, and the band is dropped. This
            // also keeps the later division by the bin count above zero.
            if (band.first <= band.last)
                slopeBands.push_back (band);
        }
    }
}

// Clears everything measured but keeps the buffer sizes, window and bin ranges. fillCount returns
// to zero, so the new take needs a full ring before its first frame and no frame mixes samples of
// two takes.
void SpectralAnalyser::reset() noexcept
{
    std::fill (ringLeft.begin(), ringLeft.end(), 0.0f);
    std::fill (ringRight.begin(), ringRight.end(), 0.0f);
    writePosition = 0;
    fillCount = 0;
    samplesSinceFrame = 0;

    for (auto* sums : { &meanPowerSums, &leftPowerSums, &rightPowerSums, &crossPowerSums })
        std::fill (sums->begin(), sums->end(), 0.0);

    acceptedFrames = 0;
    largestMeanPowerSum = 0.0;
    derived = {};
    erbLevels.fill ((float) powerToDb (0.0));
    pitchTracker.reset();
}

bool SpectralAnalyser::pushSample (float left, float right) noexcept
{
    return pushSamples (&left, &right, 1);
}

// The result speaks for the last piece alone: it is true when the final sample of the run
// completed a frame and that frame was accepted. A run that goes on past a frame returns false,
// although the frame has been counted. Runs that end at samplesToNextFrame report each frame.
bool SpectralAnalyser::pushSamples (const float* left, const float* right, int numSamples) noexcept
{
    if (ringLeft.empty())
        return false;

    bool accepted = false;

    // In pieces that end where a frame falls due, so that a frame sees exactly the
    // samples before it, whatever the caller's run length.
    for (int done = 0; done < numSamples;)
    {
        const int piece = std::min (numSamples - done, samplesToNextFrame());

        for (int copied = 0; copied < piece;)
        {
            // A piece that crosses the end of the ring is copied in two parts. With fftSize 4096
            // and the write position at 4000, 200 samples go in as 96 at the end and 104 at the
            // start.
            const int count = std::min (piece - copied, fftSize - writePosition);
            std::copy_n (left + done + copied, count, ringLeft.data() + writePosition);
            std::copy_n (right + done + copied, count, ringRight.data() + writePosition);
            copied += count;
            writePosition += count;

            if (writePosition == fftSize)
                writePosition = 0;
        }

        done += piece;
        // Both counters stop at their limits, so they cannot overflow, and a first fill longer
        // than one hop leaves exactly one frame due.
        fillCount = std::min (fillCount + piece, fftSize);
        samplesSinceFrame = std::min (samplesSinceFrame + piece, hopSize);
        accepted = false;

        if (fillCount == fftSize && samplesSinceFrame >= hopSize)
        {
            // Cleared before the outcome is known, so a silent frame also uses up its hop and the
            // next attempt comes a full hop later.
            samplesSinceFrame = 0;
            accepted = analyseFrame();
        }
    }

    return accepted;
}

int SpectralAnalyser::samplesToNextFrame() const noexcept
{
    // The later of a full ring and a full hop. With 4096 points and a hop of 1024, a new take
    // waits 4096 samples and then 1024 each time. The minimum of 1 keeps the loop in pushSamples
    // moving.
    return std::max ({ 1, fftSize - fillCount, hopSize - samplesSinceFrame });
}

//==============================================================================
bool SpectralAnalyser::analyseFrame() noexcept
{
    const int n = fftSize;

    // Oldest sample first: the write position holds the oldest one.
    const double ringPower = SpectralKernels::windowRing (ringLeft.data(), ringRight.data(), n, writePosition,
                                                          window.data(), fft.leftInput(), fft.rightInput());

    // The gate comes before the transform and the accumulators, so a rejected frame costs little
    // and leaves the sums, the frame count and the derived fields as they were. The small offset
    // keeps the logarithm finite for digital silence.
    if (silenceThresholdDb > 10.0 * std::log10 (ringPower / n + 1e-30))
        return false;

    // A mono source (or one fed as both channels) needs one transform, and then has
    // exactly the same spectrum on both sides.
    const bool sameOnBothSides = std::equal (ringLeft.begin(), ringLeft.end(), ringRight.begin());
    fft.transform (sameOnBothSides);

    // Both spectra in float64 straight into the frame's powers and the take's accumulators.
    const auto largest = SpectralKernels::accumulateSpectra (reinterpret_cast<const float*> (fft.leftSpectrum()),
                                                             reinterpret_cast<const float*> (fft.rightSpectrum()),
                                                             getBinCount(), meanPowerSums.data(), leftPowerSums.data(),
                                                             rightPowerSums.data(), crossPowerSums.data(),
                                                             framePower.data());
    // Replaces the old value: the powers are never negative, so the sums cannot shrink and the
    // newest maximum is the take's maximum.
    largestMeanPowerSum = largest.meanPowerSum;

    ++acceptedFrames;

    // These levels describe this frame alone; the levels over the whole take are worked out in
    // deriveFields.
    if (erbLevelsEnabled)
        for (int band = 0; band < ErbBands::numBands; ++band)
            erbLevels[(std::size_t) band] = (float) powerToDb (bandSum (framePower.data(), erbBins[(std::size_t) band]));

    // The frame's flatness between 50 Hz and min(0.49 x rate, 16 kHz), for the pitch confidence.
    const auto& flat = frameFlatnessBins;
    const int flatnessCount = flat.end - flat.first;
    const double flatnessPower = SpectralKernels::sum (framePower.data(), flat.first, flat.end);
    // Geometric mean over arithmetic mean: powers of 1 and 4 give 2 / 2.5 = 0.8. A frame without
    // power in the range counts as fully flat, which also avoids dividing by zero.
    const double frameFlatness = flatnessCount > 0 && flatnessPower > 0.0
                                   ? std::exp (SpectralKernels::sumOfLogs (framePower.data() + flat.first, flatnessCount, 1.0, 1e-30) / flatnessCount)
                                       / (flatnessPower / flatnessCount)
                                   : 1.0;

    pitchTracker.analyseFrame (framePower.data(), largest.framePower, frameFlatness);
    // Must follow the frame count and the accumulation, because it divides the sums by
    // acceptedFrames.
    deriveFields();
    return true;
}

//==============================================================================
ErbBands::Bins SpectralAnalyser::getErbBandBins (int band, int binCount) const noexcept
{
    return ErbBands::getErbBandBins (band, fftSize, sampleRate, binCount);
}

// The caller provides room for one level per ERB band. On false the array is left untouched.
bool SpectralAnalyser::getErbBandDb (float* levels) const noexcept
{
    if (levels == nullptr || acceptedFrames == 0 || meanPowerSums.size() < 4)
        return false;

    std::copy (derived.takeErbLevels.begin(), derived.takeErbLevels.end(), levels);
    return true;
}

//==============================================================================
void SpectralAnalyser::deriveFields() noexcept
{
    DerivedFields d;
    const int n = fftSize;
    const int bins = getBinCount();
    const double binHz = sampleRate / n;
    const double scale = 1.0 / acceptedFrames;
    const double* sums = meanPowerSums.data();
    const auto rangeSum = [sums] (const BinRange& range) { return SpectralKernels::sum (sums, range.first, range.end); };

    //==============================================================================
    // Named bands, sibilance and flatness up to the analysis top.
    std::array<double, NamedBands::numBands> band {};
    double total = 0.0;

    for (std::size_t j = 0; j < band.size(); ++j)
    {
        band[j] = rangeSum (namedBins[j]) * scale;
        total += band[j];
    }

    const double hi = rangeSum (sibilanceHigh) * scale;
    const double sib = rangeSum (sibilanceBand) * scale;
    const double flatnessPower = rangeSum (flatnessBins) * scale;
    const double spectralFloor = 1e-10 * largestMeanPowerSum * scale;

    if (total > 1e-30)
    {
        for (std::size_t j = 0; j < band.size(); ++j)
        {
            const double fraction = band[j] / total;
            d.bandFraction[j] = (float) fraction;
            // Shares of 1e-12 or less, that is -120 dB, are marked inaudible and never reach the
            // logarithm.
            d.bandAudible[j] = fraction > 1e-12;
            d.bandShareDb[j] = d.bandAudible[j] ? 10.0 * std::log10 (fraction) : 0.0;
        }

        d.bandsValid = true;
    }

    // The ratio needs some energy from 4 kHz up: at least 1e-8 of the total, or -80 dB. Below that
    // it would compare little more than residue.
    if (hi > std::max (1e-8 * total, 1e-30))
    {
        // The sibilance band lies inside the upper range, so the ratio cannot really exceed 1; the
        // clamp catches rounding.
        d.sibilanceRatio = (float) std::clamp (sib / hi, 0.0, 1.0);
        d.sibilanceValid = true;
    }

    const int flatnessCount = flatnessBins.end - flatnessBins.first;

    if (flatnessCount > 0 && flatnessPower > 0.0)
    {
        const double meanLog = SpectralKernels::sumOfLogs (meanPowerSums.data() + flatnessBins.first, flatnessCount, scale, 1e-30) / flatnessCount;
        d.spectralFlatness = (float) std::clamp (std::exp (meanLog) / (flatnessPower / flatnessCount), 0.0, 1.0);
        d.flatnessValid = true;
    }

    //==============================================================================
    // Spectral slope: a least-squares line through sixth-octave band densities.
    if (! slopeBands.empty())
    {
        std::array<double, maximumSlopeBands> xs {}, ys {};
        int points = 0;
        double weightSum = 0.0, largestWeight = 0.0;

        for (const auto& slopeBand : slopeBands)
        {
            const double sum = SpectralKernels::sum (sums, slopeBand.first, slopeBand.last + 1) * scale;
            const double mean = sum / (slopeBand.last - slopeBand.first + 1);

            // Bands at the numerical floor are left out, since their very low levels would tilt
            // the line.
            if (! (mean > std::max (spectralFloor, 1e-30)))
                continue;

            xs[(std::size_t) points] = slopeBand.x;
            // The mean per bin, not the sum, is used because higher bands hold more bins; a flat
            // spectrum therefore gives a slope of zero. Dividing by binHz only shifts all points
            // equally.
            ys[(std::size_t) points] = 10.0 * std::log10 (mean / binHz);
            weightSum += sum;
            largestWeight = std::max (largestWeight, sum);
            ++points;
        }

        // A line through fewer than three points says little. If one band holds 90 of 100 units of
        // energy, 90 is not below 85 and the slope is withheld.
        if (points >= 3 && largestWeight < slopeDominance * weightSum)
        {
            double meanX = 0.0, meanY = 0.0;

            for (int i = 0; i < points; ++i)
            {
                meanX += xs[(std::size_t) i];
                meanY += ys[(std::size_t) i];
            }

            meanX /= points;
            meanY /= points;

            double numerator = 0.0, denominator = 0.0;

            for (int i = 0; i < points; ++i)
            {
                // Covariance over variance. Points at 6, 7 and 8 octaves with -40, -43 and -46 dB
                // give -6 / 2 = -3 dB per octave.
                const double dx = xs[(std::size_t) i] - meanX;
                numerator += dx * (ys[(std::size_t) i] - meanY);
                denominator += dx * dx;
            }

            if (denominator > 1e-20)
            {
                d.spectralSlope = (float) std::clamp (numerator / denominator, -20.0, 10.0);
                d.slopeValid = true;
            }
        }
    }

    //==============================================================================
    // Per-band correlation of the accumulated cross spectrum.
    for (int r = 0; r < CorrelationBands::numBands; ++r)
    {
        const auto& range = correlationBins[(std::size_t) r];
        const double left = SpectralKernels::sum (leftPowerSums.data(), range.first, range.end) * scale;
        const double right = SpectralKernels::sum (rightPowerSums.data(), range.first, range.end) * scale;
        const double cross = SpectralKernels::sum (crossPowerSums.data(), range.first, range.end) * scale;

        // The scale cancels in the quotient but matters for the threshold, which is thus compared
        // with mean power per frame. A band that is silent on either side reports 1, the value of
        // identical channels.
        const double root = std::sqrt (left * right);
        d.bandCorrelation[(std::size_t) r] = root > 1e-20 ? (float) std::clamp (cross / root, -1.0, 1.0) : 1.0f;
    }

    //==============================================================================
    // The take's ERB band levels, which the Reader publishes with every block.
    for (int b = 0; b < ErbBands::numBands; ++b)
        d.takeErbLevels[(std::size_t) b] = (float) powerToDb (scale * bandSum (sums, erbBins[(std::size_t) b]));

    //==============================================================================
    d.resonances = findResonancePeaks (meanPowerSums.data(), scale, bins, n, sampleRate, topHz, largestMeanPowerSum);

    //==============================================================================
    // Fingerprint: 16 log-spaced shares of the spectrum from 20 Hz to the top.
    if (topHz > 20.0)
    {
        std::array<double, numFingerprintBands> shares {};
        double sum = 0.0;

        for (int j = 0; j < numFingerprintBands; ++j)
        {
            shares[(std::size_t) j] = rangeSum (fingerprintBins[(std::size_t) j]) * scale;
            sum += shares[(std::size_t) j];
        }

        // Dividing by the sum makes the shares add up to 1, so the fingerprint depends on the
        // shape of the spectrum and not on its level.
        if (sum > 1e-30)
        {
            for (int j = 0; j < numFingerprintBands; ++j)
                d.fingerprint[(std::size_t) j] = (float) (shares[(std::size_t) j] / sum);

            d.fingerprintValid = true;
        }
    }

    derived = d;
}

// All flags are cleared first and set again only for metrics that hold. Fields of most invalid
// metrics keep what the snapshot already contained, so readers must check the flag before the
// value.
void SpectralAnalyser::writeSpectralFields (MeasurementSnapshot& snapshot, bool live) const noexcept
{
    auto& flags = snapshot.validityFlags;
    flags.validBands = flags.validSibilance = flags.validSpectralFlatness = flags.validSpectralSlope = 0;
    flags.validPerBandCorrelation = flags.validResonance = flags.validResonance2 = 0;
    flags.validPitch = flags.validThd = 0;

    snapshot.spectralFrames = acceptedFrames;

    if (acceptedFrames > 0)
    {
        const auto& d = derived;

        if (d.bandsValid)
        {
            for (std::size_t j = 0; j < d.bandFraction.size(); ++j)
            {
                snapshot.bandFraction[j] = d.bandFraction[j];
                // snapshot.activeRmsDb must be filled in before this call. A share of 0.25 is
                // -6.02 dB, so an active level of -20 dB gives -26.02 dB for the band.
                snapshot.bandDb[j] = d.bandAudible[j] ? (float) (d.bandShareDb[j] + snapshot.activeRmsDb) : -120.0f;
            }

            flags.validBands = 1;
        }

        if (d.sibilanceValid)
        {
            snapshot.sibilanceRatio = d.sibilanceRatio;
            flags.validSibilance = 1;
        }

        if (d.flatnessValid)
        {
            snapshot.spectralFlatness = d.spectralFlatness;
            flags.validSpectralFlatness = 1;
        }

        if (d.slopeValid)
        {
            snapshot.spectralSlopeDbPerOct = d.spectralSlope;
            flags.validSpectralSlope = 1;
        }

        snapshot.bandCorrelation = d.bandCorrelation;
        flags.validPerBandCorrelation = 1;

        const auto& peaks = d.resonances;
        // Written whether or not a peak was found; without one the values are zero and the flag
        // tells the difference.
        snapshot.resonance1Hz = peaks.hz1;
        snapshot.resonance1Db = peaks.db1;
        snapshot.resonance1Q = peaks.q1;
        snapshot.resonance2Hz = peaks.hz2;
        snapshot.resonance2Db = peaks.db2;
        snapshot.resonance2Q = peaks.q2;
        flags.validResonance = peaks.found1 ? 1 : 0;
        flags.validResonance2 = peaks.found2 ? 1 : 0;

        if (d.fingerprintValid)
            snapshot.signalFingerprint = d.fingerprint;
    }

    //==============================================================================
    const auto pitch = pitchTracker.getResults (acceptedFrames);

    // A finished take reports its coverage even when it is zero, while a live snapshot keeps its
    // previous value until a pitched frame exists.
    if (! live || pitchTracker.getPitchedFrames() > 0)
        snapshot.pitchCoverage = pitch.pitchCoverage;

    if (pitchTracker.getPitchedFrames() > 0)
    {
        snapshot.pitchHz = pitch.pitchHz;
        snapshot.pitchConfidence = pitch.pitchConfidence;
        snapshot.pitchStabilityCents = pitch.pitchStabilityCents;
        flags.validPitch = pitch.validPitch ? 1 : 0;
    }

    if (pitch.validThd)
    {
        snapshot.thdPercent = pitch.thdPercent;
        snapshot.oddEvenRatio = pitch.oddEvenRatio;
        flags.validThd = 1;
    }
}

// Works from the caller's sums alone and needs no accepted frame. With no samples only the stereo
// flag is written.
void SpectralAnalyser::writeStereoFields (const StereoSums& sums, std::uint64_t sampleCount, bool stereoSeen,
                                          MeasurementSnapshot& snapshot) noexcept
{
    snapshot.validityFlags.validStereo = stereoSeen ? 1 : 0;

    if (sampleCount == 0)
        return;

    const double n = (double) sampleCount;
    const double root = std::sqrt (sums.sumLeftSquared * sums.sumRightSquared);
    snapshot.stereoCorrelation = root > 1e-20 ? (float) std::clamp (sums.sumLeftRight / root, -1.0, 1.0) : 1.0f;

    const double rmsMid = std::sqrt (sums.sumMidSquared / n);
    const double rmsSide = std::sqrt (sums.sumSideSquared / n);

    // A mid level of 0.2 and a side level of 0.1 give a width of 0.5. Without any mid the ratio
    // has no finite value, so side alone counts as the maximum of 2 and silence as 0.
    if (rmsMid > 1e-12)
        snapshot.stereoWidth = (float) std::clamp (rmsSide / rmsMid, 0.0, 2.0);
    else
        snapshot.stereoWidth = rmsSide > 1e-12 ? 2.0f : 0.0f;

    const double rmsLeft = std::sqrt (sums.sumLeftSquared / n);
    const double rmsRight = std::sqrt (sums.sumRightSquared / n);
    // Positive when the left is louder: 0.2 against 0.1 gives +6.02 dB. With one side silent the
    // ratio would be infinite or undefined, so 0 is reported.
    snapshot.lrImbalanceDb = rmsLeft > 1e-12 && rmsRight > 1e-12 ? (float) (20.0 * std::log10 (rmsLeft / rmsRight)) : 0.0f;

    const double meanChannelPower = (sums.sumLeftSquared + sums.sumRightSquared) / 2.0 / n;
    // How far the mid power lies below the mean channel power: 0.02 against 0.01 gives 3.01 dB.
    // The inner floor avoids dividing by zero when the channels cancel, and the clamp then limits
    // the loss to 60 dB.
    snapshot.monoFoldLossDb = meanChannelPower > 1e-20
                                ? (float) std::clamp (10.0 * std::log10 (meanChannelPower / std::max (1e-20, sums.sumMidSquared / n)), 0.0, 60.0)
                                : 0.0f;

    // The larger of the two channel means by size; the sign is dropped.
    snapshot.dcOffset = (float) std::max (std::abs (sums.sumLeft / n), std::abs (sums.sumRight / n));
}

} // namespace tonvo::analyzer
