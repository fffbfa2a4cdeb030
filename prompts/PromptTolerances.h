#pragma once

#include "evidence/tolerances/ToleranceTypes.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tonvo::evidence
{
class GenreToleranceStore;
}

namespace tonvo::prompts
{

//==============================================================================
/** What the prompt builders ask of the genre tolerance document: stem types, ranges,
    the comparison text after a reading, the genre's prompt blocks and the anti-pattern
    thresholds. The product passes processWide(); tests pass a store of their own (or a
    stand-in that answers with its arguments, so a golden text shows what each line
    asked for).

    Threads: the prompt builders run on the message thread; the store behind
    processWide() may be reloaded meanwhile and stays consistent per call.
*/
class PromptTolerances
{
public:
    virtual ~PromptTolerances() = default;

    /** The stem type a channel name stands for (the user's choice first); empty when none fits. */
    virtual juce::String stemTypeFor (const juce::String& channelName) const = 0;

    /** The range of one tolerance key of the genre's profile for the stem type ("master"
        for the master bus); not valid when the profile has none. */
    virtual evidence::MetricTolerance metricTolerance (const juce::String& genre, const juce::String& stemType,
                                                       const juce::String& metricKey) const = 0;

    /** The seven band ranges (band level minus active RMS, dB), Sub to Air. */
    virtual evidence::BandTolerances bandTolerances (const juce::String& genre, const juce::String& stemType) const = 0;

    /** The stem type's level range against the mix average in the genre's mixing rules. */
    virtual evidence::ToleranceRange stemHierarchyRange (const juce::String& genre, const juce::String& stemType) const = 0;

    /** The text appended after a reading (" | range ... -> IN ..."); empty when the key
        is not judged for the genre or has no range. */
    virtual juce::String describeMetricRange (const juce::String& genre, const juce::String& stemType,
                                              const juce::String& metricKey, double value, int decimals) const = 0;

    /** The band balance verdicts of seven band levels (dBFS) against a reference level; never empty. */
    virtual juce::String bandBalanceVerdictsBlock (const juce::String& genre, const std::array<float, 7>& bandLevelsDb,
                                                   float referenceDb, const juce::String& stemType) const = 0;

    /** The genre's master-bus tolerance block, or empty. */
    virtual juce::String masterToleranceBlock (const juce::String& genre) const = 0;

    /** The genre's cross-stem mixing-rules block, or empty. */
    virtual juce::String mixingRulesBlock (const juce::String& genre) const = 0;

    /** The document's number under the threshold key, or the fallback when the key is
        missing or not a number. */
    virtual float antiPatternThreshold (const juce::String& key, float fallback) const = 0;

    /** The process-wide genre tolerance store, loaded on its first use. */
    static const PromptTolerances& processWide();
};

//==============================================================================
/** The tolerances of one genre tolerance store (which must outlive this object). */
class StorePromptTolerances final : public PromptTolerances
{
public:
    explicit StorePromptTolerances (const evidence::GenreToleranceStore& storeToAsk) noexcept : store (storeToAsk) {}

    juce::String stemTypeFor (const juce::String& channelName) const override;
    evidence::MetricTolerance metricTolerance (const juce::String& genre, const juce::String& stemType,
                                               const juce::String& metricKey) const override;
    evidence::BandTolerances bandTolerances (const juce::String& genre, const juce::String& stemType) const override;
    evidence::ToleranceRange stemHierarchyRange (const juce::String& genre, const juce::String& stemType) const override;
    juce::String describeMetricRange (const juce::String& genre, const juce::String& stemType,
                                      const juce::String& metricKey, double value, int decimals) const override;
    juce::String bandBalanceVerdictsBlock (const juce::String& genre, const std::array<float, 7>& bandLevelsDb,
                                           float referenceDb, const juce::String& stemType) const override;
    juce::String masterToleranceBlock (const juce::String& genre) const override;
    juce::String mixingRulesBlock (const juce::String& genre) const override;
    float antiPatternThreshold (const juce::String& key, float fallback) const override;

private:
    const evidence::GenreToleranceStore& store;
};

} // namespace tonvo::prompts
