/*
 * Builds the list of chains a request must carry: a source key enters once through declareSource,
 * which then adds one expected chain per traced metric.
 */
#include "evidence/chain/ChainContract.h"

#include "platform/trace/TracedMetrics.h"

#include <algorithm>

namespace tonvo::evidence
{

using platform::tracedMetrics;

void ChainContract::expectTracedMetrics (const std::string& sourceKey)
{
    if (sourceKey.empty())
        return;

    for (const auto& traced : tracedMetrics)
        expected.push_back ({ sourceKey, traced.metric });

    if (! isDeclared (sourceKey))
        declaredSources.push_back (sourceKey);
}

void ChainContract::declareSource (const std::string& sourceKey)
{
    if (sourceKey.empty() || isDeclared (sourceKey))
        return;

    // Listed before the call below, so that expectTracedMetrics finds the key declared and does
    // not list it twice.
    declaredSources.push_back (sourceKey);
    expectTracedMetrics (sourceKey);
}

bool ChainContract::isDeclared (const std::string& sourceKey) const
{
    return std::find (declaredSources.begin(), declaredSources.end(), sourceKey) != declaredSources.end();
}

} // namespace tonvo::evidence
