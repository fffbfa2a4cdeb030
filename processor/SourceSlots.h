#pragma once

#include "processor/DisplaySpectrum.h"
#include "processor/SourceAudio.h"
#include "processor/state/AnalysisRecords.h"

#include <array>
#include <cstdint>

namespace tonvo::processor
{

//==============================================================================
/** One of the processor's 32 stem file slots: a decoded stem and its last offline
    analysis. Guarded by the processor's source lock. */
struct StemSlot
{
    juce::String displayName;               ///< shown on the chip and in reports ("Stem 1".."Stem 32")
    juce::String filePath;                  ///< file last decoded into the slot; empty = free
    /** The decoded file, with its own channels: the means to read its samples again,
        never the samples (a report copies the pointer under the source lock and reads
        without it). Null: no audio. */
    SharedSourceAudio audio;
    double sampleRate = 44100.0;            ///< the file's rate, Hz
    bool loaded = false;                    ///< audio reads the file's samples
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
    SharedSourceAudio audio;                    ///< the decoded file, as for stems
    double sampleRate = 44100.0;                ///< the file's rate, Hz
    bool loaded = false;                        ///< audio reads the file's samples
    /** Raised by every file decoded into the slot, so that a reader can tell a new
        load of the same path from the file it saw before. */
    std::uint32_t loadCount = 0;
    juce::String note;                          ///< the user's note on the reference
    AudioAnalysis analysis;                     ///< the last offline analysis
    bool analysed = false;                      ///< analysis is valid
    std::array<float, tonvo::processor::DisplaySpectrum::numBins> spectrum {}; ///< display spectrum of the file
    bool spectrumValid = false;                 ///< spectrum is valid
    float bpm = 0.0f;                           ///< tempo; 0 = none
    juce::String keyName;                       ///< musical key name
    tonvo::analyzer::MeasurementCoreV2::Snapshot retainedResult; ///< the full measurement of the last analysis
    bool retainedResultValid = false;           ///< retainedResult is valid
};

} // namespace tonvo::processor
