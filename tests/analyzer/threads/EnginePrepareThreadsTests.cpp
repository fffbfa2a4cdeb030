#include "tests/analyzer/EngineTestSignals.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using tonvo::analyzer::MeasurementCoreV2;

// Engines are prepared on whatever thread owns them: a Reader's on the host's, the
// offline analyses' on background threads, at the same time. The FFT plans they make
// there must not trip over each other, and every engine must measure as if alone.
TEST (EnginePrepareThreads, EnginesPreparedTogetherMeasureAsIfAlone)
{
    constexpr int threadCount = 8;
    const int fftSizes[] = { 1024, 2048, 4096, 8192 };
    const auto signal = tonvo::test::noise (-20.0, 1.0, 48000.0, true, 71);

    auto measure = [&] (int fftSize)
    {
        MeasurementCoreV2::Config config;
        config.fftSize = fftSize;
        config.hopSize = fftSize / 2;
        return tonvo::test::measure (signal, 48000.0, config);
    };

    std::vector<MeasurementCoreV2::Snapshot> alone;

    for (int fftSize : fftSizes)
        alone.push_back (measure (fftSize));

    std::vector<MeasurementCoreV2::Snapshot> together (threadCount * 4);
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&, t]
        {
            for (int round = 0; round < 4; ++round)
                together[(std::size_t) (t * 4 + round)] = measure (fftSizes[(t + round) % 4]);
        });

    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < threadCount; ++t)
    {
        for (int round = 0; round < 4; ++round)
        {
            const auto& expected = alone[(std::size_t) ((t + round) % 4)];
            const auto& s = together[(std::size_t) (t * 4 + round)];
            EXPECT_EQ (s.spectralFrames, expected.spectralFrames);
            EXPECT_EQ (s.spectralFlatness, expected.spectralFlatness);
            EXPECT_EQ (s.bandFraction, expected.bandFraction);
            EXPECT_EQ (s.signalFingerprint, expected.signalFingerprint);
        }
    }
}
