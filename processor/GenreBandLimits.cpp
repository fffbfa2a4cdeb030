/*
 * Maps each ERB band to the named band that holds its centre, then uses that mapping to spread
 * seven genre ranges over 34 upper limits.
 */
#include "processor/GenreBandLimits.h"

#include "analyzer/spectral/ErbBands.h"

using tonvo::evidence::BandTolerances;

namespace tonvo::processor
{

int namedBandOfErbBand (int erbBand) noexcept
{
    const auto& edges = analyzer::NamedBands::edgesHz;
    const auto centre = analyzer::ErbBands::scaleCentreHz (erbBand);

    // The lower edge belongs to the band and the upper edge to the next, so a centre exactly on an
    // edge matches only one band.
    for (int k = 0; k < analyzer::NamedBands::numBands; ++k)
        if (edges[(size_t) k] <= centre && centre < edges[(size_t) k + 1])
            return k;

    return analyzer::NamedBands::numBands - 1;
}

std::array<float, 34> genreUpperLimitsForErbBands (const BandTolerances& bands) noexcept
{
    static_assert (analyzer::ErbBands::numBands == 34 && analyzer::NamedBands::numBands == 7);
    std::array<float, 34> limits {};

    for (int i = 0; i < analyzer::ErbBands::numBands; ++i)
    {
        const auto& range = bands.bands[(size_t) namedBandOfErbBand (i)];
        limits[(size_t) i] = range.valid ? range.max : 0.0f;
    }

    return limits;
}

} // namespace tonvo::processor
