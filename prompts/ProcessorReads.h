#pragma once

#include "processor/state/AnalysisRecords.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace tonvo::prompts
{

//==============================================================================
/** What the prompt builders read of the main processor (and the few things they write
    there), and nothing more: the builders and the chat state they fill are tested over
    a stand-in, and the product hands them the adapter over the processor
    (prompts/adapter/TonvoProcessorReads.h). Each read returns a copy; none fails.

    Threads: message thread, like every prompt builder.
*/
class ProcessorReads
{
public:
    virtual ~ProcessorReads() = default;

    /** The record of Reader slot 0..31: a live slot's consistent summary read (present,
        with its current channel name); otherwise, for slot 0, the master bus channel
        measured locally and named "Master Bus", and for any other slot a default record
        that is not present. */
    virtual processor::ChannelMeasurement getChannelMeasurement (int slot) const = 0;

    //==============================================================================
    /** The live master analysis with the current genre and skill level; when no
        consistent copy could be read, a default record (integrated -70 LUFS, no
        validity bit) marked snapshotUnavailable. */
    virtual processor::AudioAnalysis getMasterAnalysis() const = 0;

    /** The master analysis stored at the last Mastering analysis (hasMasteringSnapshot
        is whether there is one). */
    virtual std::optional<processor::AudioAnalysis> masteringSnapshot() const = 0;

    /** The master analysis stored at the last Full Mix analysis (hasFullMixSnapshot is
        whether there is one). */
    virtual std::optional<processor::AudioAnalysis> fullMixSnapshot() const = 0;

    /** Whether reference slots 1..3 hold a loaded file, read together. */
    virtual std::array<bool, 3> referenceSlotsLoaded() const = 0;

    /** The "REFERENCE TRACKS" section of the loaded references, their levels shifted to
        the loudness anchor (LUFS, never 0 here) with its normalisation notice. */
    virtual juce::String buildReferenceTracksSection (float loudnessAnchor) const = 0;

    //==============================================================================
    /** Whether the user has stored a model-provider key, as the module last read its
        protected store (no key before the first read has finished); never waits on
        the keyring. Only for the key gate: the request thread reads the key itself. */
    virtual bool hasApiKey() const = 0;

    /** Counts one Analyze that went to a text-path builder ("v2_legacy_hits"); atomic. */
    virtual void countLegacyPrompt() = 0;

    /** The readings of the project's first Mastering Analyze, saved with the project;
        empty until there was one. */
    virtual juce::String getBaselineMaster() const = 0;

    /** Keeps the text as the Mastering baseline unless there is one (checked and stored
        in one step); true when kept. */
    virtual bool storeBaselineMasterIfEmpty (const juce::String& readings) = 0;

    /** The report of chip 0..31's first Stem Analyze, saved with the project; empty
        until there was one, and for any other chip. */
    virtual juce::String getBaselineStem (int chip) const = 0;

    /** Keeps the report as chip 0..31's baseline unless it has one (the list first
        padded to an entry per chip; checked and stored in one step); true when kept,
        false for any other chip. */
    virtual bool storeBaselineStemIfEmpty (int chip, const juce::String& report) = 0;

    /** The report of the project's first Full Mix Analyze, saved with the project;
        empty until there was one. */
    virtual juce::String getBaselineFullMix() const = 0;

    /** Keeps the report as the Full Mix baseline unless there is one (checked and stored
        in one step); true when kept. */
    virtual bool storeBaselineFullMixIfEmpty (const juce::String& report) = 0;

    /** The advice topics the user dismissed, each a channel name, a colon and a topic. */
    virtual juce::StringArray getDismissedAdvice() const = 0;

    /** Stores the current master analysis as the Full Mix snapshot (the Full Mix
        question bodies read it later). */
    virtual void storeFullMixSnapshot() = 0;

    //==============================================================================
    // The typed-question bodies: which Readers are live, the transport, the genre, the
    // masking report and the loudness range kept for the prompts.

    /** Slot 0..31 has a valid summary and a heartbeat at most 3000 ms old; false for any
        other slot. */
    virtual bool isChannelLive (int slot) const = 0;

    /** The number of live slots. */
    virtual int countLiveChannels() const = 0;

    /** The host transport plays (also when the host gives no play head). */
    virtual bool transportPlaying() const = 0;

    /** The selected genre ("Unknown" until one is chosen). */
    virtual juce::String getGenre() const = 0;

    /** The masking and buildup report of the current capture; never empty. */
    virtual juce::String buildCrossChannelMaskingReport() const = 0;

    /** The master loudness range kept for the prompts, LU; -1 when none is known. */
    virtual float masterLraForPrompts() const = 0;
};

} // namespace tonvo::prompts
