/*
 * Estimates how strongly simultaneous sources hide one another in each ERB band and turns the
 * tallies into a sorted list of findings. A frame runs beginFrame, addSource per source, then
 * endFrame: addSource spreads levels into an excitation pattern, and endFrame compares each active
 * target with the sum of the others and files the result under the dominant masker, target and
 * band. collectEvents reads medians and fractions from those cells through summarise, which caches
 * them until endFrame touches the cell again. configure comes before the frames it applies to,
 * since it drops everything gathered.
 */
#include "analyzer/crosschannel/MaskingEngineV2.h"

#include "analyzer/MeasurementTexts.h"

#include <algorithm>
#include <cmath>

namespace tonvo::analyzer
{

namespace
{
    namespace ErbBands = tonvo::analyzer::ErbBands;
    constexpr int bandCount = ErbBands::numBands;

    // Each cell's histograms take about 2.3 kB; a few hundred combinations are typical.
    constexpr std::size_t reservedCells = 1024;

    /** The 35 ERB band edges as the events carry them. */
    const std::array<float, bandCount + 1>& erbEdges()
    {
        static const auto edges = []
        {
            std::array<float, bandCount + 1> e {};
            for (int i = 0; i <= bandCount; ++i)
                e[(std::size_t) i] = (float) ErbBands::edgeHz (i);
            return e;
        }();

        return edges;
    }

    double powerOf (double db) noexcept { return std::pow (10.0, db / 10.0); }
    // Zero power is raised to 1e-30, so silence reads as -300 dB and not as minus infinity.
    double dbOf (double power) noexcept { return 10.0 * std::log10 (std::max (power, 1e-30)); }

    std::int32_t severityOf (MaskingState state) noexcept
    {
        switch (state)
        {
            case MaskingState::MASKING_RISK:        return 1;
            case MaskingState::ACTIONABLE_MASKING:  return 2;
            case MaskingState::SEVERE_MASKING:      return 3;
            case MaskingState::NONE:
            case MaskingState::SPECTRAL_OVERLAP:
            default:                                return 0;
        }
    }
}

//==============================================================================
const char* maskingStateName (std::int32_t state) noexcept
{
    const auto& names = tonvo::analyzer::texts::maskingStateNames;
    return (state >= 0 && state < (std::int32_t) names.size()) ? names[(std::size_t) state] : names[0];
}

// The slots and the band edge separate events of different cells that tie on severity and
// fraction, so the sorted list does not depend on the iteration order of the cell map.
bool maskingEventBefore (const MaskingEvent& a, const MaskingEvent& b) noexcept
{
    if (a.severity != b.severity)               return a.severity > b.severity;
    if (a.maskedFraction != b.maskedFraction)   return a.maskedFraction > b.maskedFraction;
    if (a.maskerSlot != b.maskerSlot)           return a.maskerSlot < b.maskerSlot;
    if (a.targetSlot != b.targetSlot)           return a.targetSlot < b.targetSlot;
    return a.bandStartHz < b.bandStartHz;
}

std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> maxMaskingSeverityPerBand (const std::vector<MaskingEvent>& events)
{
    return tonvo::analyzer::highestStatePerNamedBand (events);
}

//==============================================================================
MaskingEngineV2::MaskingEngineV2()
{
    sources.reserve (64);
    // Needed for more than the matrix: configure ends in reset, which lowers the running maxima
    // from their initial 0 dB. Left at 0 dB, they would make targets below -25 dB count as
    // inactive.
    configure (MaskingParams {});
}

void MaskingEngineV2::configure (const MaskingParams& newParams)
{
    params = newParams;

    for (int j = 0; j < bandCount; ++j)
    {
        for (int i = 0; i < bandCount; ++i)
        {
            // d counts bands from masker band j to target band i. By default two bands up gives
            // -20 dB, a gain of 0.01, and one band down gives -25 dB, about 0.0032.
            const int d = i - j;
            const float db = d >= 0 ? (float) d * params.spreadUpDbPerErb
                                    : (float) -d * params.spreadDownDbPerErb;
            spreadingGain[(std::size_t) j][(std::size_t) i] = powerOf (db);
        }
    }

    reset();
}

void MaskingEngineV2::reset()
{
    frameCount = 0;
    sources.clear();
    cells.clear();
    cells.reserve (reservedCells);
    activeCounts.fill (0);
    runningMaxima.fill (-1e30f);
}

void MaskingEngineV2::beginFrame()
{
    sources.clear();
}

void MaskingEngineV2::addSource (int slot, const float* levels)
{
    // The unsigned cast turns a negative slot into a huge number, so one comparison rejects both
    // ends of the range before the slot indexes the 64-entry arrays.
    if ((unsigned) slot > (unsigned) maxSlot || levels == nullptr)
        return;

    std::array<double, bandCount> levelPower {};

    for (int j = 0; j < bandCount; ++j)
        levelPower[(std::size_t) j] = powerOf ((double) levels[j]);

    Source source;
    source.slot = slot;
    source.maximum = -1e30f;

    // Spreading in dB is a gain on power: 10^((L + S) / 10) = 10^(L / 10) x 10^(S / 10).
    for (int i = 0; i < bandCount; ++i)
    {
        double sum = 0.0;

        for (int j = 0; j < bandCount; ++j)
            sum += levelPower[(std::size_t) j] * spreadingGain[(std::size_t) j][(std::size_t) i];

        const auto excitation = (float) dbOf (sum);
        source.excitation[(std::size_t) i] = excitation;
        // Taken back from the rounded float so that power and dB value agree; the floor in dbOf
        // keeps it above zero.
        source.excitationPower[(std::size_t) i] = powerOf ((double) excitation);
        source.maximum = std::max (source.maximum, excitation);
    }

    sources.push_back (source);
}

void MaskingEngineV2::endFrame()
{
    ++frameCount;

    // Runs before the early return and the activity test, so a lone source still raises its
    // maximum, and the current frame is part of the maximum it is measured against.
    for (const auto& source : sources)
        runningMaxima[(std::size_t) source.slot] = std::max (runningMaxima[(std::size_t) source.slot], source.maximum);

    if (sources.size() < 2)
        return;

    const auto audible = [this] (const Source& source) { return source.maximum > params.audibleFloorDb; };

    for (const auto& target : sources)
    {
        // With a running maximum of -15 dB and the default 25 dB range, a target needs at least
        // -40 dB in this frame to be active.
        if (! audible (target)
            || runningMaxima[(std::size_t) target.slot] - params.targetActiveWithinDb > target.maximum)
            continue;

        ++activeCounts[(std::size_t) target.slot];

        for (int band = 0; band < bandCount; ++band)
        {
            const float h = target.excitation[(std::size_t) band];

            if (target.maximum - params.salienceWithinDb > h || h <= params.audibleFloorDb)
                continue;

            double sum = 0.0;
            const Source* dominant = nullptr;
            float dominantExcitation = -1e9f;

            for (const auto& other : sources)
            {
                // Audibility is judged on a source's loudest band, so an audible source adds its
                // power here even where this band lies below the floor.
                if (other.slot == target.slot || ! audible (other))
                    continue;

                sum += other.excitationPower[(std::size_t) band];

                if (other.excitation[(std::size_t) band] > dominantExcitation)
                {
                    dominantExcitation = other.excitation[(std::size_t) band];
                    dominant = &other;
                }
            }

            if (! (sum > 0.0) || dominant == nullptr)
                continue;

            const double threshold = dbOf (sum) - (double) params.smrDb;
            const double margin = (double) h - threshold;

            // The cut of the dominant masker alone that would leave the target
            // reductionMarginDb above the threshold; impossible when the other maskers
            // already mask it by themselves.
            const double v = dominant->excitationPower[(std::size_t) band];
            const double rest = std::max (sum - v, 0.0);
            // The largest total masker power that still leaves the target reductionMarginDb above
            // the threshold. For a target at -30 dB and a single masker at -20 dB the threshold is
            // -24 dB and the margin -6 dB; allowed is the power of -27 dB, so the cut is 7 dB and
            // the threshold drops to -31 dB.
            const double allowed = powerOf ((double) params.smrDb + (double) h - (double) params.reductionMarginDb);
            bool fixable = true;
            double reduction = 0.0;

            if (margin < 0.0)
            {
                // This test also keeps the divisor in the other branch above zero.
                if (rest >= allowed)
                    fixable = false;
                else
                    reduction = std::max (0.0, 10.0 * std::log10 (v / (allowed - rest)));
            }

            // The lookup creates a missing cell and active is raised at once, so collectEvents can
            // divide by active without meeting zero.
            auto& cell = cells[maskingCellKey ({ dominant->slot, target.slot, band })];
            cell.summary.current = false;
            ++cell.active;

            if (margin < 0.0)
                ++cell.masked;

            cell.margin.add (margin, 100);
            cell.excitation.add ((double) h, 140);
            cell.threshold.add (threshold, 140);

            // Rounding up keeps the cut from being understated: 6.8 dB goes to bin 14, read back
            // as 7 dB. Cuts above 47.5 dB share bin 96. Unmasked frames land in bin 0, so the bins
            // and unfixable together account for every active frame.
            if (fixable)
                cell.reduction.addToBin ((std::size_t) std::clamp (std::ceil (2.0 * reduction), 0.0, 96.0));
            else
                ++cell.unfixable;
        }
    }
}

const MaskingCell::Summary& MaskingEngineV2::summarise (const MaskingCell& cell) const
{
    auto& summary = cell.summary;

    if (summary.current)
        return summary;

    summary.targetExcitationDb = cell.excitation.median (140, 19.5f);
    summary.maskingThresholdDb = cell.threshold.median (140, 19.5f);
    summary.audibilityMarginDb = cell.margin.median (100, 59.5f);

    // The smallest cut that leaves at most fractionRisk of the active frames masked; 0
    // when the fixable frames never reach that share.
    summary.requiredReductionDb = 0.0f;
    // With 12 active frames and a risk fraction of 0.2 this is ceil (9.6) = 10, and the loop stops
    // at the lowest cut that settles 10 frames.
    const auto needed = (double) std::ceil ((1.0f - params.fractionRisk) * (float) cell.active);
    std::uint64_t running = 0;

    for (std::size_t i = 0; i < cell.reduction.bins.size(); ++i)
    {
        running += cell.reduction.bins[i];

        if ((double) running >= needed)
        {
            summary.requiredReductionDb = (float) i * 0.5f;
            break;
        }
    }

    summary.current = true;
    return summary;
}

std::vector<MaskingEvent> MaskingEngineV2::collectEvents() const
{
    std::vector<MaskingEvent> events;

    if (frameCount <= 0)
        return events;

    events.reserve (cells.size());

    for (const auto& [key, cell] : cells)
    {
        // The sign is tested first because a negative minimum cast to unsigned would reject every
        // cell.
        if (params.minActiveFrames > 0 && cell.active < (std::uint32_t) params.minActiveFrames)
            continue;

        const auto n = cell.active;
        const auto address = decodeMaskingCellKey (key);
        // This writes the cell's cached summary although the method is const, so collecting must
        // not run alongside another call on the same engine.
        const auto& summary = summarise (cell);

        MaskingEvent event;
        event.maskerSlot = address.masker;
        event.targetSlot = address.target;
        event.bandStartHz = erbEdges()[(std::size_t) address.band];
        event.bandEndHz = erbEdges()[(std::size_t) address.band + 1];
        event.targetExcitationDb = summary.targetExcitationDb;
        event.maskingThresholdDb = summary.maskingThresholdDb;
        event.audibilityMarginDb = summary.audibilityMarginDb;
        event.targetActiveFraction = (float) activeCounts[(std::size_t) address.target] / (float) frameCount;

        // Ratios are judged as the float fields they are stored in: 4/20 stored is 0.2f,
        // which is exactly the default risk fraction.
        event.maskedFraction = (float) cell.masked / (float) n;
        const float margin = event.audibilityMarginDb;
        const float masked = event.maskedFraction;
        MaskingState state;

        // The order decides. With the defaults, a median margin of 8 dB with a quarter of the
        // frames masked fails this test and ends as MASKING_RISK, while a median of -7 dB is
        // severe whatever the fraction.
        if (margin >= params.marginOverlapDb && masked < params.fractionRisk)
            state = MaskingState::SPECTRAL_OVERLAP;
        else if (masked >= params.fractionSevere || margin <= params.marginSevereDb)
            state = MaskingState::SEVERE_MASKING;
        else if (masked >= params.fractionActionable)
            state = MaskingState::ACTIONABLE_MASKING;
        else if (masked >= params.fractionRisk)
            state = MaskingState::MASKING_RISK;
        else
            state = MaskingState::SPECTRAL_OVERLAP;

        event.state = (std::int32_t) state;
        event.severity = severityOf (state);
        event.unfixableFraction = (float) cell.unfixable / (float) n;
        event.singleSourceFixPossible = params.fractionRisk > event.unfixableFraction;
        // Of 20 active frames with 3 unfixable, the 17 fixable ones reach the 16 that summarise
        // needs. With 5 unfixable only 15 remain, no cut is enough, and 0 is reported.
        event.requiredReductionDb = event.singleSourceFixPossible ? summary.requiredReductionDb : 0.0f;
        event.confidence = tonvo::analyzer::findingConfidence (n, params.minActiveFrames);
        event.present = true;
        events.push_back (event);
    }

    std::sort (events.begin(), events.end(), maskingEventBefore);
    return events;
}

} // namespace tonvo::analyzer
