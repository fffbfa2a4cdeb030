#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace tonvo::evidence
{

//==============================================================================
/*  Conversions whose plain C++ form is undefined for some inputs. Box values come
    from other processes and files, so any float may be NaN or huge.
*/

/** A floating value truncated toward zero into a signed integer type, saturated at
    the type's limits; NaN gives 0. */
template <typename Int, typename Real>
constexpr Int saturatingTruncate (Real x) noexcept
{
    static_assert (std::is_integral_v<Int> && std::is_signed_v<Int> && std::is_floating_point_v<Real>);

    // 2^digits is exact in binary floating point; it is one past the largest value.
    constexpr auto limit = (long double) (std::numeric_limits<Int>::max() / 2 + 1) * 2.0L;
    const auto wide = (long double) x;

    if (std::isnan (wide))
        return 0;

    if (wide >= limit)
        return std::numeric_limits<Int>::max();

    if (wide < -limit)
        return std::numeric_limits<Int>::min();

    return (Int) wide;
}

/** An integer moved into another integer type, saturated at the target's limits. */
template <typename To, typename From>
constexpr To saturatingConvert (From value) noexcept
{
    static_assert (std::is_integral_v<To> && std::is_integral_v<From>);

    if (std::cmp_less (value, std::numeric_limits<To>::min()))
        return std::numeric_limits<To>::min();

    if (std::cmp_greater (value, std::numeric_limits<To>::max()))
        return std::numeric_limits<To>::max();

    return (To) value;
}

/** A double narrowed to float: values beyond the float range become infinities of
    their sign instead of undefined behaviour; NaN stays NaN. */
inline float narrowToFloat (double value) noexcept
{
    constexpr double largest = (double) std::numeric_limits<float>::max();

    if (value > largest)
        return std::numeric_limits<float>::infinity();

    if (value < -largest)
        return -std::numeric_limits<float>::infinity();

    return (float) value;
}

} // namespace tonvo::evidence
