#pragma once

#include "evidence/payload/BoxPayload.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace tonvo::evidence
{

//==============================================================================
/** One recorded analysis run: its payload and the JSON of the seal that recorded it. */
struct PayloadHistoryEntry
{
    /** The box capture generation; never 0 in a recorded entry. */
    std::int32_t analysisRunId = 0;
    /** The payload, built from the same sealed box as json. */
    BoxPayload payload;
    /** The payload JSON. */
    std::string json;
};

//==============================================================================
/**
    The box payload snapshots of a chat's most recent analysis runs, one entry per run
    id, oldest first. A box whose payload would misdescribe it is never recorded, so
    it never becomes a request's snapshot.

    Message thread only; no lock.
*/
class PayloadHistory
{
public:
    /** An empty history keeping at most `capacity` entries. */
    explicit PayloadHistory (std::size_t capacity);

    /** Seals the box's payload and records it: in place of the entry of the same run
        id, else as the newest entry, dropping the oldest beyond the capacity. False,
        with nothing changed, when the seal is refused. */
    bool record (const EvidenceBox& box);

    /** The entry of the run id; nullptr for id 0 or an id not recorded. Valid until the
        next record. */
    const PayloadHistoryEntry* find (std::int32_t analysisRunId) const noexcept;

    /** The newest entry's run id; 0 when empty. */
    std::int32_t latestRunId() const noexcept;

    /** The entries, oldest first. */
    const std::deque<PayloadHistoryEntry>& getEntries() const noexcept { return entries; }

private:
    std::size_t capacity;
    std::deque<PayloadHistoryEntry> entries;
};

} // namespace tonvo::evidence
