#pragma once

#include "analyzer/keytempo/KeyTempoEstimation.h"
#include "processor/DisplaySpectrum.h"
#include "processor/SourceAudio.h"
#include "processor/state/AnalysisRecords.h"
#include "processor/state/SessionState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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
                                        analyzer::MeasurementCoreV2::Snapshot& result, analyzer::SourceKind sourceKind,
                                        const juce::String& sourceId, std::int64_t startSample,
                                        const GenreAndSkill& madeFor);

    /** The key of the whole buffer ("A minor"), "Unknown" when none is found. */
    static juce::String detectMusicalKey (const juce::AudioBuffer<float>& buffer, double sampleRate);

    /** The tempo of the whole buffer in BPM, 0 when none is found. */
    static float detectTempoBpm (const juce::AudioBuffer<float>& buffer, double sampleRate);

    //==============================================================================
    /** What one reading of a source is to measure. */
    struct SourceRequest
    {
        bool tempoAndKey = true;       ///< the tempo and key of the whole source
        bool analysis = true;          ///< the engine's analysis (see analyzeBuffer)
        std::int64_t startSample = -1; ///< the analysis' start; negative: the whole source
        analyzer::SourceKind sourceKind = analyzer::SourceKind::offlineBuffer;
        std::string sourceId;
        bool displaySpectrum = false; ///< the 2048-point display spectrum of the source
    };

    /** What the reading gave: the same figures as the buffer functions above would of
        the source's samples. */
    struct SourceResults
    {
        float bpm = 0.0f;                                ///< 0 when none was found (or not asked)
        juce::String keyName;                            ///< "Unknown" when none was found (or not asked)
        AudioAnalysis analysis;                          ///< defaults when not asked
        analyzer::MeasurementCoreV2::Snapshot snapshot;  ///< defaults when not asked
        std::optional<std::array<float, DisplaySpectrum::numBins>> spectrum; ///< asked for and the source is long enough
        bool readFailed = false;                         ///< the source could not be read to its end
    };

    /** Measures the source in one reading, block by block, never holding more of it than
        a block: a two-hour file is analysed in the memory its work lists take. */
    static SourceResults measureSource (const SourceAudio& source, const SourceRequest& request, const GenreAndSkill& madeFor);

    /** The stretch the engine measures: 30 seconds from startSample (clamped into the
        length), or everything for a negative start. */
    struct Window
    {
        std::int64_t first = 0;
        std::int64_t count = 0;
    };
    static Window windowOf (std::int64_t length, double sampleRate, std::int64_t startSample) noexcept;
};

} // namespace tonvo::processor
