#pragma once

#include "evidence/tolerances/ToleranceTypes.h"

#include <array>

namespace tonvo::processor
{

//==============================================================================
// The buildup analyser judges the master per ERB band, while the genre tolerance
// profiles give ranges per named band: these put the two side by side.

/** The named band (0 Sub .. 6 Air) whose edges hold the ERB band's scale centre; Air
    when none does. Bands outside 0..33 are clamped. */
int namedBandOfErbBand (int erbBand) noexcept;

/** The 34 genre upper limits of the buildup analyser from a profile's seven band
    ranges: each ERB band takes the upper edge of its named band's range, or 0 when that
    range is not valid. */
std::array<float, 34> genreUpperLimitsForErbBands (const evidence::BandTolerances& bands) noexcept;

} // namespace tonvo::processor
