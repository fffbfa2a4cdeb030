#include "platform/trace/TraceRing.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::TraceHop;
using tonvo::platform::TraceRing;

// The Reader logs up to 18 records per audio block while tracing is on, and one flag
// test per record while it is off: these show what that costs.
static void BM_LogMetricWhileTracingIsOff (benchmark::State& state)
{
    auto ring = std::make_unique<TraceRing>();
    double value = -14.5;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (ring->logMetric (TraceHop::PRODUCER, 1, 1, "chip:4", "integrated_lufs", "LUFS", value, 2));
        value += 0.001;
    }
}
BENCHMARK (BM_LogMetricWhileTracingIsOff);

static void BM_LogMetricWhileTracing (benchmark::State& state)
{
    auto ring = std::make_unique<TraceRing>();
    ring->setEnabled (true);
    ring->setGenerationFilter (true, 1);
    std::vector<ChainTraceRecord> drained (TraceRing::capacity);
    double value = -14.5;
    int sinceDrain = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (ring->logMetric (TraceHop::PRODUCER, 1, 1, "chip:4", "integrated_lufs", "LUFS", value, 2));
        value += 0.001;

        // Drained as the Reader's timer would, so the ring never runs full.
        if (++sinceDrain == 1024)
        {
            state.PauseTiming();
            ring->drainReady (drained);
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK (BM_LogMetricWhileTracing);

static void BM_DrainAFullRing (benchmark::State& state)
{
    auto ring = std::make_unique<TraceRing>();
    ring->setEnabled (true);
    ring->setGenerationFilter (false, 0);
    std::vector<ChainTraceRecord> drained (TraceRing::capacity);
    ChainTraceRecord record;
    record.setSource ("chip:4");

    for (auto _ : state)
    {
        state.PauseTiming();
        ring->reset();

        for (std::size_t i = 0; i < TraceRing::capacity; ++i)
            ring->push (record);

        state.ResumeTiming();
        benchmark::DoNotOptimize (ring->drainReady (drained));
    }
}
BENCHMARK (BM_DrainAFullRing)->Unit (benchmark::kMicrosecond);
