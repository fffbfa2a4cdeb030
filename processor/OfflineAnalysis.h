#pragma once

#include "processor/state/AnalysisRecords.h"
#include "processor/state/SessionState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace tonvo::processor
{

//==============================================================================
/** Offline analysis of decoded audio (stems, references, the summed stem mix): each
    on a fresh engine of the product's configuration, on the caller's thread. Any
    thread; the caller keeps the buffer alive and unchanged. */
struct OfflineAnalysis
{
    /** The analysis of a buffer's first two channels: 30 seconds from startSample
        (clamped into the buffer), or the whole buffer for a negative start. Fills
        `result` (defaults for an empty or rate-less buffer) and returns its analysis
        made for the genre and skill level. */
    static AudioAnalysis analyzeBuffer (const juce::AudioBuffer<float>& buffer, double sampleRate,
                                        MeasurementCoreV2::Snapshot& result, SourceKind sourceKind,
                                        const juce::String& sourceId, std::int64_t startSample,
                                        const GenreAndSkill& madeFor);

    /** The key of the whole buffer ("A minor"), "Unknown" when none is found. */
    static juce::String detectMusicalKey (const juce::AudioBuffer<float>& buffer, double sampleRate);

    /** The tempo of the whole buffer in BPM, 0 when none is found. */
    static float detectTempoBpm (const juce::AudioBuffer<float>& buffer, double sampleRate);
};

} // namespace tonvo::processor
