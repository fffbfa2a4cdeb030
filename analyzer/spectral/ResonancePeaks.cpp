/*
 * Scans the take's summed bin powers once from low to high and keeps the two local maxima that
 * stand out most and are narrow enough. The shorter overload finds the largest sum itself and
 * hands over to the longer one, which does the search. Each candidate passes three tests in order,
 * shape, prominence and Q, so the costlier sums and walks run only for real maxima. Nothing is
 * kept between calls.
 */
#include "analyzer/spectral/ResonancePeaks.h"

#include "analyzer/spectral/BinIndex.h"
#include "analyzer/spectral/SpectralKernels.h"

#include <algorithm>
#include <cmath>

namespace tonvo::analyzer
{

namespace
{
    constexpr double lowestHz = 150.0;
    constexpr double highestHz = 4000.0;
    constexpr double minimumProminenceDb = 8.0;
    constexpr double minimumQ = 2.0;
    constexpr double spectralFloorShare = 1e-10;
}

ResonancePeaks findResonancePeaks (const double* powerSums, double scale, int binCount, int fftSize,
                                   double sampleRate, double topHz) noexcept
{
    if (powerSums == nullptr || binCount < 4)
        return {};

    double largest = 0.0;

    // Bin 0 stays out, so a DC offset cannot raise the spectral floor.
    for (int k = 1; k < binCount; ++k)
        largest = std::max (largest, powerSums[k]);

    return findResonancePeaks (powerSums, scale, binCount, fftSize, sampleRate, topHz, largest);
}

ResonancePeaks findResonancePeaks (const double* powerSums, double scale, int binCount, int fftSize,
                                   double sampleRate, double topHz, double largestPowerSum) noexcept
{
    ResonancePeaks peaks;

    if (powerSums == nullptr || binCount < 4 || fftSize <= 0 || ! (sampleRate > 0.0))
        return peaks;

    const auto p = [powerSums, scale] (int k) { return powerSums[k] * scale; };
    const int n = binCount;
    const double binsPerHz = fftSize / sampleRate;

    // Scaling by a positive factor keeps the order: the largest scaled value is the scaled largest.
    const double floor = spectralFloorShare * (largestPowerSum * scale);

    // The limits keep i - 1 and i + 1 inside the spectrum. At 48 kHz and 4096 points, 150 Hz falls
    // at 12.8 and 4 kHz at 341.3, so bins 13 to 341 are searched.
    const int first = clampToIndex (std::ceil (lowestHz * binsPerHz), 2, n);
    const int last = clampToIndex (std::floor (std::min (topHz, highestHz) * binsPerHz), 0, n - 2);

    if (last < first)
        return peaks;

    // Ranked in double precision; the record keeps float32.
    double prominence1 = 0.0, prominence2 = 0.0;

    for (int i = first; i <= last; ++i)
    {
        // Strict on the left but not on the right, so a flat top of equal bins counts once, at its
        // lowest bin.
        if (! (p (i - 1) < p (i) && p (i) >= p (i + 1) && p (i) > 1e-30 && p (i) >= floor))
            continue;

        // The surroundings leave out the peak's own main lobe (two bins either side).
        const int g = std::max (4, (int) std::lround (0.04 * i));
        // Both ends are exclusive. For i = 100, g is 4, so the mean covers bins 96, 97, 103 and
        // 104; near bin 1 the lower side may be empty.
        const int below = std::max (1, i - g), belowEnd = std::max (below, i - 2);
        const int above = std::min (i + 3, n), aboveEnd = std::max (above, std::min (i + g, n - 1) + 1);
        const int count = (belowEnd - below) + (aboveEnd - above);
        const double sum = (SpectralKernels::sum (powerSums, below, belowEnd)
                            + SpectralKernels::sum (powerSums, above, aboveEnd)) * scale;

        if (count == 0 || ! (sum / count > 1e-30))
            continue;

        const double prominence = 10.0 * std::log10 (p (i) / (sum / count));

        if (prominence < minimumProminenceDb)
            continue;

        const double half = 0.5 * p (i);
        int lower = i;
        int upper = i;

        // Each walk ends on the first bin at or below half power, or at the search limit. Stopping
        // at bins 98 and 103 around i = 100 gives a width of 5 bins and a Q of 20.
        while (lower > first && p (lower) > half)
            --lower;

        while (upper < last && p (upper) > half)
            ++upper;

        const double bandwidthHz = (upper - lower) / binsPerHz;
        const double centreHz = i / binsPerHz;
        const double q = bandwidthHz > 0.0 ? centreHz / bandwidthHz : 0.0;

        if (q < minimumQ)
            continue;

        if (! peaks.found1 || prominence > prominence1)
        {
            // The old first peak moves down before it is overwritten. Prominences of 9, 12 and 10
            // dB in that order end as 12 and 10.
            if (peaks.found1)
            {
                peaks.hz2 = peaks.hz1;
                peaks.db2 = peaks.db1;
                peaks.q2 = peaks.q1;
                peaks.found2 = true;
                prominence2 = prominence1;
            }

            peaks.hz1 = (float) centreHz;
            peaks.db1 = (float) prominence;
            peaks.q1 = (float) q;
            peaks.found1 = true;
            prominence1 = prominence;
        }
        else if (! peaks.found2 || prominence > prominence2)
        {
            peaks.hz2 = (float) centreHz;
            peaks.db2 = (float) prominence;
            peaks.q2 = (float) q;
            peaks.found2 = true;
            prominence2 = prominence;
        }
    }

    return peaks;
}

} // namespace tonvo::analyzer
