/*
 * Turns each audio block into loudness, level, stereo and band readings, and leaves them in
 * atomics and sequence-counted records for readers on other threads. A block first passes the
 * K-weighted loudness stage, then the live analysis, which reads the sample peak that stage
 * stored, and last the Master Bus stage, which combines both with the display FFT. The first two
 * stages publish once per block, while the Master Bus record is renewed only when the FFT has a
 * new frame. The FFT must therefore be pushed with the same block before process is called.
 * Filters, windows, gates and envelopes carry over from block to block until prepare or a restart
 * clears them.
 */
#include "processor/MasterMeters.h"

#include "analyzer/core/KWeighting.h"
#include "analyzer/spectral/ErbBands.h"

#include <algorithm>
#include <cmath>

namespace tonvo::processor
{

namespace
{
    constexpr float floorDb = -70.0f;
    // Caps the 400 ms steps at 480 seconds, so captureSeconds stops rising there.
    constexpr int maxSteps = 1200;

    // Linear gain to dB with a floor but no ceiling: 0.5 gives about -6 dB, while 0 and negative
    // gains give -70 without reaching the logarithm.
    float gainToDb (double gain) noexcept
    {
        return gain > 0.0 ? std::max (floorDb, (float) (20.0 * std::log10 (gain))) : floorDb;
    }

    /** Loudness of a mean K-weighted energy (summed over the channels), LUFS. */
    double energyToLufs (double energy) noexcept     { return 10.0 * std::log10 (energy) - 0.691; }

    /** 1 - exp(-1 / (rate x seconds)): the step of a one-pole follower. */
    double followerStep (double sampleRate, double seconds) noexcept
    {
        // At 44100 Hz and 2 ms this is 1 - exp(-1 / 88.2), about 0.0113 of the remaining distance
        // per sample.
        return 1.0 - std::exp (-1.0 / (sampleRate * seconds));
    }

}

//==============================================================================
MasterMeters::MasterMeters()
{
    clearBandState();
    prepare (sampleRate);
}

// Sizes and tunes everything that depends on the rate. Assigning the window may allocate, so this
// must not run beside process. The step count, level history, decay follower and published
// readings keep their values here; resetForRestart clears those.
void MasterMeters::prepare (double newSampleRate)
{
    // A rate of 0 or below would make the window length and follower steps meaningless, so 44100
    // stands in.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;

    const auto design = tonvo::analyzer::KWeighting::forSampleRate (sampleRate);

    // Entries 0 and 1 hold the shelves of channels 0 and 1, and the entries from 2 on their
    // high-passes. updateLoudnessMeters relies on this layout when it pairs ch with ch + 2.
    for (size_t i = 0; i < kWeighting.size(); ++i)
        kWeighting[i].c = i < 2 ? design.shelf : design.highPass;

    momentaryWindow.assign ((size_t) std::max (1, (int) std::lround (0.4 * sampleRate)), 0.0);

    fastAttack = followerStep (sampleRate, 0.002);
    fastRelease = followerStep (sampleRate, 0.020);
    slowAttack = followerStep (sampleRate, 0.050);
    slowRelease = followerStep (sampleRate, 0.400);

    clearMeasuringState();
    clearBandState();
}

// Window, running sum, index and fill must be cleared together: the sum is only ever adjusted by
// differences, so a leftover value would never leave it.
void MasterMeters::clearMeasuringState() noexcept
{
    std::fill (momentaryWindow.begin(), momentaryWindow.end(), 0.0);
    momentaryWriteIndex = 0;
    momentaryFill = 0;
    momentarySum = 0.0;
    absoluteGateSum = 0.0;
    absoluteGateCount = 0;
    relativeGateSum = 0.0;
    relativeGateCount = 0;
    transientPeakHold = 0.0f;

    for (auto& filter : kWeighting)
        filter.clearState();
}

// Clearing smoothingInitialised makes the next FFT frame set the fractions directly instead of
// fading in from 0.
void MasterMeters::clearBandState() noexcept
{
    smoothedFractions.fill (0.0);
    smoothingInitialised = false;
    bandFractions.fill (0.0f);
    bandLevels.fill (floorDb);
}

// Called from the audio thread when playback starts near the beginning, so it only overwrites
// existing storage and keeps the window's size and the filter coefficients.
void MasterMeters::resetForRestart() noexcept
{
    clearMeasuringState();
    clearBandState();
    stepSampleAccumulator = 0;
    momentaryStepCount = 0;

    rmsHistory.fill (0.0f);
    rmsHistoryIndex = 0;
    rmsHistoryCount = 0;

    fastEnvelope = slowEnvelope = 0.0;
    inOnset = false;
    onsetSamples = 0;
    decayEstimateMs = 0.0f;

    samplePeakDb.store (floorDb, std::memory_order_relaxed);
    momentaryLufs.store (floorDb, std::memory_order_relaxed);
    integratedLufs.store (floorDb, std::memory_order_relaxed);
    // -1 marks that no loudness range is cached; the Master Bus record then shows 0.
    lraForPrompts.store (-1.0f, std::memory_order_relaxed);
    lraForBus.store (-1.0f, std::memory_order_relaxed);

    liveAnalysis.reset (LiveMeterReading {});
    masterBus.reset (MasterBusReading {});
}

void MasterMeters::cacheLoudnessRange (float lra) noexcept
{
    // Zero, negative and NaN ranges all fail the comparison and become -1.
    const float cached = lra > 0.0f ? lra : -1.0f;
    lraForBus.store (cached, std::memory_order_relaxed);
    lraForPrompts.store (cached, std::memory_order_relaxed);
}

void MasterMeters::process (const juce::AudioBuffer<float>& buffer, const DisplayFft& fft) noexcept
{
    // A block without samples is no gating unit and no peak reading.
    if (buffer.getNumSamples() <= 0)
        return;

    // Must come first: the later stages read the peak, momentary and integrated values stored
    // here. A buffer without channels still advances the window with zero energy, then stops
    // before the live analysis, which divides by the channel count.
    updateLoudnessMeters (buffer);

    if (buffer.getNumChannels() <= 0)
        return;

    const auto live = updateLiveAnalysis (buffer);
    updateMasterBusSnapshot (buffer, live, fft);
}

//==============================================================================
void MasterMeters::updateLoudnessMeters (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = std::min (2, buffer.getNumChannels());

    float peak = 0.0f;

    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, n));

    samplePeakDb.store (gainToDb (peak), std::memory_order_relaxed);

    const int windowLength = (int) momentaryWindow.size();

    for (int i = 0; i < n; ++i)
    {
        double energy = 0.0;

        for (int ch = 0; ch < channels; ++ch)
        {
            auto& shelf = kWeighting[(size_t) ch];
            auto& highPass = kWeighting[(size_t) ch + 2];
            const double y = highPass.process (shelf.process ((double) buffer.getReadPointer (ch)[i]));
            energy += y * y;
        }

        // The write index points at the oldest energy, so swapping it for the new one keeps the
        // sum over the last 400 ms without adding up the whole window for every sample.
        momentarySum += energy - momentaryWindow[(size_t) momentaryWriteIndex];
        momentaryWindow[(size_t) momentaryWriteIndex] = energy;

        if (++momentaryWriteIndex >= windowLength)
            momentaryWriteIndex = 0;
    }

    momentaryFill = std::min (windowLength, momentaryFill + n);

    // Divides by the full length even while the window is filling: a steady signal reads about 3
    // dB low when it is half full. The test below also keeps a zero energy away from the
    // logarithm.
    const double meanEnergy = momentarySum / (double) windowLength;
    const float momentary = meanEnergy <= 1.0e-10 ? floorDb
                                                  : juce::jlimit (floorDb, 0.0f, (float) energyToLufs (meanEnergy));
    momentaryLufs.store (momentary, std::memory_order_relaxed);

    const int stepLength = std::max (1, (int) (0.4 * sampleRate));
    stepSampleAccumulator += n;

    // The remainder is carried over, so the count doesn't depend on the block size. At 48000 Hz a
    // step is 19200 samples: with blocks of 512 the 38th reaches 19456, counts one step and leaves
    // 256.
    while (stepSampleAccumulator >= stepLength)
    {
        stepSampleAccumulator -= stepLength;
        momentaryStepCount = std::min (maxSteps, momentaryStepCount + 1);
    }

    // Integrated: one gating unit per block; silent blocks never enter it, and neither
    // do the blocks before the window first holds a whole 400 ms: their momentary
    // value is a partial window, which would pull a steady signal's figure down.
    const bool gatingUnit = momentary > floorDb && momentaryFill == windowLength;

    if (gatingUnit)
    {
        absoluteGateSum += meanEnergy;
        ++absoluteGateCount;
    }

    if (absoluteGateCount > 0)
    {
        // The gate lies 10 LU below the mean of the units so far, so a mean of -20 LUFS admits
        // blocks from -30 up. Each block is judged once, against the gate as it stands then; only
        // sums are kept, so earlier decisions are not revisited.
        const double relativeGate = energyToLufs (absoluteGateSum / absoluteGateCount) - 10.0;

        if (gatingUnit && momentary >= relativeGate)
        {
            relativeGateSum += meanEnergy;
            ++relativeGateCount;
        }

        // Until a unit has passed the relative gate, the mean of all gating units stands in.
        const double gated = relativeGateCount > 0 ? relativeGateSum / relativeGateCount
                                                   : absoluteGateSum / absoluteGateCount;
        integratedLufs.store (juce::jlimit (floorDb, 0.0f, (float) energyToLufs (gated)), std::memory_order_relaxed);
    }
}

LiveMeterReading MasterMeters::updateLiveAnalysis (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = std::min (2, buffer.getNumChannels());
    LiveMeterReading live;

    // Active RMS: the mean of the chunks that are not silent, so that gaps between notes
    // do not pull the level down.
    constexpr int chunkLength = 64;
    double chunkSum = 0.0;
    int activeChunks = 0;

    for (int start = 0; start < n; start += chunkLength)
    {
        // The last chunk may be shorter than 64 samples; it is averaged over its own length and
        // then weighs as much as a full one.
        const int length = std::min (chunkLength, n - start);
        double squares = 0.0;

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* data = buffer.getReadPointer (ch, start);

            for (int i = 0; i < length; ++i)
                squares += (double) data[i] * data[i];
        }

        const double meanSquare = squares / (double) (length * channels);

        // The limit equals -60 dB RMS. With four silent chunks and four at a mean square of 0.01,
        // the result is -20 dB, where a plain mean would give about -23.
        if (meanSquare >= 1.0e-6)
        {
            chunkSum += meanSquare;
            ++activeChunks;
        }
    }

    const double rms = activeChunks > 0 ? std::sqrt (chunkSum / activeChunks) : 0.0;
    live.activeRmsDb = gainToDb (rms);

    // Transient: the peak of the first 5 ms of the block, held with a 100 ms decay.
    const int onsetLength = std::min (n, std::max (1, (int) (0.005 * sampleRate)));
    float onsetPeak = 0.0f;

    for (int ch = 0; ch < channels; ++ch)
        onsetPeak = std::max (onsetPeak, buffer.getMagnitude (ch, 0, onsetLength));

    // The old peak decays by the block's duration before the comparison: 480 samples at 48000 Hz
    // leave about 90 percent of it. A louder onset replaces it at once.
    transientPeakHold = std::max (onsetPeak, (float) (transientPeakHold * std::exp (-(double) n / (0.1 * sampleRate))));
    // The held peak over the active RMS: 0.5 over 0.1 gives about 14 dB. A block with no active
    // chunk has an RMS of 0 and reads 0 instead of dividing by it.
    live.transientIndexDb = rms > 1.0e-6 ? juce::jlimit (0.0f, 30.0f, (float) (20.0 * std::log10 (transientPeakHold / rms)))
                                         : 0.0f;

    // With one channel the reading keeps its default stereo values, and the three stereo atomics
    // keep those of the last stereo block.
    if (channels == 2)
    {
        const float* left = buffer.getReadPointer (0);
        const float* right = buffer.getReadPointer (1);
        double sumLR = 0.0, sumLL = 0.0, sumRR = 0.0, sumMid = 0.0, sumSide = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const double l = left[i], r = right[i];
            const double mid = 0.5 * (l + r), side = 0.5 * (l - r);
            sumLR += l * r;
            sumLL += l * l;
            sumRR += r * r;
            sumMid += mid * mid;
            sumSide += side * side;
        }

        const double root = std::sqrt (sumLL * sumRR);
        // Identical channels give 1 and inverted ones -1. If either channel is silent the root is
        // 0 and the result is set to 1.
        live.stereoCorrelation = root > 1.0e-10 ? juce::jlimit (-1.0f, 1.0f, (float) (sumLR / root)) : 1.0f;

        const double mid = std::sqrt (sumMid / n), side = std::sqrt (sumSide / n);
        // Side over mid: a signal in the left channel alone gives 1. Side without mid would divide
        // by zero and takes the maximum, 2; silence takes 0.
        live.stereoWidth = mid > 1.0e-6 ? juce::jlimit (0.0f, 2.0f, (float) (side / mid))
                                        : (side > 1.0e-6 ? 2.0f : 0.0f);

        midRms.store ((float) mid, std::memory_order_relaxed);
        sideRms.store ((float) side, std::memory_order_relaxed);
        stereoCorrelation.store (live.stereoCorrelation, std::memory_order_relaxed);
    }

    live.clipping = samplePeakDb.load (std::memory_order_relaxed) > -0.3f;
    liveAnalysis.publish (live);
    return live;
}

//==============================================================================
void MasterMeters::runDecayFollower (float magnitude) noexcept
{
    // Two envelopes follow the same magnitude, one quick and one slow. An onset opens when the
    // fast one exceeds the slow by 20 percent and closes when it falls back to it, or after 2
    // seconds; the gap between the thresholds keeps small ripples from opening one.
    const double x = magnitude;
    fastEnvelope += (x - fastEnvelope) * (x > fastEnvelope ? fastAttack : fastRelease);
    slowEnvelope += (x - slowEnvelope) * (x > slowEnvelope ? slowAttack : slowRelease);

    if (! inOnset)
    {
        if (fastEnvelope > 1.2 * slowEnvelope)
        {
            inOnset = true;
            onsetSamples = 0;
        }

        return;
    }

    ++onsetSamples;

    if (fastEnvelope <= slowEnvelope || onsetSamples > (int) (2.0 * sampleRate))
    {
        // Each finished onset moves the estimate by a tenth: from 0, an onset of 100 ms gives 10
        // ms, and a second one 19 ms.
        decayEstimateMs = (float) (0.9 * decayEstimateMs + 0.1 * (onsetSamples * 1000.0 / sampleRate));
        inOnset = false;
    }
}

void MasterMeters::updateMasterBusSnapshot (const juce::AudioBuffer<float>& buffer, const LiveMeterReading& live,
                                            const DisplayFft& fft) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = std::min (2, buffer.getNumChannels());
    const float* left = buffer.getReadPointer (0);
    const float* right = channels > 1 ? buffer.getReadPointer (1) : nullptr;

    // The follower sees every sample, so onsets are timed on continuous audio.
    for (int i = 0; i < n; ++i)
        runDecayFollower (std::abs (right != nullptr ? 0.5f * (left[i] + right[i]) : left[i]));

    // The record changes only with a frame of the display FFT, once per 2048 samples.
    if (! fft.hasNewFrame())
        return;

    // Unscaled power is enough, since the results below use only ratios of it.
    const auto binPower = [&fft] (int bin)
    {
        const double re = fft.real (bin), im = fft.imaginary (bin);
        return re * re + im * im;
    };

    // Bands by their edge bins; a boundary bin counts in both neighbouring bands.
    constexpr int fftSize = DisplayFft::fftSize;
    constexpr int lastBin = fftSize / 2 - 1;
    const double binWidth = sampleRate / fftSize;
    std::array<int, analyzer::NamedBands::numBands> edgeBins {};

    // Edges are rounded down to a bin: at 48000 Hz a bin is about 23.4 Hz wide, so 100 Hz falls in
    // bin 4. The limit keeps edges above half the sample rate inside the spectrum.
    for (size_t e = 0; e < edgeBins.size(); ++e)
        edgeBins[e] = juce::jlimit (0, lastBin, (int) ((double) tonvo::analyzer::NamedBands::edgesHz[e] / binWidth));

    std::array<double, analyzer::NamedBands::numBands> power {};

    for (size_t band = 0; band < power.size(); ++band)
    {
        // Bands below index 6 end at the next band's lower edge; from there on they run to the
        // last bin.
        const int upper = band < 6 ? edgeBins[band + 1] : lastBin;

        for (int bin = edgeBins[band]; bin <= upper; ++bin)
            power[band] += binPower (bin);
    }

    // The tiny start value avoids a division by zero in silence. Summing the bands rather than the
    // bins counts shared boundary bins the same way as the bands do, so the fractions add up to 1.
    double total = 1.0e-30;

    for (auto p : power)
        total += p;

    // A 3 second time constant advanced one FFT frame at a time: about 0.014 per frame at 48000
    // Hz.
    const double smoothing = 1.0 - std::exp (-(double) fftSize / (3.0 * sampleRate));
    const double liveRms = std::pow (10.0, live.activeRmsDb / 20.0);
    // Scales the band powers so that together they equal the block's active RMS squared. At -20
    // dB, a band holding a quarter of the power reads about -26 dB. The levels use the unsmoothed
    // power, unlike the fractions.
    const double scale = liveRms * liveRms / total;

    for (size_t band = 0; band < power.size(); ++band)
    {
        const double fraction = power[band] / total;
        smoothedFractions[band] = smoothingInitialised ? smoothedFractions[band] + (fraction - smoothedFractions[band]) * smoothing
                                                       : fraction;
        bandFractions[band] = (float) smoothedFractions[band];

        const double root = std::sqrt (power[band] * scale);
        bandLevels[band] = root > 1.0e-10 ? (float) (20.0 * std::log10 (root)) : floorDb;
    }

    smoothingInitialised = true;

    // One entry per FFT frame, not per block; once the ring is full the oldest is overwritten.
    rmsHistory[(size_t) rmsHistoryIndex] = live.activeRmsDb;
    rmsHistoryIndex = (rmsHistoryIndex + 1) % (int) rmsHistory.size();
    rmsHistoryCount = std::min ((int) rmsHistory.size(), rmsHistoryCount + 1);

    double deviation = 0.0;

    // Fewer than four entries report 0. Levels of -20, -20, -14 and -14 dB have a mean of -17 and
    // a deviation of 3 dB.
    if (rmsHistoryCount >= 4)
    {
        double sum = 0.0, squares = 0.0;

        for (int i = 0; i < rmsHistoryCount; ++i)
            sum += rmsHistory[(size_t) i];

        const double mean = sum / rmsHistoryCount;

        for (int i = 0; i < rmsHistoryCount; ++i)
            squares += (rmsHistory[(size_t) i] - mean) * (rmsHistory[(size_t) i] - mean);

        deviation = std::sqrt (squares / rmsHistoryCount);
    }

    double logSum = 0.0, magnitudeSum = 0.0;

    for (int bin = 1; bin <= lastBin; ++bin)
    {
        // The small offset keeps the logarithm finite for empty bins. It also makes digital
        // silence perfectly flat, so flatness is 1 and pitch confidence 0.
        const double magnitude = std::sqrt (binPower (bin)) + 1.0e-10;
        logSum += std::log (magnitude);
        magnitudeSum += magnitude;
    }

    // Geometric mean over arithmetic mean of the magnitudes, without bin 0: equal bins give 1, a
    // single dominant bin a value near 0. Summing logarithms avoids the underflow that a product
    // of so many magnitudes would meet.
    const double flatness = magnitudeSum > 1.0e-10
                              ? juce::jlimit (0.0, 1.0, std::exp (logSum / lastBin) / (magnitudeSum / lastBin))
                              : 0.0;

    MasterBusReading bus;
    const float integrated = integratedLufs.load (std::memory_order_relaxed);
    const float lraCache = lraForBus.load (std::memory_order_relaxed);

    bus.present = true;
    bus.momentaryLufs = momentaryLufs.load (std::memory_order_relaxed);
    // The momentary value stands in until the integrated one has risen clear of the -70 floor.
    bus.displayLufs = integrated > -69.0f ? integrated : bus.momentaryLufs;
    bus.samplePeakDb = samplePeakDb.load (std::memory_order_relaxed);
    bus.activeRmsDb = live.activeRmsDb;
    // Both values come from the block that completed the FFT frame, not from the whole frame.
    bus.crestFactorDb = std::max (0.0f, bus.samplePeakDb - live.activeRmsDb);
    bus.bandFraction = bandFractions;
    bus.bandDb = bandLevels;
    bus.stereoCorrelation = live.stereoCorrelation;
    bus.stereoWidth = live.stereoWidth;
    bus.transientIndexDb = juce::jlimit (0.0f, 30.0f, live.transientIndexDb);
    bus.decayTimeMs = juce::jlimit (0.0f, 2000.0f, decayEstimateMs);
    // A flatness of 0.25 gives 0.45; a pure tone comes close to 0.6.
    bus.pitchConfidence = juce::jlimit (0.0f, 0.8f, (float) ((1.0 - flatness) * 0.6));
    // Holds the standard deviation in dB, not its square.
    bus.dynamicRangeVariance = (float) deviation;
    bus.spectralFlatness = (float) flatness;
    bus.lra = lraCache >= 0.0f ? lraCache : 0.0f;
    bus.captureSeconds = (float) momentaryStepCount * 0.4f;
    bus.clipping = live.clipping;

    masterBus.publish (bus);
}

} // namespace tonvo::processor
