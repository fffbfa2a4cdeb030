#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace tonvo::analyzer
{

//==============================================================================
/** The engine's own radix-2 FFT, which transforms two real signals at once.

    The left channel goes into the real part and the right channel into the imaginary
    part of one N-point complex transform; the two real spectra are then separated by
    the symmetry of real transforms. The transform runs in float32 on unscaled data
    (a full-scale sine on a bin gives |X| = N / 4 with a Hann window), and the split
    spectra are kept in float64. Pitch and harmonic gates are tuned to exactly this
    scaling, which is why the engine does not use a library FFT.

    Tables are built in prepare; perform and split allocate nothing.
*/
class PairedRealFft
{
public:
    /** Builds the bit-reversal and twiddle tables for a power-of-two size of at least 2
        (other sizes are raised to the next power of two). */
    void prepare (int fftSize);

    /** The transform size. */
    int getSize() const noexcept { return size; }

    /** In-place complex FFT of N points over separate real and imaginary arrays:
        bit-reversal permutation, then butterflies of size 2, 4, ..., N with twiddles
        cos(-2 pi j / N) + i sin(-2 pi j / N). */
    void performFft (float* re, float* im) const noexcept;

    /** Separates the transform X of (left + i right) into the two real spectra for
        bins 0..N/2: left[l] = (X[l] + conj X[N-l]) / 2, right[l] = (X[l] - conj X[N-l]) / 2i. */
    void splitSpectra (const float* re, const float* im,
                       std::complex<double>* left, std::complex<double>* right) const noexcept;

private:
    int size = 0;
    std::vector<std::uint32_t> bitReversal;
    std::vector<float> cosTable;
    std::vector<float> sinTable;
};

} // namespace tonvo::analyzer
