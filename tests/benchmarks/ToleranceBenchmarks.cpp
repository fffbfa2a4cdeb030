// The tolerance lookups resolve their profile anew on every call (nothing is cached,
// so a reload takes effect at once). These measure what that costs on the built-in
// document: the text prompts make a few hundred such calls per request.

#include "evidence/tolerances/GenreTolerancesAdapter.h"
#include "evidence/tolerances/GenreToleranceStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::ToleranceQuery;

namespace
{
    /** A store holding the built-in document, whatever replacement file this user has. */
    GenreToleranceStore& builtInStore()
    {
        static GenreToleranceStore store;
        static const bool loaded = []
        {
            ::setenv ("XDG_CONFIG_HOME", "/nonexistent/tonvo-benchmarks", 1);
            store.load();
            return true;
        }();
        (void) loaded;
        return store;
    }

    void resolveByNeighbour (benchmark::State& state)
    {
        auto& store = builtInStore();

        for (auto _ : state)
            benchmark::DoNotOptimize (store.resolveProfile ("Trap", "bass"));
    }

    void describeFromFamily (benchmark::State& state)
    {
        auto& store = builtInStore();

        for (auto _ : state)
            benchmark::DoNotOptimize (store.describeMetricRange ("Techno", "piano", "decay_ms", 900.0, 0));
    }

    void bandBlockOfTheMaster (benchmark::State& state)
    {
        auto& store = builtInStore();
        const std::array<float, 7> levels { -16.5f, -18.0f, -23.0f, -22.0f, -26.0f, -30.0f, -28.0f };

        for (auto _ : state)
            benchmark::DoNotOptimize (store.bandBalanceVerdictsBlock ("Pop", levels, -12.0f, "master"));
    }

    void providerToleranceOfABand (benchmark::State& state)
    {
        tonvo::evidence::GenreTolerancesAdapter provider (builtInStore());
        provider.initialise();
        const ToleranceQuery query { "Tech House", "kick", "sub" };

        for (auto _ : state)
            benchmark::DoNotOptimize (provider.tolerance (query));
    }
}

BENCHMARK (resolveByNeighbour);
BENCHMARK (describeFromFamily);
BENCHMARK (bandBlockOfTheMaster);
BENCHMARK (providerToleranceOfABand);
