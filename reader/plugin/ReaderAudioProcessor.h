#pragma once

#include "reader/ChainTraceDrain.h"
#include "reader/ChannelSlotMemory.h"
#include "reader/ReaderPublication.h"
#include "reader/ReaderStatus.h"
#include "reader/SlotLease.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <string>

//==============================================================================
/**
    The Reader plug-in as the host sees it: a pass-through effect on a channel strip,
    stereo in and out, without parameters or MIDI, that measures its channel and
    publishes it to the main plug-in through a slot of the shared block. It keeps its
    slot and channel name with the host project, so that a reopened project puts
    every channel back on the slot (and so the chip) it had.

    Threads:
    - audio thread: processBlock (the publication: no lock, no allocation).
    - message thread: the 500 ms timer (trace drain, probe, lease heartbeat), the
      editor, and the move to a saved slot.
    - host threads: a Linux host constructs, prepares, saves, restores and destroys on
      a thread of its own while the framework runs messages on a thread of its own
      (until an editor opens). So the move to a saved slot is posted to the message
      thread, and the destructor holds the message thread still while it stops the
      timer and gives the slot back. Track names may come from any thread; the name
      lock guards the name.
*/
class ReaderAudioProcessor final : public juce::AudioProcessor,
                                   public juce::Timer
{
public:
    //==============================================================================
    /** A Reader on the named shared block (tests use blocks of their own): maps the
        block when it can, claims a slot and names the channel after it, and starts
        the heartbeat timer. */
    explicit ReaderAudioProcessor (std::string sharedBlockName = tonvo::reader::ChannelSlotMemory::defaultName());

    /** Stops the timer, drains the trace a last time and gives the slot back. */
    ~ReaderAudioProcessor() override;

    //==============================================================================
    /** "TONVO Reader". */
    const juce::String getName() const override;
    /** Reads the trace and probe switches, prepares the engine and starts a new take. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** Nothing to release: everything lives as long as the processor. */
    void releaseResources() override;
    /** Mono or stereo, the same on input and output: the audio passes through unchanged. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    /** Measures and publishes the block; the audio is left as it is. Audio thread. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    /** 0: nothing is added to the signal. */
    double getTailLengthSeconds() const override;
    /** False: no MIDI in. */
    bool acceptsMidi() const override;
    /** False: no MIDI out. */
    bool producesMidi() const override;

    /** The status card (ReaderAudioProcessorEditor). */
    juce::AudioProcessorEditor* createEditor() override;
    /** True. */
    bool hasEditor() const override;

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

    /** "TONVOReaderState" with the held slot ("-1" without one) and the channel name,
        in the framework's binary XML framing. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Restores a saved slot (moving there when it is free) and, unless the host named
        the track, the saved name. Anything but a "TONVOReaderState" in the binary XML
        framing is ignored. */
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** The host's track name, when it gives one, names the channel from then on. */
    void updateTrackProperties (const TrackProperties& properties) override;

    /** The heartbeat: drains the trace, writes a probe line when the probe is on, and
        keeps the lease (maps the block, claims a slot or stamps its heartbeat). */
    void timerCallback() override;

    //==============================================================================
    /** Names the channel: an empty name becomes "Channel"; a long one keeps at most 63
        bytes of whole characters (the slot's limit), so that the saved, shown and
        published names agree. */
    void setChannelName (const juce::String& newName);

    /** The channel name, copied under the name lock. */
    juce::String getChannelName() const;

    /** True once the host's track name named the channel. */
    bool isNameFromHost() const noexcept                         { return nameFromHost.load (std::memory_order_acquire); }

    /** Moves this Reader's chain-trace records into "chain_reader.tsv" (timer and destructor). */
    void drainChainTrace();

    //==============================================================================
    /** The view of the shared block. */
    const tonvo::reader::ChannelSlotMemory& getSharedBlock() const noexcept { return memory; }
    /** The held slot 0..31, or -1. */
    int getSlot() const noexcept                                 { return lease.slot(); }
    /** The lease's owner id. */
    std::uint64_t getOwnerId() const noexcept                    { return lease.ownerId(); }
    /** Integrated loudness once valid, else momentary (-70 before any measurement). */
    float getLevel() const noexcept                              { return publication.level(); }
    /** Sample peak of the take (-70 before any measurement). */
    float getPeak() const noexcept                               { return publication.peak(); }
    /** The measurement and publication of the channel. */
    const tonvo::reader::ReaderPublication& getPublication() const noexcept { return publication; }

    /** What the status card shows of this Reader now (message thread). */
    tonvo::reader::ReaderStatus::Inputs statusInputs() const;

private:
    //==============================================================================
    using Claim = tonvo::reader::SlotLease::Claim;

    void nameAfterClaim (Claim claim);
    void moveToSavedSlot (int savedSlot);
    void replaceName (const tonvo::reader::SlotName& newName);

    tonvo::reader::ChannelSlotMemory memory;
    tonvo::reader::SlotLease lease;
    tonvo::reader::ReaderPublication publication;
    tonvo::reader::ChainTraceDrain traceDrain;

    juce::String name { "Channel 1" };
    juce::CriticalSection nameLock;
    std::atomic<bool> nameFromHost { false };

    juce::WeakReference<ReaderAudioProcessor> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ReaderAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReaderAudioProcessor)
};
