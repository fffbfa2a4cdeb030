#pragma once

#include <algorithm>
#include <cmath>

namespace tonvo::analyzer
{

/** A bin position as an index limited to lowest..highest. The limit is applied in
    floating point, before the conversion, so that a far-off position (a huge
    configured frequency, a tiny rate) saturates instead of overflowing; NaN gives
    lowest. */
inline int clampToIndex (double position, int lowest, int highest) noexcept
{
    if (! (position > lowest))
        return lowest;

    return position < highest ? (int) position : highest;
}

} // namespace tonvo::analyzer
