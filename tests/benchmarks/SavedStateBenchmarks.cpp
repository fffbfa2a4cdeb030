#include "processor/TonvoAudioProcessor.h"
#include "tests/processor/PaddedSavedState.h"

#include <benchmark/benchmark.h>

// A restore of a state padded with attributes nobody reads (a damaged or hostile
// project), the real ones last: each key is found through a table built once, not by
// searching the attribute list; a state with far more attributes than the writer ever
// appends (60,000) is refused before it is parsed.
static void BM_RestorePaddedSavedState (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    TonvoAudioProcessor processor;
    const auto saved = tonvo::test::paddedSavedState ((int) state.range (0));

    for (auto _ : state)
        processor.setStateInformation (saved.getData(), (int) saved.getSize());

    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (BM_RestorePaddedSavedState)->Arg (0)->Arg (2'000)->Arg (6'000)->Arg (60'000)->Unit (benchmark::kMillisecond);
