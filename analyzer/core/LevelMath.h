#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tonvo::analyzer
{

//==============================================================================
// The level conversions every measurement shares. Silence and anything that is not
// a number read as the -120 dB floor rather than as minus infinity.

/** The floor of every level and loudness. */
inline constexpr double levelFloorDb = -120.0;

/** 10 log10 of a power; -120 when the power is not above 0, never below -120. */
inline double powerLevelDb (double power) noexcept
{
    return power > 0.0 ? std::max (levelFloorDb, 10.0 * std::log10 (power)) : levelFloorDb;
}

/** 20 log10 of an amplitude, with the same floor. */
inline double amplitudeLevelDb (double amplitude) noexcept
{
    return amplitude > 0.0 ? std::max (levelFloorDb, 20.0 * std::log10 (amplitude)) : levelFloorDb;
}

/** Loudness of a mean K-weighted power (BS.1770): 10 log10 P - 0.691; -120 when P is
    not above 1e-20. */
inline double loudnessOfKPower (double kPower) noexcept
{
    return kPower > 1.0e-20 ? 10.0 * std::log10 (kPower) - 0.691 : levelFloorDb;
}

/** The nearest integer to x, limited to 0..maxIndex; NaN gives 0. Every histogram
    index goes through here, so no conversion of a wild value is undefined. */
inline int nearestIndex (double x, int maxIndex) noexcept
{
    if (! (x > 0.0))
        return 0;

    if (x >= (double) maxIndex)
        return maxIndex;

    return (int) std::lround (x);
}

} // namespace tonvo::analyzer
