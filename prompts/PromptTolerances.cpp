/*
 * Answers the prompt builders' tolerance questions by passing each one, arguments unchanged, to a
 * single store held by const reference. Nothing is cached or checked on the way, so two questions
 * asked for the same prompt can get answers from different documents if the store reloads between
 * them. Builders normally reach this through the shared object at the end, which is bound to the
 * process-wide store.
 */
#include "prompts/PromptTolerances.h"

#include "evidence/tolerances/GenreToleranceStore.h"

using tonvo::evidence::BandTolerances;
using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::MetricTolerance;
using tonvo::evidence::ToleranceRange;

namespace tonvo::prompts
{

juce::String StorePromptTolerances::stemTypeFor (const juce::String& channelName) const
{
    return store.stemTypeFor (channelName);
}

// Genre, stem type and key share one string type, so swapped arguments still compile; keep the
// order the store expects.
MetricTolerance StorePromptTolerances::metricTolerance (const juce::String& genre, const juce::String& stemType,
                                                        const juce::String& metricKey) const
{
    return store.metricTolerance (genre, stemType, metricKey);
}

BandTolerances StorePromptTolerances::bandTolerances (const juce::String& genre, const juce::String& stemType) const
{
    return store.bandTolerances (genre, stemType);
}

ToleranceRange StorePromptTolerances::stemHierarchyRange (const juce::String& genre, const juce::String& stemType) const
{
    return store.stemHierarchyRange (genre, stemType);
}

juce::String StorePromptTolerances::describeMetricRange (const juce::String& genre, const juce::String& stemType,
                                                         const juce::String& metricKey, double value, int decimals) const
{
    return store.describeMetricRange (genre, stemType, metricKey, value, decimals);
}

// Here the stem type comes last, after the levels and the reference, not straight after the genre.
juce::String StorePromptTolerances::bandBalanceVerdictsBlock (const juce::String& genre,
                                                              const std::array<float, 7>& bandLevelsDb,
                                                              float referenceDb, const juce::String& stemType) const
{
    return store.bandBalanceVerdictsBlock (genre, bandLevelsDb, referenceDb, stemType);
}

juce::String StorePromptTolerances::masterToleranceBlock (const juce::String& genre) const
{
    return store.masterToleranceBlock (genre);
}

juce::String StorePromptTolerances::mixingRulesBlock (const juce::String& genre) const
{
    return store.mixingRulesBlock (genre);
}

// The fallback travels with the key because the store decides when it applies.
float StorePromptTolerances::antiPatternThreshold (const juce::String& key, float fallback) const
{
    return store.antiPatternThreshold (key, fallback);
}

// The local static is initialised once even if several threads make the first call together, so
// all callers share one object.
const PromptTolerances& PromptTolerances::processWide()
{
    // Made on the first prompt, not at start-up: the store loads its document on first use.
    static const StorePromptTolerances tolerances (GenreToleranceStore::instance());
    return tolerances;
}

} // namespace tonvo::prompts
