#include "analyzer/spectral/SpectralAnalyser.h"

#include "analyzer/spectral/BinIndex.h"
#include "analyzer/spectral/LogSum.h"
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

    /** The largest of values[from..to-1] (at least 0), in four lanes: max is exact in any order. */
    double largestOf (const double* values, int from, int to) noexcept
    {
        double lanes[4] = {};
        int k = from;

        for (; k + 4 <= to; k += 4)
            for (int j = 0; j < 4; ++j)
                lanes[j] = std::max (lanes[j], values[k + j]);

        for (; k < to; ++k)
            lanes[0] = std::max (lanes[0], values[k]);

        return std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
    }
}

//==============================================================================
void SpectralAnalyser::prepare (double rate, const MeasurementCoreV2::Config& config)
{
    sampleRate = rate > 1000.0 ? rate : 48000.0;
    fftSize = resolveFftSize (config.fftSize);
    hopSize = std::max (1, config.hopSize < fftSize ? config.hopSize : fftSize);
    silenceThresholdDb = config.silenceThresholdDb;
    topHz = std::min (sampleRate / 2.0, (double) config.maxFrequencyHz);

    const auto n = (std::size_t) fftSize;
    const auto bins = (std::size_t) getBinCount();

    fft.prepare (fftSize);

    for (auto* buffer : { &ringLeft, &ringRight })
        buffer->assign (n, 0.0f);

    window.resize (n);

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

void SpectralAnalyser::prepareBinLayout()
{
    // Every test below is the one the band metrics would make per bin and per refresh;
    // made once here, it leaves the frames only the sums.
    const int n = fftSize;
    const int bins = getBinCount();
    const auto binFrequency = [this, n] (int k) { return k * sampleRate / n; };
    const double namedTop = topHz + 1e-9;
    const double flatnessTop = std::min (topHz, flatnessHighHz);
    const double frameFlatnessTop = std::min (0.49 * sampleRate, flatnessHighHz);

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

    walkEnd = 1;

    while (walkEnd < bins && binFrequency (walkEnd) <= topHz)
        ++walkEnd;

    namedBandOfBin.assign ((std::size_t) bins, -1);

    for (int k = 1; k < walkEnd; ++k)
    {
        const double f = binFrequency (k);

        if (f < NamedBands::edgesHz[0])
            continue;

        for (std::size_t j = 0; j < (std::size_t) NamedBands::numBands; ++j)
        {
            if (NamedBands::edgesHz[j] <= f && f < std::min (namedTop, (double) NamedBands::edgesHz[j + 1]))
            {
                namedBandOfBin[(std::size_t) k] = (std::int8_t) j;
                break;
            }
        }
    }

    sibilanceHigh = rangeOf (1, walkEnd, [] (double f) { return f >= sibilanceHiHz; });
    sibilanceBand = rangeOf (1, walkEnd, [] (double f) { return f >= sibilanceLowHz && f < sibilanceHighHz; });
    flatnessBins = rangeOf (1, walkEnd, [flatnessTop] (double f) { return f >= flatnessLowHz && f <= flatnessTop; });
    frameFlatnessBins = rangeOf (0, bins, [frameFlatnessTop] (double f) { return f >= flatnessLowHz && f <= frameFlatnessTop; });

    for (int r = 0; r < CorrelationBands::numBands; ++r)
    {
        const double lo = CorrelationBands::edgesHz[(std::size_t) r];
        const double up = std::min (topHz + 1e-9, CorrelationBands::edgesHz[(std::size_t) r + 1]);
        correlationBins[(std::size_t) r] = rangeOf (1, bins, [lo, up] (double f) { return f >= lo && f < up; });
    }

    fingerprintBins = {};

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

        count = std::min (count, maximumSlopeBands);
        const double binsPerHz = n / sampleRate;

        for (int v = 0; v < count; ++v)
        {
            const double lo = slopeLowHz * std::pow (2.0, v / 6.0);
            const double up = slopeLowHz * std::pow (2.0, (v + 1) / 6.0);
            SlopeBand band;
            band.first = clampToIndex (std::ceil (lo * binsPerHz), 1, n / 2 + 1);
            band.last = clampToIndex (std::floor (up * binsPerHz), 0, n / 2);
            band.x = std::log2 (std::sqrt (lo * up));

            if (band.first <= band.last)
                slopeBands.push_back (band);
        }
    }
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
    derived = {};
    erbLevels.fill ((float) powerToDb (0.0));
    pitchTracker.reset();
}

bool SpectralAnalyser::pushSample (float left, float right) noexcept
{
    return pushSamples (&left, &right, 1);
}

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
            const int count = std::min (piece - copied, fftSize - writePosition);
            std::copy_n (left + done + copied, count, ringLeft.data() + writePosition);
            std::copy_n (right + done + copied, count, ringRight.data() + writePosition);
            copied += count;
            writePosition += count;

            if (writePosition == fftSize)
                writePosition = 0;
        }

        done += piece;
        fillCount = std::min (fillCount + piece, fftSize);
        samplesSinceFrame = std::min (samplesSinceFrame + piece, hopSize);
        accepted = false;

        if (fillCount == fftSize && samplesSinceFrame >= hopSize)
        {
            samplesSinceFrame = 0;
            accepted = analyseFrame();
        }
    }

    return accepted;
}

int SpectralAnalyser::samplesToNextFrame() const noexcept
{
    return std::max ({ 1, fftSize - fillCount, hopSize - samplesSinceFrame });
}

//==============================================================================
double SpectralAnalyser::ringPower() const noexcept
{
    // Four partial sums, so that the loop vectorises; only a frame within about 1e-13 dB
    // of the silence threshold could be judged differently from a plain running sum.
    const int n = fftSize;
    double partial[4] = {};
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        for (int j = 0; j < 4; ++j)
        {
            const double l = ringLeft[(std::size_t) (i + j)], r = ringRight[(std::size_t) (i + j)];
            partial[j] += 0.5 * (l * l + r * r);
        }
    }

    for (; i < n; ++i)
    {
        const double l = ringLeft[(std::size_t) i], r = ringRight[(std::size_t) i];
        partial[0] += 0.5 * (l * l + r * r);
    }

    return (partial[0] + partial[1]) + (partial[2] + partial[3]);
}

bool SpectralAnalyser::analyseFrame() noexcept
{
    const int n = fftSize;
    const int bins = getBinCount();

    if (silenceThresholdDb > 10.0 * std::log10 (ringPower() / n + 1e-30))
        return false;

    // Oldest sample first: the write position holds the oldest one.
    auto* frame = fft.input();
    const int older = n - writePosition;

    for (int i = 0; i < older; ++i)
        frame[i] = { ringLeft[(std::size_t) (writePosition + i)] * window[(std::size_t) i],
                     ringRight[(std::size_t) (writePosition + i)] * window[(std::size_t) i] };

    for (int i = older; i < n; ++i)
        frame[i] = { ringLeft[(std::size_t) (i - older)] * window[(std::size_t) i],
                     ringRight[(std::size_t) (i - older)] * window[(std::size_t) i] };

    fft.transform();
    const auto* spectrum = fft.output();

    // The two real spectra, split from the paired transform in float64, straight into
    // the frame's powers and the take's accumulators.
    for (int k = 0; k < bins; ++k)
    {
        const int m = (n - k) % n;
        const double reL = spectrum[k].real(), imL = spectrum[k].imag();
        const double reM = spectrum[m].real(), imM = spectrum[m].imag();
        const double leftRe = (reL + reM) / 2.0, leftIm = (imL - imM) / 2.0;
        const double rightRe = (imL + imM) / 2.0, rightIm = (reM - reL) / 2.0;
        const double pl = leftRe * leftRe + leftIm * leftIm;
        const double pr = rightRe * rightRe + rightIm * rightIm;
        const double p = 0.5 * (pl + pr);

        meanPowerSums[(std::size_t) k] += p;
        leftPowerSums[(std::size_t) k] += pl;
        rightPowerSums[(std::size_t) k] += pr;
        crossPowerSums[(std::size_t) k] += leftRe * rightRe + leftIm * rightIm;
        framePower[(std::size_t) k] = p;
    }

    const double largest = largestOf (framePower.data(), 0, bins);

    ++acceptedFrames;

    if (erbLevelsEnabled)
        for (int band = 0; band < ErbBands::numBands; ++band)
            erbLevels[(std::size_t) band] = (float) powerToDb (ErbBands::sumOverBand (framePower.data(), erbBins[(std::size_t) band]));

    // The frame's flatness between 50 Hz and min(0.49 x rate, 16 kHz), for the pitch confidence.
    const auto& flat = frameFlatnessBins;
    const int flatnessCount = flat.end - flat.first;
    double flatnessPower = 0.0;

    for (int k = flat.first; k < flat.end; ++k)
        flatnessPower += framePower[(std::size_t) k];

    const double frameFlatness = flatnessCount > 0 && flatnessPower > 0.0
                                   ? std::exp (sumOfLogs (framePower.data() + flat.first, flatnessCount, 1.0, 1e-30) / flatnessCount)
                                       / (flatnessPower / flatnessCount)
                                   : 1.0;

    pitchTracker.analyseFrame (framePower.data(), largest, frameFlatness);
    deriveFields();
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
void SpectralAnalyser::deriveFields() noexcept
{
    DerivedFields d;
    const int n = fftSize;
    const int bins = getBinCount();
    const double binHz = sampleRate / n;
    const double scale = 1.0 / acceptedFrames;
    const auto meanPower = [this, scale] (int k) { return meanPowerSums[(std::size_t) k] * scale; };

    //==============================================================================
    // One walk up to the analysis top: named bands, sibilance and flatness.
    std::array<double, NamedBands::numBands> band {};
    double total = 0.0, hi = 0.0, sib = 0.0, flatnessPower = 0.0;

    for (int k = 1; k < walkEnd; ++k)
    {
        const double p = meanPower (k);

        if (const int j = namedBandOfBin[(std::size_t) k]; j >= 0)
        {
            band[(std::size_t) j] += p;
            total += p;
        }

        if (k >= sibilanceHigh.first && k < sibilanceHigh.end)
            hi += p;

        if (k >= sibilanceBand.first && k < sibilanceBand.end)
            sib += p;

        if (k >= flatnessBins.first && k < flatnessBins.end)
            flatnessPower += p;
    }

    const double spectralFloor = 1e-10 * largestOf (meanPowerSums.data(), 1, bins) * scale;

    if (total > 1e-30)
    {
        for (std::size_t j = 0; j < band.size(); ++j)
        {
            const double fraction = band[j] / total;
            d.bandFraction[j] = (float) fraction;
            d.bandAudible[j] = fraction > 1e-12;
            d.bandShareDb[j] = d.bandAudible[j] ? 10.0 * std::log10 (fraction) : 0.0;
        }

        d.bandsValid = true;
    }

    if (hi > std::max (1e-8 * total, 1e-30))
    {
        d.sibilanceRatio = (float) std::clamp (sib / hi, 0.0, 1.0);
        d.sibilanceValid = true;
    }

    const int flatnessCount = flatnessBins.end - flatnessBins.first;

    if (flatnessCount > 0 && flatnessPower > 0.0)
    {
        const double meanLog = sumOfLogs (meanPowerSums.data() + flatnessBins.first, flatnessCount, scale, 1e-30) / flatnessCount;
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
            double sum = 0.0;

            for (int k = slopeBand.first; k <= slopeBand.last; ++k)
                sum += meanPower (k);

            const double mean = sum / (slopeBand.last - slopeBand.first + 1);

            if (! (mean > std::max (spectralFloor, 1e-30)))
                continue;

            xs[(std::size_t) points] = slopeBand.x;
            ys[(std::size_t) points] = 10.0 * std::log10 (mean / binHz);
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
                d.spectralSlope = (float) std::clamp (numerator / denominator, -20.0, 10.0);
                d.slopeValid = true;
            }
        }
    }

    //==============================================================================
    // Per-band correlation of the accumulated cross spectrum.
    for (int r = 0; r < CorrelationBands::numBands; ++r)
    {
        double left = 0.0, right = 0.0, cross = 0.0;

        for (int k = correlationBins[(std::size_t) r].first; k < correlationBins[(std::size_t) r].end; ++k)
        {
            left += leftPowerSums[(std::size_t) k] * scale;
            right += rightPowerSums[(std::size_t) k] * scale;
            cross += crossPowerSums[(std::size_t) k] * scale;
        }

        const double root = std::sqrt (left * right);
        d.bandCorrelation[(std::size_t) r] = root > 1e-20 ? (float) std::clamp (cross / root, -1.0, 1.0) : 1.0f;
    }

    //==============================================================================
    d.resonances = findResonancePeaks (meanPowerSums.data(), scale, bins, n, sampleRate, topHz);

    //==============================================================================
    // Fingerprint: 16 log-spaced shares of the spectrum from 20 Hz to the top.
    if (topHz > 20.0)
    {
        std::array<double, numFingerprintBands> shares {};
        double sum = 0.0;

        for (int j = 0; j < numFingerprintBands; ++j)
        {
            for (int k = fingerprintBins[(std::size_t) j].first; k < fingerprintBins[(std::size_t) j].end; ++k)
                shares[(std::size_t) j] += meanPower (k);

            sum += shares[(std::size_t) j];
        }

        if (sum > 1e-30)
        {
            for (int j = 0; j < numFingerprintBands; ++j)
                d.fingerprint[(std::size_t) j] = (float) (shares[(std::size_t) j] / sum);

            d.fingerprintValid = true;
        }
    }

    derived = d;
}

void SpectralAnalyser::writeSpectralFields (MeasurementCoreV2::Snapshot& snapshot, bool live) const noexcept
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
                                          MeasurementCoreV2::Snapshot& snapshot) noexcept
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
