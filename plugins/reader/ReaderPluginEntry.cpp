#include "reader/plugin/ReaderAudioProcessor.h"

/** Called by the VST3 wrapper to create the processor; the caller owns it. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ReaderAudioProcessor();
}
