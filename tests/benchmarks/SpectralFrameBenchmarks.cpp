#include "analyzer/spectral/SpectralAnalyser.h"
#include "analyzer/MeasurementCoreV2.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using tonvo::analyzer::MeasurementCoreV2;

using tonvo::analyzer::SpectralAnalyser;

namespace
{
    std::vector<float> noise (std::size_t length)
    {
        std::mt19937 generator (1);
        std::normal_distribution<float> normal (0.0f, 0.1f);
        std::vector<float> out (length);

        for (auto& x : out)
            x = normal (generator);

        return out;
    }
}

// One hop of the audio thread at the defaults (48 kHz, FFT 8192, hop 4096): 4096 ring
// writes and one spectral frame (window, FFT, split, accumulation, pitch tracking),
// with and without the per-frame ERB levels the frame callback needs.
static void BM_SpectralHop (benchmark::State& state)
{
    SpectralAnalyser analyser;
    analyser.prepare (48000.0, {});
    analyser.setErbLevelsEnabled (state.range (0) != 0);

    const auto input = noise (1 << 16);
    std::size_t position = 0;

    for (std::size_t i = 0; i < 8192; ++i)
        analyser.pushSample (input[i], input[i]);

    for (auto _ : state)
    {
        bool accepted = false;

        for (int i = 0; i < analyser.getHopSize(); ++i)
        {
            const float x = input[position];
            position = (position + 1) & (input.size() - 1);
            accepted |= analyser.pushSample (x, -x);
        }

        benchmark::DoNotOptimize (accepted);
    }

    state.SetItemsProcessed (state.iterations());
    state.SetLabel ("frames");
}
BENCHMARK (BM_SpectralHop)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The band metrics, resonance search and pitch results one snapshot refresh derives
// from the accumulators (ten times a second on the audio thread, once per frame more).
static void BM_SpectralSnapshotFields (benchmark::State& state)
{
    SpectralAnalyser analyser;
    analyser.prepare (48000.0, {});

    for (float x : noise (48000))
        analyser.pushSample (x, x);

    MeasurementCoreV2::Snapshot snapshot;

    for (auto _ : state)
    {
        analyser.writeSpectralFields (snapshot, true);
        benchmark::DoNotOptimize (snapshot.spectralFlatness);
    }
}
BENCHMARK (BM_SpectralSnapshotFields)->Unit (benchmark::kMicrosecond);
