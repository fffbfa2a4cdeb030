#pragma once

#include "analyzer/core/Biquad.h"
#include "analyzer/spectral/ErbBands.h"
#include "platform/lockfree/SequencedDoubleBuffer.h"
#include "processor/DisplayFft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tonvo::processor
{

//==============================================================================
/** The live master analysis the meters fill on every block: only these values; the
    rest of the record it becomes keeps its defaults. */
struct LiveMeterReading
{
    float activeRmsDb = -70.0f;       ///< RMS of the block's non-silent 64-sample chunks, dBFS
    float transientIndexDb = 0.0f;    ///< held onset peak over the RMS, dB, 0..30
    float stereoCorrelation = 1.0f;   ///< left/right correlation of the block, -1..1
    float stereoWidth = 0.0f;         ///< side RMS over mid RMS, 0..2
    bool clipping = false;            ///< the sample peak is above -0.3 dBFS
};

/** The measured values of the "Master Bus" channel, without its name: the audio thread
    publishes it by plain copy and the reading side turns it into the channel record. */
struct MasterBusReading
{
    bool present = false;                      ///< false until the first 2048 samples after a reset
    float displayLufs = -70.0f;                ///< integrated when above -69, else momentary
    float momentaryLufs = -70.0f;
    float samplePeakDb = -70.0f;
    float activeRmsDb = -70.0f;
    float crestFactorDb = 0.0f;                ///< peak over active RMS, dB, at least 0
    std::array<float, analyzer::NamedBands::numBands> bandFraction {}; ///< smoothed shares of the seven named bands
    std::array<float, analyzer::NamedBands::numBands> bandDb { -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f };
    float stereoCorrelation = 1.0f;
    float stereoWidth = 0.0f;
    float transientIndexDb = 0.0f;
    float decayTimeMs = 0.0f;                  ///< smoothed onset decay, 0..2000 ms
    float pitchConfidence = 0.0f;              ///< tonality figure from the flatness, 0..0.8
    float dynamicRangeVariance = 0.0f;         ///< standard deviation of the recent RMS levels, dB
    float spectralFlatness = 0.0f;             ///< 0..1
    float lra = 0.0f;                          ///< the cached loudness range, 0 when none
    float captureSeconds = 0.0f;               ///< 400 ms steps measured since the last reset
    bool clipping = false;
};

//==============================================================================
/** The main plug-in's lightweight master meters, run on the audio thread for every
    block whether the host plays or not: sample peak, K-weighted momentary and
    integrated loudness, the live stereo meters of the phase view, the live analysis
    and the locally measured "Master Bus" channel that stands in for channel 1 while no
    Reader occupies slot 0.

    Its K-weighting is the engine's BS.1770 filter pair for the running rate, so the
    meters agree with the measurement engine and with any standard meter (a 997 Hz sine
    at -20 dBFS in both channels reads -20.00 LUFS). The gating unit of the integrated
    figure is one audio block: a display meter, not the measured take.

    Its Master Bus spectrum is the master's display FFT of the same block, which the
    display spectrum reads too: the meters run no transform of their own.

    Threads: `prepare` on the message thread while the audio callback is stopped;
    `process` and `resetForRestart` on the audio thread (no lock, no allocation);
    the getters and readers on any thread.
*/
class MasterMeters
{
public:
    MasterMeters();

    /** Sets the rate, designs the filters and sizes the momentary window; clears the
        filter and gating state and the band smoothing. Keeps the published values, the
        step count, the decay follower and the RMS history. (The display FFT's FIFO is
        its owner's to empty.) */
    void prepare (double sampleRate);

    /** Starts the meters afresh (playback started near the top of the timeline):
        everything measured is cleared, both loudness range caches become -1 and both
        published records go back to their defaults. The display FFT's owner empties
        its FIFO with it. */
    void resetForRestart() noexcept;

    /** Measures one block: loudness meters, live analysis, then the Master Bus channel,
        which reads the frame `fft` transformed for this block (already pushed). */
    void process (const juce::AudioBuffer<float>& buffer, const DisplayFft& fft) noexcept;

    //==============================================================================
    // The meters the editor shows, written by the audio thread once per block and read
    // on any thread without a lock.

    /** Sample peak of the last block, dBFS, at least -70. */
    std::atomic<float> samplePeakDb { -70.0f };
    /** K-weighted loudness of the last 400 ms, LUFS, -70..0. */
    std::atomic<float> momentaryLufs { -70.0f };
    /** Block-gated integrated loudness since the last reset, LUFS, -70..0. */
    std::atomic<float> integratedLufs { -70.0f };
    /** Mid RMS of the last block with two channels (linear); a mono block leaves it. */
    std::atomic<float> midRms { 0.0f };
    /** Side RMS of the last block with two channels (linear). */
    std::atomic<float> sideRms { 0.0f };
    /** Left/right correlation of the last block with two channels, -1..1. */
    std::atomic<float> stereoCorrelation { 1.0f };
    /** The loudness range kept for the prompt texts, LU; -1 when none. A report that
        measured its own range stores it here too. */
    std::atomic<float> lraForPrompts { -1.0f };
    /** The loudness range shown on the Master Bus channel, LU; -1 when none. */
    std::atomic<float> lraForBus { -1.0f };

    /** Caches a measured loudness range for the Master Bus channel and the prompt
        texts; a range that is not above 0 clears both (-1). Any thread. */
    void cacheLoudnessRange (float lra) noexcept;

    /** Consistent copy of the live analysis values; false when it could not be taken. */
    bool readLiveAnalysis (LiveMeterReading& destination) const noexcept     { return liveAnalysis.read (destination); }
    /** Consistent copy of the Master Bus values; false when it could not be taken. */
    bool readMasterBus (MasterBusReading& destination) const noexcept        { return masterBus.read (destination); }

private:
    //==============================================================================
    void updateLoudnessMeters (const juce::AudioBuffer<float>& buffer) noexcept;
    LiveMeterReading updateLiveAnalysis (const juce::AudioBuffer<float>& buffer) noexcept;
    void updateMasterBusSnapshot (const juce::AudioBuffer<float>& buffer, const LiveMeterReading& live,
                                  const DisplayFft& fft) noexcept;
    void runDecayFollower (float magnitude) noexcept;
    void clearMeasuringState() noexcept;
    void clearBandState() noexcept;

    double sampleRate = 44100.0;

    int momentaryStepCount = 0;     // 400 ms steps measured since the last reset, up to 1200

    // K-weighting: shelf left, shelf right, high-pass left, high-pass right.
    std::array<tonvo::analyzer::Biquad, 4> kWeighting;

    // Momentary window of per-sample K-weighted energies and its block-gated integration.
    std::vector<double> momentaryWindow { 0.0 };
    int momentaryWriteIndex = 0;
    int momentaryFill = 0;          // samples in the window since it was cleared, up to its length
    double momentarySum = 0.0;
    double absoluteGateSum = 0.0;
    int absoluteGateCount = 0;
    double relativeGateSum = 0.0;
    int relativeGateCount = 0;
    int stepSampleAccumulator = 0;

    float transientPeakHold = 0.0f;

    // Master Bus spectrum.
    std::array<double, analyzer::NamedBands::numBands> smoothedFractions {};
    bool smoothingInitialised = false;
    std::array<float, analyzer::NamedBands::numBands> bandFractions {};
    std::array<float, analyzer::NamedBands::numBands> bandLevels {};

    std::array<float, 300> rmsHistory {};
    int rmsHistoryIndex = 0;
    int rmsHistoryCount = 0;

    // Decay follower on the mono magnitude.
    double fastEnvelope = 0.0, slowEnvelope = 0.0;
    bool inOnset = false;
    int onsetSamples = 0;
    float decayEstimateMs = 0.0f;
    double fastAttack = 0.0, fastRelease = 0.0, slowAttack = 0.0, slowRelease = 0.0;

    platform::SequencedDoubleBuffer<LiveMeterReading> liveAnalysis;
    platform::SequencedDoubleBuffer<MasterBusReading> masterBus;
};

} // namespace tonvo::processor
