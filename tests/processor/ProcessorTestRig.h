#pragma once

#include "processor/TonvoAudioProcessor.h"
#include "tests/reader/support/ScratchBlock.h"
#include "tests/support/PluginTestHost.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace tonvo::test
{

//==============================================================================
/** A main processor made as a plug-in wrapper of the given kind makes it: JUCE tells a
    processor under construction which wrapper it runs in. */
inline std::unique_ptr<TonvoAudioProcessor> makeProcessorAs (juce::AudioProcessor::WrapperType wrapper,
                                                             const std::string& sharedBlockName)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<TonvoAudioProcessor> (sharedBlockName);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

//==============================================================================
/** A main processor on a shared-block name of its own, driven block by block with a
    fixed block size and a play head the test moves (or none at all); made as the given
    wrapper makes it (none named by default, as a host of the plug-in class would). */
struct ProcessorRig
{
    explicit ProcessorRig (double rate = 48000.0, int block = 512, bool withPlayHead = true,
                           juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined)
        : sampleRate (rate), blockSize (block)
    {
        ensureJuceInitialised();
        processor = makeProcessorAs (wrapper, blockName.get());

        if (withPlayHead)
            processor->setPlayHead (&playHead);

        processor->prepareToPlay (sampleRate, blockSize);
    }

    /** One block of the signal (sample index within the run, channel) -> value. */
    void processOneBlock (const std::function<float (long, int)>& signal = {})
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, signal ? signal (samplesProcessed + i, ch) : 0.0f);

        processor->processBlock (buffer, midi);
        samplesProcessed += blockSize;
    }

    /** Blocks of the signal with the play head at `position`, moving it when playing. */
    void run (int blocks, std::int64_t position, bool playing, const std::function<float (long, int)>& signal = {})
    {
        for (int b = 0; b < blocks; ++b)
        {
            playHead.set (position, playing, sampleRate);
            processOneBlock (signal);

            if (playing)
                position += blockSize;
        }
    }

    /** A sine at the given frequency and peak level (linear), the same in both channels. */
    std::function<float (long, int)> sine (double hz, double amplitude) const
    {
        const double rate = sampleRate;
        return [=] (long i, int) { return (float) (amplitude * std::sin (2.0 * M_PI * hz * (double) i / rate)); };
    }

    analyzer::RealtimeSnapshot snapshot() const
    {
        analyzer::RealtimeSnapshot copy;
        processor->readRealtimeSnapshot (copy);
        return copy;
    }

    double sampleRate;
    int blockSize;
    long samplesProcessed = 0;
    ScratchBlockName blockName;
    ManualPlayHead playHead;
    std::unique_ptr<TonvoAudioProcessor> processor;
};

} // namespace tonvo::test
