// Compiled once per instruction set by Highway's foreach_target; the processor's own
// is chosen at run time, so the build itself stays on the baseline.
#undef HWY_TARGET_INCLUDE
// Highway's foreach_target includes the file named here again for each further instruction set, so
// the path must lead back to this file. The #undef before it lets every pass define the name anew.
#define HWY_TARGET_INCLUDE "analyzer/spectral/SpectralKernels.cpp"
#include <hwy/foreach_target.h>   // must precede highway.h
#include <hwy/highway.h>

#include "analyzer/spectral/SpectralKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Opens the region in which the compiler may use the current target's instructions. It must be
// closed by HWY_AFTER_NAMESPACE, and the kernels must stay between the two.
HWY_BEFORE_NAMESPACE();

namespace tonvo::analyzer::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

//==============================================================================
double WindowRing (const float* ringLeft, const float* ringRight, int n, int oldest,
                   const float* window, float* outLeft, float* outRight)
{
    // The lane count is read at run time because some targets do not fix their vector length at
    // compile time.
    const hn::ScalableTag<float> df;
    const int lanes = (int) hn::Lanes (df);

    // Oldest sample first: ring[oldest..n) then ring[0..oldest).
    auto unroll = [&] (int from, int to, int ringStart)
    {
        // i is the position in the window and the outputs; ringStart + i - from is the matching
        // position in the ring.
        int i = from;

        for (; i + lanes <= to; i += lanes)
        {
            // The loads are unaligned because the run can start at whatever ring position holds
            // the oldest sample.
            const auto w = hn::LoadU (df, window + i);
            hn::StoreU (hn::Mul (hn::LoadU (df, ringLeft + ringStart + i - from), w), df, outLeft + i);
            hn::StoreU (hn::Mul (hn::LoadU (df, ringRight + ringStart + i - from), w), df, outRight + i);
        }

        for (; i < to; ++i)
        {
            outLeft[i] = ringLeft[ringStart + i - from] * window[i];
            outRight[i] = ringRight[ringStart + i - from] * window[i];
        }
    };

    // With n = 8 and oldest = 3, the first call maps ring 3..7 to outputs 0..4 and the second maps
    // ring 0..2 to outputs 5..7. With oldest = 0 the second run is empty.
    unroll (0, n - oldest, oldest);
    unroll (n - oldest, n, 0);

    // The power is taken from the ring itself, before the window, so it is the plain signal power.
    // Storage order does not matter to a sum, so no unrolling is needed here.
    const hn::ScalableTag<double> dd;
    const hn::Rebind<float, decltype (dd)> dh;   // as many floats as dd has doubles
    const int doubleLanes = (int) hn::Lanes (dd);
    const auto half = hn::Set (dd, 0.5);
    auto a = hn::Zero (dd), b = hn::Zero (dd);
    int i = 0;

    // Two separate sums let the additions overlap instead of each waiting for the last. They are
    // joined after the loop, and the scalar loop takes the samples that do not fill both vectors.
    for (; i + 2 * doubleLanes <= n; i += 2 * doubleLanes)
    {
        const auto l0 = hn::PromoteTo (dd, hn::LoadU (dh, ringLeft + i));
        const auto r0 = hn::PromoteTo (dd, hn::LoadU (dh, ringRight + i));
        const auto l1 = hn::PromoteTo (dd, hn::LoadU (dh, ringLeft + i + doubleLanes));
        const auto r1 = hn::PromoteTo (dd, hn::LoadU (dh, ringRight + i + doubleLanes));
        a = hn::Add (a, hn::Mul (half, hn::Add (hn::Mul (l0, l0), hn::Mul (r0, r0))));
        b = hn::Add (b, hn::Mul (half, hn::Add (hn::Mul (l1, l1), hn::Mul (r1, r1))));
    }

    double power = hn::GetLane (hn::SumOfLanes (dd, hn::Add (a, b)));

    for (; i < n; ++i)
    {
        const double l = ringLeft[i], r = ringRight[i];
        power += 0.5 * (l * l + r * r);
    }

    return power;
}

//==============================================================================
/** One bin at a time; also the reference every vector width matches. */
inline void AccumulateBin (const float* l, const float* r, int k, double* mean, double* left, double* right,
                           double* cross, double* frame)
{
    // Values are widened before they are multiplied: the product of two 24-bit float mantissas
    // fits a double's 53 bits, so only the additions round.
    const double leftRe = l[2 * k], leftIm = l[2 * k + 1];
    const double rightRe = r[2 * k], rightIm = r[2 * k + 1];
    const double pl = leftRe * leftRe + leftIm * leftIm;
    const double pr = rightRe * rightRe + rightIm * rightIm;
    // For left = 3 + 4i and right = 1 + 0i, pl is 25, pr is 1, p is 13 and the cross term is 3.
    const double p = 0.5 * (pl + pr);
    mean[k] += p;
    left[k] += pl;
    right[k] += pr;
    // The cross term is signed: it falls when the channels oppose each other in this bin, while
    // the power sums can only grow.
    cross[k] += leftRe * rightRe + leftIm * rightIm;
    frame[k] = p;
}

// Needs at least one bin, since bin 0 is handled without a check. The accumulators are updated in
// place, and largest receives two values.
void AccumulateSpectra (const float* l, const float* r, int bins, double* mean, double* left, double* right,
                        double* cross, double* frame, double* largest)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<float, decltype (d)> df;   // as many floats as d has doubles
    const int lanes = (int) hn::Lanes (d);
    const auto half = hn::Set (d, 0.5);
    auto largestFrame = hn::Zero (d), largestMean = hn::Zero (d);

    // Bin 0 takes no part in the largest accumulated power.
    AccumulateBin (l, r, 0, mean, left, right, cross, frame);
    // Bin 0 counts towards the frame's largest power, but its accumulated power is left out of
    // meanMax.
    double frameMax = frame[0];
    int k = 1;

    for (; k + lanes <= bins; k += lanes)
    {
        hn::Vec<decltype (df)> leftReF, leftImF, rightReF, rightImF;
        // Splits re, im, re, im... into one vector of real and one of imaginary parts. Each bin
        // takes two floats, hence the offset 2 * k.
        hn::LoadInterleaved2 (df, l + 2 * k, leftReF, leftImF);
        hn::LoadInterleaved2 (df, r + 2 * k, rightReF, rightImF);

        const auto leftRe = hn::PromoteTo (d, leftReF), leftIm = hn::PromoteTo (d, leftImF);
        const auto rightRe = hn::PromoteTo (d, rightReF), rightIm = hn::PromoteTo (d, rightImF);
        const auto pl = hn::Add (hn::Mul (leftRe, leftRe), hn::Mul (leftIm, leftIm));
        const auto pr = hn::Add (hn::Mul (rightRe, rightRe), hn::Mul (rightIm, rightIm));
        const auto p = hn::Mul (half, hn::Add (pl, pr));
        const auto c = hn::Add (hn::Mul (leftRe, rightRe), hn::Mul (leftIm, rightIm));
        // Kept in a variable because the maximum below must see the accumulator with this frame
        // already added.
        const auto m = hn::Add (hn::LoadU (d, mean + k), p);

        hn::StoreU (m, d, mean + k);
        hn::StoreU (hn::Add (hn::LoadU (d, left + k), pl), d, left + k);
        hn::StoreU (hn::Add (hn::LoadU (d, right + k), pr), d, right + k);
        hn::StoreU (hn::Add (hn::LoadU (d, cross + k), c), d, cross + k);
        hn::StoreU (p, d, frame + k);
        largestFrame = hn::Max (largestFrame, p);
        largestMean = hn::Max (largestMean, m);
    }

    // If no full vector fitted, both maxima are still zero and the scalar loop supplies the
    // values.
    frameMax = std::max (frameMax, hn::GetLane (hn::MaxOfLanes (d, largestFrame)));
    double meanMax = hn::GetLane (hn::MaxOfLanes (d, largestMean));

    for (; k < bins; ++k)
    {
        AccumulateBin (l, r, k, mean, left, right, cross, frame);
        frameMax = std::max (frameMax, frame[k]);
        meanMax = std::max (meanMax, mean[k]);
    }

    // The order is fixed: accumulateSpectra reads slot 0 as the frame power and slot 1 as the
    // accumulated power.
    largest[0] = frameMax;
    largest[1] = meanMax;
}

//==============================================================================
double Sum (const double* values, int first, int end)
{
    const hn::ScalableTag<double> d;
    const int lanes = (int) hn::Lanes (d);
    auto a = hn::Zero (d), b = hn::Zero (d);
    int k = first;

    // With first = 3, end = 14 and 4 lanes, one round adds 3..10 and the scalar loop adds 11..13.
    for (; k + 2 * lanes <= end; k += 2 * lanes)
    {
        a = hn::Add (a, hn::LoadU (d, values + k));
        b = hn::Add (b, hn::LoadU (d, values + k + lanes));
    }

    double sum = hn::GetLane (hn::SumOfLanes (d, hn::Add (a, b)));

    for (; k < end; ++k)
        sum += values[k];

    return sum;
}

//==============================================================================
double SumOfLogs (const double* values, int count, double scale, double offset)
{
    // Each value is split into m x 2^e with m in [1, 2). The logarithm of the whole product is
    // then ln of the multiplied mantissas plus the summed exponents times ln 2.
    const hn::ScalableTag<double> d;
    const hn::RebindToUnsigned<decltype (d)> du;
    const int lanes = (int) hn::Lanes (d);
    // A block after the first starts with a carried mantissa below 2, so its product stays below
    // 2^257, far under the double limit near 2^1024.
    constexpr int renormaliseEvery = 256;   // mantissas below 2 stay below 2^256

    const auto mantissaBits = hn::Set (du, 0x000fffffffffffffull);
    const auto exponentOfOne = hn::Set (du, 0x3ff0000000000000ull);
    const auto scaleV = hn::Set (d, scale), offsetV = hn::Set (d, offset);

    auto mantissa = hn::Set (d, 1.0);
    auto biasedExponents = hn::Zero (du);   // sums of biased exponents: no lane ever holds 2^64 of them
    std::int64_t folded = 0;                // values folded per lane, for the bias

    auto fold = [&] (auto v)
    {
        const auto bits = hn::BitCast (du, v);
        // The shift leaves the biased exponent only if the sign bit is clear, which is why terms
        // must be positive. For 12 = 1.5 x 2^3 it adds 1026 and multiplies the mantissa by 1.5.
        biasedExponents = hn::Add (biasedExponents, hn::ShiftRight<52> (bits));
        mantissa = hn::Mul (mantissa, hn::BitCast (d, hn::Or (hn::And (bits, mantissaBits), exponentOfOne)));
    };

    int k = 0;

    while (k + lanes <= count)
    {
        // Stops at the last full vector or after 256 folds, whichever comes first. With count =
        // 1030 and 4 lanes the blocks end at 1024 and 1028, leaving two values for the scalar
        // loop.
        const int end = std::min (count - (count - k) % lanes, k + lanes * renormaliseEvery);

        for (; k < end; k += lanes)
        {
            fold (hn::Add (hn::Mul (hn::LoadU (d, values + k), scaleV), offsetV));
            ++folded;
        }

        // Folding the product into a fresh mantissa of 1 moves its exponent into the integer sum.
        // This adds one more bias of 1023, so it must be counted in folded too.
        const auto product = mantissa;
        mantissa = hn::Set (d, 1.0);
        fold (product);
        ++folded;
    }

    // The lanes, then the rest, in scalar.
    alignas (64) double mantissas[HWY_MAX_BYTES / sizeof (double)];
    // Sized for the widest vector Highway may use; only the first `lanes` entries are filled and
    // read.
    alignas (64) std::uint64_t exponents[HWY_MAX_BYTES / sizeof (double)];
    hn::Store (mantissa, d, mantissas);
    hn::Store (biasedExponents, du, exponents);

    // ln 2 in two parts (as libm splits it), so that exponent x ln 2 stays exact.
    constexpr double ln2High = 6.93147180369123816490e-01;
    constexpr double ln2Low = 1.90821492927058770002e-10;
    double sum = 0.0;

    for (int lane = 0; lane < lanes; ++lane)
    {
        // Takes off one bias per fold. Folding 12, 0.5 and then their mantissa product 1.5 gives
        // 1026 + 1022 + 1023 = 3071; less 3 x 1023 that is 2, and ln 1.5 + 2 ln 2 = ln 6.
        const auto e = (double) ((std::int64_t) exponents[lane] - 1023 * folded);
        sum += std::log (mantissas[lane]) + (e * ln2High + e * ln2Low);
    }

    for (; k < count; ++k)
        sum += std::log (values[k] * scale + offset);

    return sum;
}

} // namespace tonvo::analyzer::HWY_NAMESPACE

HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace tonvo::analyzer::SpectralKernels
{

// Builds the table of per-target versions that HWY_DYNAMIC_DISPATCH picks from. It belongs under
// HWY_ONCE, since the table and the public functions may be defined only once.
HWY_EXPORT (WindowRing);
HWY_EXPORT (AccumulateSpectra);
HWY_EXPORT (Sum);
HWY_EXPORT (SumOfLogs);

void choose() noexcept
{
    // The range must hold a value: sum returns early on an empty one and would never reach the
    // dispatch that makes the choice.
    const double one = 1.0;
    (void) sum (&one, 0, 1);
}

double windowRing (const float* ringLeft, const float* ringRight, int n, int oldest,
                   const float* window, float* outLeft, float* outRight) noexcept
{
    return HWY_DYNAMIC_DISPATCH (WindowRing) (ringLeft, ringRight, n, oldest, window, outLeft, outRight);
}

Largest accumulateSpectra (const float* leftSpectrum, const float* rightSpectrum, int bins, double* meanPower,
                           double* leftPower, double* rightPower, double* crossPower, double* framePower) noexcept
{
    double largest[2] {};
    HWY_DYNAMIC_DISPATCH (AccumulateSpectra) (leftSpectrum, rightSpectrum, bins, meanPower, leftPower, rightPower,
                                              crossPower, framePower, largest);
    return { largest[0], largest[1] };
}

double sum (const double* values, int first, int end) noexcept
{
    // An empty or reversed range gives 0 without entering the kernel.
    return end > first ? HWY_DYNAMIC_DISPATCH (Sum) (values, first, end) : 0.0;
}

double sumOfLogs (const double* values, int count, double scale, double offset) noexcept
{
    return count > 0 ? HWY_DYNAMIC_DISPATCH (SumOfLogs) (values, count, scale, offset) : 0.0;
}

} // namespace tonvo::analyzer::SpectralKernels
#endif
