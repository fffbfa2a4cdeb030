#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tonvo::analyzer
{

/** The sum of ln(values[k] x scale + offset) for k = 0..count-1, where every term is a
    positive normal number (offset > 0 sees to it for powers).

    The flatness of a spectrum needs the mean logarithm of thousands of bins, once per
    frame. Instead of one logarithm per bin, the mantissas are multiplied (renormalised
    before they can overflow) and the exponents added, with one logarithm per lane at
    the end. The result agrees with a plain sum of logarithms to about count x 1e-16 of
    the largest term, which is also the plain sum's own rounding. */
inline double sumOfLogs (const double* values, int count, double scale, double offset) noexcept
{
    constexpr int lanes = 4;
    constexpr int renormaliseEvery = 256;   // mantissas below 2 stay below 2^256
    constexpr std::uint64_t mantissaBits = 0x000fffffffffffffull;
    constexpr std::uint64_t exponentOfOne = 0x3ff0000000000000ull;

    double mantissa[lanes] = { 1.0, 1.0, 1.0, 1.0 };
    std::int64_t exponent[lanes] = {};

    auto fold = [&] (int lane, double v)
    {
        const auto bits = std::bit_cast<std::uint64_t> (v);
        exponent[lane] += (std::int64_t) ((bits >> 52) & 0x7ff) - 1023;
        mantissa[lane] *= std::bit_cast<double> ((bits & mantissaBits) | exponentOfOne);
    };

    auto renormalise = [&]
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            const double m = mantissa[lane];
            mantissa[lane] = 1.0;
            fold (lane, m);
        }
    };

    int k = 0;

    while (k + lanes <= count)
    {
        const int end = std::min (count - (count - k) % lanes, k + lanes * renormaliseEvery);

        for (; k < end; k += lanes)
            for (int lane = 0; lane < lanes; ++lane)
                fold (lane, values[k + lane] * scale + offset);

        renormalise();
    }

    for (; k < count; ++k)
        fold (0, values[k] * scale + offset);

    // ln 2 in two parts (as libm splits it), so that exponent x ln 2 stays exact.
    constexpr double ln2High = 6.93147180369123816490e-01;
    constexpr double ln2Low = 1.90821492927058770002e-10;
    double sum = 0.0;

    for (int lane = 0; lane < lanes; ++lane)
    {
        const auto e = (double) exponent[lane];
        sum += std::log (mantissa[lane]) + (e * ln2High + e * ln2Low);
    }

    return sum;
}

} // namespace tonvo::analyzer
