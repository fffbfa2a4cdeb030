#pragma once

#include "analyzer/MeasurementConfig.h"
#include "analyzer/MeasurementRecords.h"
#include "analyzer/MeasurementSnapshot.h"
#include "analyzer/core/Biquad.h"
#include "analyzer/core/EnvelopeTracker.h"
#include "analyzer/core/LoudnessMeter.h"
#include "analyzer/core/TruePeakMeter.h"
#include "analyzer/spectral/ErbBands.h"
#include "analyzer/spectral/StereoSums.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tonvo::analyzer
{

class SpectralAnalyser;

//==============================================================================
/**
    The measurement engine: one instance per measured source (the master bus, each
    Reader's channel, each offline analysis of a file).

    It follows the usual processor shape: prepare() sizes every buffer and designs the
    filters, reset() starts a new take, process() feeds audio and allocates nothing.
    Results come out as a live Snapshot refreshed inside process() (after every
    100-ms step and every accepted spectral frame) or as a final Snapshot built from
    the stored lists on request.

    One thread drives an engine and it takes no lock: the audio thread for the master
    and Reader engines, the caller's thread for offline ones. Measurements leave that
    thread only as copies made right after process().
*/
class MeasurementCoreV2
{
public:
    //==============================================================================
    /** The engine settings handed to prepare() (see tonvo::analyzer::MeasurementConfig). */
    using Config = tonvo::analyzer::MeasurementConfig;

    //==============================================================================
    /** The complete measurement of one capture (see tonvo::analyzer::MeasurementSnapshot). */
    using Snapshot = tonvo::analyzer::MeasurementSnapshot;

    //==============================================================================
    /** Called after every accepted spectral frame, inside process() on its thread:
        bandLevels points at numBands (34) ERB band levels in dB, valid only during the
        call; acceptedFrames counts this frame; samplesAnalysed is the take's sample count.
    */
    using ErbFrameCallback = void (*) (void* context, const float* bandLevels, int numBands,
                                       std::uint32_t acceptedFrames, std::int64_t samplesAnalysed);

    /** The FFT bins of one ERB band. When last < first the band is narrower than a bin
        and users take the centre bin alone. */
    using ErbBandBins = tonvo::analyzer::ErbBands::Bins;

    /** Number of ERB bands (50 Hz to 16 kHz). */
    static constexpr int numErbBands = tonvo::analyzer::ErbBands::numBands;

    //==============================================================================
    /** An engine with the default Config, not prepared. */
    MeasurementCoreV2();
    ~MeasurementCoreV2();

    MeasurementCoreV2 (const MeasurementCoreV2&) = delete;
    MeasurementCoreV2& operator= (const MeasurementCoreV2&) = delete;

    /** Sizes every buffer and list, designs the filters for the rate (a rate not above
        1000 Hz counts as 48000) and resets with an empty identity. Allocates; call it
        off the audio thread or before processing starts. */
    void prepare (double sampleRate, int numChannels, const Config& config);

    /** Starts a new take for the identity. Allocates nothing beyond a copy of a source
        id too long for the string's inline storage (the master's and the Readers' ids fit). */
    void reset (const CaptureIdentity& identity);

    /** Feeds numSamples samples of channels {left, right} (right may be null, and is
        ignored when numChannels < 2). Does nothing before prepare(), without channel
        pointers or without samples. Allocates nothing. */
    void process (const float* const* channels, int numChannels, int numSamples);

    /** A final Snapshot computed from the stored lists and sums; leaves the engine
        as it is. Must not run while process() runs on the same engine. */
    Snapshot buildSnapshot() const;

    /** The live Snapshot, refreshed inside process(). */
    const Snapshot& liveSnapshot() const noexcept;

    /** Stores the ERB frame callback (a null function switches it off). */
    void setErbFrameCallback (ErbFrameCallback function, void* context) noexcept;

    /** The bins of ERB band 0..33 for this engine's FFT size and rate, with the last
        bin limited to binCount - 1. */
    ErbBandBins getErbBandBins (int band, int binCount) const noexcept;

    /** Writes the take's 34 ERB band levels (dB of the mean accumulated power) into
        levels; false when levels is null or no frame was accepted. */
    bool getErbBandDb (float* levels) const noexcept;

    /** The take's accumulated spectrum: per bin (getSpectrumBinCount() values) the sum of
        the accepted frames' mean power; divided by getAcceptedSpectralFrames() it is the
        take's mean power spectrum. */
    const double* getAccumulatedSpectrum() const noexcept;
    /** Bins of the accumulated spectrum: FFT size / 2 + 1 once prepared, else 0. */
    int getSpectrumBinCount() const noexcept;
    /** Spectral frames accepted since the take began. */
    std::uint32_t getAcceptedSpectralFrames() const noexcept;

    /** buildSnapshot() by value. */
    Snapshot getFinalSnapshot() const;

    /** The rate prepare() settled on (48000 for a rate not above 1000 Hz). */
    double getSampleRate() const noexcept      { return sampleRate; }
    /** The actual FFT size: a power of two, at least 1024. */
    int getFftSize() const noexcept            { return fftSize; }
    /** The actual hop between spectral frames. */
    int getHopSize() const noexcept            { return hopSize; }

    /** Offline driver: a fresh engine prepared with the rate, channel count and config,
        reset with the identity, fed the buffer in chunks of at most 1024 samples;
        returns its final Snapshot. */
    static Snapshot analyseBuffer (const float* const* channels, int numChannels, std::int64_t numSamples,
                                   double sampleRate, const CaptureIdentity& takeIdentity, const Config& engineConfig);

private:
    enum class Build { final, live };

    const float* finiteRun (const float* samples, int numSamples, int channel) noexcept;
    void processRun (const float* left, const float* right, int numChannels, int numSamples) noexcept;
    void processStereoRun (const float* left, const float* right, int numSamples,
                           double& power, float& peak, double& kWeighted) noexcept;
    void spectralFrameAccepted() noexcept;
    void refreshLiveSnapshot() noexcept;

    void fillTake (Snapshot& s) const noexcept;
    void fillLevels (Snapshot& s, Build build) const noexcept;
    std::uint32_t fillLoudness (Snapshot& s, Build build) const noexcept;
    void fillEnvelope (Snapshot& s, Build build) const noexcept;
    void fillConfidence (Snapshot& s, std::uint32_t gatedShortTermValues) const noexcept;

    // Configuration.
    Config config;
    double sampleRate = 48000.0;
    int channelCount = 1;
    int fftSize = 4096;
    int hopSize = 2048;
    bool prepared = false;

    // The take.
    CaptureIdentity identity;
    std::uint64_t sampleCount = 0;
    double powerSum = 0.0;                      // per sample, the mean of the channels' squares
    tonvo::analyzer::StereoSums stereoSums;
    float samplePeak = 0.0f;
    bool stereoSeen = false;
    std::uint32_t blockChannels = 1;
    std::vector<float> silentInput;   // stands in for a missing left channel
    std::array<std::vector<float>, 2> finiteInput;   // a run with non-finite samples, zeroed there

    // Per-sample measurements.
    tonvo::analyzer::TruePeakMeter truePeak;
    std::array<tonvo::analyzer::Biquad, 2> kShelf, kHighPass;   // per channel
    tonvo::analyzer::LoudnessMeter loudness;
    tonvo::analyzer::EnvelopeTracker envelope;
    std::unique_ptr<tonvo::analyzer::SpectralAnalyser> spectral;   // behind a pointer: its header needs Config and Snapshot

    Snapshot live;
    ErbFrameCallback erbCallback = nullptr;
    void* erbCallbackContext = nullptr;
};

/** The string-free copy of a Snapshot: every field into the field of the same name,
    the flags byte for byte; the source id and the note are dropped. */
RealtimeSnapshot toRealtimeSnapshot (const MeasurementCoreV2::Snapshot& snapshot) noexcept;

} // namespace tonvo::analyzer
