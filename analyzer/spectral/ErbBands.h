#pragma once

#include <array>
#include <cstddef>

namespace tonvo::analyzer
{

//==============================================================================
/** The fixed frequency layouts the engine measures in: the 34 ERB bands (the unit of
    frame alignment, masking, buildup and the band rings), the seven named bands, the
    four per-band correlation ranges and the 16 bands of the signal fingerprint.

    ERB bands have equal width on the scale E(f) = 21.4 log10(1 + 0.00437 f) between
    E(50 Hz) and E(16 kHz), so they are narrow in the bass and wide in the treble, as
    the ear's critical bands are.
*/
namespace ErbBands
{
    /** Number of ERB bands. */
    inline constexpr int numBands = 34;

    /** Lowest and highest edge of the ERB layout in Hz. */
    inline constexpr double lowestHz = 50.0;
    inline constexpr double highestHz = 16000.0;

    /** The ERB-rate scale E(f) of a frequency in Hz. */
    double erbScale (double hz) noexcept;

    /** Lower edge in Hz of band 0..33; edge 34 is the top of band 33 (16 kHz). Edges
        outside 0..34 are clamped. */
    double edgeHz (int edge) noexcept;

    /** Lower edge of a band in Hz (band clamped to 0..33). */
    inline double lowerHz (int band) noexcept   { return edgeHz (band); }

    /** Upper edge of a band in Hz (band clamped to 0..33). */
    inline double upperHz (int band) noexcept   { return edgeHz ((band < 0 ? 0 : band) + 1); }

    /** Centre of a band in Hz: the arithmetic middle of its edges, as its centre bin uses. */
    inline double centreHz (int band) noexcept  { return 0.5 * (lowerHz (band) + upperHz (band)); }

    /** Centre of a band in Hz on the ERB scale: halfway between its edges in E(f), where
        the band sits for the ear (67.2 Hz for band 0). The displays and the genre limits
        place bands by it. Band clamped to 0..33. */
    double scaleCentreHz (int band) noexcept;

    //==============================================================================
    /** The FFT bins of one ERB band. When the band is narrower than a bin, last is
        below first and the band is represented by its centre bin alone. */
    struct Bins
    {
        int first = 1;   ///< first bin whose frequency lies in the band (at least 1)
        int last = 0;    ///< last bin whose frequency lies in the band
        int centre = 1;  ///< bin nearest the band's centre frequency

        /** True when the band is narrower than a bin and only its centre bin is used. */
        bool usesCentreOnly() const noexcept { return last < first; }
    };

    /** The bins of band 0..33 for an FFT of fftSize points at sampleRate, over a
        spectrum of binCount bins (usually fftSize / 2 + 1). For a band outside 0..33,
        a non-positive size or rate, or fewer than 2 bins, returns first 1, last 0 and
        centre 0, so that a caller reads only the DC bin's slot and never past the end. */
    Bins getErbBandBins (int band, int fftSize, double sampleRate, int binCount) noexcept;

    /** The sum of a spectrum's values over a band's bins (its centre bin when the band
        is narrower than a bin). The spectrum must hold the binCount the bins were made for. */
    double sumOverBand (const double* spectrum, const Bins& bins) noexcept;
}

//==============================================================================
/** The seven named bands Sub, Mud, Box, Mid, Presence, Harsh and Air. */
namespace NamedBands
{
    /** Number of named bands. */
    inline constexpr int numBands = 7;

    /** Band edges in Hz: band j spans edgesHz[j] to edgesHz[j + 1]. */
    inline constexpr std::array<float, numBands + 1> edgesHz { 20.0f, 80.0f, 300.0f, 600.0f, 2000.0f,
                                                              5000.0f, 8000.0f, 20000.0f };

    /** Display names of the bands, in order. */
    inline constexpr std::array<const char*, numBands> names { "Sub", "Mud", "Box", "Mid",
                                                              "Presence", "Harsh", "Air" };
}

//==============================================================================
/** The four frequency ranges of the per-band stereo correlation. */
namespace CorrelationBands
{
    /** Number of correlation ranges. */
    inline constexpr int numBands = 4;

    /** Range edges in Hz: range r spans edgesHz[r] to edgesHz[r + 1]. */
    inline constexpr std::array<double, numBands + 1> edgesHz { 20.0, 120.0, 300.0, 4000.0, 20000.0 };
}

//==============================================================================
/** The bands of the signal fingerprint: log-spaced from 20 Hz to the top of the
    analysed range, which depends on the rate, so only their number is fixed. */
namespace FingerprintBands
{
    /** Number of fingerprint bands. */
    inline constexpr int numBands = 16;
}

} // namespace tonvo::analyzer
