#include "analyzer/spectral/PairedRealFft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace tonvo::analyzer
{

void PairedRealFft::prepare (int fftSize)
{
    int n = 2;
    int bits = 1;

    while (n < fftSize)
    {
        n *= 2;
        ++bits;
    }

    size = n;
    bitReversal.assign ((size_t) n, 0);

    for (int i = 0; i < n; ++i)
    {
        std::uint32_t reversed = 0;

        for (int b = 0; b < bits; ++b)
            if ((i >> b) & 1)
                reversed |= 1u << (bits - 1 - b);

        bitReversal[(size_t) i] = reversed;
    }

    cosTable.resize ((size_t) n / 2);
    sinTable.resize ((size_t) n / 2);

    for (int j = 0; j < n / 2; ++j)
    {
        const double angle = -2.0 * std::numbers::pi * j / n;
        cosTable[(size_t) j] = (float) std::cos (angle);
        sinTable[(size_t) j] = (float) std::sin (angle);
    }
}

void PairedRealFft::performFft (float* re, float* im) const noexcept
{
    const int n = size;

    for (int i = 0; i < n; ++i)
    {
        const int r = (int) bitReversal[(size_t) i];

        if (i < r)
        {
            std::swap (re[i], re[r]);
            std::swap (im[i], im[r]);
        }
    }

    for (int blockSize = 2; blockSize <= n; blockSize *= 2)
    {
        const int half = blockSize / 2;
        const int twiddleStep = n / blockSize;

        for (int start = 0; start < n; start += blockSize)
        {
            for (int k = 0; k < half; ++k)
            {
                const float wr = cosTable[(size_t) (k * twiddleStep)];
                const float wi = sinTable[(size_t) (k * twiddleStep)];
                const int a = start + k;
                const int b = a + half;
                const float tr = re[b] * wr - im[b] * wi;
                const float ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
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
