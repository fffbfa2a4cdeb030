#pragma once

#include "evidence/box/SaturatingCast.h"
#include "platform/NumberText.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace tonvo::prompts::numbers
{

//==============================================================================
// The number forms of the prompt texts. A host's locale must never put a comma into a
// prompt, so every number goes through the locale-free number text. Values from the
// Readers come from another process and may be NaN or huge: nothing here converts a
// float to an integer without saturating.

/** "%.*f" of the binary value: exactly `decimals` digits, correctly rounded (so -1.25
    with 1 decimal is "-1.2"). */
inline std::string fixed (double value, int decimals)     { return platform::NumberText::fixed (value, decimals); }

/** The general form: at most 6 significant digits, no trailing zeros or point. */
inline std::string general (double value)                 { return platform::NumberText::general (value); }

/** The value truncated toward zero (saturated; NaN gives 0). */
inline std::int64_t truncated (double value) noexcept     { return evidence::saturatingTruncate<std::int64_t> (value); }

/** The nearest integer, halves to the even one (12.5 -> 12, 37.5 -> 38); saturated,
    NaN gives 0. Written out rather than left to the floating-point rounding mode,
    which a host may have changed. */
inline std::int64_t roundedHalfToEven (double value) noexcept
{
    if (std::isnan (value))
        return 0;

    const double below = std::floor (value);
    const double fraction = value - below;
    double nearest = below;

    if (fraction > 0.5 || (fraction == 0.5 && std::fmod (below, 2.0) != 0.0))
        nearest = below + 1.0;

    return truncated (nearest);
}

/** A decimal integer. */
inline std::string integer (std::int64_t value)           { return std::to_string (value); }

} // namespace tonvo::prompts::numbers
