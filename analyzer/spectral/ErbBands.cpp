/*
 * Turns the ERB layout into edge frequencies and then into FFT bin ranges that spectra are summed
 * over. Both edges and scale centres go through one position-to-Hz mapping, so neighbouring bands
 * share their edge exactly. Bins from getErbBandBins suit only spectra with the same bin count.
 */
#include "analyzer/spectral/ErbBands.h"

#include "analyzer/spectral/BinIndex.h"

#include <algorithm>
#include <cmath>

namespace tonvo::analyzer::ErbBands
{

double erbScale (double hz) noexcept
{
    return 21.4 * std::log10 (1.0 + 0.00437 * hz);
}

namespace
{
    /** The frequency at a position along the layout, counted in bands from 50 Hz. */
    double frequencyAtBandPosition (double position) noexcept
    {
        const double low = erbScale (lowestHz);
        const double step = (erbScale (highestHz) - low) / numBands;
        // Inverts erbScale, so its constants must change together with those there.
        return (std::pow (10.0, (low + position * step) / 21.4) - 1.0) / 0.00437;
    }
}

double edgeHz (int edge) noexcept
{
    return frequencyAtBandPosition (std::clamp (edge, 0, numBands));
}

double scaleCentreHz (int band) noexcept
{
    return frequencyAtBandPosition (std::clamp (band, 0, numBands - 1) + 0.5);
}

Bins getErbBandBins (int band, int fftSize, double sampleRate, int binCount) noexcept
{
    // The negated comparison also rejects a NaN rate.
    if (band < 0 || band >= numBands || fftSize <= 0 || ! (sampleRate > 0.0) || binCount < 2)
        return { 1, 0, 0 };

    const double binsPerHz = fftSize / sampleRate;
    const double lo = lowerHz (band);
    const double hi = upperHz (band);

    Bins bins;
    // The limit is binCount, one above last's, so a band wholly beyond the spectrum comes out
    // empty and falls back to the top bin. For 1024 points at 48 kHz, band 0 (50 to about 85 Hz)
    // spans positions 1.07 to 1.82: first 2, last 1, centre 1.
    bins.first = clampToIndex (std::ceil (lo * binsPerHz), 1, binCount);
    bins.last = clampToIndex (std::floor (hi * binsPerHz), 0, binCount - 1);
    bins.centre = clampToIndex (std::round (0.5 * (lo + hi) * binsPerHz), 1, binCount - 1);
    return bins;
}

double sumOverBand (const double* spectrum, const Bins& bins) noexcept
{
    if (bins.usesCentreOnly())
        return spectrum[bins.centre];

    double sum = 0.0;

    for (int k = bins.first; k <= bins.last; ++k)
        sum += spectrum[k];

    return sum;
}

} // namespace tonvo::analyzer::ErbBands
