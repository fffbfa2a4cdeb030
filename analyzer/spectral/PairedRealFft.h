#pragma once

#include <complex>
#include <cstdint>
#include <memory>

namespace tonvo::analyzer
{

//==============================================================================
/** The engine's FFT of a frame's two real signals, left and right.

    Each channel gets its own real transform (FFTW's single-precision r2c), unscaled
    (a full-scale sine on a bin gives |X| = N / 4 with a Hann window), of which the
    bins 0..N/2 are kept; the analyser takes them on in float64. Pitch and harmonic
    gates are tuned to exactly this scaling. Two real transforms cost what one
    complex transform of both channels at once would, and keep each channel's
    rounding to itself: a quiet channel never picks up the loud one's rounding noise,
    and the same signal in both channels gives the same spectrum bit for bit (so a
    mono source reads a correlation of exactly 1 in every band, empty ones included).

    The plan is made in prepare() with FFTW_ESTIMATE, so that the same machine always
    picks the same algorithm and a take measures the same on every run; FFTW's planner
    is not thread-safe, so plan creation and destruction are serialised process-wide.
    Executing the plan allocates nothing, takes no lock and makes no system call.
*/
class PairedRealFft
{
public:
    PairedRealFft();
    ~PairedRealFft();

    PairedRealFft (const PairedRealFft&) = delete;
    PairedRealFft& operator= (const PairedRealFft&) = delete;

    /** Allocates the buffers and the plan for a power-of-two size of at least 2 (other
        sizes are raised to the next power of two). Allocates; never call it on the
        audio thread. */
    void prepare (int fftSize);

    /** The transform size (0 before prepare). */
    int getSize() const noexcept { return size; }

    /** The left and right inputs, getSize() values each (SIMD-aligned). */
    float* leftInput() noexcept                               { return leftIn.get(); }
    float* rightInput() noexcept                              { return rightIn.get(); }

    /** Transforms both inputs (forward, e^(-2 pi i j k / N), unscaled). When
        rightIsLeft, the right input holds the left one's samples: only one transform
        runs and the right spectrum is the left one. The inputs are kept. */
    void transform (bool rightIsLeft = false) noexcept;

    /** Bins 0..N/2 of the last transform's spectra. */
    const std::complex<float>* leftSpectrum() const noexcept  { return leftOut.get(); }
    const std::complex<float>* rightSpectrum() const noexcept { return rightIsLeftSpectrum ? leftOut.get() : rightOut.get(); }

    /** In-place forward complex transform of N points held as separate real and
        imaginary arrays, made of the two real transforms: X[k] = Re[k] + i Im[k]. */
    void performFft (float* re, float* im) noexcept;

    /** Separates the transform X of (left + i right) into the two real spectra for
        bins 0..N/2: left[l] = (X[l] + conj X[N-l]) / 2, right[l] = (X[l] - conj X[N-l]) / 2i. */
    void splitSpectra (const float* re, const float* im,
                       std::complex<double>* left, std::complex<double>* right) const noexcept;

private:
    struct FreeBuffer { void operator() (void* buffer) const noexcept; };
    using RealBuffer = std::unique_ptr<float[], FreeBuffer>;
    using ComplexBuffer = std::unique_ptr<std::complex<float>[], FreeBuffer>;

    void destroyPlan() noexcept;

    int size = 0;
    RealBuffer leftIn, rightIn;
    ComplexBuffer leftOut, rightOut;
    bool rightIsLeftSpectrum = false;
    void* plan = nullptr;   // an fftwf_plan, kept opaque so that users need no FFTW header
};

} // namespace tonvo::analyzer
