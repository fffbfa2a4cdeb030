/*
 * Keeps the payloads of recent analysis runs in a deque that the lookups search by run id. record
 * seals the box before it touches the deque, so a refusal leaves the history as it was.
 */
#include "evidence/payload/PayloadHistory.h"

#include <algorithm>

namespace tonvo::evidence
{

using namespace tonvo::evidence;

PayloadHistory::PayloadHistory (std::size_t maxEntries) : capacity (maxEntries) {}

bool PayloadHistory::record (const EvidenceBox& box)
{
    auto seal = sealBoxPayload (box);

    if (! seal.ok)
        return false;

    const auto id = seal.analysisRunId;
    const auto same = std::find_if (entries.begin(), entries.end(),
                                    [id] (const PayloadHistoryEntry& e) { return e.analysisRunId == id; });

    // A repeated Analyze of the same run replaces its entry where it stands.
    if (same != entries.end())
    {
        // The position is kept, so latestRunId may go on naming a different run after this one is
        // recorded again.
        same->payload = buildBoxPayload (box);
        same->json = std::move (seal.json);
        return true;
    }

    entries.push_back ({ id, buildBoxPayload (box), std::move (seal.json) });

    // With a capacity of 0 this removes the entry just added, and record still returns true.
    while (entries.size() > capacity)
        entries.pop_front();

    return true;
}

const PayloadHistoryEntry* PayloadHistory::find (std::int32_t analysisRunId) const noexcept
{
    if (analysisRunId == 0)
        return nullptr;

    for (const auto& entry : entries)
        if (entry.analysisRunId == analysisRunId)
            return &entry;

    return nullptr;
}

std::int32_t PayloadHistory::latestRunId() const noexcept
{
    return entries.empty() ? 0 : entries.back().analysisRunId;
}

} // namespace tonvo::evidence
