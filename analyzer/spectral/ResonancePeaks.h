#pragma once

namespace tonvo::analyzer
{

//==============================================================================
/** The two most prominent narrow resonances of a take's accumulated spectrum between
    150 Hz and 4 kHz: ringing room modes, drum shells or boxy cabinets that a mix
    engineer would notch. */
struct ResonancePeaks
{
    float hz1 = 0.0f;      ///< centre frequency of peak 1 in Hz
    float db1 = 0.0f;      ///< prominence of peak 1 over its surroundings in dB
    float q1 = 0.0f;       ///< Q of peak 1 (centre over half-power bandwidth)
    bool found1 = false;   ///< a first peak qualified

    float hz2 = 0.0f;      ///< centre frequency of peak 2 in Hz
    float db2 = 0.0f;      ///< prominence of peak 2 in dB
    float q2 = 0.0f;       ///< Q of peak 2
    bool found2 = false;   ///< a second peak qualified
};

/** Searches the mean bin power p(k) = powerSums[k] x scale (binCount bins of an
    fftSize-point spectrum at sampleRate; the engine passes its accumulated power and
    1 / accepted frames) for local maxima between 150 Hz and min(topHz, 4 kHz)
    that stand at least 8 dB over the mean of their neighbourhood (about 4 % either
    side, leaving out the peak's own two bins either side) with a Q of at least 2,
    and keeps the two most prominent; of equal prominences the lower frequency wins. */
ResonancePeaks findResonancePeaks (const double* powerSums, double scale, int binCount, int fftSize,
                                   double sampleRate, double topHz) noexcept;

/** The same search with the largest of powerSums[1..binCount-1] already known (the
    spectral floor is 1e-10 of it, scaled). */
ResonancePeaks findResonancePeaks (const double* powerSums, double scale, int binCount, int fftSize,
                                   double sampleRate, double topHz, double largestPowerSum) noexcept;

} // namespace tonvo::analyzer
