/*
 * Looks a metric key up in the traced table by a linear, case-sensitive comparison of whole
 * strings.
 */
#include "platform/trace/TracedMetrics.h"

#include <string_view>

namespace tonvo::platform
{

bool isTracedMetric (const char* metric) noexcept
{
    if (metric == nullptr)
        return false;

    for (const auto& traced : tracedMetrics)
        if (std::string_view (metric) == traced.metric)
            return true;

    return false;
}

} // namespace tonvo::platform
