#pragma once

#include "analyzer/crosschannel/FindingStatistics.h"
#include "analyzer/spectral/ErbBands.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tonvo::analyzer
{

//==============================================================================
/** The buildup calibration. Its serialised form ("buildup_calibration" in the evidence
    payload) lists every field in this order under the keys forEachSerialisedField gives.
*/
struct BuildupParams
{
    float masterActiveWithinDb = 40.0f;         ///< a cell counts only this close to the loudest master level so far
    float materialContributionFrac = 0.15f;     ///< power share from which a source is a material contributor
    float singleSourceDominanceFrac = 0.6f;     ///< share of the largest contributor from which the region is one source's
    float excessThresholdDb = 1.5f;             ///< excess over the genre limit from which a band is excessive in a cell
    float fractionRisk = 0.25f;                 ///< share of excessive cells that flags a band
    float fractionActionable = 0.45f;           ///< excess fraction for ACTIONABLE_BUILDUP
    float fractionCritical = 0.7f;              ///< excess fraction for CRITICAL_BUILDUP
    float criticalExcessDb = 6.0f;              ///< median excess for CRITICAL_BUILDUP
    std::int32_t minBandsForBroad = 3;          ///< adjacent flagged bands a run needs to be reported
    float transientPeakOverMedianDb = 8.0f;     ///< peak this far over the median excess marks a transient region
    std::int32_t minActiveFrames = 12;          ///< counted cells a band needs to be flagged

    /** Calls visit (key, field) for every serialised field, in field order. */
    template <typename Visitor>
    void forEachSerialisedField (Visitor&& visit) const
    {
        visit ("master_active_within_db", masterActiveWithinDb);
        visit ("material_contribution_frac", materialContributionFrac);
        visit ("single_source_dominance_frac", singleSourceDominanceFrac);
        visit ("excess_threshold_db", excessThresholdDb);
        visit ("fraction_risk", fractionRisk);
        visit ("fraction_actionable", fractionActionable);
        visit ("fraction_critical", fractionCritical);
        visit ("critical_excess_db", criticalExcessDb);
        visit ("min_bands_for_broad", minBandsForBroad);
        visit ("transient_peak_over_median_db", transientPeakOverMedianDb);
        visit ("min_active_frames", minActiveFrames);
    }
};

/** What a region of excessive master energy is; the values are part of the evidence. */
enum class BuildupState : std::int32_t
{
    NONE = 0,
    DENSE_IN_SPEC = 1,
    HOT_SINGLE_SOURCE = 2,
    BUILDUP_RISK = 3,
    ACTIONABLE_BUILDUP = 4,
    CRITICAL_BUILDUP = 5
};

/** The text of a buildup state value; any value outside 0..5 gives "NONE". */
const char* buildupStateName (std::int32_t state) noexcept;

/** One source's part in a buildup region. */
struct BuildupContributor
{
    std::int32_t slot = -1;     ///< source slot
    float share = 0.0f;         ///< share of all source power in the run's excessive cells
    float levelDb = 0.0f;       ///< 10 log10 of that power
    float overlap = 0.0f;       ///< its largest material-contributor count in a band / the run's largest excessive count
};

//==============================================================================
/** One buildup finding: a run of adjacent ERB bands where the master persistently
    exceeds the genre's upper limit. */
struct BuildupEvent
{
    float bandStartHz = 0.0f;       ///< lower edge of the run's first ERB band
    float bandEndHz = 0.0f;         ///< upper edge of its last
    float measuredLevelDb = 0.0f;   ///< median master level of the run's bands, relative to the master's overall level
    float genreUpperDb = 0.0f;      ///< the run's genre limit (power mean over its bands)
    float excessDb = 0.0f;          ///< median excess over the genre limit
    float activeFraction = 0.0f;    ///< largest counted-cell count of the run's bands / all cells seen
    float excessFraction = 0.0f;    ///< largest excessive-cell count / largest counted-cell count
    float medianExcessDb = 0.0f;    ///< median excess (the same value as excessDb)
    float peakExcessDb = 0.0f;      ///< largest single-cell excess in the run; 0 when none was recorded
    bool broadBand = false;         ///< the run has at least minBandsForBroad bands
    bool transientDominated = false;///< the peak excess lies transientPeakOverMedianDb over the median
    float coexistFraction = 0.0f;   ///< largest count of cells with two or more material contributors / largest excessive count
    std::int32_t state = 0;         ///< a BuildupState value
    float confidence = 0.0f;        ///< 0.05..1
    std::vector<BuildupContributor> contributors;   ///< every source with power in the run, largest share first
    bool present = false;           ///< true for every produced event
};

/** For each named band (Sub .. Air) the highest state (0..5) among the present events
    whose centre lies in it; events outside 20 Hz .. 20 kHz are not counted. */
std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> maxBuildupSeverityPerBand (const std::vector<BuildupEvent>& events);

//==============================================================================
/** Finds frequency buildup in the master and who causes it.

    Every aligned cell that carries the master compares the master's 34 ERB levels,
    relative to its overall level, with the genre's upper limits, and gives any excess to
    the sources that put energy into those bands. At the end of a pass, runs of bands that
    were excessive often enough become events that tell a dense but healthy region, a
    single hot source and buildup that needs action apart. Memory is fixed after reset:
    two 160-bin histograms per band and a 34 x 64 accumulator.

    Threads: message thread only (the cross-channel pump, under the analysis lock).
*/
class BuildupAnalyser
{
public:
    /** Highest source slot the analyser tracks; higher slots are ignored. */
    static constexpr int maxSlot = 63;

    /** Default params, every genre limit -20 dB, reset. */
    BuildupAnalyser();

    /** Stores the params and the 34 genre upper limits (dB relative to the master's
        overall level; missing limits leave the current ones) and resets. */
    void configure (const BuildupParams& newParams, const float* genreUpperLimits);

    /** Forgets every cell seen. */
    void reset();

    /** Starts a new cell: no master, no sources. */
    void clearSourceFrames();

    /** Sets the cell's master: its 34 ERB levels and its overall level, dB. */
    void setMasterFrame (const float* masterLevels, float masterLevel);

    /** Adds a source of the cell with its 34 ERB levels; slots outside 0..63 and missing
        levels are ignored. */
    void addSourceFrame (int slot, const float* levels);

    /** Counts the current cell. */
    void processFrame();

    /** The events of the whole stretch since the last reset, most severe first, then by
        band start; empty before the first cell. */
    std::vector<BuildupEvent> collectEvents() const;

    /** The params in use. */
    const BuildupParams& getParams() const noexcept                  { return params; }
    /** The genre's upper limits in use, one per ERB band. */
    const std::array<float, tonvo::analyzer::ErbBands::numBands>& getGenreUpperLimits() const noexcept { return genreUpper; }
    /** Cells seen since the last reset, counted or not. */
    std::int32_t getFrameCount() const noexcept                      { return frameCount; }

private:
    struct SourceFrame
    {
        std::int32_t slot = 0;
        std::array<float, tonvo::analyzer::ErbBands::numBands> levels {};
    };

    struct BandCell
    {
        std::int32_t counted = 0;       // cells in which the master was active
        std::int32_t excessive = 0;
        std::int32_t coexist = 0;
        float maximumExcess = -1e30f;
        tonvo::analyzer::LevelHistogram<160> excess; // 1-dB bins from -100 dB
        tonvo::analyzer::LevelHistogram<160> level;  // 1-dB bins from -100 dB
    };

    struct Accumulator
    {
        double power = 0.0;
        std::int32_t contributorCount = 0;
    };

    BuildupParams params;
    std::array<float, tonvo::analyzer::ErbBands::numBands> genreUpper {};
    std::int32_t frameCount = 0;
    bool masterPresent = false;
    std::array<float, tonvo::analyzer::ErbBands::numBands> masterFrame {};
    std::vector<SourceFrame> sources;
    std::array<BandCell, tonvo::analyzer::ErbBands::numBands> cells {};
    std::array<std::array<Accumulator, 64>, tonvo::analyzer::ErbBands::numBands> accumulators {};
    float loudestMasterLevel = -1e30f;
    float currentMasterLevel = -120.0f;
};

} // namespace tonvo::analyzer
