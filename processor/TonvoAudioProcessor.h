#pragma once

#include "analyzer/spectral/ErbBands.h"
#include "platform/BackgroundJobs.h"
#include "processor/CrossChannelPump.h"
#include "processor/MasterAudioPath.h"
#include "processor/ReaderChannels.h"
#include "processor/ReportTolerances.h"
#include "processor/SourceLibrary.h"
#include "processor/StemTypeMemory.h"
#include "processor/state/SessionState.h"
#include "processor/state/StoredSnapshots.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tonvo::test { struct ProcessorTestAccess; }

//==============================================================================
/**
    The main plug-in's audio processor, inserted on the master bus (or run on an audio
    device by the standalone app). It owns everything the main plug-in measures and
    keeps, as a few parts, each guarding itself:

    - session():     genre and skill (read together), session id, conversation lines,
                     baselines, stem types, capture generation (the session lock);
    - snapshots():   the stored Full Mix and Mastering analyses (the snapshot lock);
    - sources():     the stem and reference slots and their offline results (the
                     source lock);
    - master():      the master audio path: engine, lock-free publication, play head,
                     meters, the "Master Bus" channel, the display spectrum (no lock);
    - channels():    the Reader channels read from the shared block (no lock);
    - crossChannel(): the aligner, the masking and buildup analysis and their events
                     (the analysis lock), driven by the 66 ms pump.

    Each lock is private to its part, held only inside that part's own functions, and
    no part calls another, so no lock is ever taken while another is held: the lock
    order is the structure itself. What needs two parts (the master analysis for the
    current genre, the pump, the reports) is composed here, one part after the other.

    The other parts of the main plug-in (the saved state, the reports, the evidence
    data source, the editor and the chat) are handed these parts or read the accessors
    below, which keep the names the rest of the product uses.

    Threads:
    - audio thread: processBlock and what it calls (master()); it takes no lock,
      allocates nothing and makes no system call.
    - message thread: construction, destruction, prepareToPlay (as the host calls it),
      the 66 ms cross-channel pump and most accessors. A Linux VST3 host calls from a
      thread of its own while the framework runs its messages (and so the pump) on
      another until an editor opens; the parts' locks keep the two apart.
*/
class TonvoAudioProcessor : public juce::AudioProcessor
{
public:
    //==============================================================================
    /** A processor with default session strings and meters at their floor, reading the
        Readers through the named shared block (tests use blocks of their own). */
    explicit TonvoAudioProcessor (std::string sharedBlockName = tonvo::reader::ChannelSlotMemory::defaultName());
    ~TonvoAudioProcessor() override;

    /** Where the master path of a processor made by this wrapper learns whether audio
        plays: the standalone app has no transport, every plug-in host has its play head. */
    static tonvo::processor::TransportSource transportSourceFor (WrapperType wrapper) noexcept;

    //==============================================================================
    /** "TONVO". */
    const juce::String getName() const override;
    /** Mono or stereo, the same on input and output: the audio passes through unchanged. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    /** Prepares the engine, the meters and the aligner for the rate; message thread. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** Nothing to release: the buffers live as long as the processor. */
    void releaseResources() override;
    /** Measures the block and leaves the audio as it is; audio thread. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    /** 0: the processor adds no tail. */
    double getTailLengthSeconds() const override;
    /** False: no MIDI in. */
    bool acceptsMidi() const override;
    /** False: no MIDI out. */
    bool producesMidi() const override;
    /** False: an audio effect. */
    bool isMidiEffect() const override;

    /** The plug-in window, made by the editor factory; nullptr without one. */
    juce::AudioProcessorEditor* createEditor() override;
    /** True once an editor factory is set (the plug-in's entry point sets it). */
    bool hasEditor() const override;

    /** Makes the plug-in window of a processor; the caller owns it. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (TonvoAudioProcessor&);

    /** Gives the processor its window. The plug-in's entry point sets it right after
        construction, before a host asks: the window lives in a library above this one,
        which the processor does not link. */
    void setEditorFactory (EditorFactory factory) noexcept     { editorFactory = factory; }

    /** One program. */
    int getNumPrograms() override;
    /** Program 0. */
    int getCurrentProgram() override;
    /** Nothing to switch. */
    void setCurrentProgram (int index) override;
    /** An empty name. */
    const juce::String getProgramName (int index) override;
    /** Nothing to rename. */
    void changeProgramName (int index, const juce::String& newName) override;

    /** Saves the session, the slots' paths, texts and analyses (never audio) as the
        framed "TONVOState" element; any thread. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Restores what the bytes validly carry and starts the job that decodes the saved
        files again (one of the processor's, never the message thread), which posts each
        file to its slot; any thread. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // The parts.

    /** The session: genre, skill, id, conversation, baselines, stem types, capture generation. */
    tonvo::processor::SessionState& session() noexcept                      { return sessionState; }
    /** The session, read-only. */
    const tonvo::processor::SessionState& session() const noexcept          { return sessionState; }
    /** The stored Full Mix and Mastering analyses. */
    tonvo::processor::StoredSnapshots& snapshots() noexcept                 { return storedSnapshots; }
    /** The stored analyses, read-only. */
    const tonvo::processor::StoredSnapshots& snapshots() const noexcept     { return storedSnapshots; }
    /** The stem and reference slots. */
    tonvo::processor::SourceLibrary& sources() noexcept                     { return sourceLibrary; }
    /** The slots, read-only. */
    const tonvo::processor::SourceLibrary& sources() const noexcept         { return sourceLibrary; }
    /** The master audio path, its publication and meters (read-only outside the audio thread). */
    const tonvo::processor::MasterAudioPath& master() const noexcept        { return masterPath; }
    /** The Reader channels. */
    tonvo::processor::ReaderChannels& channels() noexcept                   { return readerChannels; }
    /** The Reader channels, read-only. */
    const tonvo::processor::ReaderChannels& channels() const noexcept       { return readerChannels; }
    /** The cross-channel analysis and its events, read-only. */
    const tonvo::processor::CrossChannelPump& crossChannel() const noexcept { return crossChannelPump; }

    //==============================================================================
    /** The selected genre. */
    juce::String getGenre() const;
    /** Selects a genre (the editor, at construction and when the user picks one). */
    void setGenre (const juce::String& newGenre);
    /** The advice topics the user dismissed. */
    juce::StringArray getDismissedAdvice() const;

    /** The stem type the user chose for Reader slot 0..31; empty for any other slot. */
    juce::String getStemTypeOverride (int slot) const;
    /** Stores the stem type for Reader slot 0..31 (nothing for any other slot) and, when
        the slot's channel has a name, remembers the choice for that name. */
    void setStemTypeOverride (int slot, const juce::String& stemType);

    /** Where a channel's stem type choice is remembered by name: the process-wide
        genre tolerance store unless another is set; nullptr remembers nothing. Not
        owned; it must outlive the processor. */
    void setStemTypeMemory (tonvo::processor::StemTypeMemory* memory) noexcept;

    //==============================================================================
    /** The generation of the current capture. */
    std::int32_t getCaptureGeneration() const noexcept;

    /** Starts a new capture generation shared with the Readers: raises the shared
        block's generation (when a Reader created the block), adopts the block's value
        when the view is open, arms a restart of the master take that the audio thread
        applies at the start of its next block, and restarts the cross-channel analysis.
        Message thread. */
    void beginCaptureGeneration();

    /** Sets the master read failures and the text-path request count to 0: a chat panel
        made its evidence path, and its diagnostics count from here. */
    void resetRequestPathCounters() noexcept;

    /** A consistent copy of the published master measurement; false (destination
        untouched) when 4 attempts all met a write. */
    bool readRealtimeSnapshot (tonvo::analyzer::RealtimeSnapshot& destination) const noexcept;

    /** The published master measurement for the text and chat code, with the current
        genre and skill level. When no consistent copy could be taken it counts the
        failure and returns a default record marked snapshotUnavailable. */
    tonvo::processor::AudioAnalysis getMasterAnalysis() const;
    /** The same as getMasterAnalysis (the name the prompt builders call it by). */
    tonvo::processor::AudioAnalysis getCurrentMasterAnalysis() const { return getMasterAnalysis(); }

    /** The live analysis of the meters (active RMS, transient index, stereo correlation
        and width, clipping; the rest at its defaults). */
    tonvo::processor::AudioAnalysis getLiveAnalysis() const;

    /** Stores the current master analysis as the Full Mix snapshot and the last snapshot. */
    void storeFullMixSnapshot();
    /** Stores the current master analysis as the Mastering snapshot and the last snapshot. */
    void storeMasteringSnapshot();
    /** Caches the master analysis' loudness range for the prompts and the Master Bus
        channel (cleared when it is not above 0). */
    void cacheMasterLoudnessRange();

    /** The published master active RMS level with its ValidLevel flag; 0 and false when
        no consistent copy was taken. */
    float getMasterLevelReading (bool& valid) const noexcept;
    /** The master's 34 ERB band levels over the current take (see MasterAudioPath). */
    bool getMasterErbSpectrum (float* destination) const noexcept;
    /** Copies the current display spectrum: 1024 magnitudes, bin k at k x sampleRate / 2048. */
    void copyMasterSpectrum (float* destination) const noexcept;

    //==============================================================================
    /** The record of Reader slot 0..31 (see ReaderChannels::getChannelMeasurement). */
    tonvo::processor::ChannelMeasurement getChannelMeasurement (int slot);
    /** Number of live slots: a valid summary, a fresh heartbeat and the Reader's audio running. */
    int countLiveChannels();
    /** Slot 0..31 has a valid summary, a fresh heartbeat and its Reader's audio runs. */
    bool isChannelLive (int slot);
    /** The same test as isChannelLive (the name the editor and the chat call it by). */
    bool isChannelConnected (int slot)                              { return isChannelLive (slot); }
    /** Slot 0..31 is fresh and published within the last 2000 ms. Does not open the view. */
    bool isChannelPublishing (int slot) const;
    /** The current channel name of a slot with a valid summary; else empty. */
    juce::String getChannelName (int slot) const;
    /** The channel name of a consistent summary copy when not empty, else "Ch " and the
        slot's number (slot + 1). */
    juce::String getChannelDisplayName (int slot) const;
    /** Live, stale or gone (see ChannelSlotState). */
    tonvo::processor::ChannelSlotState getChannelState (int slot);
    /** The slot's diagnostic status; the defaults without a block or for slot > 31. */
    tonvo::processor::ReaderSlotStatus getReaderSlotStatus (int slot);
    /** A consistent copy of the slot's summary and the sequence word it was taken at. */
    bool readReaderSlotSummary (int slot, tonvo::analyzer::ReaderWireSnapshot& destination, std::uint32_t* sequence = nullptr);

    //==============================================================================
    /** One tick of the cross-channel analysis (the spectral clock calls it every 66 ms):
        follows a genre change, drains the master and Reader rings, aligns the frames,
        runs the masking and buildup analysers and publishes their events. Message thread. */
    void pumpCrossChannelAnalysis();

    /** Restarts the masking and buildup analysis for a new capture (Analyze). */
    void resetCrossChannelAnalysis();

    /** A copy of the live masking events. */
    std::vector<tonvo::analyzer::MaskingEvent> getWindowedMaskingEvents() const;
    /** A copy of the whole-capture masking events. */
    std::vector<tonvo::analyzer::MaskingEvent> getCumulativeMaskingEvents() const;
    /** A copy of the buildup events. */
    std::vector<tonvo::analyzer::BuildupEvent> getBuildupEvents() const;
    /** False once 15 pump ticks passed without an aligned cell (the transport stopped). */
    bool isWindowedMaskingFresh() const;

    /** The live masking findings per named band (Sub .. Air): states 0..3, the slots
        involved, and optionally a severity 0..1 (see
        CrossChannelAnalysis::summariseMaskingByBand). */
    void getBandMaskingSummary (std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands>& states, std::array<std::vector<std::int32_t>, tonvo::analyzer::NamedBands::numBands>& slots,
                                std::array<float, tonvo::analyzer::NamedBands::numBands>* severity = nullptr) const;

    /** The buildup findings per named band: 0, or 2..4 from BUILDUP_RISK up. */
    void getBandBuildupStates (std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands>& states) const;

    /** The 34 buildup limits of the current genre's "master" profile; false without a
        destination. */
    bool getGenreMasterBandLimits (float* destination) const;

    /** The genre's upper limit for each of the 34 ERB bands, dB relative to the master
        level: the upper edge of the named band that holds the ERB band's centre (on the
        ERB-rate scale) in the genre's "master" band ranges, 0 where that range is not
        valid. Nothing without a destination. Any thread. */
    static void genreBandLimitsForErbBands (const juce::String& genre, float* destination);

    //==============================================================================
    /** For reference 1..3 with a file: its path and note, and true; else false. */
    bool getReferenceInfo (int number, juce::String& path, juce::String& note) const;
    /** For reference 1..3 whose full measurement is kept: that measurement, the path and
        the note, and true; else false. */
    bool getReferenceRetainedResult (int number, tonvo::analyzer::MeasurementCoreV2::Snapshot& snapshot,
                                     juce::String& path, juce::String& note) const;
    /** Copies the 1024-value display spectrum of reference index 0..2 when it is valid
        and returns true; otherwise leaves the destination untouched and returns false. */
    bool copyReferenceSpectrum (int index, float* destination) const;

    //==============================================================================
    // Stem and reference files: cleared and noted on the message thread; each file is
    // decoded outside the source lock, off the message thread, and swapped into its
    // slot under it.

    /** Decodes the file into stem slot 0..31 on the calling thread (see
        SourceLibrary::loadStemFile); never on the message thread. */
    bool loadStemFile (int slot, const juce::String& filePath);
    /** Decodes the file into reference slot 0..2 on the calling thread (see
        SourceLibrary::loadReferenceFile); never on the message thread. */
    bool loadReferenceFile (int slot, const juce::String& filePath);

    /** Loads the file into stem slot 0..31 on one of the processor's jobs, so that the
        caller never waits on the file. `whenDone` is then called on the message thread
        with true when the file is in the slot and false when it could not be decoded;
        not at all when a later load of the slot took its place or the processor went
        first. False, starting nothing, for another slot or when no job could start.
        Any thread. */
    bool loadStemFileInBackground (int slot, const juce::String& filePath, std::function<void (bool)> whenDone = {});
    /** The same for reference slot 0..2. */
    bool loadReferenceFileInBackground (int slot, const juce::String& filePath, std::function<void (bool)> whenDone = {});
    /** Empties reference slot 0..2, its path and note included. */
    void clearReference (int slot);
    /** Replaces the note of reference slot 0..2 with the text, white space trimmed. */
    void setReferenceNote (int slot, const juce::String& text);

    /** Runs work that reads or analyses the stem and reference slots (the window's
        stems report, a reference's analysis) on a thread of its own, as one of the
        processor's jobs: the destructor waits until every job has returned, so a host
        that frees the processor while one runs never frees it under the job. The work
        must end on its own; nothing interrupts it. False, running nothing, when no
        thread could be started or the processor is being destroyed. Any thread but a
        job's own. */
    bool launchSourceJob (std::function<void()> work);
    /** Jobs of the processor's (launchSourceJob's, the loads in the background, a
        restore's reload) whose work has not returned yet. */
    std::size_t runningSourceJobs() const;

    /** Offline analysis of a decoded buffer (see OfflineAnalysis::analyzeBuffer), made
        for the current genre and skill. Any thread. */
    tonvo::processor::AudioAnalysis analyzeBuffer (const juce::AudioBuffer<float>& buffer, double bufferSampleRate,
                                                   tonvo::analyzer::MeasurementCoreV2::Snapshot& result, tonvo::analyzer::SourceKind sourceKind,
                                                   const juce::String& sourceId, std::int64_t startSample);
    /** analyzeBuffer as an offline buffer without a source id, the Snapshot discarded. */
    tonvo::processor::AudioAnalysis analyzeBufferToAnalysis (const juce::AudioBuffer<float>& buffer, double bufferSampleRate,
                                                             std::int64_t startSample);
    /** The key of the whole buffer ("A minor"), "Unknown" when none is found. */
    juce::String detectMusicalKey (const juce::AudioBuffer<float>& buffer, double bufferSampleRate) const;
    /** The tempo of the whole buffer in BPM, 0 when none is found. */
    float detectTempoBpm (const juce::AudioBuffer<float>& buffer, double bufferSampleRate) const;

    //==============================================================================
    // The plain-text analysis reports. Any thread (the editor builds them on background
    // jobs): each part is asked only for copies, and results go back through it.

    /** Which stems compete or stack in the named bands, from the stems' offline analyses;
        empty with fewer than two analysed stems or nothing to report. */
    juce::String buildCrossStemMaskingReport();

    /** What the live analysers found during the capture: masking between the Readers'
        channels and buildup on the master, with the paragraphs that tell the advice model
        how to read them. Never empty. */
    juce::String buildCrossChannelMaskingReport();

    /** The analysis block of reference index 0..2, analysing the file (tempo, key, offline
        analysis, kept measurement) and its display spectrum and band shares first when
        they are not stored yet; empty for another index or an unloaded slot. */
    juce::String analyzeReference (int index);
    /** The "REFERENCE TRACKS" section of every loaded reference (analysing any not yet
        analysed). With a loudness anchor (LUFS) the references' levels are shifted to it
        for comparison; with 0 they are their real delivery loudness. Empty without a
        loaded reference. */
    juce::String buildReferenceTracksSection (float loudnessAnchor);

    /** The loaded stems summed into one stereo mix at their highest rate and analysed as
        "Full Mix" (30 seconds from the host's position), then the cross-stem report;
        "No stems loaded." without a stem. Caches the mix's loudness range for the prompts. */
    juce::String buildFullMixAnalysisText();
    /** Every loaded stem analysed again (30 seconds from the host's position) and stored
        in its slot, one block per stem with its stem type's tolerances, then the
        cross-stem report. */
    juce::String buildStemsAnalysisText();

    /** Where the report texts take their genre tolerances and stem types from; nullptr
        (the default) is the process-wide tolerance store. Not owned; it must outlive
        every report being built. */
    void setReportTolerances (const tonvo::processor::ReportTolerances* tolerances) noexcept;

    //==============================================================================
    /** Play-head jumps of the master since construction, as stamped on its ERB frames. */
    std::int32_t getMasterTransportEpoch() const noexcept;

    //==============================================================================
    /** The editor tick's timing record: written by the editor's timer, cleared by the
        chat when a capture starts, read by the chat's diagnostics (message thread). */
    struct EditorTickStats
    {
        double workMsMax = 0.0;          ///< longest tick, ms
        double workMsTotal = 0.0;        ///< sum of the ticks' durations, ms
        std::int32_t tickCount = 0;      ///< ticks measured
        double intervalMsTotal = 0.0;    ///< sum of the gaps between consecutive ticks, ms
        std::uint32_t lastTickMs = 0;    ///< millisecond counter of the last tick; 0 = none
    };

    /** The editor tick's timing record, which the processor only holds (message thread). */
    EditorTickStats& editorTickStats() noexcept                 { return tickStats; }

private:
    friend struct tonvo::test::ProcessorTestAccess;

    //==============================================================================
    /** The 66 ms clock of the cross-channel pump, from construction to destruction. It
        keeps running whichever thread the framework delivers its messages on. */
    class SpectralClock final : public juce::Timer
    {
    public:
        explicit SpectralClock (TonvoAudioProcessor& processor) : owner (processor) {}
        ~SpectralClock() override { stopTimer(); }
        void timerCallback() override { owner.pumpCrossChannelAnalysis(); }

    private:
        TonvoAudioProcessor& owner;
    };

    const tonvo::processor::ReportTolerances& reportTolerancesInUse() const noexcept;

    /** Runs the body as one of the processor's jobs (see launchSourceJob); the body is
        told when the processor is going, so that a long decode ends at its next read. */
    bool launchJob (tonvo::platform::BackgroundJobs::Body body);
    bool loadInBackground (bool reference, int slot, const juce::String& filePath, std::function<void (bool)> whenDone);
    static tonvo::processor::CrossChannelPump::GenreLimits genreMasterLimits (const juce::String& genre);

    //==============================================================================
    // The module's background jobs (the chat's feedback posts, downloads), held here as
    // well as by every chat panel, so that a job outlives the window that started it;
    // the last holder stops them and waits for their threads. They touch nothing of
    // the processor.
    std::shared_ptr<tonvo::platform::BackgroundJobs> backgroundJobs { tonvo::platform::BackgroundJobs::shared() };

    tonvo::processor::SessionState sessionState;
    tonvo::processor::StoredSnapshots storedSnapshots;
    tonvo::processor::SourceLibrary sourceLibrary;
    tonvo::processor::MasterAudioPath masterPath;
    tonvo::processor::ReaderChannels readerChannels;
    tonvo::processor::CrossChannelPump crossChannelPump;

    EditorTickStats tickStats;
    EditorFactory editorFactory = nullptr;

    std::atomic<tonvo::processor::StemTypeMemory*> stemTypeMemory { &tonvo::processor::ToleranceStoreStemTypeMemory::processWide() };
    std::atomic<const tonvo::processor::ReportTolerances*> reportTolerances { nullptr };   // nullptr: the process-wide store

    // The jobs that use this processor (see launchSourceJob): a list of its own, not the
    // module's, which another processor or a chat panel may keep alive past this one.
    // The destructor stops it first; after the parts the jobs read, so that even its
    // own destruction would come before theirs.
    tonvo::platform::BackgroundJobs sourceJobs;

    // Last, so that it is gone before anything it reads; the destructor stops it first.
    SpectralClock spectralClock { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (TonvoAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvoAudioProcessor)
};
