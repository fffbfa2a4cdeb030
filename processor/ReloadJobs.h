#pragma once

#include <juce_events/juce_events.h>

#include <vector>

class TonvoAudioProcessor;

//==============================================================================
/** A reference file to decode again after a restore: its saved path and note (an
    empty path for a reference slot the state did not name). */
struct PendingReferenceReload
{
    juce::String path;      ///< the saved file path
    juce::String note;      ///< the saved note
};

/** A stem file to decode again after a restore (an empty path for a stem slot the
    state did not name). */
struct PendingStemReload
{
    juce::String path;      ///< the saved file path
};

//==============================================================================
/**
    Decodes the restored reference files one after the other on the message thread
    and puts each one's saved analysis, tempo and key (and its non-empty note) back
    after its load, so that a reopened project shows its earlier analyses at once. A
    file that is missing or a folder is skipped: its slot keeps what the restore gave
    it, without audio. Does nothing when the processor is gone by then.
*/
class ReferenceReloadJob : public juce::CallbackMessage
{
public:
    /** A job for the processor's reference slots 0..2, in the records' order. */
    ReferenceReloadJob (TonvoAudioProcessor& processor, std::vector<PendingReferenceReload> pending);

    /** Runs the job (message thread). */
    void messageCallback() override;

private:
    juce::WeakReference<TonvoAudioProcessor> processor;
    std::vector<PendingReferenceReload> pending;
};

//==============================================================================
/**
    The same for the stem files: after each successful load it puts the saved display
    name (when not empty) and, for an analysed stem, the saved analysis back.
*/
class StemReloadJob : public juce::CallbackMessage
{
public:
    /** A job for the processor's stem slots 0..31, in the records' order. */
    StemReloadJob (TonvoAudioProcessor& processor, std::vector<PendingStemReload> pending);

    /** Runs the job (message thread). */
    void messageCallback() override;

private:
    juce::WeakReference<TonvoAudioProcessor> processor;
    std::vector<PendingStemReload> pending;
};
