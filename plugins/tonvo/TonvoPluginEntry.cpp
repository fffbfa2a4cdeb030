#include "processor/TonvoAudioProcessor.h"

/** Called by the VST3 wrapper and the standalone app to create the processor; the
    caller owns it. */
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TonvoAudioProcessor();
}
