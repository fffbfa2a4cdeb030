#pragma once

#include "analyzer/MeasurementConfig.h"
#include "analyzer/MeasurementSnapshot.h"
#include "analyzer/spectral/ErbBands.h"
#include "analyzer/spectral/PairedRealFft.h"
#include "analyzer/spectral/PitchTracker.h"
#include "analyzer/spectral/ResonancePeaks.h"
#include "analyzer/spectral/StereoSums.h"

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace tonvo::analyzer
{

//==============================================================================
/** The spectral half of the measurement engine.

    It keeps the last FFT-size samples of both channels in a ring and, every hop once
    the ring is full, analyses one Hann-windowed frame with the engine's paired real
    FFT (frames below the silence threshold are skipped). Each accepted frame adds
    its mean, left, right and cross power spectra to take-long accumulators, yields
    its 34 ERB band levels for the frame callback and feeds the pitch tracker. From
    the accumulators it derives, on request, the named bands, sibilance, flatness,
    spectral slope, per-band correlation, fingerprint and resonances.

    prepare() allocates everything; pushSample() runs on the audio thread and
    allocates nothing, takes no lock and makes no system call.
*/
class SpectralAnalyser
{
public:
    /** Sizes the rings, tables, spectra, accumulators and lists for the rate and the
        configuration (FFT size the smallest power of two not below max(fftSize, 1024),
        hop at most the FFT size), then resets. A rate not above 1000 Hz counts as 48000. */
    void prepare (double sampleRate, const MeasurementConfig& config);

    /** Starts a new take: clears the ring, the accumulators, the frame count and the
        pitch sums. Allocates nothing. */
    void reset() noexcept;

    /** Feeds one sample pair (mono input passes its channel twice). Returns true when
        it completed a hop and the frame was accepted (not below the silence threshold). */
    bool pushSample (float left, float right) noexcept;

    /** Feeds a run of sample pairs that ends at or before the next frame (numSamples at
        most samplesToNextFrame()), so that only its last sample can complete a frame.
        Returns true when that frame was accepted. */
    bool pushSamples (const float* left, const float* right, int numSamples) noexcept;

    /** Samples still to come before the next frame is due (at least 1). */
    int samplesToNextFrame() const noexcept;

    /** Whether accepted frames compute their 34 ERB band levels (only the ERB frame
        callback needs them). Off after construction. */
    void setErbLevelsEnabled (bool enabled) noexcept { erbLevelsEnabled = enabled; }

    //==============================================================================
    /** The FFT size in use. */
    int getFftSize() const noexcept { return fftSize; }

    /** Samples between frames. */
    int getHopSize() const noexcept { return hopSize; }

    /** Bins of the spectra and accumulators: FFT size / 2 + 1. */
    int getBinCount() const noexcept { return fftSize / 2 + 1; }

    /** Frames accepted since reset. */
    std::uint32_t getAcceptedFrames() const noexcept { return acceptedFrames; }

    /** The ERB band levels in dB of the last accepted frame (computed only while ERB
        levels are enabled). */
    const std::array<float, ErbBands::numBands>& getLastErbLevels() const noexcept { return erbLevels; }

    /** The take's accumulated mean power per bin (getBinCount() values); divided by the
        accepted frame count it is the mean power spectrum. */
    const double* getMeanPowerSums() const noexcept { return meanPowerSums.data(); }

    /** The bins of ERB band 0..33 for this FFT size and rate over binCount bins. */
    ErbBands::Bins getErbBandBins (int band, int binCount) const noexcept;

    /** Writes the take's 34 ERB band levels (dB of the mean accumulated power) into
        levels; false when levels is null or no frame was accepted. */
    bool getErbBandDb (float* levels) const noexcept;

    /** True when a per-frame pitch or harmonic list reached its limit, so later frames
        no longer count towards pitch and THD (this does not mark the take truncated). */
    bool reachedListLimit() const noexcept { return pitchTracker.reachedListLimit(); }

    //==============================================================================
    /** Writes spectralFrames and, with at least one accepted frame, the named bands,
        sibilance, flatness, slope, per-band correlation, resonances and fingerprint,
        then the pitch and harmonic groups, with their validity flags (each flag set
        only when its rule fires). bandDb is relative to the snapshot's activeRmsDb,
        which must be written first. A live refresh (live true) writes pitchCoverage
        only once a pitched frame exists; a final build always writes it. Fields whose
        rule does not fire keep what the snapshot held. */
    void writeSpectralFields (MeasurementSnapshot& snapshot, bool live) const noexcept;

    /** Writes the whole-take stereo metrics of sampleCount summed sample pairs (when
        above 0) and validStereo = stereoSeen. */
    static void writeStereoFields (const StereoSums& sums, std::uint64_t sampleCount, bool stereoSeen,
                                   MeasurementSnapshot& snapshot) noexcept;

private:
    //==============================================================================
    /** What the accumulators give a snapshot, derived once per accepted frame (they do
        not change between frames, while the live snapshot is refreshed after every
        100-ms step as well). */
    struct DerivedFields
    {
        bool bandsValid = false;                                ///< total band energy above 1e-30
        std::array<float, NamedBands::numBands> bandFraction {};
        std::array<double, NamedBands::numBands> bandShareDb {};   ///< 10 log10 of the fraction
        std::array<bool, NamedBands::numBands> bandAudible {};     ///< the fraction exceeds 1e-12
        bool sibilanceValid = false;
        float sibilanceRatio = 0.0f;
        bool flatnessValid = false;
        float spectralFlatness = 0.0f;
        bool slopeValid = false;
        float spectralSlope = 0.0f;
        std::array<float, CorrelationBands::numBands> bandCorrelation {};
        ResonancePeaks resonances;
        bool fingerprintValid = false;
        std::array<float, FingerprintBands::numBands> fingerprint {};
        std::array<float, ErbBands::numBands> takeErbLevels {};   ///< dB of the mean accumulated power
    };

    /** A run of bins first..end-1. */
    struct BinRange
    {
        int first = 0, end = 0;
    };

    /** One sixth-octave point of the spectral slope, fixed by the rate and FFT size. */
    struct SlopeBand
    {
        int first = 0, last = -1;
        double x = 0.0;   ///< log2 of the band's geometric centre
    };

    void prepareBinLayout();
    void deriveFields() noexcept;

    double sampleRate = 48000.0;
    int fftSize = 4096;   // the engine's sizes before prepare
    int hopSize = 2048;
    float silenceThresholdDb = -60.0f;
    double topHz = 20000.0;
    bool erbLevelsEnabled = false;

    PairedRealFft fft;
    std::vector<float> ringLeft, ringRight, window;
    int writePosition = 0;
    int fillCount = 0;
    int samplesSinceFrame = 0;

    std::vector<double> framePower;
    std::vector<double> meanPowerSums, leftPowerSums, rightPowerSums, crossPowerSums;
    std::uint32_t acceptedFrames = 0;
    double largestMeanPowerSum = 0.0;   // over bins 1..N/2, as of the last frame

    std::array<ErbBands::Bins, ErbBands::numBands> erbBins {};
    std::array<float, ErbBands::numBands> erbLevels {};

    // Which bins feed which band metric (fixed by the rate, the FFT size and the top).
    int walkEnd = 1;                          // bins 1..walkEnd-1 lie at or below the top
    std::array<BinRange, NamedBands::numBands> namedBins {};
    BinRange sibilanceHigh, sibilanceBand, flatnessBins, frameFlatnessBins;
    std::array<BinRange, CorrelationBands::numBands> correlationBins {};
    std::array<BinRange, FingerprintBands::numBands> fingerprintBins {};
    std::vector<SlopeBand> slopeBands;

    DerivedFields derived;
    PitchTracker pitchTracker;

    bool analyseFrame() noexcept;
};

} // namespace tonvo::analyzer
