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
    {
        for (int i = 0; i < numSamples; ++i)
            follow (std::max (std::abs (left[i]), std::abs (right[i])), samplesBefore + i + 1);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            follow (std::abs (left[i]), samplesBefore + i + 1);
    }
}

void EnvelopeTracker::closeWindow() noexcept
{
    // log10 is monotonic, so the window's largest rise is the rise of its largest ratio:
    // one logarithm per window instead of one per sample.
    const float windowMaximum = windowRatio > 0.0
        ? (float) std::clamp (20.0 * std::log10 (windowRatio), 0.0, 40.0)
        : 0.0f;

    ++windowHistogram[(std::size_t) nearestIndex (2.0 * windowMaximum, 80)];
    ++windowsClosed;

    if (windowMaximum >= transientLevel)
        transientLevel = windowMaximum;
    else
        transientLevel += (float) ((windowMaximum - transientLevel) * windowCoefficient);

    windowCount = 0;
    windowRatio = 0.0;
}

void EnvelopeTracker::follow (double f, std::int64_t n) noexcept
{
    // 1. Followers.
    const double prevFast = fast;
    fast += (f - fast) * (f > fast ? c1 : c20);
    slow += (f - slow) * (f > slow ? c50 : c400);
    env = f > env ? f : env + (f - env) * c20;

    // 2. Transient window.
    if (slow > slowFloor)
        windowRatio = std::max (windowRatio, std::max (fast, 1.0e-9) / slow);

    if (++windowCount >= windowLength)
        closeWindow();

    // 3. Baseline: a floor under the fast follower and under the peak envelope.
    const bool warmingUp = warmUpCount < warmUpLength;

    if (! baseInitialised)
    {
        base = fast;
        baseEnv = env;
        baseInitialised = true;
    }

    if (warmingUp)
    {
        base = slow;
        baseEnv = std::max (baseEnv, env);
    }
    else if (! inAttack && ! inDecay)
    {
        base += (fast - base) * (fast < base ? baseFall : baseRise);
        baseEnv += (env - baseEnv) * (env < baseEnv ? baseFall : baseRise);
    }

    // 4. Warm-up only learns the baseline.
    if (warmingUp)
    {
        ++warmUpCount;
        return;
    }

    // 5. Arming: the envelope must fall well below the last hit (or the floor) first.
    double armThreshold = std::max (2.0 * baseEnv, 1.0e-5);

    if (lastHitPeak > 0.0)
        armThreshold = std::min (0.5 * lastHitPeak, std::max (0.02 * lastHitPeak, armThreshold));

    if (armThreshold > env)
    {
        armSample = n;
        armed = true;
    }

    // 6. Onset.
    if (! inAttack && ! inDecay && armed
        && fast > 1.8 * slow && fast > std::max (3.0 * base, 1.0e-4) && fast > prevFast)
    {
        armed = false;
        inAttack = true;
        attackStart = armSample;
        attackPeak = env;
        attackPeakSample = n;
        samplesSincePeak = 0;
        hitMax = fast;
        hitMaxSample = n;

        // The previous hit's tail: the lowest level between the hits, if they were far enough apart.
        if (lastHitPeak > 1.0e-6 && tailMinimum >= 0.0 && gapCount >= tailGapSamples)
        {
            const double tail = std::clamp (20.0 * std::log10 (std::max (tailMinimum, 1.0e-9) / lastHitPeak), -100.0, 0.0);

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

        tailMinimum = -1.0;
        gapCount = 0;
    }

    if (inAttack)
    {
        // 7. Attack, up to the peak envelope's maximum.
        if (fast > hitMax)
        {
            hitMax = fast;
            hitMaxSample = n;
        }

        if (env > attackPeak)
        {
            attackPeak = env;
            attackPeakSample = n;
            samplesSincePeak = 0;
        }
        else
        {
            ++samplesSincePeak;
        }

        if (env < 0.70710678 * attackPeak || samplesSincePeak > attackHoldSamples)
        {
            const double t = (double) std::max<std::int64_t> (attackPeakSample - attackStart, 1) * 1000.0 / rate;

            if (t > 0.0 && t < 1000.0)
            {
                // A hit less than 20 dB over the floor has its start hidden in the floor.
                if (attackPeak < 10.0 * baseEnv)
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

            inAttack = false;
            inDecay = true;
            decayPeak = hitMax;
            lastHitPeak = tailMinimum = attackPeak;
            gapCount = 0;
        }
    }
    else if (inDecay)
    {
        // 8. Decay: the fall of the fast follower to 10 % of the hit's maximum.
        if (fast > decayPeak)
        {
            decayPeak = fast;
            hitMaxSample = n;
        }

        if (fast <= 0.1 * decayPeak)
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

            inDecay = false;
        }
        else if (fast <= 2.0 * base || n - attackPeakSample > decayTimeoutSamples)
        {
            inDecay = false;   // lost in the floor or never falls: not measured
        }
    }

    // 9. Tail: the lowest fast level since the last hit.
    if (lastHitPeak > 1.0e-6 && ! inAttack)
    {
        if (tailMinimum < 0.0 || tailMinimum > fast)
            tailMinimum = fast;

        ++gapCount;
    }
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
