#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tonvo::analyzer
{

//==============================================================================
/**
    Follows the peak of the signal (max of |left|, |right|) once per sample with three
    envelope followers, measures how far the fast follower rises over the slow one
    (the transient measures), and runs a small hit detector that times each hit's
    attack, its decay to 10 %, and the level the signal falls to between hits (the
    tail, a measure of wetness).

    Hit detector: armed -> in attack (onset to the attack peak's end) -> in decay (until
    the fall to 10 %, the floor, or 5 s) -> idle; it is armed again whenever the peak
    envelope falls below the arm threshold. The first 0.25 s after reset only learn
    the baseline.
*/
class EnvelopeTracker
{
public:
    /** The mean attack time of a take. */
    struct Attack
    {
        float meanMs = 0.0f;         ///< usable mean, or the mean of all attacks when none is usable
        bool valid = false;          ///< usable attacks exist and their mean is at least 5 ms
        float lastUsableMs = 0.0f;   ///< the last usable attack
    };

    /** The mean decay time of a take. */
    struct Decay
    {
        float meanMs = 0.0f;   ///< mean fall time to 10 %
        bool valid = false;    ///< the mean exceeds 30 ln 10 ms
        float lastMs = 0.0f;   ///< the last decay
    };

    /** Designs the followers for the rate and sizes the limits for capacitySeconds. */
    void prepare (double sampleRate, int capacitySeconds) noexcept;

    /** Starts a new take: armed, no last hit, all sums zero. */
    void reset() noexcept;

    /** Follows a run of samples; samplesBefore is the take's sample count before it. A
        null right pointer (or one channel) follows the left channel alone. */
    void process (const float* left, const float* right, int numChannels, int numSamples,
                  std::int64_t samplesBefore) noexcept;

    //==============================================================================
    /** True once an attack, decay or tail was refused at its list limit. */
    bool truncated() const noexcept                         { return refused; }

    /** True once a 10-ms transient window closed. */
    bool hasTransientWindows() const noexcept               { return windowsClosed > 0; }
    /** 95th percentile of the windows' largest fast-over-slow rise, dB (0.5 dB bins). */
    float transientIndexDb() const noexcept;
    /** The smoothed window rise, dB. */
    float transientLevelDb() const noexcept                 { return transientLevel; }

    /** The attack group, when at least one attack was stored. */
    std::optional<Attack> attack() const noexcept;
    /** Attacks well above the floor. */
    std::uint32_t usableAttackCount() const noexcept        { return usableAttacks; }
    /** Attacks that rose less than 20 dB above the floor. */
    std::uint32_t floorLimitedAttackCount() const noexcept  { return floorLimitedAttacks; }

    /** The decay group, when at least one decay was stored. */
    std::optional<Decay> decay() const noexcept;

    /** The mean tail level in dB, when more than 2 tails were measured. */
    std::optional<float> wetnessTailDb() const noexcept;

private:
    // Two float64 lanes (SSE2 on the x86-64 baseline, NEON on ARM64).
    using Pair = double __attribute__ ((vector_size (16)));

    template <typename PeakAt>
    void followRun (PeakAt&& peakAt, int numSamples, std::int64_t samplesBefore) noexcept;
    void closeWindow (double largestRatio) noexcept;

    // Settings from prepare.
    double rate = 48000.0;
    double c1 = 1.0, c20 = 1.0, c50 = 1.0, c400 = 1.0, baseFall = 1.0, baseRise = 1.0;
    double windowCoefficient = 1.0;
    int windowLength = 1;
    std::int64_t warmUpLength = 1;
    std::int64_t tailGapSamples = 0;
    std::int64_t attackHoldSamples = 0;
    std::int64_t decayTimeoutSamples = 0;
    std::uint32_t attackLimit = 64, decayLimit = 64, tailLimit = 64;

    // Followers.
    double fast = 0.0, slow = 0.0, env = 0.0;

    // Transient windows.
    int windowCount = 0;
    double windowRatio = 0.0;   // largest fast/slow in the window (0: slow never above 1e-7)
    float transientLevel = 0.0f;
    std::array<std::uint32_t, 81> windowHistogram {};
    std::uint64_t windowsClosed = 0;

    // Baseline.
    bool baseInitialised = false;
    std::int64_t warmUpCount = 0;
    double base = 0.0, baseEnv = 0.0;

    // Hit detector.
    bool armed = true, inAttack = false, inDecay = false;
    std::int64_t armSample = 0, attackStart = 0, attackPeakSample = 0, samplesSincePeak = 0;
    double attackPeak = 0.0, hitMax = 0.0;
    std::int64_t hitMaxSample = 0;
    double decayPeak = 0.0, lastHitPeak = 0.0, tailMinimum = -1.0;
    std::int64_t gapCount = 0;

    // Results.
    double attackSum = 0.0, usableAttackSum = 0.0, lastUsableAttack = 0.0;
    std::uint32_t attackCount = 0, usableAttacks = 0, floorLimitedAttacks = 0;
    double decaySum = 0.0, lastDecay = 0.0;
    std::uint32_t decayCount = 0;
    double tailSum = 0.0;
    std::uint32_t tailCount = 0;
    bool refused = false;
};

} // namespace tonvo::analyzer
