#include "tests/support/PluginTestHost.h"

#include "tests/support/HostDisplay.h"

namespace tonvo::test
{

void ensureJuceInitialised()
{
    // Never shut down: JUCE's shutdown at exit would run after the static lists it
    // walks (created later, so destroyed earlier) are gone, and crash in
    // DeletedAtShutdown::deleteAll once a hosted bundle has been loaded.
    static auto* initialiser = []
    {
        prepareHostDisplay();
        return new juce::ScopedJuceInitialiser_GUI();
    }();

    juce::ignoreUnused (initialiser);
}

void pumpMessages (int milliseconds)
{
    ensureJuceInitialised();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int limitMs)
{
    constexpr int stepMs = 5;

    for (int waited = 0; waited < limitMs && ! condition(); waited += stepMs)
        pumpMessages (stepMs);

    return condition();
}

juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    // JUCE's VST3 host keeps the component state as base64 text in "IComponent".
    juce::MemoryBlock component;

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
    format.findAllTypesForFile (types, bundle.getFullPathName());
}

const juce::PluginDescription* PluginTestHost::description() const
{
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
    info.setTimeInSeconds ((double) samples / rate);
    info.setBpm (tempo);
    info.setIsPlaying (isPlaying);
    return info;
}

void ManualPlayHead::set (std::int64_t timeInSamples, bool playing, double sampleRate, double bpm)
{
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
    if (! instance.hasEditor())
        return;

    editorComponent.reset (instance.createEditorIfNeeded());

    if (editorComponent == nullptr)
        return;

    window = std::make_unique<juce::DocumentWindow> ("test host", juce::Colours::black, 0);
    window->setUsingNativeTitleBar (true);
    window->setContentNonOwned (editorComponent.get(), true);
    window->setVisible (true);
}

EditorWindow::~EditorWindow()
{
    if (window != nullptr)
        window->clearContentComponent();

    window.reset();
    editorComponent.reset();
}

} // namespace tonvo::test
