#pragma once

#include "platform/NumberText.h"
#include "processor/ReportTolerances.h"

#include <atomic>
#include <map>

namespace tonvo::test
{

//==============================================================================
/** A tolerance store that answers with its own arguments, so a golden text shows which
    genre, stem type, key, value and decimals each line asked for:
    " <genre|stemType|key|value|decimals>" (the value in the general form). Stem types
    come from a table of names; other names have none. */
struct EchoTolerances final : processor::ReportTolerances
{
    juce::String describeMetricRange (const juce::String& genre, const juce::String& stemType,
                                      const juce::String& metricKey, double value, int decimals) const override
    {
        lookups.fetch_add (1);
        return " <" + genre + "|" + stemType + "|" + metricKey + "|"
             + juce::String (platform::NumberText::general (value)) + "|" + juce::String (decimals) + ">";
    }

    juce::String stemTypeFor (const juce::String& stemName) const override
    {
        const auto found = stemTypes.find (stemName);
        return found != stemTypes.end() ? found->second : juce::String();
    }

    std::map<juce::String, juce::String> stemTypes;     ///< stem name -> stem type
    mutable std::atomic<int> lookups { 0 };             ///< describeMetricRange calls
};

} // namespace tonvo::test
