#include "editor/TonvoPluginEditor.h"
#include "processor/TonvoAudioProcessor.h"

/** Called by the VST3 wrapper and the standalone app to create the processor; the
    caller owns it. The processor gets its window here: the editor's library builds on
    the processor's, not the other way round. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new TonvoAudioProcessor();
    processor->setEditorFactory (&createTonvoPluginEditor);
    return processor;
}
