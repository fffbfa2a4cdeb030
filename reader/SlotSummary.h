#pragma once

#include "reader/ChannelSlotLayout.h"

#include "analyzer/MeasurementCoreV2.h"

#include <atomic>
#include <cstdint>

namespace tonvo::reader
{

/** How long a Reader whose host runs its audio may leave its summary unwritten, ms:
    every block rewrites it, playing or stopped. Past that, its host has switched it off
    or bypasses it, whatever the heartbeat of its timer says. */
inline constexpr double summaryRunningLimitMs = 3000.0;

//==============================================================================
/** One publication of a slot summary by its owner, under the slot's writer lock and
    sequence lock.

    Opening takes the writer lock (skipped when a release, a reap or anybody else
    holds it), checks that the writer still owns the slot and makes the sequence odd;
    closing makes it even again and gives the lock back. Between the two the writer
    stores the summary, and readers that copy it in the meantime see their copy fail.
    Only the slot's owner publishes; a lease lost under the lock leaves the summary
    unmarked (see stillOwned()).
*/
class SummaryPublication
{
public:
    /** Opens a publication on `slot` (a writable view) for ownerId. */
    SummaryPublication (ChannelSlot& slot, std::uint64_t ownerId) noexcept;

    /** Closes the publication when it was opened. */
    ~SummaryPublication();

    SummaryPublication (const SummaryPublication&) = delete;
    SummaryPublication& operator= (const SummaryPublication&) = delete;

    /** True when the lock was taken and the owner was ours: the summary may be written. */
    bool isOpen() const noexcept { return open; }

    /** True while the writer lock and the owner are both still ours, the condition for
        marking the summary valid. */
    bool stillOwned() const noexcept;

private:
    ChannelSlot& slot;
    const std::uint64_t owner;
    std::uint32_t writingSequence = 0;
    bool open = false;
};

//==============================================================================
/** The values a publication writes beside the live Snapshot's own. */
struct SummaryExtras
{
    std::uint32_t transportEpoch = 0;   ///< the Reader's count of play-head jumps
    std::int64_t takeStartSample = -1;  ///< host sample of the take's first analysed sample, -1 unknown
    const float* erbBandDb = nullptr;   ///< the take's 34 ERB band levels, or nullptr while unavailable
};

/** Writes the summary fields of a live Snapshot into an open publication, each with
    the gate and fill value of the block format: values whose validity bit is clear go
    out as their fixed fill, booleans as 0 or 1, the written reserved words as 0. */
void writeSummaryFields (ChannelSlot& slot, const analyzer::MeasurementCoreV2::Snapshot& live, const SummaryExtras& extras) noexcept;

/** The even sequence value a publication that starts now will leave behind: the
    publication sequence the chain trace records carry. */
std::uint32_t nextPublicationSequence (const ChannelSlot& slot) noexcept;

//==============================================================================
/** Copies a slot's summary consistently: `copy (slot)` runs between two loads of the
    sequence that are equal and even, for up to `attempts` tries without waiting. The
    copy may use relaxed loads; the fence below orders them before the second look.
    True when a copy was consistent; its sequence goes into `sequence` when given. */
template <typename CopyFunction>
bool readSummaryConsistently (const ChannelSlot& slot, CopyFunction&& copy,
                              std::uint32_t* sequence = nullptr, int attempts = 4)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const auto before = slot.summary_seq.load (std::memory_order_acquire);

        if ((before & 1u) != 0)
            continue;

        copy (slot);
        std::atomic_thread_fence (std::memory_order_acquire);

        if (slot.summary_seq.load (std::memory_order_relaxed) == before)
        {
            if (sequence != nullptr)
                *sequence = before;

            return true;
        }
    }

    return false;
}

} // namespace tonvo::reader
