#pragma once

#include "platform/NumberText.h"
#include "prompts/PromptTolerances.h"

#include <map>
#include <string>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/** Tolerances that answer with their own arguments, so a golden text shows which
    genre, stem type, key, value and decimals each line asked for: a reading's range
    text is " <genre|stemType|key|value|decimals>" (the value in the general form). The
    ranges, thresholds and stem types a case needs are set by hand; everything else is
    missing, so the callers' own defaults apply. */
struct EchoPromptTolerances final : prompts::PromptTolerances
{
    static juce::String general (double value)      { return juce::String (platform::NumberText::general (value)); }

    juce::String stemTypeFor (const juce::String& channelName) const override
    {
        const auto found = stemTypes.find (channelName);
        return found != stemTypes.end() ? found->second : juce::String();
    }

    evidence::MetricTolerance metricTolerance (const juce::String& genre, const juce::String& stemType,
                                               const juce::String& metricKey) const override
    {
        asked.push_back ((genre + "|" + stemType + "|" + metricKey).toStdString());
        evidence::MetricTolerance tolerance;
        const auto found = ranges.find (metricKey);

        if (found != ranges.end())
            tolerance.range = found->second;

        return tolerance;
    }

    evidence::BandTolerances bandTolerances (const juce::String&, const juce::String&) const override { return bands; }
    evidence::ToleranceRange stemHierarchyRange (const juce::String&, const juce::String&) const override { return hierarchy; }

    juce::String describeMetricRange (const juce::String& genre, const juce::String& stemType,
                                      const juce::String& metricKey, double value, int decimals) const override
    {
        return " <" + genre + "|" + stemType + "|" + metricKey + "|" + general (value) + "|" + juce::String (decimals) + ">";
    }

    juce::String bandBalanceVerdictsBlock (const juce::String& genre, const std::array<float, 7>& levels,
                                           float referenceDb, const juce::String& stemType) const override
    {
        juce::String text = "<band balance " + genre + "|" + stemType + "|" + general (referenceDb) + "|";

        for (std::size_t band = 0; band < levels.size(); ++band)
            text << (band > 0 ? " " : "") << general (levels[band]);

        return text + ">\n";
    }

    juce::String masterToleranceBlock (const juce::String& genre) const override
    {
        return withMasterProfile ? "<master tolerances " + genre + ">\n" : juce::String();
    }

    juce::String mixingRulesBlock (const juce::String& genre) const override
    {
        return withMixingRules ? "<mixing rules " + genre + ">\n" : juce::String();
    }

    float antiPatternThreshold (const juce::String& key, float fallback) const override
    {
        const auto found = thresholds.find (key);
        return found != thresholds.end() ? found->second : fallback;
    }

    /** Sets the range metricTolerance answers for a key (any genre and stem type). */
    EchoPromptTolerances& withRange (const juce::String& key, float min, float max)
    {
        ranges[key] = evidence::ToleranceRange { min, max, (min + max) / 2.0f, true };
        return *this;
    }

    std::map<juce::String, evidence::ToleranceRange> ranges; ///< metric key -> range
    std::map<juce::String, float> thresholds;            ///< anti-pattern key -> number
    std::map<juce::String, juce::String> stemTypes;      ///< channel name -> stem type
    evidence::BandTolerances bands;                      ///< what bandTolerances answers
    evidence::ToleranceRange hierarchy;                  ///< what stemHierarchyRange answers
    bool withMasterProfile = true;                       ///< masterToleranceBlock answers
    bool withMixingRules = true;                         ///< mixingRulesBlock answers
    mutable std::vector<std::string> asked;              ///< "genre|stemType|key" per metricTolerance call
};

} // namespace tonvo::test
