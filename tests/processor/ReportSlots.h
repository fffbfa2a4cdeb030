#pragma once

#include "processor/TonvoAudioProcessor.h"
#include "tests/processor/AudioFileFixtures.h"

namespace tonvo::test
{

//==============================================================================
/** Puts decoded audio into the processor's slots as a load would leave them (loaded,
    not analysed), without writing and decoding a file. */
struct ReportSlots
{
    static SharedAudioBuffer share (juce::AudioBuffer<float> audio)
    {
        return std::make_shared<const juce::AudioBuffer<float>> (std::move (audio));
    }

    static void putStem (TonvoAudioProcessor& processor, int slot, const juce::String& name,
                         juce::AudioBuffer<float> audio, double rate)
    {
        const juce::ScopedLock lock (processor.sourceLock);
        auto& stem = processor.stemSlots[(size_t) slot];
        stem.displayName = name;
        stem.audio = share (std::move (audio));
        stem.sampleRate = rate;
        stem.filePath = "/stems/" + name + ".wav";
        stem.loaded = true;
        stem.analysed = false;
        stem.analysis = AudioAnalysis();
    }

    static void putReference (TonvoAudioProcessor& processor, int slot, juce::AudioBuffer<float> audio, double rate,
                              const juce::String& note = {})
    {
        const juce::ScopedLock lock (processor.sourceLock);
        auto& reference = processor.referenceSlots[(size_t) slot];
        reference.audio = share (std::move (audio));
        reference.sampleRate = rate;
        reference.filePath = "/references/" + juce::String (slot + 1) + ".wav";
        reference.note = note;
        reference.loaded = true;
        reference.analysed = false;
        reference.analysis = AudioAnalysis();
        reference.spectrumValid = false;
        reference.retainedResultValid = false;
    }

    /** A reference that is already analysed with the given analysis, tempo and key. */
    static void putAnalysedReference (TonvoAudioProcessor& processor, int slot, const AudioAnalysis& analysis,
                                      float bpm, const juce::String& key, const juce::String& note = {})
    {
        putReference (processor, slot, AudioFileFixtures::sine (2, 4096, 48000.0, 440.0), 48000.0, note);
        const juce::ScopedLock lock (processor.sourceLock);
        auto& reference = processor.referenceSlots[(size_t) slot];
        reference.analysis = analysis;
        reference.analysed = true;
        reference.spectrumValid = true;
        reference.bpm = bpm;
        reference.keyName = key;
    }
};

} // namespace tonvo::test
