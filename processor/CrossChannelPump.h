#pragma once

#include "analyzer/crosschannel/CrossChannelAligner.h"
#include "analyzer/spectral/ErbBands.h"
#include "processor/CrossChannelAnalysis.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tonvo::test { struct ProcessorTestAccess; }

namespace tonvo::processor
{

//==============================================================================
/**
    The cross-channel analysis of the main plug-in as a part of its own: the ERB frame
    aligner of the master and the 32 Reader slots, the masking monitor and the buildup
    analyser fed by the 66 ms pump, and the events they publish for the editor, the
    report texts and the evidence data source.

    Everything here is guarded by the analysis lock, which only this class takes; the
    pump's inputs (the genre, the capture generation, the transport flag) arrive as
    values, so no other part's lock is ever taken while it is held. Readers get copies.

    Threads: message thread (prepare, the pump, Analyze's restart) and any thread for
    the copies.
*/
class CrossChannelPump
{
public:
    /** The genre's 34 buildup limits (see TonvoAudioProcessor::genreBandLimitsForErbBands). */
    using GenreLimits = std::array<float, tonvo::analyzer::ErbBands::numBands>;
    /** Where a new genre's limits come from. */
    using LimitsForGenre = GenreLimits (*) (const juce::String& genre);

    /** What one tick reads besides the part's own state. */
    struct TickInputs
    {
        const juce::String& genre;              ///< the session's genre now
        LimitsForGenre limitsForGenre;          ///< asked only when the genre changed
        const analyzer::MasterErbRing& masterRing; ///< written by the master audio path
        ReaderLink& readerLink;                 ///< the shared block; opened here while closed
        std::int32_t captureGeneration = 0;     ///< the processor's own, used while the block is not open
        bool transportPlaying = false;          ///< shown in the probe line
    };

    CrossChannelPump() = default;

    CrossChannelPump (const CrossChannelPump&) = delete;
    CrossChannelPump& operator= (const CrossChannelPump&) = delete;

    //==============================================================================
    /** Sets the aligner's lengths for the rate (the product's engine frames and hop, a
        15 Hz cell grid) and resets it; starts the runtime probe when it is asked for. */
    void prepare (double sampleRate);

    /** One pump tick: follows a genre change (full reconfiguration), then drains,
        aligns, analyses and publishes (see CrossChannelAnalysis::tick). */
    void tick (const TickInputs& inputs);

    /** Restarts the masking and buildup analysis for a new capture (Analyze). */
    void restartForCapture (const juce::String& genre, const GenreLimits& genreUpperLimits);

    //==============================================================================
    /** A copy of the live masking events. */
    std::vector<analyzer::MaskingEvent> getWindowedMaskingEvents() const;
    /** A copy of the whole-capture masking events. */
    std::vector<analyzer::MaskingEvent> getCumulativeMaskingEvents() const;
    /** A copy of the buildup events. */
    std::vector<analyzer::BuildupEvent> getBuildupEvents() const;
    /** False once 15 pump ticks passed without an aligned cell (the transport stopped). */
    bool isWindowedMaskingFresh() const;

    /** Runs `look` with the analysis and the aligner, read-only, under the analysis lock,
        and returns what it returns: for diagnostics (the probe counters, the analysers'
        state). `look` must be quick and take no lock. */
    template <typename Look>
    auto inspect (Look&& look) const
    {
        const juce::ScopedLock lock (analysisLock);
        return look (std::as_const (analysis), std::as_const (aligner));
    }

private:
    friend struct tonvo::test::ProcessorTestAccess;

    /** Replaces the whole-capture masking and buildup events as a tick would. */
    void publishEvents (std::vector<analyzer::MaskingEvent> cumulativeMasking, std::vector<analyzer::BuildupEvent> buildup);

    mutable juce::CriticalSection analysisLock;
    analyzer::CrossChannelAligner aligner;
    CrossChannelAnalysis analysis;
};

} // namespace tonvo::processor
