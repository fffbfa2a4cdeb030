#include "analyzer/spectral/SpectralAnalyser.h"

#include "analyzer/spectral/BinIndex.h"
#include "analyzer/spectral/ResonancePeaks.h"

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

    constexpr int numFingerprintBands = 16;

    double powerToDb (double power) noexcept { return 10.0 * std::log10 (std::max (power, 1e-30)); }

    int resolveFftSize (int requested) noexcept
    {
        int size = minimumFftSize;

        while (size < requested && size < maximumFftSize)
            size *= 2;

        return size;
    }
}

//==============================================================================
void SpectralAnalyser::prepare (double rate, const MeasurementConfig& config)
{
    sampleRate = rate > 1000.0 ? rate : 48000.0;
    fftSize = resolveFftSize (config.fftSize);
    hopSize = std::max (1, config.hopSize < fftSize ? config.hopSize : fftSize);
    silenceThresholdDb = config.silenceThresholdDb;
    topHz = std::min (sampleRate / 2.0, (double) config.maxFrequencyHz);

    const auto n = (std::size_t) fftSize;
    const auto bins = (std::size_t) getBinCount();

    fft.prepare (fftSize);

    for (auto* buffer : { &ringLeft, &ringRight, &frameRe, &frameIm })
        buffer->assign (n, 0.0f);

    window.resize (n);

    for (std::size_t i = 0; i < n; ++i)
        window[i] = (float) (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) i / (double) (n - 1)));

    leftSpectrum.assign (bins, {});
    rightSpectrum.assign (bins, {});
    framePower.assign (bins, 0.0);

    for (auto* sums : { &meanPowerSums, &leftPowerSums, &rightPowerSums, &crossPowerSums })
        sums->assign (bins, 0.0);

    for (int band = 0; band < ErbBands::numBands; ++band)
        erbBins[(std::size_t) band] = ErbBands::getErbBandBins (band, fftSize, sampleRate, (int) bins);

    pitchTracker.prepare (sampleRate, fftSize, config.pitchMinHz, config.pitchMaxHz, config.capacitySeconds);

    reset();
}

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
    erbLevels.fill ((float) powerToDb (0.0));
    pitchTracker.reset();
}

bool SpectralAnalyser::pushSample (float left, float right) noexcept
{
    if (ringLeft.empty())
        return false;

    ringLeft[(std::size_t) writePosition] = left;
    ringRight[(std::size_t) writePosition] = right;

    if (++writePosition == fftSize)
        writePosition = 0;

    fillCount = std::min (fillCount + 1, fftSize);
    samplesSinceFrame = std::min (samplesSinceFrame + 1, hopSize);

    if (fillCount < fftSize || samplesSinceFrame < hopSize)
        return false;

    samplesSinceFrame = 0;
    return analyseFrame();
}

bool SpectralAnalyser::pushSamples (const float* left, const float* right, int numSamples) noexcept
{
    bool accepted = false;

    for (int i = 0; i < numSamples; ++i)
        accepted = pushSample (left[i], right[i]);

    return accepted;
}

int SpectralAnalyser::samplesToNextFrame() const noexcept
{
    return std::max ({ 1, fftSize - fillCount, hopSize - samplesSinceFrame });
}

//==============================================================================
bool SpectralAnalyser::analyseFrame() noexcept
{
    const int n = fftSize;
    const int bins = getBinCount();

    double power = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const double l = ringLeft[(std::size_t) i], r = ringRight[(std::size_t) i];
        power += 0.5 * (l * l + r * r);
    }

    if (silenceThresholdDb > 10.0 * std::log10 (power / n + 1e-30))
        return false;

    // Oldest sample first: the write position holds the oldest one.
    for (int i = 0; i < n; ++i)
    {
        const auto source = (std::size_t) ((writePosition + i) % n);
        frameRe[(std::size_t) i] = ringLeft[source] * window[(std::size_t) i];
        frameIm[(std::size_t) i] = ringRight[source] * window[(std::size_t) i];
    }

    fft.performFft (frameRe.data(), frameIm.data());
    fft.splitSpectra (frameRe.data(), frameIm.data(), leftSpectrum.data(), rightSpectrum.data());

    const double flatnessTopHz = std::min (0.49 * sampleRate, flatnessHighHz);
    double largest = 0.0;
    double flatnessPower = 0.0, flatnessLog = 0.0;
    int flatnessCount = 0;

    for (int k = 0; k < bins; ++k)
    {
        const auto& l = leftSpectrum[(std::size_t) k];
        const auto& r = rightSpectrum[(std::size_t) k];
        const double pl = std::norm (l);
        const double pr = std::norm (r);
        const double p = 0.5 * (pl + pr);

        meanPowerSums[(std::size_t) k] += p;
        leftPowerSums[(std::size_t) k] += pl;
        rightPowerSums[(std::size_t) k] += pr;
        crossPowerSums[(std::size_t) k] += l.real() * r.real() + l.imag() * r.imag();
        framePower[(std::size_t) k] = p;
        largest = std::max (largest, p);

        const double f = k * sampleRate / n;

        if (f >= flatnessLowHz && f <= flatnessTopHz)
        {
            ++flatnessCount;
            flatnessPower += p;
            flatnessLog += std::log (p + 1e-30);
        }
    }

    ++acceptedFrames;

    if (erbLevelsEnabled)
        for (int band = 0; band < ErbBands::numBands; ++band)
            erbLevels[(std::size_t) band] = (float) powerToDb (ErbBands::sumOverBand (framePower.data(), erbBins[(std::size_t) band]));

    const double frameFlatness = flatnessCount > 0 && flatnessPower > 0.0
                                   ? std::exp (flatnessLog / flatnessCount) / (flatnessPower / flatnessCount)
                                   : 1.0;

    pitchTracker.analyseFrame (framePower.data(), largest, frameFlatness);
    return true;
}

//==============================================================================
ErbBands::Bins SpectralAnalyser::getErbBandBins (int band, int binCount) const noexcept
{
    return ErbBands::getErbBandBins (band, fftSize, sampleRate, binCount);
}

bool SpectralAnalyser::getErbBandDb (float* levels) const noexcept
{
    if (levels == nullptr || acceptedFrames == 0 || meanPowerSums.size() < 4)
        return false;

    const double scale = 1.0 / acceptedFrames;

    for (int band = 0; band < ErbBands::numBands; ++band)
        levels[band] = (float) powerToDb (scale * ErbBands::sumOverBand (meanPowerSums.data(), erbBins[(std::size_t) band]));

    return true;
}

//==============================================================================
void SpectralAnalyser::writeSpectralFields (MeasurementSnapshot& snapshot, bool live) const noexcept
{
    auto& flags = snapshot.validityFlags;
    flags.validBands = flags.validSibilance = flags.validSpectralFlatness = flags.validSpectralSlope = 0;
    flags.validPerBandCorrelation = flags.validResonance = flags.validResonance2 = 0;
    flags.validPitch = flags.validThd = 0;

    snapshot.spectralFrames = acceptedFrames;

    if (acceptedFrames > 0)
    {
        const int n = fftSize;
        const int bins = getBinCount();
        const double binHz = sampleRate / n;
        const auto binFrequency = [this, n] (int k) { return k * sampleRate / n; };
        const double scale = 1.0 / acceptedFrames;
        const auto meanPower = [this, scale] (int k) { return meanPowerSums[(std::size_t) k] * scale; };

        //==============================================================================
        // One walk up to the analysis top: named bands, sibilance and flatness.
        std::array<double, NamedBands::numBands> band {};
        double total = 0.0, hi = 0.0, sib = 0.0;
        double flatnessLog = 0.0, flatnessPower = 0.0;
        int flatnessCount = 0;
        const double flatnessTop = std::min (topHz, flatnessHighHz);
        const double namedTop = topHz + 1e-9;

        for (int k = 1; k < bins && binFrequency (k) <= topHz; ++k)
        {
            const double f = binFrequency (k);
            const double p = meanPower (k);

            if (f >= NamedBands::edgesHz[0])
            {
                for (std::size_t j = 0; j < band.size(); ++j)
                {
                    if (NamedBands::edgesHz[j] <= f && f < std::min (namedTop, (double) NamedBands::edgesHz[j + 1]))
                    {
                        band[j] += p;
                        total += p;
                        break;
                    }
                }
            }

            if (f >= sibilanceHiHz)
                hi += p;

            if (f >= sibilanceLowHz && f < sibilanceHighHz)
                sib += p;

            if (f >= flatnessLowHz && f <= flatnessTop)
            {
                ++flatnessCount;
                flatnessLog += std::log (p + 1e-30);
                flatnessPower += p;
            }
        }

        double largest = 0.0;

        for (int k = 1; k < bins; ++k)
            largest = std::max (largest, meanPower (k));

        const double spectralFloor = 1e-10 * largest;

        if (total > 1e-30)
        {
            for (std::size_t j = 0; j < band.size(); ++j)
            {
                const double fraction = band[j] / total;
                snapshot.bandFraction[j] = (float) fraction;
                snapshot.bandDb[j] = fraction > 1e-12 ? (float) (10.0 * std::log10 (fraction) + snapshot.activeRmsDb) : -120.0f;
            }

            flags.validBands = 1;
        }

        if (hi > std::max (1e-8 * total, 1e-30))
        {
            snapshot.sibilanceRatio = (float) std::clamp (sib / hi, 0.0, 1.0);
            flags.validSibilance = 1;
        }

        if (flatnessCount > 0 && flatnessPower > 0.0)
        {
            snapshot.spectralFlatness = (float) std::clamp (std::exp (flatnessLog / flatnessCount) / (flatnessPower / flatnessCount), 0.0, 1.0);
            flags.validSpectralFlatness = 1;
        }

        //==============================================================================
        // Spectral slope: a least-squares line through sixth-octave band densities.
        const double slopeTop = std::min (topHz, flatnessHighHz);

        if (slopeTop > 100.0)
        {
            int count = (int) std::floor (6.0 * std::log2 (slopeTop / slopeLowHz));

            if (count < 4)
                count = 3;

            count = std::min (count, maximumSlopeBands);

            std::array<double, maximumSlopeBands> xs {}, ys {}, ws {};
            int points = 0;
            double weightSum = 0.0, largestWeight = 0.0;
            const double binsPerHz = n / sampleRate;

            for (int v = 0; v < count; ++v)
            {
                const double lo = slopeLowHz * std::pow (2.0, v / 6.0);
                const double up = slopeLowHz * std::pow (2.0, (v + 1) / 6.0);
                const int first = clampToIndex (std::ceil (lo * binsPerHz), 1, n / 2 + 1);
                const int last = clampToIndex (std::floor (up * binsPerHz), 0, n / 2);

                if (first > last)
                    continue;

                double sum = 0.0;

                for (int k = first; k <= last; ++k)
                    sum += meanPower (k);

                const double mean = sum / (last - first + 1);

                if (! (mean > std::max (spectralFloor, 1e-30)))
                    continue;

                xs[(std::size_t) points] = std::log2 (std::sqrt (lo * up));
                ys[(std::size_t) points] = 10.0 * std::log10 (mean / binHz);
                ws[(std::size_t) points] = sum;
                weightSum += sum;
                largestWeight = std::max (largestWeight, sum);
                ++points;
            }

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
                    const double dx = xs[(std::size_t) i] - meanX;
                    numerator += dx * (ys[(std::size_t) i] - meanY);
                    denominator += dx * dx;
                }

                if (denominator > 1e-20)
                {
                    snapshot.spectralSlopeDbPerOct = (float) std::clamp (numerator / denominator, -20.0, 10.0);
                    flags.validSpectralSlope = 1;
                }
            }
        }

        //==============================================================================
        // Per-band correlation of the accumulated cross spectrum.
        for (int r = 0; r < CorrelationBands::numBands; ++r)
        {
            const double lo = CorrelationBands::edgesHz[(std::size_t) r];
            const double up = std::min (topHz + 1e-9, CorrelationBands::edgesHz[(std::size_t) r + 1]);
            double left = 0.0, right = 0.0, cross = 0.0;

            for (int k = 1; k < bins; ++k)
            {
                const double f = binFrequency (k);

                if (f >= up)
                    break;

                if (f >= lo)
                {
                    left += leftPowerSums[(std::size_t) k] * scale;
                    right += rightPowerSums[(std::size_t) k] * scale;
                    cross += crossPowerSums[(std::size_t) k] * scale;
                }
            }

            const double root = std::sqrt (left * right);
            snapshot.bandCorrelation[(std::size_t) r] = root > 1e-20 ? (float) std::clamp (cross / root, -1.0, 1.0) : 1.0f;
        }

        flags.validPerBandCorrelation = 1;

        //==============================================================================
        const auto peaks = findResonancePeaks (meanPowerSums.data(), scale, bins, n, sampleRate, topHz);
        snapshot.resonance1Hz = peaks.hz1;
        snapshot.resonance1Db = peaks.db1;
        snapshot.resonance1Q = peaks.q1;
        snapshot.resonance2Hz = peaks.hz2;
        snapshot.resonance2Db = peaks.db2;
        snapshot.resonance2Q = peaks.q2;
        flags.validResonance = peaks.found1 ? 1 : 0;
        flags.validResonance2 = peaks.found2 ? 1 : 0;

        //==============================================================================
        // Fingerprint: 16 log-spaced shares of the spectrum from 20 Hz to the top.
        if (topHz > 20.0)
        {
            std::array<double, numFingerprintBands> shares {};
            double sum = 0.0;
            const double ratio = topHz / 20.0;

            for (int j = 0; j < numFingerprintBands; ++j)
            {
                const double lo = 20.0 * std::pow (ratio, (double) j / numFingerprintBands);
                const double up = 20.0 * std::pow (ratio, (double) (j + 1) / numFingerprintBands);

                // One bin early: the division may land just past the band's first bin.
                for (int k = clampToIndex (std::ceil (lo / binHz) - 1.0, 1, bins); k < bins; ++k)
                {
                    const double f = binFrequency (k);

                    if (f >= up)
                        break;

                    if (f >= lo)
                        shares[(std::size_t) j] += meanPower (k);
                }

                sum += shares[(std::size_t) j];
            }

            if (sum > 1e-30)
                for (int j = 0; j < numFingerprintBands; ++j)
                    snapshot.signalFingerprint[(std::size_t) j] = (float) (shares[(std::size_t) j] / sum);
        }
    }

    //==============================================================================
    const auto pitch = pitchTracker.getResults (acceptedFrames);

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

    if (rmsMid > 1e-12)
        snapshot.stereoWidth = (float) std::clamp (rmsSide / rmsMid, 0.0, 2.0);
    else
        snapshot.stereoWidth = rmsSide > 1e-12 ? 2.0f : 0.0f;

    const double rmsLeft = std::sqrt (sums.sumLeftSquared / n);
    const double rmsRight = std::sqrt (sums.sumRightSquared / n);
    snapshot.lrImbalanceDb = rmsLeft > 1e-12 && rmsRight > 1e-12 ? (float) (20.0 * std::log10 (rmsLeft / rmsRight)) : 0.0f;

    const double meanChannelPower = (sums.sumLeftSquared + sums.sumRightSquared) / 2.0 / n;
    snapshot.monoFoldLossDb = meanChannelPower > 1e-20
                                ? (float) std::clamp (10.0 * std::log10 (meanChannelPower / std::max (1e-20, sums.sumMidSquared / n)), 0.0, 60.0)
                                : 0.0f;

    snapshot.dcOffset = (float) std::max (std::abs (sums.sumLeft / n), std::abs (sums.sumRight / n));
}

} // namespace tonvo::analyzer
