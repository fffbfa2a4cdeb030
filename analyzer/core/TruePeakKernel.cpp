// Compiled once per instruction set by Highway's foreach_target; the processor's own
// is chosen at run time, so the build itself stays on the baseline.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "analyzer/core/TruePeakKernel.cpp"
#include <hwy/foreach_target.h>   // must precede highway.h
#include <hwy/highway.h>

#include "analyzer/core/TruePeakKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>

HWY_BEFORE_NAMESPACE();

namespace tonvo::analyzer::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

constexpr int taps = 12;
constexpr int phases = 4;

float LargestInterpolatedMagnitude (const float* x, int outputs, const float* t)
{
    int i = 0;
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    auto largest = hn::Zero (d);

    // Each phase's output: a product, then eleven additions, never fused, so that every
    // vector width (and the scalar tail) rounds alike.
    for (; i + lanes <= outputs; i += lanes)
    {
        auto y0 = hn::Mul (hn::LoadU (d, x + i), hn::Set (d, t[0 * taps]));
        auto y1 = hn::Mul (hn::LoadU (d, x + i), hn::Set (d, t[1 * taps]));
        auto y2 = hn::Mul (hn::LoadU (d, x + i), hn::Set (d, t[2 * taps]));
        auto y3 = hn::Mul (hn::LoadU (d, x + i), hn::Set (d, t[3 * taps]));

        for (int k = 1; k < taps; ++k)
        {
            const auto v = hn::LoadU (d, x + i + k);
            y0 = hn::Add (y0, hn::Mul (v, hn::Set (d, t[0 * taps + k])));
            y1 = hn::Add (y1, hn::Mul (v, hn::Set (d, t[1 * taps + k])));
            y2 = hn::Add (y2, hn::Mul (v, hn::Set (d, t[2 * taps + k])));
            y3 = hn::Add (y3, hn::Mul (v, hn::Set (d, t[3 * taps + k])));
        }

        largest = hn::Max (largest, hn::Max (hn::Max (hn::Abs (y0), hn::Abs (y1)),
                                             hn::Max (hn::Abs (y2), hn::Abs (y3))));
    }

    float peak = hn::GetLane (hn::MaxOfLanes (d, largest));

    for (; i < outputs; ++i)
    {
        for (int p = 0; p < phases; ++p)
        {
            float y = x[i] * t[p * taps];

            for (int k = 1; k < taps; ++k)
                y += x[i + k] * t[p * taps + k];

            peak = std::max (peak, std::abs (y));
        }
    }

    return peak;
}

} // namespace tonvo::analyzer::HWY_NAMESPACE

HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tonvo::analyzer
{

namespace
{
    constexpr int taps = 12;
    constexpr int phases = 4;

    // A processor without SSSE3 would get Highway's lane-by-lane emulation, slower than
    // the baseline's own vector code; this plain form is what the compiler vectorises.
    std::atomic<bool> useBaselineKernel { false };

    float baselineLargest (const float* x, int outputs, const float* t) noexcept
    {
        constexpr int block = 64;
        float largest[block] = {};
        float y[block];
        int i = 0;

        for (; i + block <= outputs; i += block)
        {
            for (int p = 0; p < phases; ++p)
            {
                for (int j = 0; j < block; ++j)
                    y[j] = x[i + j] * t[p * taps];

                for (int k = 1; k < taps; ++k)
                    for (int j = 0; j < block; ++j)
                        y[j] += x[i + j + k] * t[p * taps + k];

                for (int j = 0; j < block; ++j)
                    largest[j] = std::max (largest[j], std::abs (y[j]));
            }
        }

        float peak = *std::max_element (largest, largest + block);

        for (; i < outputs; ++i)
        {
            for (int p = 0; p < phases; ++p)
            {
                float out = x[i] * t[p * taps];

                for (int k = 1; k < taps; ++k)
                    out += x[i + k] * t[p * taps + k];

                peak = std::max (peak, std::abs (out));
            }
        }

        return peak;
    }
}

HWY_EXPORT (LargestInterpolatedMagnitude);

float largestInterpolatedMagnitude (const float* samples, int outputs, const float* timeOrderedTaps) noexcept
{
    if (outputs <= 0)
        return 0.0f;

    if (useBaselineKernel.load (std::memory_order_relaxed))
        return baselineLargest (samples, outputs, timeOrderedTaps);

    return HWY_DYNAMIC_DISPATCH (LargestInterpolatedMagnitude) (samples, outputs, timeOrderedTaps);
}

void chooseTruePeakKernel() noexcept
{
    // The processor is looked up once (CPUID, no system call) and kept by Highway.
    const auto supported = hwy::SupportedTargets() & HWY_TARGETS;
    const auto best = supported & -supported;
    useBaselineKernel.store (best == 0 || best == HWY_EMU128 || best == HWY_SCALAR, std::memory_order_relaxed);

    const float silence[taps] = {};
    const float noTaps[taps * phases] = {};
    (void) largestInterpolatedMagnitude (silence, 1, noTaps);
}

} // namespace tonvo::analyzer
#endif
