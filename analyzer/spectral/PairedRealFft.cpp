#include "analyzer/spectral/PairedRealFft.h"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace tonvo::analyzer
{

namespace
{
    // FFTW's planner keeps process-wide state: only one thread may plan or destroy at a time.
    std::mutex& plannerMutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    fftwf_complex* asFftw (std::complex<float>* data) noexcept
    {
        // std::complex<float> is laid out as float[2], which is what fftwf_complex is.
        return reinterpret_cast<fftwf_complex*> (data);
    }
}

void PairedRealFft::FreeBuffer::operator() (std::complex<float>* buffer) const noexcept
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

    // SIMD-aligned, as the plan expects of the arrays it is executed on.
    auto allocate = [n]
    {
        auto* data = reinterpret_cast<std::complex<float>*> (fftwf_alloc_complex ((std::size_t) n));

        if (data == nullptr)
            throw std::bad_alloc();

        for (int i = 0; i < n; ++i)
            data[i] = {};

        return Buffer (data);
    };

    inputBuffer = allocate();
    outputBuffer = allocate();

    {
        const std::lock_guard lock (plannerMutex());
        plan = fftwf_plan_dft_1d (n, asFftw (inputBuffer.get()), asFftw (outputBuffer.get()),
                                  FFTW_FORWARD, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    }

    if (plan == nullptr)
        throw std::bad_alloc();

    size = n;
}

void PairedRealFft::transform() noexcept
{
    if (plan != nullptr)
        fftwf_execute (static_cast<fftwf_plan> (plan));
}

void PairedRealFft::performFft (float* re, float* im) noexcept
{
    auto* in = inputBuffer.get();

    for (int i = 0; i < size; ++i)
        in[i] = { re[i], im[i] };

    transform();
    const auto* out = outputBuffer.get();

    for (int i = 0; i < size; ++i)
    {
        re[i] = out[i].real();
        im[i] = out[i].imag();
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
