#pragma once

#include <complex>
#include <cstdint>
#include <memory>

namespace tonvo::analyzer
{

//==============================================================================
/** The engine's FFT, which transforms two real signals at once.

    The left channel goes into the real part and the right channel into the imaginary
    part of one N-point complex transform; the two real spectra are then separated by
    the symmetry of real transforms. The transform runs in float32 on unscaled data
    (a full-scale sine on a bin gives |X| = N / 4 with a Hann window), and the split
    spectra are kept in float64. Pitch and harmonic gates are tuned to exactly this
    scaling.

    The transform itself is FFTW's single-precision complex DFT (about eight times
    faster here than a plain radix-2 loop, and more accurate). Its plan is made in
    prepare() with FFTW_ESTIMATE, so that the same machine always picks the same
    algorithm and a take measures the same on every run; FFTW's planner is not
    thread-safe, so plan creation and destruction are serialised process-wide.
    Executing a plan allocates nothing, takes no lock and makes no system call.
*/
class PairedRealFft
{
public:
    PairedRealFft();
    ~PairedRealFft();

    PairedRealFft (const PairedRealFft&) = delete;
    PairedRealFft& operator= (const PairedRealFft&) = delete;

    /** Allocates the transform's buffers and plan for a power-of-two size of at least 2
        (other sizes are raised to the next power of two). Allocates; never call it on
        the audio thread. */
    void prepare (int fftSize);

    /** The transform size (0 before prepare). */
    int getSize() const noexcept { return size; }

    /** The transform's input, getSize() interleaved values: left in the real parts,
        right in the imaginary parts. */
    std::complex<float>* input() noexcept             { return inputBuffer.get(); }

    /** The forward transform of input() (unscaled, e^(-2 pi i j k / N)) into output().
        Leaves input() unchanged. */
    void transform() noexcept;

    /** The spectrum of the last transform(), getSize() values. */
    const std::complex<float>* output() const noexcept { return outputBuffer.get(); }

    /** In-place forward transform of N points held as separate real and imaginary
        arrays (copied through the transform's own buffers). */
    void performFft (float* re, float* im) noexcept;

    /** Separates the transform X of (left + i right) into the two real spectra for
        bins 0..N/2: left[l] = (X[l] + conj X[N-l]) / 2, right[l] = (X[l] - conj X[N-l]) / 2i. */
    void splitSpectra (const float* re, const float* im,
                       std::complex<double>* left, std::complex<double>* right) const noexcept;

private:
    struct FreeBuffer { void operator() (std::complex<float>* buffer) const noexcept; };
    using Buffer = std::unique_ptr<std::complex<float>[], FreeBuffer>;

    void destroyPlan() noexcept;

    int size = 0;
    Buffer inputBuffer, outputBuffer;
    void* plan = nullptr;   // an fftwf_plan, kept opaque so that users need no FFTW header
};

} // namespace tonvo::analyzer
