/*
 * Turns the ERB frames of the master and the Reader slots into masking and buildup events, one
 * tick at a time. A tick first settles what has to restart, then drains the rings into the
 * aligner, has it cut cells into a buffer kept between ticks, feeds those cells to the two engines
 * and copies their findings into the published lists. The masking monitor gets each cell, the
 * buildup analyser just those with a master frame. The static functions at the end keep no state
 * and reduce an event list to one number per named band for display.
 */
#include "processor/CrossChannelAnalysis.h"

#include "analyzer/crosschannel/FindingStatistics.h"
#include "platform/MonotonicClock.h"

#include <algorithm>

using tonvo::reader::ChannelSlotBlock;

using tonvo::analyzer::AlignedErbFrame;
using tonvo::analyzer::BuildupAnalyser;
using tonvo::analyzer::BuildupEvent;
using tonvo::analyzer::BuildupParams;
using tonvo::analyzer::BuildupState;
using tonvo::analyzer::CrossChannelAligner;
using tonvo::analyzer::MaskingEvent;
using tonvo::analyzer::MaskingMonitor;
using tonvo::analyzer::MaskingParams;
using tonvo::analyzer::MaskingState;
using tonvo::analyzer::maxBuildupSeverityPerBand;
using tonvo::analyzer::maxMaskingSeverityPerBand;
using tonvo::analyzer::ReaderWireSnapshot;

namespace tonvo::processor
{

// The buffer gets its full size here because tick passes cells.size() to the aligner as the limit;
// an empty vector would leave room for no cell.
CrossChannelAnalysis::CrossChannelAnalysis()
    : cells ((std::size_t) maxCellsPerTick)
{
}

//==============================================================================
void CrossChannelAnalysis::configureForGenre (const juce::String& genre, const std::array<float, analyzer::ErbBands::numBands>& genreUpperLimits)
{
    // The masking settings never change; the reset restarts all three engines with them.
    maskingMonitor.reset();
    buildupAnalyser.configure (BuildupParams {}, genreUpperLimits.data());
    // Without this, isConfiguredFor would stay false and each pump tick would configure again and
    // empty the lists.
    lastGenre = genre;

    // Emptying matters most for buildup: tick replaces that list only when it has cells, so with
    // the transport stopped, findings judged by the former genre's limits would stay on show.
    windowedMaskingEvents.clear();
    cumulativeMaskingEvents.clear();
    buildupEvents.clear();
    windowedMaskingFresh = false;
}

void CrossChannelAnalysis::restartForCapture (const juce::String& genre, const std::array<float, analyzer::ErbBands::numBands>& genreUpperLimits)
{
    maskingMonitor.configure (MaskingParams {}, MaskingMonitor::defaultWindowFrames, MaskingMonitor::defaultStaleFrames);
    buildupAnalyser.configure (BuildupParams {}, genreUpperLimits.data());
    // Recording the genre here keeps the next pump tick from taking it for a change and running
    // configureForGenre, which would also empty the whole-capture list.
    lastGenre = genre;

    windowedMaskingEvents.clear();
    buildupEvents.clear();
    windowedMaskingFresh = false;
}

//==============================================================================
void CrossChannelAnalysis::tick (const Sources& sources)
{
    auto& aligner = sources.aligner;
    auto& link = sources.readerLink;

    // Opening is tried again on each tick while the link is closed. If it stays closed, the
    // generation below comes from the processor's own counter.
    if (! link.isOpen())
        link.open();

    // One time serves all slots, so their freshness is judged at the same moment. It is in
    // milliseconds; the probe line at the end gets seconds.
    const double now = platform::MonotonicClock::nowMsPrecise();

    // Another instance's Analyze raises the shared generation; ours is adopted into it.
    const auto generation = link.isOpen() ? (std::int32_t) link.headerCaptureGeneration() : sources.captureGeneration;

    // Any difference counts, not just a higher number, so a switch between the shared and the
    // processor's own counter also resets the monitor when the two disagree. This comes before the
    // drains, so the cells cut in this tick already belong to the new generation. The buildup
    // analyser is not reset here.
    if (generation != lastSeenGeneration)
    {
        lastSeenGeneration = generation;
        maskingMonitor.reset();
    }

    // A new take somewhere dropped the buffered frames: the windows start again with it.
    if (aligner.getEra() != lastSeenAlignerEra)
    {
        lastSeenAlignerEra = aligner.getEra();
        maskingMonitor.restartWindows();
    }

    // Read once, so that beginTick and the counting in this function agree for the whole tick.
    // While the probe is off, the conditional additions below add 0.
    const bool probing = mainProbe.isEnabled();
    auto& counters = mainProbe.counters();

    if (probing)
        counters.beginTick (link.isOpen());

    // Without a current identity the master ring is not drained in this tick, but the Reader slots
    // still are.
    if (const auto identity = sources.masterRing.currentIdentity())
    {
        const auto added = aligner.drainMasterRing (sources.masterRing, identity->captureId,
                                                    (std::int32_t) identity->generation, (std::int32_t) identity->epoch);
        counters.masterFramesTick += probing ? added : 0;
        counters.masterFramesTotal += probing ? added : 0;
    }

    // A slot passes its checks in a fixed order: valid summary, fresh, ring and summary both
    // readable. Each counter sits behind its own check, so a tick never adds more to freshSlots
    // than to activeSlots, nor more to drainedSlots than to freshSlots.
    for (int slot = 0; slot < ChannelSlotBlock::slotCount; ++slot)
    {
        if (! link.isSummaryValid (slot))
            continue;

        counters.activeSlots += probing ? 1 : 0;

        if (! link.isFresh (slot, now))
            continue;

        counters.freshSlots += probing ? 1 : 0;

        // A summary being rewritten throughout is skipped; its cursor waits for the next tick.
        ReaderWireSnapshot summary;
        const auto ring = link.ring (slot);

        if (! ring || ! link.readSummary (slot, summary))
            continue;

        // The ids that go with the ring's frames come from the summary, so a ring is never drained
        // without a summary read in the same tick.
        const auto added = aligner.drainSlotRing (*ring, slot, summary.capture_id, summary.analysis_generation,
                                                  summary.transport_epoch, summary.owner_id);
        counters.drainedSlots += probing ? 1 : 0;
        counters.framesTick += probing ? added : 0;
        counters.framesTotal += probing ? added : 0;
    }

    // Cells are cut only after the master and all slots were drained, so that each can draw on
    // everything that arrived in this tick. Only the first cellCount entries belong to this tick;
    // those behind them may be left from earlier ones.
    const int cellCount = aligner.buildAlignedFrames (cells.data(), (int) cells.size());

    if (probing)
    {
        counters.cellsTick = cellCount;
        counters.cellsTotal += cellCount;
        copyAlignerTotals (aligner);
    }

    // addFrame is not called on a tick without cells, so this call lets the monitor go stale. At
    // 66 ms per tick, 15 such ticks are about one second.
    if (cellCount == 0)
        maskingMonitor.update();

    for (int i = 0; i < cellCount; ++i)
    {
        const auto& cell = cells[(std::size_t) i];
        maskingMonitor.addFrame (cell);

        if (probing)
            countCell (cell);

        // Buildup is excess in the master: a cell without it says nothing.
        if (cell.masterPresent)
            feedBuildup (cell);
    }

    windowedMaskingEvents = maskingMonitor.getWindowedEvents();
    cumulativeMaskingEvents = maskingMonitor.getCumulativeEvents();
    windowedMaskingFresh = maskingMonitor.isFresh();

    // The masking lists are copied on each tick, but buildup keeps its last findings through ticks
    // without cells.
    if (cellCount > 0)
        buildupEvents = buildupAnalyser.collectEvents();

    mainProbe.writeLine (now / 1000.0, sources.transportPlaying, windowedMaskingEvents, buildupEvents);
}

// The windowed list and its fresh flag stay as they are. The next tick overwrites the masking list
// given here, while the buildup list lasts until a tick with cells.
void CrossChannelAnalysis::publishForTesting (std::vector<MaskingEvent> cumulativeMasking, std::vector<BuildupEvent> buildup)
{
    cumulativeMaskingEvents = std::move (cumulativeMasking);
    buildupEvents = std::move (buildup);
}

void CrossChannelAnalysis::feedBuildup (const AlignedErbFrame& cell)
{
    // Sources are added one by one, so those of the cell before must go first; otherwise a slot
    // missing from this cell would still count with its old frame.
    buildupAnalyser.clearSourceFrames();
    buildupAnalyser.setMasterFrame (cell.masterErb.data(), cell.masterLevel);
    std::int64_t added = 0;

    // The clamp keeps the index inside the cell's arrays whatever the count says; a negative count
    // gives no pass at all.
    for (int s = 0; s < std::clamp<int> (cell.sourceCount, 0, (int) cell.sourceSlots.size()); ++s)
    {
        const auto slot = cell.sourceSlots[(std::size_t) s];

        if (slot >= 0 && slot <= BuildupAnalyser::maxSlot)
        {
            buildupAnalyser.addSourceFrame (slot, cell.sourceErb[(std::size_t) s].data());
            ++added;
        }
    }

    // Runs even when no source was accepted, so the master's frame is still processed.
    buildupAnalyser.processFrame();

    if (mainProbe.isEnabled())
    {
        auto& counters = mainProbe.counters();
        ++counters.buildupFrames;
        counters.buildupSources += added;
    }
}

// Called only while probing. It adds the cell's own source count, whereas feedBuildup adds the
// sources it accepted, so the two sums can differ.
void CrossChannelAnalysis::countCell (const AlignedErbFrame& cell)
{
    auto& counters = mainProbe.counters();
    ++counters.maskingFrames;
    counters.maskingSources += cell.sourceCount;
    counters.cellsWithoutSources += cell.sourceCount == 0 ? 1 : 0;
    counters.cellsWithoutMaster += cell.masterPresent ? 0 : 1;
}

void CrossChannelAnalysis::copyAlignerTotals (const CrossChannelAligner& aligner)
{
    // These are assigned, not added, because the aligner keeps the running totals itself.
    auto& counters = mainProbe.counters();
    counters.overrun = aligner.getOverrunTotal();
    counters.torn = aligner.getTornTotal();
    counters.stale = aligner.getStaleTotal();
    counters.restarts = aligner.getRestarts();
    counters.stranded = aligner.getStranded();
    counters.nextCell = aligner.getNextCell();
    counters.era = aligner.getEra();
}

//==============================================================================
void CrossChannelAnalysis::summariseMaskingByBand (const std::vector<MaskingEvent>& events,
                                                   std::array<std::int32_t, analyzer::NamedBands::numBands>& states,
                                                   std::array<std::vector<std::int32_t>, analyzer::NamedBands::numBands>& slots,
                                                   std::array<float, analyzer::NamedBands::numBands>* severity)
{
    states.fill (0);

    for (auto& list : slots)
        list.clear();

    if (severity != nullptr)
        severity->fill (0.0f);

    const auto highest = maxMaskingSeverityPerBand (events);

    for (std::size_t band = 0; band < states.size(); ++band)
    {
        // The numbers for the views are set here by name, so they do not depend on the
        // enumerators' values. An overlap alone, or an unknown value, shows as 0.
        switch ((MaskingState) highest[band])
        {
            case MaskingState::MASKING_RISK:       states[band] = 1; break;
            case MaskingState::ACTIONABLE_MASKING: states[band] = 2; break;
            case MaskingState::SEVERE_MASKING:     states[band] = 3; break;
            case MaskingState::NONE:
            case MaskingState::SPECTRAL_OVERLAP:
            default:                               states[band] = 0; break;
        }
    }

    // Keeps the order of first appearance: masker 3 with target 5, then masker 5 with target 1,
    // gives 3, 5, 1. Negative slots are left out.
    const auto addOnce = [] (std::vector<std::int32_t>& list, std::int32_t slot)
    {
        if (slot >= 0 && std::find (list.begin(), list.end(), slot) == list.end())
            list.push_back (slot);
    };

    for (const auto& event : events)
    {
        const int band = analyzer::namedBandOfSpan (event.bandStartHz, event.bandEndHz);

        if (! event.present || band < 0)
            continue;

        if (event.severity >= 1)
        {
            addOnce (slots[(std::size_t) band], event.maskerSlot);
            addOnce (slots[(std::size_t) band], event.targetSlot);
        }

        // A masked fraction of 0.65 gives 0.25 x 1.8 + 0.1 = 0.55, and a margin of -2 dB gives 1 -
        // 6 / 8 = 0.25, so the event counts 0.55. The fraction term is at least 0.1, so a band
        // with such an event never reads 0. The maximum includes the value so far, which keeps the
        // band's worst event whatever the order.
        if (severity != nullptr && event.severity >= 2)
        {
            // Both terms rescale their range onto 0.1 .. 1 (the fraction) and 0 .. 1 (the margin).
            const float fractionTerm = (std::clamp (event.maskedFraction, 0.4f, 0.9f) - 0.4f) * 0.9f / (0.9f - 0.4f) + 0.1f;
            const float marginTerm = 1.0f - (std::clamp (event.audibilityMarginDb, -8.0f, 0.0f) + 8.0f) * 0.125f;
            auto& value = (*severity)[(std::size_t) band];
            value = std::max ({ value, fractionTerm, marginTerm });
        }
    }
}

std::array<std::int32_t, analyzer::NamedBands::numBands> CrossChannelAnalysis::buildupStatesByBand (const std::vector<BuildupEvent>& events)
{
    auto states = maxBuildupSeverityPerBand (events);

    // Rewrites the array in place; each state is read once before it is replaced, so a new number
    // is never translated again.
    for (auto& state : states)
    {
        switch ((BuildupState) state)
        {
            case BuildupState::BUILDUP_RISK:       state = 2; break;
            case BuildupState::ACTIONABLE_BUILDUP: state = 3; break;
            case BuildupState::CRITICAL_BUILDUP:   state = 4; break;
            case BuildupState::NONE:
            case BuildupState::DENSE_IN_SPEC:
            case BuildupState::HOT_SINGLE_SOURCE:
            default:                               state = 0; break;
        }
    }

    return states;
}

} // namespace tonvo::processor
