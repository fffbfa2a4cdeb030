/*
 * Fills source slots straight from buffers in memory. The audio is moved into a shared, constant
 * source object and handed to the processor's sources under a made-up path, and the remaining slot
 * fields are then written through the test access. The analysed variant builds on the plain one:
 * it puts a short sine in first and sets the results on top of it.
 */
#pragma once

#include "processor/TonvoAudioProcessor.h"
#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/ProcessorTestAccess.h"

namespace tonvo::test
{

//==============================================================================
/** Puts audio into the processor's slots as a load would leave them (loaded, not
    analysed), held in memory, without writing and decoding a file. */
struct ReportSlots
{
    static processor::SharedSourceAudio share (juce::AudioBuffer<float> audio, double rate)
    {
        return std::make_shared<const processor::BufferSourceAudio> (std::move (audio), rate);
    }

    static void putStem (TonvoAudioProcessor& processor, int slot, const juce::String& name,
                         juce::AudioBuffer<float> audio, double rate)
    {
        processor.sources().putStemAudio (slot, "/stems/" + name + ".wav", share (std::move (audio), rate));
        ProcessorTestAccess::editStem (processor.sources(), slot, [&] (processor::StemSlot& stem) { stem.displayName = name; });
    }

    static void putReference (TonvoAudioProcessor& processor, int slot, juce::AudioBuffer<float> audio, double rate,
                              const juce::String& note = {})
    {
        // The slot counts from 0 and the file name from 1, so slot 0 gets "/references/1.wav".
        processor.sources().putReferenceAudio (slot, "/references/" + juce::String (slot + 1) + ".wav",
                                               share (std::move (audio), rate));
        ProcessorTestAccess::editReference (processor.sources(), slot, [&] (processor::ReferenceSlot& reference) { reference.note = note; });
    }

    /** A reference that is already analysed with the given analysis, tempo and key. */
    static void putAnalysedReference (TonvoAudioProcessor& processor, int slot, const processor::AudioAnalysis& analysis,
                                      float bpm, const juce::String& key, const juce::String& note = {})
    {
        // The tone only gives the slot audio to hold; the analysis set below is not computed from
        // it.
        putReference (processor, slot, AudioFileFixtures::sine (2, 4096, 48000.0, 440.0), 48000.0, note);
        ProcessorTestAccess::editReference (processor.sources(), slot, [&] (processor::ReferenceSlot& reference)
        {
            reference.analysis = analysis;
            reference.analysed = true;
            // A flag apart from analysed: a reference restored from saved state is analysed while
            // this is still false.
            reference.spectrumValid = true;
            reference.bpm = bpm;
            reference.keyName = key;
        });
    }
};

} // namespace tonvo::test
