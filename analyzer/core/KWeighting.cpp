#include "analyzer/core/KWeighting.h"

#include <cmath>
#include <numbers>

namespace tonvo::analyzer
{

KWeighting KWeighting::published48k() noexcept
{
    KWeighting k;
    k.shelf = { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    k.highPass = { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
    return k;
}

KWeighting KWeighting::designed (double sampleRate) noexcept
{
    // The analogue prototypes behind the published table. The Audio EQ Cookbook forms
    // without prewarping land the 1 kHz reference about 0.26 LU low at 44.1 kHz, so
    // both stages are mapped with the prewarped bilinear transform instead.
    constexpr double shelfHz = 1681.974450955533;
    constexpr double shelfGainDb = 3.999843853973347;
    constexpr double shelfQ = 0.7071752369554196;
    // The shelf's mid-band gain is not exactly the square root of its top gain;
    // this exponent is what reproduces the published stage-1 zeros to 1e-12.
    constexpr double shelfMidGainExponent = 0.4996667741545416;
    constexpr double highPassHz = 38.13547087602444;
    constexpr double highPassQ = 0.5003270373253953;

    KWeighting k;

    {
        const double K = std::tan (std::numbers::pi * shelfHz / sampleRate);
        const double vh = std::pow (10.0, shelfGainDb / 20.0);
        const double vb = std::pow (vh, shelfMidGainExponent);
        const double a0 = 1.0 + K / shelfQ + K * K;
        k.shelf.b0 = (vh + vb * K / shelfQ + K * K) / a0;
        k.shelf.b1 = 2.0 * (K * K - vh) / a0;
        k.shelf.b2 = (vh - vb * K / shelfQ + K * K) / a0;
        k.shelf.a1 = 2.0 * (K * K - 1.0) / a0;
        k.shelf.a2 = (1.0 - K / shelfQ + K * K) / a0;
    }

    {
        // The published high-pass keeps the numerator 1, -2, 1 unnormalised.
        const double K = std::tan (std::numbers::pi * highPassHz / sampleRate);
        const double a0 = 1.0 + K / highPassQ + K * K;
        k.highPass.b0 = 1.0;
        k.highPass.b1 = -2.0;
        k.highPass.b2 = 1.0;
        k.highPass.a1 = 2.0 * (K * K - 1.0) / a0;
        k.highPass.a2 = (1.0 - K / highPassQ + K * K) / a0;
    }

    return k;
}

KWeighting KWeighting::forSampleRate (double sampleRate) noexcept
{
    return std::abs (sampleRate - 48000.0) <= 1.0 ? published48k() : designed (sampleRate);
}

} // namespace tonvo::analyzer
