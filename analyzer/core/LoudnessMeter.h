#pragma once

#include "analyzer/core/GatedLoudnessList.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tonvo::analyzer
{

//==============================================================================
/**
    The engine's time-domain level measurements: 100-ms loudness steps, momentary
    (400 ms) and short-term (3 s, one value per second) loudness, gated integrated
    loudness (BS.1770), loudness range and short-term spread (EBU Tech 3342 style),
    active level, silence ratio, the spread of the step crest factors and the noise
    floor.

    Steps close on the audio thread; everything a snapshot asks for is kept up to date
    as steps are stored (bin counts, power sums, running moments), and the gated
    results are worked out as a step closes (a pass over at most 1201 histogram bins
    however long the take is), so a snapshot only reads them. Lists stop
    growing at their limits (capacitySeconds x 10 + 32 steps, capacitySeconds + 32
    short-term values); what the final snapshot reports stops with them.
*/
class LoudnessMeter
{
public:
    /** Counts of the 100-ms steps, split at the silence threshold. */
    struct StepCounts
    {
        std::uint32_t active = 0;       ///< steps at or above the threshold
        std::uint32_t silent = 0;       ///< steps below it
        double activePowerSum = 0.0;    ///< summed mean power of the active steps

        /** Silent share of the steps, 1 before the first step. */
        float silenceRatio() const noexcept;
    };

    /** The loudness-range group over the gated short-term values. */
    struct LoudnessRange
    {
        bool valid = false;                 ///< more than 27 values passed the gates
        std::uint32_t gatedCount = 0;       ///< values that passed the gates
        float lra = 0.0f;                   ///< p95 - p10, LU
        float shortTermLevelRange = 0.0f;   ///< p90 - p10, LU
        float loudest = 0.0f;               ///< largest gated value, LUFS
        float quietest = 0.0f;              ///< smallest gated value, LUFS
    };

    /** Sizes the lists for capacitySeconds (reserved here, so closing a step never
        allocates) and resets. */
    void prepare (double sampleRate, int capacitySeconds, float silenceThresholdDb);

    /** Starts a new take, keeping the storage. */
    void reset() noexcept;

    /** Samples still missing from the open step. */
    int samplesToStepEnd() const noexcept    { return stepLength - openSamples; }

    /** Adds a run of samples (never beyond the open step's end): their summed K-weighted
        power (over channels), summed power (mean over channels) and largest magnitude. */
    void addToStep (double kWeightedSum, double powerSum, float peak, int numSamples) noexcept;

    /** True when the open step holds a full 100 ms. */
    bool stepIsFull() const noexcept          { return openSamples >= stepLength; }

    /** Closes the full open step: stores its powers and crest, counts it, and appends
        the momentary and, every tenth step, the short-term loudness. */
    void closeStep() noexcept;

    //==============================================================================
    /** True once the momentary list refused an append. */
    bool truncated() const noexcept                    { return momentaryRefused; }

    /** The latest momentary loudness, if any block was measured. */
    std::optional<float> latestMomentary() const noexcept;
    /** The loudest momentary block of the stored list. */
    std::optional<float> loudestMomentary() const noexcept;
    /** The latest stored short-term loudness. */
    std::optional<float> latestShortTerm() const noexcept;

    /** Gated integrated loudness of the stored momentary blocks; nothing when no block
        passes the absolute gate. */
    std::optional<float> integratedLufs() const noexcept   { return gatedIntegrated; }

    /** Loudness range and short-term spread of the stored short-term values. */
    LoudnessRange loudnessRange() const noexcept           { return gatedRange; }

    /** The noise floor (p10 of the stored step levels) when the distribution has one. */
    std::optional<float> noiseFloorDb() const noexcept     { return gatedNoiseFloor; }

    /** Counts of every closed step (these never stop). */
    const StepCounts& runningSteps() const noexcept    { return running; }
    /** Counts of the stored steps (these stop with the step list). */
    const StepCounts& storedSteps() const noexcept     { return stored; }

    /** Population standard deviation of the stored step crest factors (0 with fewer than 2). */
    float crestSpreadDb() const noexcept;

private:
    static constexpr int levelBins = 1201;   // 0.1 dB from -120 dB

    // The gated results, worked out whenever the stored lists change (a step closes or
    // the take restarts), so that refreshes between step closes only read them.
    void summarise() noexcept;
    std::optional<float> computeIntegratedLufs() const noexcept;
    LoudnessRange computeLoudnessRange() const noexcept;
    std::optional<float> computeNoiseFloorDb() const noexcept;

    std::optional<float> gatedIntegrated;
    LoudnessRange gatedRange;
    std::optional<float> gatedNoiseFloor;

    int stepLength = 1;
    float silenceThresholdDb = -60.0f;
    std::size_t stepLimit = 0;
    std::size_t shortTermLimit = 0;

    // The open step.
    int openSamples = 0;
    double openKWeightedSum = 0.0;
    double openPowerSum = 0.0;
    float openPeak = 0.0f;

    std::vector<double> stepKPowers;     // mean K-weighted power per stored step
    GatedLoudnessList momentary;
    GatedLoudnessList shortTerm;
    bool momentaryRefused = false;

    StepCounts running, stored;
    std::array<std::uint32_t, levelBins> stepLevelCounts {};

    // Running moments (Welford) of the stored crest factors.
    std::size_t crestCount = 0;
    double crestMean = 0.0;
    double crestSquares = 0.0;
};

} // namespace tonvo::analyzer
