#pragma once

#include "processor/state/AnalysisRecords.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>

//==============================================================================
/** Decoded audio as the slots hold it: shared, and never changed after decoding. A
    report copies the pointer under the source lock and reads the samples without it,
    so the lock covers only the pointer, never a long analysis; a new file replaces the
    pointer, and the old samples are freed when their last reader lets go. Null: no audio. */
using SharedAudioBuffer = std::shared_ptr<const juce::AudioBuffer<float>>;

//==============================================================================
/** One of the processor's 32 stem file slots: a decoded stem and its last offline
    analysis. Guarded by the processor's source lock. */
struct StemSlot
{
    juce::String displayName;               ///< shown on the chip and in reports ("Stem 1".."Stem 32")
    juce::String filePath;                  ///< file last decoded into the slot; empty = free
    SharedAudioBuffer audio;                ///< the decoded samples, with the file's own channels
    double sampleRate = 44100.0;            ///< the file's rate, Hz
    bool loaded = false;                    ///< audio holds the file's samples
    /** Samples of the file that were not finite or beyond +-1e6 (damage, or bytes that
        are not audio); they are held as silence, and the reports say so. */
    std::int64_t unmeasurableSamples = 0;
    bool analysed = false;                  ///< analysis holds an analysis of the file
    AudioAnalysis analysis;                 ///< the last offline analysis
};

//==============================================================================
/** One of the processor's 3 reference track slots: a decoded reference, its analysis,
    display spectrum, tempo and key, and the full measurement kept for the evidence
    path. Guarded by the processor's source lock. */
struct ReferenceSlot
{
    int slotNumber = 1;                         ///< the reference's number as the user sees it, 1..3
    juce::String filePath;                      ///< file last decoded into the slot; empty = free
    SharedAudioBuffer audio;                    ///< the decoded samples
    double sampleRate = 44100.0;                ///< the file's rate, Hz
    bool loaded = false;                        ///< audio holds the file's samples
    std::int64_t unmeasurableSamples = 0;       ///< as for stems: samples held as silence
    /** Raised by every file decoded into the slot, so that a reader can tell a new
        load of the same path from the file it saw before. */
    std::uint32_t loadCount = 0;
    juce::String note;                          ///< the user's note on the reference
    AudioAnalysis analysis;                     ///< the last offline analysis
    bool analysed = false;                      ///< analysis is valid
    std::array<float, 1024> spectrum {};        ///< display spectrum of the file
    bool spectrumValid = false;                 ///< spectrum is valid
    float bpm = 0.0f;                           ///< tempo; 0 = none
    juce::String keyName;                       ///< musical key name
    MeasurementCoreV2::Snapshot retainedResult; ///< the full measurement of the last analysis
    bool retainedResultValid = false;           ///< retainedResult is valid
};
