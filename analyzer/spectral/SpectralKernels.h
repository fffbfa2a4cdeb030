#pragma once

namespace tonvo::analyzer
{

//==============================================================================
// The per-bin and per-sample loops of a spectral frame, run on the widest vector unit
// the processor has (Highway chooses it at the first call; SpectralKernels::choose
// makes that call in prepare). None allocates, locks or makes a system call.
//
// Sums run in several lanes, so their last bits depend on the vector width, as FFTW's
// own choice of code does: the spectral figures are float32 ratios and levels of float64
// sums, and agree across processors far below what they resolve.
namespace SpectralKernels
{
    /** Makes the choice of vector unit now, off the audio thread. */
    void choose() noexcept;

    /** Unrolls a ring of n samples per channel (oldest sample at `oldest`) into the
        transform's inputs, each sample times the window, and returns the ring's summed
        power, the sum of (left^2 + right^2) / 2. */
    double windowRing (const float* ringLeft, const float* ringRight, int n, int oldest,
                       const float* window, float* outLeft, float* outRight) noexcept;

    /** The largest frame power over all bins and the largest accumulated mean power over
        bins 1 and up, after the frame was added. */
    struct Largest
    {
        double framePower = 0.0;
        double meanPowerSum = 0.0;
    };

    /** Adds one frame's spectra (bins interleaved complex values each) to the take's
        accumulators and keeps the frame's mean power, all in float64:

            leftPower += |left|^2, rightPower += |right|^2, crossPower += Re (left conj right),
            framePower = (|left|^2 + |right|^2) / 2, meanPower += framePower.

        Every bin is computed with the same operations at every vector width. */
    Largest accumulateSpectra (const float* leftSpectrum, const float* rightSpectrum, int bins, double* meanPower,
                               double* leftPower, double* rightPower, double* crossPower, double* framePower) noexcept;

    /** The sum of values[first..end-1]. */
    double sum (const double* values, int first, int end) noexcept;

    /** The sum of ln (values[k] x scale + offset) for k = 0..count-1, where every term is
        a positive normal number (offset > 0 sees to it for powers). The mantissas are
        multiplied (renormalised before they can overflow) and the exponents added: one
        logarithm per lane instead of one per value, and as accurate as a plain sum of
        logarithms (about count x 1e-16 of the largest term). */
    double sumOfLogs (const double* values, int count, double scale, double offset) noexcept;
}

} // namespace tonvo::analyzer
