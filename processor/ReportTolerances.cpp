#include "processor/ReportTolerances.h"

#include "evidence/tolerances/GenreToleranceStore.h"

using tonvo::evidence::GenreToleranceStore;

namespace tonvo::processor
{

namespace
{
    /** The genre tolerance store itself; it takes the store at each call, so that the
        store's own first-use loading happens on the first report, not at start-up. */
    struct ProcessWideTolerances final : ReportTolerances
    {
        juce::String describeMetricRange (const juce::String& genre, const juce::String& stemType,
                                          const juce::String& metricKey, double value, int decimals) const override
        {
            return GenreToleranceStore::instance().describeMetricRange (genre, stemType, metricKey, value, decimals);
        }

        juce::String stemTypeFor (const juce::String& stemName) const override
        {
            return GenreToleranceStore::instance().stemTypeFor (stemName);
        }
    };
}

const ReportTolerances& ReportTolerances::processWide()
{
    static const ProcessWideTolerances tolerances;
    return tolerances;
}

} // namespace tonvo::processor
