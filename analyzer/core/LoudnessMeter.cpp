/*
 * Gathers K-weighted and plain power into an open step and, as each step closes, updates the
 * stored powers, level histogram, crest moments and loudness lists. After prepare has set the step
 * length and limits, the caller feeds runs no longer than samplesToStepEnd to addToStep and calls
 * closeStep once stepIsFull is true. Momentary blocks and short-term values are means over the
 * last 4 and 30 stored steps, so both depend on stepKPowers being extended first. closeStep and
 * reset end in summarise, which refreshes the cached gated results that the getters return.
 */
#include "analyzer/core/LoudnessMeter.h"

#include "analyzer/core/Histogram.h"
#include "analyzer/core/LevelMath.h"

#include <algorithm>
#include <cmath>

namespace tonvo::analyzer
{

namespace
{
    constexpr std::size_t momentarySteps = 4;    // 400 ms
    constexpr std::size_t shortTermSteps = 30;   // 3 s
    constexpr std::size_t shortTermEvery = 10;   // one short-term value per second
    constexpr double absoluteGateLufs = -70.0;
    constexpr double relativeGateLu = -10.0;     // integrated loudness
    constexpr double rangeGateLu = -20.0;        // loudness range
    constexpr std::uint32_t minimumRangeValues = 28;

    // The list must hold at least count entries, or the start index wraps around; the callers
    // check the size first.
    double meanOfLast (const std::vector<double>& list, std::size_t count) noexcept
    {
        double sum = 0.0;

        for (auto i = list.size() - count; i < list.size(); ++i)
            sum += list[i];

        return sum / (double) count;
    }
}

float LoudnessMeter::StepCounts::silenceRatio() const noexcept
{
    // Widened before adding, so that two large 32-bit counts cannot wrap.
    const auto total = (std::uint64_t) active + silent;
    return total == 0 ? 1.0f : (float) ((double) silent / (double) total);
}

void LoudnessMeter::prepare (double sampleRate, int capacitySeconds, float newSilenceThresholdDb)
{
    const auto capacity = (std::size_t) std::max (0, capacitySeconds);
    // At 44100 Hz a step is 4410 samples. The minimum of 1 keeps a full step from ever being
    // empty, as closeStep divides by its sample count.
    stepLength = std::max (1, (int) std::lround (0.1 * sampleRate));
    silenceThresholdDb = newSilenceThresholdDb;
    // A capacity of 60 s gives room for 632 steps and 92 short-term values.
    stepLimit = capacity * 10 + 32;
    shortTermLimit = capacity + 32;

    stepKPowers.assign (stepLimit, 0.0);   // touched here: no page fault on the audio thread
    stepKPowers.clear();
    // Momentary blocks are K-weighted powers; short-term gating uses plain 10^(L/10).
    momentary.prepare (stepLimit, 0.691);
    shortTerm.prepare (shortTermLimit, 0.0);
    reset();
}

void LoudnessMeter::reset() noexcept
{
    openSamples = 0;
    openKWeightedSum = 0.0;
    openPowerSum = 0.0;
    openPeak = 0.0f;
    stepKPowers.clear();
    momentary.clear();
    shortTerm.clear();
    momentaryRefused = false;
    running = {};
    stored = {};
    stepLevelCounts.fill (0);
    crestCount = 0;
    crestMean = 0.0;
    crestSquares = 0.0;
    // Replaces the previous take's gated results, which would otherwise be reported until the
    // first step closes.
    summarise();
}

void LoudnessMeter::addToStep (double kWeightedSum, double powerSum, float peak, int numSamples) noexcept
{
    openKWeightedSum += kWeightedSum;
    openPowerSum += powerSum;
    openPeak = std::max (openPeak, peak);
    openSamples += numSamples;
}

void LoudnessMeter::closeStep() noexcept
{
    // The K-weighted mean feeds the loudness lists; the plain mean below decides silence, crest
    // and noise floor.
    const double kPower = openKWeightedSum / (double) openSamples;
    const double power = openPowerSum / (double) openSamples;
    const double stepLevel = powerLevelDb (power);
    // Taken before the push and used again for the stored counts: the step that fills the last
    // slot would look refused if the size were tested afterwards.
    const bool isStored = stepKPowers.size() < stepLimit;

    if (isStored)
    {
        stepKPowers.push_back (kPower);
        // A step at -60.04 dB gives 599.6 and lands in bin 600; levels above 0 dB share the last
        // bin.
        ++stepLevelCounts[(std::size_t) nearestIndex ((stepLevel - levelFloorDb) * 10.0, levelBins - 1)];
    }

    auto count = [&] (StepCounts& counts)
    {
        if (stepLevel >= (double) silenceThresholdDb)
        {
            ++counts.active;
            counts.activePowerSum += power;
        }
        else
        {
            ++counts.silent;
        }
    };

    // The running counts go on after the step list is full, while the stored counts stay in line
    // with the list.
    count (running);

    if (isStored)
        count (stored);

    if (stepLevel >= (double) silenceThresholdDb && openPeak > 0.0f && crestCount < stepLimit)
    {
        // A peak at -6 dB over a step level of -18 dB is a crest of 12 dB. Rounding can put a
        // signal of constant magnitude just below 0, hence the limit.
        const double crest = std::max (0.0, amplitudeLevelDb (openPeak) - stepLevel);
        ++crestCount;
        // The order matters: the squares need the distance from the old mean times the distance
        // from the new one. Crests of 10 and 14 move the mean from 10 to 12 and add 4 x 2 = 8, a
        // deviation of 2 dB in crestSpreadDb.
        const double delta = crest - crestMean;
        crestMean += delta / (double) crestCount;
        crestSquares += delta * (crest - crestMean);
    }

    // The first block comes with the fourth step; after that each new step moves the window on by
    // 100 ms, so neighbouring blocks share three steps.
    if (stepKPowers.size() >= momentarySteps)
    {
        const auto block = (float) loudnessOfKPower (meanOfLast (stepKPowers, momentarySteps));

        if (! momentary.append (block))
            momentaryRefused = true;
    }

    // Appends at 30, 40, 50 steps and so on. A full step list holds 10 x capacity + 32 steps,
    // where the remainder is 2, so it adds no further values. At most capacity + 1 values arise,
    // which fits the list's limit, so the result of append needs no check.
    if (stepKPowers.size() >= shortTermSteps && (stepKPowers.size() - shortTermSteps) % shortTermEvery == 0)
        shortTerm.append ((float) loudnessOfKPower (meanOfLast (stepKPowers, shortTermSteps)));

    openSamples = 0;
    openKWeightedSum = 0.0;
    openPowerSum = 0.0;
    openPeak = 0.0f;
    summarise();
}

void LoudnessMeter::summarise() noexcept
{
    // Everything below reads only the stored lists, which change here alone: every
    // refresh until the next step close, and every final build, asks for these.
    gatedIntegrated = computeIntegratedLufs();
    gatedRange = computeLoudnessRange();
    gatedNoiseFloor = computeNoiseFloorDb();
}

//==============================================================================
std::optional<float> LoudnessMeter::latestMomentary() const noexcept
{
    return momentary.empty() ? std::nullopt : std::optional<float> (momentary.back());
}

std::optional<float> LoudnessMeter::loudestMomentary() const noexcept
{
    return momentary.empty() ? std::nullopt : std::optional<float> (momentary.maximum());
}

std::optional<float> LoudnessMeter::latestShortTerm() const noexcept
{
    return shortTerm.empty() ? std::nullopt : std::optional<float> (shortTerm.back());
}

std::optional<float> LoudnessMeter::computeIntegratedLufs() const noexcept
{
    const auto gated = momentary.above (absoluteGateLufs, false);

    if (gated.count == 0)
        return std::nullopt;

    // Powers are averaged, not levels: blocks at -20 and -40 LUFS average about -23, which puts
    // the relative gate near -33. The quieter block then drops out and the result is -20.
    const double ungated = loudnessOfKPower (gated.powerSum / gated.count);
    const auto relative = momentary.above (ungated + relativeGateLu, false);

    if (relative.count == 0)
        return (float) ungated;

    return (float) loudnessOfKPower (relative.powerSum / relative.count);
}

LoudnessMeter::LoudnessRange LoudnessMeter::computeLoudnessRange() const noexcept
{
    LoudnessRange range;

    if (shortTerm.size() < 4)
        return range;

    const auto audible = shortTerm.above (absoluteGateLufs, true);

    if (audible.count <= 3)
        return range;

    // No -0.691 here, because this list was prepared with an offset of 0 and its powers convert
    // straight back to the level.
    const double meanLevel = 10.0 * std::log10 (audible.powerSum / audible.count);
    const auto spread = shortTerm.spreadFrom (meanLevel + rangeGateLu);
    // Filled in even when the range stays invalid, so a caller can see how many values passed.
    range.gatedCount = spread.count;

    // With one value per second from 3 s on, the 28th arrives no earlier than 30 s into the take.
    if (spread.count < minimumRangeValues)
        return range;

    range.valid = true;
    // A p10 of -30, p90 of -20 and p95 of -18 give an lra of 12 and a level range of 10.
    range.lra = std::max (0.0f, spread.p95 - spread.p10);
    range.shortTermLevelRange = std::max (0.0f, spread.p90 - spread.p10);
    range.loudest = spread.maximum;
    range.quietest = spread.minimum;
    return range;
}

std::optional<float> LoudnessMeter::computeNoiseFloorDb() const noexcept
{
    const auto storedStepCount = stepKPowers.size();

    // Ten steps are one second of stored audio.
    if (storedStepCount < 10)
        return std::nullopt;

    auto countAt = [this] (int bin) { return stepLevelCounts[(std::size_t) bin]; };
    auto levelOf = [] (int bin) { return bin < 0 ? levelFloorDb : levelFloorDb + 0.1 * bin; };

    const auto bins = percentileBins (countAt, levelBins, storedStepCount, std::array { 0.10, 0.50, 0.90 });
    // Levels of -70, -40 and -30 dB for p10, p50 and p90 pass both tests below and give a floor of
    // -70. Steady material at -32, -30 and -28 spans just 4 dB and gives none.
    const double p10 = levelOf (bins[0]);
    const double p50 = levelOf (bins[1]);
    const double p90 = levelOf (bins[2]);

    // A floor needs a spread: quiet passages clearly below the programme.
    if (p90 - p10 >= 12.0 && p10 <= p50 - 6.0)
        return (float) p10;

    return std::nullopt;
}

float LoudnessMeter::crestSpreadDb() const noexcept
{
    // Divides by the full count, as for a population; the limit at 0 keeps the root defined.
    return crestCount < 2 ? 0.0f : (float) std::sqrt (std::max (0.0, crestSquares / (double) crestCount));
}

} // namespace tonvo::analyzer
