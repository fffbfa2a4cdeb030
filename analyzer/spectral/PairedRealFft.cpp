#include "analyzer/spectral/PairedRealFft.h"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace tonvo::analyzer
{

namespace
{
    // FFTW's planner keeps process-wide state: only one thread may plan or destroy at a
    // time. Never destroyed, so that an engine in static storage can still destroy its
    // plan at exit.
    std::mutex& plannerMutex()
    {
        static auto* mutex = new std::mutex;
        return *mutex;
    }

    fftwf_complex* asFftw (std::complex<float>* data) noexcept
    {
        // std::complex<float> is laid out as float[2], which is what fftwf_complex is.
        return reinterpret_cast<fftwf_complex*> (data);
    }

    template <typename T>
    T* allocateZeroed (std::size_t count)
    {
        // SIMD-aligned, as the plan expects of every array it is executed on.
        auto* data = static_cast<T*> (fftwf_malloc (sizeof (T) * count));

        if (data == nullptr)
            throw std::bad_alloc();

        for (std::size_t i = 0; i < count; ++i)
            data[i] = T {};

        return data;
    }
}

void PairedRealFft::FreeBuffer::operator() (void* buffer) const noexcept
{
    fftwf_free (buffer);
}

PairedRealFft::PairedRealFft() = default;

PairedRealFft::~PairedRealFft()
{
    destroyPlan();
}

void PairedRealFft::destroyPlan() noexcept
{
    if (plan == nullptr)
        return;

    const std::lock_guard lock (plannerMutex());
    fftwf_destroy_plan (static_cast<fftwf_plan> (plan));
    plan = nullptr;
}

void PairedRealFft::prepare (int fftSize)
{
    int n = 2;

    while (n < fftSize && n < (1 << 30))
        n *= 2;

    destroyPlan();
    size = 0;

    const auto bins = (std::size_t) n / 2 + 1;
    leftIn.reset (allocateZeroed<float> ((std::size_t) n));
    rightIn.reset (allocateZeroed<float> ((std::size_t) n));
    leftOut.reset (allocateZeroed<std::complex<float>> (bins));
    rightOut.reset (allocateZeroed<std::complex<float>> (bins));

    {
        const std::lock_guard lock (plannerMutex());
        plan = fftwf_plan_dft_r2c_1d (n, leftIn.get(), asFftw (leftOut.get()), FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    }

    if (plan == nullptr)
        throw std::bad_alloc();

    size = n;
}

void PairedRealFft::transform (bool rightIsLeft) noexcept
{
    if (plan == nullptr)
        return;

    // The right channel runs through the same plan on arrays of the same alignment.
    const auto p = static_cast<fftwf_plan> (plan);
    fftwf_execute_dft_r2c (p, leftIn.get(), asFftw (leftOut.get()));

    if (! rightIsLeft)
        fftwf_execute_dft_r2c (p, rightIn.get(), asFftw (rightOut.get()));

    rightIsLeftSpectrum = rightIsLeft;
}

void PairedRealFft::performFft (float* re, float* im) noexcept
{
    const int n = size;

    for (int i = 0; i < n; ++i)
    {
        leftIn[(std::size_t) i] = re[i];
        rightIn[(std::size_t) i] = im[i];
    }

    transform();
    const auto* a = leftOut.get();
    const auto* b = rightOut.get();

    // X = A + i B, with the upper half from the conjugate symmetry of real transforms.
    for (int k = 0; k <= n / 2; ++k)
    {
        re[k] = a[k].real() - b[k].imag();
        im[k] = a[k].imag() + b[k].real();
    }

    for (int k = n / 2 + 1; k < n; ++k)
    {
        re[k] = a[n - k].real() + b[n - k].imag();
        im[k] = b[n - k].real() - a[n - k].imag();
    }
}

void PairedRealFft::splitSpectra (const float* re, const float* im,
                                  std::complex<double>* left, std::complex<double>* right) const noexcept
{
    const int n = size;

    for (int l = 0; l <= n / 2; ++l)
    {
        const int m = (n - l) % n;
        const double reL = re[l], imL = im[l], reM = re[m], imM = im[m];
        left[l] = { (reL + reM) / 2.0, (imL - imM) / 2.0 };
        right[l] = { (imL + imM) / 2.0, (reM - reL) / 2.0 };
    }
}

} // namespace tonvo::analyzer
