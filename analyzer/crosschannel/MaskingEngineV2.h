#pragma once

#include "analyzer/crosschannel/FindingStatistics.h"
#include "analyzer/spectral/ErbBands.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tonvo::analyzer
{

//==============================================================================
/** The masking calibration. Its serialised form ("masking_calibration" in the evidence
    payload) lists the fields in this order under the keys forEachSerialisedField gives;
    the reduction margin is not serialised.
*/
struct MaskingParams
{
    float spreadUpDbPerErb = -10.0f;    ///< spread of a masker's energy into higher bands, dB per ERB band
    float spreadDownDbPerErb = -25.0f;  ///< spread into lower bands, dB per ERB band
    float smrDb = 4.0f;                 ///< the threshold lies this far below the summed masker excitation
    float salienceWithinDb = 12.0f;     ///< a target band counts only this close to the target's loudest band
    float targetActiveWithinDb = 25.0f; ///< a target is active only this close to its running maximum
    float audibleFloorDb = -70.0f;      ///< bands and sources at or below this level are ignored
    float fractionRisk = 0.2f;          ///< masked fraction for MASKING_RISK
    float fractionActionable = 0.4f;    ///< masked fraction for ACTIONABLE_MASKING
    float fractionSevere = 0.65f;       ///< masked fraction for SEVERE_MASKING
    float marginSevereDb = -6.0f;       ///< median margin at or below which a cell is SEVERE_MASKING
    float marginOverlapDb = 6.0f;       ///< median margin from which a rarely masked cell is only SPECTRAL_OVERLAP
    std::int32_t minActiveFrames = 12;  ///< cells with fewer active cells are not reported
    float reductionMarginDb = 1.0f;     ///< after the masker cut the target lies this far above the threshold

    /** Calls visit (key, field) for every serialised field, in field order. */
    template <typename Visitor>
    void forEachSerialisedField (Visitor&& visit) const
    {
        visit ("spread_up_db_per_erb", spreadUpDbPerErb);
        visit ("spread_down_db_per_erb", spreadDownDbPerErb);
        visit ("smr_db", smrDb);
        visit ("salience_within_db", salienceWithinDb);
        visit ("target_active_within_db", targetActiveWithinDb);
        visit ("audible_floor_db", audibleFloorDb);
        visit ("fraction_risk", fractionRisk);
        visit ("fraction_actionable", fractionActionable);
        visit ("fraction_severe", fractionSevere);
        visit ("margin_severe_db", marginSevereDb);
        visit ("margin_overlap_db", marginOverlapDb);
        visit ("min_active_frames", minActiveFrames);
    }
};

/** How badly a target is masked in one band; the values are part of the evidence. */
enum class MaskingState : std::int32_t
{
    NONE = 0,
    SPECTRAL_OVERLAP = 1,
    MASKING_RISK = 2,
    ACTIONABLE_MASKING = 3,
    SEVERE_MASKING = 4
};

/** The text of a masking state value; any value outside 0..4 gives "NONE". */
const char* maskingStateName (std::int32_t state) noexcept;

//==============================================================================
/** One masking finding: how the dominant masker hides a target in one ERB band. */
struct MaskingEvent
{
    std::int32_t maskerSlot = -1;           ///< source slot of the dominant masker
    std::int32_t targetSlot = -1;           ///< source slot of the target
    float bandStartHz = 0.0f;               ///< lower edge of the ERB band
    float bandEndHz = 0.0f;                 ///< upper edge of the ERB band
    float targetExcitationDb = 0.0f;        ///< median target excitation over the active frames
    float maskingThresholdDb = 0.0f;        ///< median masking threshold
    float audibilityMarginDb = 0.0f;        ///< median target excitation - threshold; negative = inaudible
    float targetActiveFraction = 0.0f;      ///< share of all processed frames with the target active
    float maskedFraction = 0.0f;            ///< masked frames / active frames of the cell
    std::int32_t state = 0;                 ///< a MaskingState value
    std::int32_t severity = 0;              ///< 0 overlap, 1 risk, 2 actionable, 3 severe
    float confidence = 0.0f;                ///< 0.05..1; 120 active frames give full confidence
    bool present = false;                   ///< true for every produced event
    float requiredReductionDb = 0.0f;       ///< masker cut leaving at most fractionRisk masked; 0 when none suffices
    float unfixableFraction = 0.0f;         ///< share of active frames no cut of the masker alone can fix
    bool singleSourceFixPossible = false;   ///< unfixableFraction < fractionRisk
};

/** The order of the event lists: severity, then masked fraction, descending; then masker,
    target and band start, ascending. */
bool maskingEventBefore (const MaskingEvent& a, const MaskingEvent& b) noexcept;

/** For each named band (Sub .. Air) the highest state (0..4) among the present events
    whose centre lies in it; events outside 20 Hz .. 20 kHz are not counted. */
std::array<std::int32_t, tonvo::analyzer::NamedBands::numBands> maxMaskingSeverityPerBand (const std::vector<MaskingEvent>& events);

/** The (masker, target, band) combination a masking cell is kept for. */
struct MaskingCellAddress
{
    std::int32_t masker = 0;    ///< slot 0..63
    std::int32_t target = 0;    ///< slot 0..63
    std::int32_t band = 0;      ///< ERB band 0..33

    bool operator== (const MaskingCellAddress&) const = default;
};

/** The cell key of an address: masker x 2176 + target x 34 + band (2176 = 64 x 34). */
constexpr std::uint32_t maskingCellKey (const MaskingCellAddress& address) noexcept
{
    return (std::uint32_t) address.masker * 2176u + (std::uint32_t) address.target * 34u + (std::uint32_t) address.band;
}

/** The address a cell key was made from. */
constexpr MaskingCellAddress decodeMaskingCellKey (std::uint32_t key) noexcept
{
    return { (std::int32_t) (key / 2176u), (std::int32_t) ((key / 34u) & 63u), (std::int32_t) (key % 34u) };
}

//==============================================================================
/** What one (masker, target, band) combination gathered over the engine's frames. */
struct MaskingCell
{
    std::uint32_t active = 0;                               ///< frames the target was compared in
    std::uint32_t masked = 0;                               ///< of those, frames with a negative margin
    std::uint32_t unfixable = 0;                            ///< frames no cut of this masker alone fixes

    /** The medians and the required cut as the last collection found them; a frame that
        changes the cell marks them out of date. Collections run after every pump while
        one frame touches only a small share of the cells, so each cell's histograms are
        read again only when they changed. */
    struct Summary
    {
        bool current = false;
        float targetExcitationDb = 0.0f;
        float maskingThresholdDb = 0.0f;
        float audibilityMarginDb = 0.0f;
        float requiredReductionDb = 0.0f;
    };
    mutable Summary summary;

    tonvo::analyzer::LevelHistogram<160> margin;     ///< 1-dB bins from -100 dB
    tonvo::analyzer::LevelHistogram<160> excitation; ///< 1-dB bins from -140 dB
    tonvo::analyzer::LevelHistogram<160> threshold;  ///< 1-dB bins from -140 dB
    tonvo::analyzer::LevelHistogram<97> reduction;   ///< 0.5-dB bins from 0 dB
};

//==============================================================================
/** One masking analysis over a stretch of aligned cells.

    For every cell it spreads each source's 34 ERB levels into an excitation pattern
    (energy leaks upwards at spreadUpDbPerErb and downwards at spreadDownDbPerErb per
    band), and for every active target and salient band compares the target's excitation
    with the threshold the other sources raise there (their summed excitation less
    smrDb). Each comparison is filed under the band's dominant masker, with the cut of that
    masker that would make the target audible again. Results are medians and fractions per
    (masker, target, band), kept in fixed histograms so that memory does not grow with the
    length of a capture.

    Masking is directional: the target loses audibility, the masker takes it.
    Threads: message thread only (the cross-channel pump, under the analysis lock).
*/
class MaskingEngineV2
{
public:
    /** Highest source slot the engine tracks; higher slots are ignored. */
    static constexpr int maxSlot = 63;

    /** Constructed with the default params and configured. */
    MaskingEngineV2();

    /** Stores the params, builds the spreading matrix and resets. */
    void configure (const MaskingParams& newParams);

    /** Forgets everything: no frames, no sources, no cells, no running maxima. */
    void reset();

    /** Starts a new frame (cell): empties the current frame's sources. */
    void beginFrame();

    /** Adds a source of the current frame with its 34 ERB levels in dB; slots outside
        0..63 and missing levels are ignored. */
    void addSource (int slot, const float* levels);

    /** Processes the current frame. */
    void endFrame();

    /** The events of every cell with at least minActiveFrames active frames, sorted by
        maskingEventBefore; empty before the first frame. */
    std::vector<MaskingEvent> collectEvents() const;

    /** The params in use. */
    const MaskingParams& getParams() const noexcept   { return params; }
    /** Frames processed since the last reset. */
    std::int32_t getFrameCount() const noexcept       { return frameCount; }

private:
    struct Source
    {
        std::int32_t slot = 0;
        std::array<float, tonvo::analyzer::ErbBands::numBands> excitation {};
        std::array<double, tonvo::analyzer::ErbBands::numBands> excitationPower {};
        float maximum = 0.0f;
    };

    const MaskingCell::Summary& summarise (const MaskingCell& cell) const;

    MaskingParams params;
    std::array<std::array<double, tonvo::analyzer::ErbBands::numBands>, tonvo::analyzer::ErbBands::numBands> spreadingGain {}; // [masker band][target band], power factor
    std::int32_t frameCount = 0;
    std::vector<Source> sources;
    std::unordered_map<std::uint32_t, MaskingCell> cells;
    std::array<std::int32_t, 64> activeCounts {};
    std::array<float, 64> runningMaxima {};
};

} // namespace tonvo::analyzer
