/*
 * Times one double-to-text conversion per iteration, changing the value after each so that the
 * calls do not all format the same number.
 */
#include "platform/NumberText.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using tonvo::platform::NumberText;

// Reports format thousands of numbers; these show what the locale-proof forms cost
// against the C library's printf.
static void BM_FixedOneDecimal (benchmark::State& state)
{
    double value = -14.23;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (NumberText::fixed (value, 1));
        value += 0.01;
    }
}
BENCHMARK (BM_FixedOneDecimal);

static void BM_SnprintfOneDecimal (benchmark::State& state)
{
    // Same start, step and precision as BM_FixedOneDecimal, so the two timings compare directly.
    double value = -14.23;
    char buffer[64];

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (std::snprintf (buffer, sizeof (buffer), "%.1f", value));
        value += 0.01;
    }
}
BENCHMARK (BM_SnprintfOneDecimal);

static void BM_G17 (benchmark::State& state)
{
    double value = 0.1;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (NumberText::g17 (value));
        // Changes the low digits while the magnitude drifts slowly: a million iterations take 0.1
        // to about 0.1105.
        value *= 1.0000001;
    }
}
BENCHMARK (BM_G17);
