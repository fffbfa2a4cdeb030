/*
 * Runs a built VST3 bundle inside the test process and drives it by hand: the bundle is scanned,
 * an instance is created and prepared, then audio blocks, transport positions and an editor window
 * are given to it. Scanning and pumping both start JUCE first, so whichever comes first makes its
 * thread the message thread, and later calls belong on that thread. A failed scan, load or wait
 * comes back as a null pointer, false or a text. Instances and their editors are owned by the
 * caller's side, and the play head is lent to an instance by plain pointer.
 */
#include "tests/support/PluginTestHost.h"

#include "tests/support/HostDisplay.h"

namespace tonvo::test
{

// The never-destroyed initialiser, where the leak checker finds it: a function-local
// static that nothing reads may be optimised away, and the object would count as leaked.
juce::ScopedJuceInitialiser_GUI* keptJuceInitialiser = nullptr;

void ensureJuceInitialised()
{
    // Never shut down: JUCE's shutdown at exit would run after the static lists it
    // walks (created later, so destroyed earlier) are gone, and crash in
    // DeletedAtShutdown::deleteAll once a hosted bundle has been loaded.
    static auto* initialiser = []
    {
        // Has to precede the initialiser: XInitThreads must come before JUCE opens its own
        // connection to the X server.
        prepareHostDisplay();
        auto* started = new juce::ScopedJuceInitialiser_GUI();
        keptJuceInitialiser = started;

        // As the plug-ins do before anything measures text: every default-sans font
        // resolves to the one typeface the project ships with, so text measures the
        // same on every machine.
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (testTypefaceName);
        return started;
    }();

    juce::ignoreUnused (initialiser);
}

void pumpMessages (int milliseconds)
{
    // Lets a test pump before it has loaded any plug-in; without a message manager there would be
    // no loop to run.
    ensureJuceInitialised();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int limitMs)
{
    // The limit counts steps and not clock time: 10000 ms allows 2000 steps of 5 ms, and slow
    // message handlers stretch the real wait. The condition is asked before each step, so one that
    // already holds runs no messages at all.
    constexpr int stepMs = 5;

    for (int waited = 0; waited < limitMs && ! condition(); waited += stepMs)
        pumpMessages (stepMs);

    // Asked once more because the last step may have fulfilled it. After a success this is a
    // second call in a row, so the condition must bear repeating without changing its answer.
    return condition();
}

juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    // JUCE's VST3 host keeps the component state as base64 text in "IComponent".
    juce::MemoryBlock component;

    // Data that is not JUCE's binary XML gives a null pointer, and a state without the child skips
    // the rest, so both end with the empty block. Text that fails to decode is reset so that no
    // partial bytes pass as a state.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* child = xml->getChildByName ("IComponent"))
            if (! component.fromBase64Encoding (child->getAllSubText()))
                component.reset();

    return component;
}

//==============================================================================
PluginTestHost::PluginTestHost (const juce::File& bundle)
{
    ensureJuceInitialised();
    // A bundle that cannot be scanned adds nothing to the list, which description() and
    // createInstance() then report.
    format.findAllTypesForFile (types, bundle.getFullPathName());
}

const juce::PluginDescription* PluginTestHost::description() const
{
    // Only the first type counts when a bundle holds several. The pointer belongs to the list, so
    // it is valid no longer than this host.
    return types.isEmpty() ? nullptr : types.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> PluginTestHost::createInstance (double sampleRate, int blockSize,
                                                                            juce::String& error)
{
    const auto* type = description();

    if (type == nullptr)
    {
        error = "the bundle holds no VST3 plug-in";
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*type, sampleRate, blockSize, error);

    if (instance != nullptr)
    {
        // The stereo layout, rate and block size are set before preparing, so that the plug-in
        // prepares for the two-channel buffers it will be handed.
        instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }

    return instance;
}

//==============================================================================
juce::Optional<juce::AudioPlayHead::PositionInfo> ManualPlayHead::getPosition() const
{
    if (! hasPosition)
        return {};

    PositionInfo info;
    info.setTimeInSamples (samples);
    // Seconds follow from samples and rate: 480000 samples at 48000 Hz are reported as 10 s. The
    // rate must not be zero.
    info.setTimeInSeconds ((double) samples / rate);
    info.setBpm (tempo);
    info.setIsPlaying (isPlaying);
    return info;
}

void ManualPlayHead::set (std::int64_t timeInSamples, bool playing, double sampleRate, double bpm)
{
    // With -1 the position is withheld and the count is clamped to 0. Advancing does not bring the
    // position back; only another call here with 0 or more does.
    hasPosition = timeInSamples >= 0;
    samples = juce::jmax<std::int64_t> (0, timeInSamples);
    isPlaying = playing;
    rate = sampleRate;
    tempo = bpm;
}

void ManualPlayHead::advance (int numSamples)
{
    if (isPlaying)
        samples += numSamples;
}

//==============================================================================
EditorWindow::EditorWindow (juce::AudioPluginInstance& instance)
{
    // A plug-in without an editor leaves both pointers null, and the destructor copes with that.
    if (! instance.hasEditor())
        return;

    editorComponent.reset (instance.createEditorIfNeeded());

    if (editorComponent == nullptr)
        return;

    window = std::make_unique<juce::DocumentWindow> ("test host", juce::Colours::black, 0);
    window->setUsingNativeTitleBar (true);
    // The window only borrows the editor, which stays owned by editorComponent; the last argument
    // makes the window take the editor's size.
    window->setContentNonOwned (editorComponent.get(), true);
    window->setVisible (true);
}

EditorWindow::~EditorWindow()
{
    // The editor is detached first, then the window goes, then the editor, so the window never
    // holds a deleted child. The instance must outlive this object, since an editor has to be
    // deleted before its processor.
    if (window != nullptr)
        window->clearContentComponent();

    window.reset();
    editorComponent.reset();
}

//==============================================================================
juce::String playToneThroughUnchanged (juce::AudioPluginInstance& instance, int numBlocks, int stopBlock,
                                       int locateBlock, float rightGain)
{
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;

    ManualPlayHead playHead;
    instance.setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::int64_t position = 0;
    juce::String difference;

    for (int block = 0; block < numBlocks && difference.isEmpty(); ++block)
    {
        const bool playing = block < stopBlock;
        // The locate lasts for one block and leaves the running position alone, so the transport
        // jumps out and back: with locateBlock 3 and a later stop, the blocks start at 0, 512,
        // 1024, 480000 and 2048.
        playHead.set (block == locateBlock ? 480000 : position, playing, rate);

        // The phase comes from the running position, so the tone continues smoothly from block to
        // block and ignores the locate.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, (ch == 0 ? 0.25f : rightGain)
                                             * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0
                                                                 * (double) (position + i) / rate));

        // processBlock works in place, so the input is copied first to have something to compare
        // with.
        const juce::AudioBuffer<float> original (buffer);
        instance.processBlock (buffer, midi);

        for (int ch = 0; ch < 2 && difference.isEmpty(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (buffer.getSample (ch, i) != original.getSample (ch, i))
                {
                    difference = "block " + juce::String (block) + ", channel " + juce::String (ch)
                               + ", sample " + juce::String (i) + " changed";
                    break;
                }

        // Once stopped, the position holds still and the same 512 samples are sent again in each
        // block.
        if (playing)
            position += blockSize;
    }

    // The host may change the rate and block size and prepare again.
    instance.releaseResources();
    instance.setPlayConfigDetails (2, 2, 44100.0, 2 * blockSize);
    instance.prepareToPlay (44100.0, 2 * blockSize);
    juce::AudioBuffer<float> large (2, 2 * blockSize);
    large.clear();
    instance.processBlock (large, midi);

    // This second stage runs even after a difference was found, but the earlier text is kept, as
    // it tells what went wrong first.
    if (difference.isEmpty() && large.getMagnitude (0, 2 * blockSize) != 0.0f)
        difference = "silence did not stay silent after preparing again";

    // The play head is a local and the instance lives on, so it must be detached before returning.
    instance.setPlayHead (nullptr);
    return difference;
}

} // namespace tonvo::test
