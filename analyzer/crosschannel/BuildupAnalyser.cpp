/*
 * Compares a master's band levels with genre limits cell by cell and turns persistent excess into
 * graded events that name the contributing sources. For each cell the caller clears the frame,
 * sets the master, adds the sources and calls processFrame, which folds them into per-band counts,
 * histograms and per-slot powers. collectEvents then joins adjacent flagged bands into runs,
 * grades each run and sorts the results. It only reads the accumulated state, so it can be called
 * part-way through a pass and counting can go on afterwards.
 */
#include "analyzer/crosschannel/BuildupAnalyser.h"

#include "analyzer/MeasurementTexts.h"

#include <algorithm>
#include <cmath>

namespace tonvo::analyzer
{

namespace
{
    namespace ErbBands = tonvo::analyzer::ErbBands;
    constexpr int bandCount = ErbBands::numBands;
    constexpr int slotCount = BuildupAnalyser::maxSlot + 1;

    double powerOf (double db) noexcept { return std::pow (10.0, db / 10.0); }
    // The floor keeps the logarithm finite: zero power gives -300 dB.
    double dbOf (double power) noexcept { return 10.0 * std::log10 (std::max (power, 1e-30)); }

    float ratio (std::int32_t numerator, std::int32_t denominator) noexcept
    {
        return denominator < 1 ? 0.0f : (float) numerator / (float) denominator;
    }
}

//==============================================================================
const char* buildupStateName (std::int32_t state) noexcept
{
    const auto& names = tonvo::analyzer::texts::buildupStateNames;
    return (state >= 0 && state < (std::int32_t) names.size()) ? names[(std::size_t) state] : names[0];
}

std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> maxBuildupSeverityPerBand (const std::vector<BuildupEvent>& events)
{
    return tonvo::analyzer::highestStatePerNamedBand (events);
}

//==============================================================================
BuildupAnalyser::BuildupAnalyser()
{
    sources.reserve (slotCount);
    genreUpper.fill (-20.0f);
    reset();
}

void BuildupAnalyser::configure (const BuildupParams& newParams, const float* genreUpperLimits)
{
    params = newParams;

    if (genreUpperLimits != nullptr)
        std::copy (genreUpperLimits, genreUpperLimits + bandCount, genreUpper.begin());

    // Counts made under the old limits and thresholds cannot be mixed with new ones, so they are
    // dropped even when the limits stay as they were.
    reset();
}

void BuildupAnalyser::reset()
{
    frameCount = 0;
    masterPresent = false;
    masterFrame.fill (-120.0f);
    sources.clear();
    cells.fill (BandCell {});

    for (auto& band : accumulators)
        band.fill (Accumulator {});

    loudestMasterLevel = -1e30f;
    currentMasterLevel = -120.0f;
}

// The loudest master level survives this call, because the activity gate compares cells across the
// whole pass.
void BuildupAnalyser::clearSourceFrames()
{
    masterPresent = false;
    sources.clear();
}

void BuildupAnalyser::setMasterFrame (const float* masterLevels, float masterLevel)
{
    if (masterLevels == nullptr)
        return;

    // Levels are stored relative to the master's overall level, as the limits are. A band at -30
    // dB in a -14 dB master becomes -16, which is 4 dB over a -20 dB limit.
    for (int b = 0; b < bandCount; ++b)
        masterFrame[(std::size_t) b] = masterLevels[b] - masterLevel;

    masterPresent = true;
    loudestMasterLevel = std::max (loudestMasterLevel, masterLevel);
    currentMasterLevel = masterLevel;
}

void BuildupAnalyser::addSourceFrame (int slot, const float* levels)
{
    // The unsigned cast turns a negative slot into a huge value, so one comparison rejects both
    // ends of the range.
    if ((unsigned) slot > (unsigned) maxSlot || levels == nullptr)
        return;

    // Add a slot at most once per cell: two entries would be judged separately and could count as
    // two material contributors.
    SourceFrame frame;
    frame.slot = slot;
    std::copy (levels, levels + bandCount, frame.levels.begin());
    sources.push_back (frame);
}

void BuildupAnalyser::processFrame()
{
    // Counted before the gate, so cells with a missing or quiet master still lower an event's
    // activeFraction.
    ++frameCount;

    // A master far below its loudest cells (a breakdown, a fade) says nothing about buildup.
    if (! masterPresent || loudestMasterLevel - params.masterActiveWithinDb > currentMasterLevel)
        return;

    // With the default 40 dB gate and a loudest level so far of -10 dB, cells below -50 dB do not
    // reach this loop. Later, louder cells do not undo earlier counts.
    for (int b = 0; b < bandCount; ++b)
    {
        auto& cell = cells[(std::size_t) b];
        ++cell.counted;

        const float level = masterFrame[(std::size_t) b];
        const float excess = level - genreUpper[(std::size_t) b];
        // The offset of 100 maps -100 dB to the first 1-dB bin and must match the one passed to
        // median in collectEvents. Both histograms take every active cell, so the median excess
        // also reflects cells under the threshold.
        cell.level.add ((double) level, 100);
        cell.excess.add ((double) excess, 100);
        cell.maximumExcess = std::max (cell.maximumExcess, excess);

        if (excess < params.excessThresholdDb)
            continue;

        ++cell.excessive;

        if (sources.empty())
            continue;

        // Shares need the full sum first, and they are taken in power, not dB. Sources at -20 and
        // -30 dB give 0.01 and 0.001, so shares of 0.91 and 0.09; at the default 0.15 only the
        // first is material and the cell is not counted as coexisting.
        double sum = 0.0;

        for (const auto& source : sources)
            sum += powerOf ((double) source.levels[(std::size_t) b]);

        int material = 0;

        for (const auto& source : sources)
        {
            const double p = powerOf ((double) source.levels[(std::size_t) b]);
            auto& accumulator = accumulators[(std::size_t) b][(std::size_t) source.slot];
            accumulator.power += p;

            if (sum > 0.0 && (float) (p / sum) >= params.materialContributionFrac)
            {
                ++accumulator.contributorCount;
                ++material;
            }
        }

        if (material >= 2)
            ++cell.coexist;
    }
}

std::vector<BuildupEvent> BuildupAnalyser::collectEvents() const
{
    std::vector<BuildupEvent> events;

    if (frameCount == 0)
        return events;

    std::array<bool, bandCount> flagged {};

    for (int b = 0; b < bandCount; ++b)
    {
        const auto& cell = cells[(std::size_t) b];
        // With the defaults, 12 active cells of which 3 are excessive just flag a band (3 / 12 =
        // 0.25). The test for zero matters when minActiveFrames is set to 0.
        flagged[(std::size_t) b] = cell.counted >= params.minActiveFrames
                                   && cell.counted > 0
                                   && ratio (cell.excessive, cell.counted) >= params.fractionRisk;
    }

    for (int k = 0; k < bandCount; ++k)
    {
        if (! flagged[(std::size_t) k])
            continue;

        int last = k;

        while (last + 1 < bandCount && flagged[(std::size_t) last + 1])
            ++last;

        tonvo::analyzer::LevelHistogram<160> levels, excesses;
        std::int32_t counted = 0, excessive = 0, coexist = 0;
        float peak = -1e30f;
        double limitPower = 0.0;

        for (int b = k; b <= last; ++b)
        {
            const auto& cell = cells[(std::size_t) b];
            levels.merge (cell.level);
            excesses.merge (cell.excess);
            // Bands of a run see the same cells, so counts take the maximum; adding them would
            // count a cell once per band.
            counted = std::max (counted, cell.counted);
            excessive = std::max (excessive, cell.excessive);
            coexist = std::max (coexist, cell.coexist);
            peak = std::max (peak, cell.maximumExcess);
            limitPower += powerOf ((double) genreUpper[(std::size_t) b]);
        }

        const int bands = last - k + 1;

        BuildupEvent event;
        event.bandStartHz = (float) ErbBands::lowerHz (k);
        event.bandEndHz = (float) ErbBands::upperHz (last);
        event.measuredLevelDb = levels.median (100, 59.5f);
        event.excessDb = excesses.median (100, 59.5f);
        event.medianExcessDb = event.excessDb;
        // The mean is taken in power: limits of -20 and -10 dB give (0.01 + 0.1) / 2 = 0.055, or
        // -12.6 dB, not -15.
        event.genreUpperDb = (float) dbOf (limitPower / bands);
        event.peakExcessDb = peak <= -1e29f ? 0.0f : peak;

        // Ratios are judged as the float fields they are stored in.
        event.activeFraction = ratio (counted, frameCount);
        event.excessFraction = ratio (excessive, counted);
        event.coexistFraction = ratio (coexist, excessive);
        event.broadBand = bands >= params.minBandsForBroad;
        event.transientDominated = event.peakExcessDb - event.medianExcessDb >= params.transientPeakOverMedianDb;

        std::array<double, slotCount> slotPower {};
        std::array<std::int32_t, slotCount> slotContributions {};
        double total = 0.0;

        for (int slot = 0; slot < slotCount; ++slot)
        {
            for (int b = k; b <= last; ++b)
            {
                const auto& accumulator = accumulators[(std::size_t) b][(std::size_t) slot];
                // Power adds up across bands, while the contributor count takes its largest band,
                // to match the excessive count it is divided by.
                slotPower[(std::size_t) slot] += accumulator.power;
                slotContributions[(std::size_t) slot] = std::max (slotContributions[(std::size_t) slot], accumulator.contributorCount);
            }

            total += slotPower[(std::size_t) slot];
        }

        for (int slot = 0; slot < slotCount; ++slot)
        {
            const double power = slotPower[(std::size_t) slot];

            if (power > 0.0)
                event.contributors.push_back ({ slot,
                                                total > 0.0 ? (float) (power / total) : 0.0f,
                                                (float) dbOf (power),
                                                ratio (slotContributions[(std::size_t) slot], excessive) });
        }

        // The dominance test below reads the front entry as the largest share. Equal shares stay
        // in slot order.
        std::stable_sort (event.contributors.begin(), event.contributors.end(),
                          [] (const BuildupContributor& a, const BuildupContributor& b) { return a.share > b.share; });

        const auto material = std::count_if (event.contributors.begin(), event.contributors.end(),
                                             [this] (const BuildupContributor& c) { return c.share >= params.materialContributionFrac; });
        const bool dominant = ! event.contributors.empty()
                              && event.contributors.front().share >= params.singleSourceDominanceFrac;

        // The first matching branch wins, so the order matters. By default, a transient run at
        // excess fraction 0.4 with a 7 dB median stays BUILDUP_RISK, although that median alone
        // would make it critical. A non-transient run at 0.5 with a 3 dB median and shares of 0.5,
        // 0.3 and 0.2 is ACTIONABLE_BUILDUP.
        BuildupState state;

        if (! event.broadBand)
            state = BuildupState::NONE;
        else if (event.excessFraction < params.fractionRisk)
            state = material >= 2 ? BuildupState::DENSE_IN_SPEC : BuildupState::NONE;
        else if (dominant || material < 2)
            state = BuildupState::HOT_SINGLE_SOURCE;
        else if (event.transientDominated && event.excessFraction < params.fractionActionable)
            state = BuildupState::BUILDUP_RISK;
        else if (event.excessFraction >= params.fractionCritical || event.medianExcessDb >= params.criticalExcessDb)
            state = BuildupState::CRITICAL_BUILDUP;
        else if (event.excessFraction >= params.fractionActionable)
            state = BuildupState::ACTIONABLE_BUILDUP;
        else
            state = BuildupState::BUILDUP_RISK;

        event.state = (std::int32_t) state;
        event.confidence = tonvo::analyzer::findingConfidence ((std::uint32_t) counted, params.minActiveFrames);
        event.present = true;

        if (state != BuildupState::NONE)
            events.push_back (std::move (event));

        // The loop's increment then steps past the run, so no band is reported in two events.
        k = last;
    }

    std::stable_sort (events.begin(), events.end(), [] (const BuildupEvent& a, const BuildupEvent& b)
    {
        // Severity is the numeric order of BuildupState, so renumbering its values would reorder
        // the events.
        if (a.state != b.state)
            return a.state > b.state;

        return a.bandStartHz < b.bandStartHz;
    });

    return events;
}

} // namespace tonvo::analyzer
