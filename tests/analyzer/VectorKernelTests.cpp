#include "analyzer/core/TruePeakKernel.h"
#include "analyzer/core/TruePeakMeter.h"
#include "analyzer/spectral/SpectralKernels.h"
#include "TestSignals.h"

#include <hwy/targets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// The engine's inner loops run on whichever vector unit the processor has. Each test
// forces every instruction set this build carries and the processor can run, one after
// the other, and checks it against the loop written out plainly here. (This file is
// compiled without fused multiply-adds, as the engine is.)

using tonvo::analyzer::TruePeakMeter;
namespace SpectralKernels = tonvo::analyzer::SpectralKernels;
namespace signals = tonvo::test::signals;

namespace
{
    /** Runs `body` once per instruction set, with that set forced; restores the processor's own. */
    template <typename Body>
    void forEveryInstructionSet (Body&& body)
    {
        const auto targets = hwy::SupportedAndGeneratedTargets();
        ASSERT_FALSE (targets.empty());

        for (const auto target : targets)
        {
            hwy::SetSupportedTargetsForTest (target);
            tonvo::analyzer::chooseTruePeakKernel();
            SpectralKernels::choose();
            body (std::string (hwy::TargetName (target)));
        }

        hwy::SetSupportedTargetsForTest (0);
        tonvo::analyzer::chooseTruePeakKernel();
        SpectralKernels::choose();
    }

    /** The interpolator as written: per input sample from the 12th on, four phases of
        12 taps, oldest sample first, one product and eleven additions. */
    float plainTruePeak (const std::vector<float>& x)
    {
        const auto& taps = TruePeakMeter::coefficients();
        float peak = 0.0f;

        for (std::size_t t = 11; t < x.size(); ++t)
        {
            for (const auto& phase : taps)
            {
                float y = x[t - 11] * phase[11];

                for (int k = 1; k < 12; ++k)
                    y += x[t - 11 + (std::size_t) k] * phase[(std::size_t) (11 - k)];

                peak = std::max (peak, std::abs (y));
            }
        }

        return peak;
    }
}

TEST (VectorKernels, TruePeakIsTheSameOnEveryInstructionSet)
{
    const auto left = signals::whiteNoise (8000, 0.4, 31);
    const auto right = signals::whiteNoise (8000, 0.4, 32);

    // The taps oldest first, phase after phase, as the kernel takes them.
    std::vector<float> timeOrdered;

    for (const auto& phase : TruePeakMeter::coefficients())
        for (int k = 11; k >= 0; --k)
            timeOrdered.push_back (phase[(std::size_t) k]);

    forEveryInstructionSet ([&] (const std::string& target)
    {
        // The kernel alone over short stretches: every output in a stretch may be the
        // largest, so a wrong rounding anywhere shows.
        for (int start = 0; start < 600; ++start)
        {
            const int outputs = 1 + start % 37;
            const std::vector<float> stretch (left.begin() + start, left.begin() + start + outputs + 11);
            ASSERT_EQ (tonvo::analyzer::largestInterpolatedMagnitude (stretch.data(), outputs, timeOrdered.data()),
                       plainTruePeak (stretch)) << target << " from " << start << ", " << outputs << " outputs";
        }

        // The meter over runs that end inside a vector, on one, and that are shorter
        // than the filter's history.
        TruePeakMeter meter;
        meter.prepare (4800);
        std::size_t done = 0;

        for (const int length : { 1, 5, 11, 12, 13, 63, 64, 65, 511, 4800 })
        {
            meter.process (left.data() + done, right.data() + done, 2, length);
            done += (std::size_t) length;

            const std::vector<float> l (left.begin(), left.begin() + (std::ptrdiff_t) done);
            const std::vector<float> r (right.begin(), right.begin() + (std::ptrdiff_t) done);
            EXPECT_EQ (meter.peak(), std::max (plainTruePeak (l), plainTruePeak (r))) << target << " after " << done;
        }
    });
}

TEST (VectorKernels, SpectraAccumulateAsWrittenOnEveryInstructionSet)
{
    // Bin counts below, at and past a vector's width, and the engine's own.
    for (const int bins : { 1, 2, 7, 9, 33, 4097 })
    {
        const auto leftSpectrum = signals::whiteNoise ((std::size_t) bins * 2, 100.0, 41);
        const auto rightSpectrum = signals::whiteNoise ((std::size_t) bins * 2, 100.0, 42);
        const auto start = signals::whiteNoise ((std::size_t) bins, 1.0, 43);

        // The plain per-bin arithmetic on sums that already hold something.
        std::vector<double> mean (bins), left (bins), right (bins), cross (bins), frame (bins);
        double largestFrame = 0.0, largestMean = 0.0;

        for (int k = 0; k < bins; ++k)
        {
            const double lr = leftSpectrum[2 * (std::size_t) k], li = leftSpectrum[2 * (std::size_t) k + 1];
            const double rr = rightSpectrum[2 * (std::size_t) k], ri = rightSpectrum[2 * (std::size_t) k + 1];
            const double pl = lr * lr + li * li, pr = rr * rr + ri * ri, p = 0.5 * (pl + pr);
            const double s = std::abs (start[(std::size_t) k]);
            mean[(std::size_t) k] = s + p;
            left[(std::size_t) k] = s + pl;
            right[(std::size_t) k] = s + pr;
            cross[(std::size_t) k] = s + (lr * rr + li * ri);
            frame[(std::size_t) k] = p;
            largestFrame = std::max (largestFrame, p);

            if (k > 0)
                largestMean = std::max (largestMean, s + p);
        }

        forEveryInstructionSet ([&] (const std::string& target)
        {
            std::vector<double> m (bins), l (bins), r (bins), c (bins), f (bins);

            for (int k = 0; k < bins; ++k)
                m[(std::size_t) k] = l[(std::size_t) k] = r[(std::size_t) k] = c[(std::size_t) k] = std::abs (start[(std::size_t) k]);

            const auto largest = SpectralKernels::accumulateSpectra (leftSpectrum.data(), rightSpectrum.data(), bins,
                                                                     m.data(), l.data(), r.data(), c.data(), f.data());
            EXPECT_EQ (m, mean) << target << ", " << bins << " bins";
            EXPECT_EQ (l, left) << target;
            EXPECT_EQ (r, right) << target;
            EXPECT_EQ (c, cross) << target;
            EXPECT_EQ (f, frame) << target;
            EXPECT_EQ (largest.framePower, largestFrame) << target;
            EXPECT_EQ (largest.meanPowerSum, largestMean) << target;
        });
    }
}

TEST (VectorKernels, WindowingAndSumsOnEveryInstructionSet)
{
    const int n = 1024;
    const auto ringLeft = signals::whiteNoise (n, 0.3, 51);
    const auto ringRight = signals::whiteNoise (n, 0.3, 52);
    const auto window = signals::whiteNoise (n, 1.0, 53);

    // Powers of a spectrum, from 1e-30 to about 1e7, as the flatness sees them.
    std::vector<double> powers (9000);

    for (std::size_t k = 0; k < powers.size(); ++k)
        powers[k] = std::pow (10.0, -30.0 + 37.0 * (double) ((k * 7919) % 9001) / 9000.0);

    forEveryInstructionSet ([&] (const std::string& target)
    {
        for (const int oldest : { 0, 1, 333, n - 1 })
        {
            std::vector<float> outLeft (n), outRight (n);
            const double power = SpectralKernels::windowRing (ringLeft.data(), ringRight.data(), n, oldest,
                                                              window.data(), outLeft.data(), outRight.data());
            double expectedPower = 0.0;

            for (int i = 0; i < n; ++i)
            {
                const auto source = (std::size_t) ((oldest + i) % n);
                ASSERT_EQ (outLeft[(std::size_t) i], ringLeft[source] * window[(std::size_t) i]) << target << " oldest " << oldest;
                ASSERT_EQ (outRight[(std::size_t) i], ringRight[source] * window[(std::size_t) i]) << target;
                const double l = ringLeft[(std::size_t) i], r = ringRight[(std::size_t) i];
                expectedPower += 0.5 * (l * l + r * r);
            }

            EXPECT_NEAR (power, expectedPower, 1e-12 * expectedPower) << target;
        }

        // Counts below a vector, across the renormalisation of the mantissa product,
        // and with a tail; any first index.
        for (const int count : { 1, 3, 17, 257, 2049, 9000 })
        {
            for (const int first : { 0, 5 })
            {
                const int end = std::min (count + first, (int) powers.size());
                long double plainSum = 0.0L;
                double plainLogs = 0.0;

                for (int k = first; k < end; ++k)
                {
                    plainSum += powers[(std::size_t) k];
                    plainLogs += std::log (powers[(std::size_t) k] * 0.25 + 1e-30);
                }

                EXPECT_NEAR (SpectralKernels::sum (powers.data(), first, end), (double) plainSum, 1e-14 * (double) plainSum)
                    << target << ", " << count << " values";
                EXPECT_NEAR (SpectralKernels::sumOfLogs (powers.data() + first, end - first, 0.25, 1e-30), plainLogs,
                             1e-11 * std::abs (plainLogs)) << target << ", " << count << " logarithms";
            }
        }
    });
}
