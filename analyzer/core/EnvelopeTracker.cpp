#include "analyzer/core/EnvelopeTracker.h"

#include "analyzer/core/Histogram.h"
#include "analyzer/core/LevelMath.h"

#include <algorithm>
#include <cmath>

namespace tonvo::analyzer
{

namespace
{
    double followerCoefficient (double rate, double seconds) noexcept
    {
        return 1.0 - std::exp (-1.0 / (rate * seconds));
    }

    std::uint32_t listLimit (int capacitySeconds, int perSecond) noexcept
    {
        const auto limit = (std::int64_t) std::max (0, capacitySeconds) * perSecond + 64;
        return (std::uint32_t) std::min<std::int64_t> (limit, UINT32_MAX);
    }

    // Below this slow level the rise is not measured (a near-silent signal's ratio is noise).
    constexpr double slowFloor = 1.0e-7;
    // A decay mean above 30 ln 10 ms (the float value) is a real decay, not the fast follower's own fall.
    constexpr float minimumValidDecayMs = 69.07755f;
}

void EnvelopeTracker::prepare (double sampleRate, int capacitySeconds) noexcept
{
    rate = sampleRate;
    c1 = followerCoefficient (rate, 0.001);
    c20 = followerCoefficient (rate, 0.020);
    c50 = followerCoefficient (rate, 0.050);
    c400 = followerCoefficient (rate, 0.400);
    baseFall = followerCoefficient (rate, 0.050);
    baseRise = followerCoefficient (rate, 2.000);
    windowLength = std::max (1, (int) std::lround (0.01 * rate));
    windowCoefficient = 1.0 - std::exp (-1.0 / (rate / windowLength));
    warmUpLength = std::max<std::int64_t> (1, std::llround (0.25 * rate));
    tailGapSamples = (std::int64_t) std::floor (0.2 * rate);
    attackHoldSamples = (std::int64_t) std::floor (0.005 * rate);
    decayTimeoutSamples = (std::int64_t) std::floor (5.0 * rate);
    attackLimit = listLimit (capacitySeconds, 4);
    decayLimit = listLimit (capacitySeconds, 4);
    tailLimit = listLimit (capacitySeconds, 8);
    reset();
}

void EnvelopeTracker::reset() noexcept
{
    fast = slow = env = 0.0;
    windowCount = 0;
    windowRatio = 0.0;
    transientLevel = 0.0f;
    windowHistogram.fill (0);
    windowsClosed = 0;
    baseInitialised = false;
    warmUpCount = 0;
    base = baseEnv = 0.0;
    armed = true;
    inAttack = inDecay = false;
    armSample = attackStart = attackPeakSample = samplesSincePeak = hitMaxSample = 0;
    attackPeak = hitMax = decayPeak = lastHitPeak = 0.0;
    tailMinimum = -1.0;
    gapCount = 0;
    attackSum = usableAttackSum = lastUsableAttack = 0.0;
    attackCount = usableAttacks = floorLimitedAttacks = 0;
    decaySum = lastDecay = 0.0;
    decayCount = 0;
    tailSum = 0.0;
    tailCount = 0;
    refused = false;
}

void EnvelopeTracker::process (const float* left, const float* right, int numChannels, int numSamples,
                               std::int64_t samplesBefore) noexcept
{
    if (numChannels > 1 && right != nullptr)
        followRun ([left, right] (int i) { return std::max (std::abs (left[i]), std::abs (right[i])); },
                   numSamples, samplesBefore);
    else
        followRun ([left] (int i) { return std::abs (left[i]); }, numSamples, samplesBefore);
}

void EnvelopeTracker::closeWindow (double largestRatio) noexcept
{
    // log10 is monotonic, so the window's largest rise is the rise of its largest ratio:
    // one logarithm per window instead of one per sample.
    const float windowMaximum = largestRatio > 0.0
        ? (float) std::clamp (20.0 * std::log10 (largestRatio), 0.0, 40.0)
        : 0.0f;

    ++windowHistogram[(std::size_t) nearestIndex (2.0 * windowMaximum, 80)];
    ++windowsClosed;

    if (windowMaximum >= transientLevel)
        transientLevel = windowMaximum;
    else
        transientLevel += (float) ((windowMaximum - transientLevel) * windowCoefficient);
}

template <typename PeakAt>
void EnvelopeTracker::followRun (PeakAt&& peakAt, int numSamples, std::int64_t samplesBefore) noexcept
{
    // The state lives in locals for the run, so that the followers' recursions stay in
    // registers; the followers that share a rule run as lanes of one vector, and every
    // choice of coefficient is a lane select rather than a branch on the audio.
    Pair followers { fast, slow };                  // lane 0 fast, lane 1 slow
    const Pair rises { c1, c50 }, falls { c20, c400 };
    Pair peakEnvelope { env, 0.0 };                 // lane 0 env
    const Pair envelopeFall { c20, c20 };
    Pair floors { base, baseEnv };                  // lane 0 base (under fast), lane 1 baseEnv (under env)
    const Pair floorFalls { baseFall, baseFall }, floorRises { baseRise, baseRise };

    double ratio = windowRatio;
    int inWindow = windowCount;
    std::int64_t warmedUp = warmUpCount;
    bool isArmed = armed, attacking = inAttack, decaying = inDecay;
    std::int64_t armedAt = armSample;
    double lastPeak = lastHitPeak, tailLow = tailMinimum;
    std::int64_t gap = gapCount;

    for (int i = 0; i < numSamples; ++i)
    {
        const double f = peakAt (i);
        const std::int64_t n = samplesBefore + i + 1;
        const Pair both { f, f };

        // 1. Followers.
        const double prevFast = followers[0];
        followers += (both - followers) * (both > followers ? rises : falls);
        peakEnvelope = both > peakEnvelope ? both : peakEnvelope + (both - peakEnvelope) * envelopeFall;
        const double fastNow = followers[0], slowNow = followers[1], envNow = peakEnvelope[0];

        // 2. Transient window.
        if (slowNow > slowFloor)
            ratio = std::max (ratio, std::max (fastNow, 1.0e-9) / slowNow);

        if (++inWindow >= windowLength) [[unlikely]]
        {
            closeWindow (ratio);
            inWindow = 0;
            ratio = 0.0;
        }

        // 3. Baseline: a floor under the fast follower and under the peak envelope.
        if (! baseInitialised) [[unlikely]]
        {
            floors = Pair { fastNow, envNow };
            baseInitialised = true;
        }

        // 4. Warm-up only learns the baseline.
        if (warmedUp < warmUpLength) [[unlikely]]
        {
            floors = Pair { slowNow, std::max (floors[1], envNow) };
            ++warmedUp;
            continue;
        }

        if (! attacking && ! decaying)
        {
            const Pair followed { fastNow, envNow };
            floors += (followed - floors) * (followed < floors ? floorFalls : floorRises);
        }

        const double floorNow = floors[0], floorEnvNow = floors[1];

        // 5. Arming: the envelope must fall well below the last hit (or the floor) first.
        double armThreshold = std::max (2.0 * floorEnvNow, 1.0e-5);

        if (lastPeak > 0.0)
            armThreshold = std::min (0.5 * lastPeak, std::max (0.02 * lastPeak, armThreshold));

        // Without a branch: the envelope crosses the threshold at the audio's whim.
        const std::int64_t belowThreshold = armThreshold > envNow ? 1 : 0;
        armedAt += (n - armedAt) & -belowThreshold;
        isArmed = isArmed || belowThreshold != 0;

        // 6. Onset.
        if (! attacking && ! decaying && isArmed
            && fastNow > 1.8 * slowNow && fastNow > std::max (3.0 * floorNow, 1.0e-4) && fastNow > prevFast) [[unlikely]]
        {
            isArmed = false;
            attacking = true;
            attackStart = armedAt;
            attackPeak = envNow;
            attackPeakSample = n;
            samplesSincePeak = 0;
            hitMax = fastNow;
            hitMaxSample = n;

            // The previous hit's tail: the lowest level between the hits, if they were far enough apart.
            if (lastPeak > 1.0e-6 && tailLow >= 0.0 && gap >= tailGapSamples)
            {
                const double tail = std::clamp (20.0 * std::log10 (std::max (tailLow, 1.0e-9) / lastPeak), -100.0, 0.0);

                if (tailCount < tailLimit)
                {
                    tailSum += tail;
                    ++tailCount;
                }
                else
                {
                    refused = true;
                }
            }

            tailLow = -1.0;
            gap = 0;
        }

        if (attacking)
        {
            // 7. Attack, up to the peak envelope's maximum.
            if (fastNow > hitMax)
            {
                hitMax = fastNow;
                hitMaxSample = n;
            }

            if (envNow > attackPeak)
            {
                attackPeak = envNow;
                attackPeakSample = n;
                samplesSincePeak = 0;
            }
            else
            {
                ++samplesSincePeak;
            }

            if (envNow < 0.70710678 * attackPeak || samplesSincePeak > attackHoldSamples)
            {
                const double t = (double) std::max<std::int64_t> (attackPeakSample - attackStart, 1) * 1000.0 / rate;

                if (t > 0.0 && t < 1000.0)
                {
                    // A hit less than 20 dB over the floor has its start hidden in the floor.
                    if (attackPeak < 10.0 * floorEnvNow)
                    {
                        ++floorLimitedAttacks;
                    }
                    else
                    {
                        usableAttackSum += t;
                        ++usableAttacks;
                        lastUsableAttack = t;
                    }

                    if (attackCount < attackLimit)
                    {
                        attackSum += t;
                        ++attackCount;
                    }
                    else
                    {
                        refused = true;
                    }
                }

                attacking = false;
                decaying = true;
                decayPeak = hitMax;
                lastPeak = tailLow = attackPeak;
                gap = 0;
            }
        }
        else if (decaying)
        {
            // 8. Decay: the fall of the fast follower to 10 % of the hit's maximum.
            if (fastNow > decayPeak)
            {
                decayPeak = fastNow;
                hitMaxSample = n;
            }

            if (fastNow <= 0.1 * decayPeak)
            {
                const double d = (double) std::max<std::int64_t> (n - hitMaxSample, 1) * 1000.0 / rate;

                if (d < 5000.0)
                {
                    if (decayCount < decayLimit)
                    {
                        decaySum += d;
                        ++decayCount;
                        lastDecay = d;
                    }
                    else
                    {
                        refused = true;
                    }
                }

                decaying = false;
            }
            else if (fastNow <= 2.0 * floorNow || n - attackPeakSample > decayTimeoutSamples)
            {
                decaying = false;   // lost in the floor or never falls: not measured
            }
        }

        // 9. Tail: the lowest fast level since the last hit.
        if (lastPeak > 1.0e-6 && ! attacking)
        {
            tailLow = tailLow < 0.0 ? fastNow : std::min (tailLow, fastNow);
            ++gap;
        }
    }

    fast = followers[0];
    slow = followers[1];
    env = peakEnvelope[0];
    base = floors[0];
    baseEnv = floors[1];
    windowRatio = ratio;
    windowCount = inWindow;
    warmUpCount = warmedUp;
    armed = isArmed;
    inAttack = attacking;
    inDecay = decaying;
    armSample = armedAt;
    lastHitPeak = lastPeak;
    tailMinimum = tailLow;
    gapCount = gap;
}

//==============================================================================
float EnvelopeTracker::transientIndexDb() const noexcept
{
    auto countAt = [this] (int bin) { return windowHistogram[(std::size_t) bin]; };
    const int bin = percentileBin (countAt, (int) windowHistogram.size(), windowsClosed, 0.95);
    return bin < 0 ? 0.0f : 0.5f * (float) bin;
}

std::optional<EnvelopeTracker::Attack> EnvelopeTracker::attack() const noexcept
{
    if (attackCount == 0)
        return std::nullopt;

    Attack a;

    if (usableAttacks > 0)
    {
        a.meanMs = (float) (usableAttackSum / usableAttacks);
        a.valid = a.meanMs >= 5.0f;
    }
    else
    {
        a.meanMs = (float) (attackSum / attackCount);
    }

    a.lastUsableMs = (float) lastUsableAttack;
    return a;
}

std::optional<EnvelopeTracker::Decay> EnvelopeTracker::decay() const noexcept
{
    if (decayCount == 0)
        return std::nullopt;

    Decay d;
    d.meanMs = (float) (decaySum / decayCount);
    d.valid = d.meanMs > minimumValidDecayMs;
    d.lastMs = (float) lastDecay;
    return d;
}

std::optional<float> EnvelopeTracker::wetnessTailDb() const noexcept
{
    if (tailCount <= 2)
        return std::nullopt;

    return (float) (tailSum / tailCount);
}

} // namespace tonvo::analyzer
