#pragma once

#include <cstdint>

namespace tonvo::analyzer
{

//==============================================================================
/** The time-domain sums of a take, from which the whole-take level and stereo
    metrics are computed (mid = (L + R) / 2, side = (L - R) / 2; the power of a sample
    is the mean of the channels' squares).
*/
struct WholeTakeSums
{
    std::uint64_t sampleCount = 0;   ///< samples analysed
    double power = 0.0;              ///< sum of the per-sample power
    double left = 0.0;               ///< sum of L
    double right = 0.0;              ///< sum of R
    double leftSquared = 0.0;        ///< sum of L^2
    double rightSquared = 0.0;       ///< sum of R^2
    double leftTimesRight = 0.0;     ///< sum of L R
    double midSquared = 0.0;         ///< sum of mid^2
    double sideSquared = 0.0;        ///< sum of side^2

    /** Adds another run's sums. */
    WholeTakeSums& operator+= (const WholeTakeSums& other) noexcept
    {
        sampleCount += other.sampleCount;
        power += other.power;
        left += other.left;
        right += other.right;
        leftSquared += other.leftSquared;
        rightSquared += other.rightSquared;
        leftTimesRight += other.leftTimesRight;
        midSquared += other.midSquared;
        sideSquared += other.sideSquared;
        return *this;
    }
};

} // namespace tonvo::analyzer
