#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace tonvo::test
{

/** The typeface every default-sans font resolves to in the tests, as in the plug-ins
    (Debian's fonts-dejavu-core). */
inline constexpr const char* testTypefaceName = "DejaVu Sans";

/** Starts JUCE's message manager on the calling thread (once per process), which then
    is the message thread for every hosted plug-in, and names testTypefaceName as the
    default sans-serif typeface. */
void ensureJuceInitialised();

/** Runs the message loop of the calling (message) thread for a while, so that timers
    and asynchronous messages of hosted plug-ins are delivered. */
void pumpMessages (int milliseconds);

/** Runs the message loop in short steps until the condition holds; false when it still
    does not after `limitMs` (which only ends a case that went wrong). For what a hosted
    plug-in does on a thread of its own, or posts to its message thread. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int limitMs = 10000);

/** The bytes a hosted VST3 plug-in saved itself (its component state) inside the
    host's saved state of it; empty when there are none. */
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState);

//==============================================================================
/** Loads one of our built VST3 bundles through JUCE's own VST3 hosting, as a DAW
    would: the plug-in runs behind the VST3 interfaces, not as a linked class. */
class PluginTestHost
{
public:
    explicit PluginTestHost (const juce::File& bundle);

    /** The bundle's plug-in, or nullptr when the bundle could not be scanned. */
    const juce::PluginDescription* description() const;

    /** A new instance, prepared for the given rate and block size; nullptr with the
        host's error text on failure. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize, juce::String& error);

private:
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
};

//==============================================================================
/** A host play head that the test moves by hand. */
class ManualPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    /** Moves the transport; `timeInSamples` < 0 reports no position at all. */
    void set (std::int64_t timeInSamples, bool playing, double sampleRate, double bpm = 120.0);

    /** Advances a playing transport by one block. */
    void advance (int numSamples);

private:
    std::int64_t samples = 0;
    bool isPlaying = false;
    double rate = 48000.0;
    double tempo = 120.0;
    bool hasPosition = true;
};

//==============================================================================
/** Shows an instance's editor in a desktop window for as long as it lives. */
class EditorWindow
{
public:
    explicit EditorWindow (juce::AudioPluginInstance& instance);
    ~EditorWindow();

    /** The editor, or nullptr when the plug-in has none. */
    juce::AudioProcessorEditor* editor() const noexcept { return editorComponent.get(); }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editorComponent;
    std::unique_ptr<juce::DocumentWindow> window;
};

//==============================================================================
/** Plays a 440 Hz tone (left at 0.25, right at `rightGain`) through an analyser
    instance in 512-sample blocks at 48 kHz: playing, then stopped from `stopBlock`,
    with a locate at `locateBlock`; then prepares it again at 44.1 kHz with 1024-sample
    blocks. Returns an empty text when every block came back unchanged (and silence
    stayed silent), else what differed first.
*/
juce::String playToneThroughUnchanged (juce::AudioPluginInstance& instance, int numBlocks, int stopBlock,
                                       int locateBlock, float rightGain);

} // namespace tonvo::test
