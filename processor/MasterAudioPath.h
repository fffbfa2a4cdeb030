#pragma once

#include "analyzer/MeasurementCoreV2.h"
#include "analyzer/crosschannel/MasterErbRing.h"
#include "analyzer/crosschannel/PlayHeadTracker.h"
#include "platform/lockfree/SequencedDoubleBuffer.h"
#include "processor/DisplayFft.h"
#include "processor/DisplaySpectrum.h"
#include "processor/MasterMeters.h"
#include "processor/MasterSpectrumAccumulation.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace tonvo::test { struct ProcessorTestAccess; }

namespace tonvo::processor
{

//==============================================================================
/** The host's timeline position with the rate it counts at. */
struct HostPosition
{
    std::int64_t samples = 0;     ///< host timeline position at the start of the last block
    double sampleRate = 44100.0;  ///< the rate of the last prepare
};

//==============================================================================
/** Where the master path learns whether the audio it is given is playing. */
enum class TransportSource
{
    /** A host's play head: a stopped transport stops the measurement, and a position
        puts the master's frames on the host timeline beside the Readers'. */
    hostPlayHead,

    /** No transport at all (the standalone app, which measures what it hears): every
        block plays, at no position on any timeline, as in a host without a play head.
        The play head such a wrapper may still hand over is ignored: it never plays,
        and its position only counts the samples since the audio device started. */
    none
};

//==============================================================================
/**
    The main plug-in's master audio path: the master measurement engine fed on the
    audio thread and its lock-free publication, the play-head tracking, the master ERB
    ring the cross-channel analysis drains, the capture restarts the message thread
    arms, the master meters with the "Master Bus" channel, and the display spectrum;
    the last two read one display FFT, transformed at most once per block.

    Everything the audio thread measures leaves it through atomics and sequence-counted
    double buffers (platform::SequencedDoubleBuffer): a reader on another thread takes a
    consistent copy in at most 4 attempts without waiting, or reports that it could not.
    No lock exists here; the audio thread allocates nothing and makes no system call.

    Threads: prepare on the message thread while the audio callback is stopped; process
    on the audio thread; armCaptureRestart and cacheLoudnessRange on the message thread;
    the readers on any thread.
*/
class MasterAudioPath
{
public:
    /** A path that follows the given source of transport. */
    explicit MasterAudioPath (TransportSource transportSource = TransportSource::hostPlayHead);

    MasterAudioPath (const MasterAudioPath&) = delete;
    MasterAudioPath& operator= (const MasterAudioPath&) = delete;

    //==============================================================================
    /** Prepares the engine (the product's configuration, two channels), starts its
        take for the generation, clears the tracking, the publication and the meters'
        working state. */
    void prepare (double sampleRate, std::int32_t captureGeneration);

    /** Measures one block and leaves the audio as it is: follows the play head, applies
        an armed restart, feeds the engine while the host plays, publishes the live
        measurement, runs the meters and the display spectrum. `playHead` is the host's
        (null without one; never read without a transport); `captureGeneration` stamps
        the block's ERB frames. */
    void process (const juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead,
                  std::int32_t captureGeneration) noexcept;

    /** Arms a restart of the master take for a new capture generation, applied at the
        start of the next block, from the transport position as it is now. */
    void armCaptureRestart (std::int32_t generation) noexcept;

    //==============================================================================
    /** A consistent copy of the published master measurement; false (destination
        untouched) when 4 attempts all met a write. */
    bool readRealtimeSnapshot (analyzer::RealtimeSnapshot& destination) const noexcept;

    /** A consistent copy of the master engine's accumulated spectrum as last published
        (after every accepted spectral frame and at every restart); false (destination
        untouched) when no consistent copy was taken. */
    bool readMasterSpectrumAccumulation (MasterSpectrumAccumulation& destination) const noexcept;

    /** The published master active RMS level with its ValidLevel flag; 0 and false when
        no consistent copy was taken. */
    float getMasterLevelReading (bool& valid) const noexcept;

    /** The master's 34 ERB band levels over the current take, dB. False (destination
        untouched) without a destination, before the take's first spectral frame, or
        when no consistent copy was taken. */
    bool getMasterErbSpectrum (float* destination) const noexcept;

    /** Copies the current display spectrum: 1024 magnitudes, bin k at k x rate / 2048. */
    void copyMasterSpectrum (float* destination) const noexcept;

    /** Counts a master read that found no consistent buffer in 4 attempts. */
    void countSnapshotReadFailure() const noexcept         { snapshotReadFailures.fetch_add (1); }
    /** Master reads that found no consistent buffer. */
    std::int32_t getSnapshotReadFailures() const noexcept  { return snapshotReadFailures.load(); }
    /** Starts that count again. */
    void resetSnapshotReadFailures() const noexcept        { snapshotReadFailures.store (0); }

    //==============================================================================
    /** The master meters: momentary and integrated loudness, peak, stereo meters, the
        live analysis, the "Master Bus" channel and the cached loudness ranges. */
    const MasterMeters& meters() const noexcept            { return masterMeters; }

    /** Caches a measured loudness range for the Master Bus channel and the prompt texts;
        a range that is not above 0 clears both. */
    void cacheLoudnessRange (float lra) noexcept           { masterMeters.cacheLoudnessRange (lra); }
    /** Stores the loudness range the prompt texts read (a report that measured its own). */
    void setLoudnessRangeForPrompts (float lra) noexcept   { masterMeters.lraForPrompts.exchange (lra); }

    //==============================================================================
    /** The host transport was playing at the last block (true without a play head or
        without a transport). */
    bool isTransportPlaying() const noexcept               { return transportPlaying.load(); }
    /** Host timeline position at the start of the last block, in samples. */
    std::int64_t getTransportPosition() const noexcept     { return transportPosition.load(); }
    /** The rate of the last prepare (44100 before the first). */
    double getSampleRate() const noexcept                  { return sampleRate.load(); }
    /** The host position with the rate it counts at. */
    HostPosition getHostPosition() const noexcept          { return { getTransportPosition(), getSampleRate() }; }

    /** Where this path learns whether audio plays. */
    TransportSource getTransportSource() const noexcept    { return transportSource; }

    /** Play-head jumps of the master since construction, as stamped on its ERB frames. */
    std::int32_t getTransportEpoch() const noexcept        { return (std::int32_t) playHead.epoch(); }

    /** The master's per-frame ERB records, written on the audio thread. */
    const analyzer::MasterErbRing& masterErbRing() const noexcept { return erbRing; }

private:
    //==============================================================================
    friend struct tonvo::test::ProcessorTestAccess;

    void applyPendingCaptureRestart() noexcept;
    void publishSpectrumAccumulation (bool restart) noexcept;
    static analyzer::CaptureIdentity masterIdentity (std::uint64_t captureId, std::int32_t generation, std::int64_t startSample);

    const TransportSource transportSource;

    analyzer::MeasurementCoreV2 masterAnalyzer;
    std::uint32_t lastPublishedErbFrames = 0;

    analyzer::MasterErbRing erbRing;
    analyzer::MasterErbFeed erbFeed;
    tonvo::analyzer::PlayHeadTracker playHead;

    std::atomic<bool> transportPlaying { false };
    std::atomic<std::int64_t> transportPosition { 0 };
    std::atomic<double> sampleRate { 44100.0 };

    std::atomic<std::int32_t> pendingGeneration { 0 };
    std::atomic<std::int64_t> captureStartPosition { 0 };
    std::atomic<bool> captureRestartPending { false };
    mutable std::atomic<std::int32_t> snapshotReadFailures { 0 };

    platform::SequencedDoubleBuffer<analyzer::RealtimeSnapshot> realtimeSnapshots;
    platform::SequencedDoubleBuffer<MasterSpectrumAccumulation> spectrumAccumulation;
    MasterSpectrumAccumulation accumulationScratch;   // the audio thread's, too large for its stack

    DisplayFft displayFft; // one transform a block, read by the meters and the display spectrum
    MasterMeters masterMeters;
    DisplaySpectrum displaySpectrum;
};

} // namespace tonvo::processor
