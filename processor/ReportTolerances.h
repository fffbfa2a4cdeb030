#pragma once

#include <juce_core/juce_core.h>

namespace tonvo::processor
{

//==============================================================================
/** What the report texts ask of the genre tolerances: the comparison text that follows
    a reading, and the stem type a stem's name stands for. The reports ask the
    process-wide tolerance store; tests hand them a store of their own to see exactly
    what each line asked for.

    Threads: called from whichever thread builds a report (often a background job),
    so an implementation must be safe to call from several threads at once.
*/
class ReportTolerances
{
public:
    virtual ~ReportTolerances() = default;

    /** The text appended to a reading of the metric (empty when there is none). */
    virtual juce::String describeMetricRange (const juce::String& genre, const juce::String& stemType,
                                              const juce::String& metricKey, double value, int decimals) const = 0;

    /** The stem type for a stem's name (empty when none fits). */
    virtual juce::String stemTypeFor (const juce::String& stemName) const = 0;

    /** The process-wide genre tolerance store, loaded on first use. */
    static const ReportTolerances& processWide();
};

} // namespace tonvo::processor
