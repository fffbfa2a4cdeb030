#pragma once

#include "analyzer/crosschannel/BuildupAnalyser.h"
#include "analyzer/crosschannel/CrossChannelAligner.h"
#include "analyzer/crosschannel/MaskingMonitor.h"
#include "analyzer/crosschannel/MasterErbRing.h"
#include "analyzer/spectral/ErbBands.h"
#include "processor/MainProbe.h"
#include "processor/ReaderLink.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tonvo::processor
{

//==============================================================================
/** The main plug-in's masking and buildup analysis between channels, advanced by the
    66 ms cross-channel pump: each tick drains the master ring and the rings of the live
    Readers into the aligner, cuts the aligned cells, feeds them to the masking monitor
    and the buildup analyser, and publishes their events for the editor, the reports and
    the evidence. It restarts what a change invalidates: everything for a new genre, the
    masking monitor for a new capture generation, the windowed masking engines for a new
    aligner era.

    Threads: message thread only (the pump, prepareToPlay and the accessors), always
    under the analysis lock of the CrossChannelPump that owns it.
*/
class CrossChannelAnalysis
{
public:
    /** Cells the pump cuts at most per tick (about 4.2 s of audio): a tick after a long
        stall catches up over several ticks. */
    static constexpr int maxCellsPerTick = analyzer::CrossChannelAligner::maxCellsPerBuild;

    /** The processor's parts one tick reads. */
    struct Sources
    {
        analyzer::CrossChannelAligner& aligner; ///< the master's and every slot's histories
        const analyzer::MasterErbRing& masterRing; ///< written by the master audio path
        ReaderLink& readerLink;                 ///< the shared block; opened here while closed
        std::int32_t captureGeneration = 0;     ///< the processor's own, used while the block is not open
        bool transportPlaying = false;          ///< shown in the probe line
    };

    /** Default masking and buildup settings; nothing published. */
    CrossChannelAnalysis();

    //==============================================================================
    /** False when the genre differs (as text) from the one last configured for. */
    bool isConfiguredFor (const juce::String& genre) const    { return genre == lastGenre; }

    /** A new genre: the masking monitor restarts, the buildup analyser takes the genre's
        limits and restarts, and all three published lists are emptied. */
    void configureForGenre (const juce::String& genre, const std::array<float, analyzer::ErbBands::numBands>& genreUpperLimits);

    /** A new capture (Analyze): the masking monitor configured afresh (75-cell window,
        15 ticks to stale), the buildup analyser on the genre's limits, the windowed and
        buildup lists emptied. The whole-capture list keeps its events until the next
        tick replaces them. */
    void restartForCapture (const juce::String& genre, const std::array<float, analyzer::ErbBands::numBands>& genreUpperLimits);

    /** One pump tick after the genre check: drain, align, analyse, publish, probe. */
    void tick (const Sources& sources);

    //==============================================================================
    /** The live masking findings as the last tick published them. */
    const std::vector<analyzer::MaskingEvent>& getWindowedMaskingEvents() const noexcept { return windowedMaskingEvents; }
    /** The whole-capture masking findings as the last tick published them. */
    const std::vector<analyzer::MaskingEvent>& getCumulativeMaskingEvents() const noexcept { return cumulativeMaskingEvents; }
    /** The buildup findings as the last tick with cells published them. */
    const std::vector<analyzer::BuildupEvent>& getBuildupEvents() const noexcept { return buildupEvents; }
    /** True while fewer than 15 ticks passed without an aligned cell. */
    bool isWindowedMaskingFresh() const noexcept                                  { return windowedMaskingFresh; }

    /** The masking monitor (for diagnostics and tests). */
    const analyzer::MaskingMonitor& getMaskingMonitor() const noexcept            { return maskingMonitor; }
    /** The buildup analyser (for diagnostics and tests). */
    const analyzer::BuildupAnalyser& getBuildupAnalyser() const noexcept          { return buildupAnalyser; }

    /** Replaces the whole-capture masking and the buildup events as a tick would (for
        the tests of their readers). */
    void publishForTesting (std::vector<analyzer::MaskingEvent> cumulativeMasking, std::vector<analyzer::BuildupEvent> buildup);

    /** The runtime probe, started by prepareToPlay. */
    MainProbe& probe() noexcept                                                   { return mainProbe; }
    /** The runtime probe's state. */
    const MainProbe& probe() const noexcept                                       { return mainProbe; }

    //==============================================================================
    /** The masking findings per named band (Sub .. Air) for the live views.

        states: the highest state of the band's events, MASKING_RISK 1, ACTIONABLE_MASKING
        2, SEVERE_MASKING 3, else 0. slots: for events of severity 1 or more, the masker
        and then the target slot, each once, in event order. severity (when given): for
        events of severity 2 or more the larger of the margin term
        1 - (clamp (margin, -8, 0) + 8) / 8 and the fraction term
        0.1 + 1.8 x (clamp (maskedFraction, 0.4, 0.9) - 0.4); 0 without such events.
        An event belongs to the band that holds the centre of its span; events not
        present or outside 20 Hz .. 20 kHz count nowhere. */
    static void summariseMaskingByBand (const std::vector<analyzer::MaskingEvent>& events,
                                        std::array<std::int32_t, analyzer::NamedBands::numBands>& states,
                                        std::array<std::vector<std::int32_t>, analyzer::NamedBands::numBands>& slots,
                                        std::array<float, analyzer::NamedBands::numBands>* severity);

    /** The buildup findings per named band: the highest state of the band's present
        events, BUILDUP_RISK 2, ACTIONABLE_BUILDUP 3, CRITICAL_BUILDUP 4, else 0 (so
        that the buildup scale runs above the masking one). */
    static std::array<std::int32_t, analyzer::NamedBands::numBands> buildupStatesByBand (const std::vector<analyzer::BuildupEvent>& events);

private:
    void countCell (const analyzer::AlignedErbFrame& cell);
    void feedBuildup (const analyzer::AlignedErbFrame& cell);
    void copyAlignerTotals (const analyzer::CrossChannelAligner& aligner);

    analyzer::MaskingMonitor maskingMonitor;
    analyzer::BuildupAnalyser buildupAnalyser;
    std::vector<analyzer::MaskingEvent> windowedMaskingEvents, cumulativeMaskingEvents;
    std::vector<analyzer::BuildupEvent> buildupEvents;
    bool windowedMaskingFresh = false;

    juce::String lastGenre;
    std::int32_t lastSeenGeneration = 0;
    std::uint64_t lastSeenAlignerEra = 0;

    // Each tick's cells, made once: the aligner clears every cell it writes.
    std::vector<analyzer::AlignedErbFrame> cells;

    MainProbe mainProbe;
};

} // namespace tonvo::processor
