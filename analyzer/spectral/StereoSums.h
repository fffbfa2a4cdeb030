#pragma once

namespace tonvo::analyzer
{

//==============================================================================
/** The whole-take time-domain sums from which the stereo metrics (correlation,
    width, balance, mono-fold loss, DC offset) are computed. The engine adds every
    sample pair; for mono input it adds the left channel as both. */
struct StereoSums
{
    double sumLeft = 0.0;          ///< sum of L
    double sumRight = 0.0;         ///< sum of R
    double sumLeftSquared = 0.0;   ///< sum of L^2
    double sumRightSquared = 0.0;  ///< sum of R^2
    double sumLeftRight = 0.0;     ///< sum of L R
    double sumMidSquared = 0.0;    ///< sum of ((L + R) / 2)^2
    double sumSideSquared = 0.0;   ///< sum of ((L - R) / 2)^2

    /** Adds one sample pair. */
    void add (float left, float right) noexcept
    {
        const double l = left, r = right;
        const double mid = 0.5 * (l + r), side = 0.5 * (l - r);
        sumLeft += l;
        sumRight += r;
        sumLeftSquared += l * l;
        sumRightSquared += r * r;
        sumLeftRight += l * r;
        sumMidSquared += mid * mid;
        sumSideSquared += side * side;
    }
};

} // namespace tonvo::analyzer
