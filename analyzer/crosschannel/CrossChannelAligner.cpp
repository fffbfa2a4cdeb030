#include "analyzer/crosschannel/CrossChannelAligner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonvo::analyzer
{

namespace
{
    constexpr int bandCount = tonvo::analyzer::ErbBands::numBands;

    // Histories keep only frames that can still touch a future cell; this much room
    // covers a pump stalled for several seconds without reallocating.
    constexpr std::size_t reservedFramesPerHistory = 512;

    // Far beyond any sample rate's 1/15 second; keeps 64 cells within 64-bit arithmetic.
    constexpr std::int64_t maxCellLength = std::int64_t (1) << 32;

    std::int64_t floorToMultiple (std::int64_t value, std::int64_t step) noexcept
    {
        auto quotient = value / step;

        if (value % step != 0 && value < 0)
            --quotient;

        return quotient * step;
    }

    float powerSumLevelDb (const std::array<float, tonvo::analyzer::ErbBands::numBands>& levels) noexcept
    {
        double sum = 0.0;

        for (auto level : levels)
            sum += std::pow (10.0, (double) level / 10.0);

        return (float) (10.0 * std::log10 (std::max (sum, 1e-30)));
    }

    void sortByTimeline (ErbRingFrame* frames, int count) noexcept
    {
        // Nearly always in order already; a lapped read puts one newer record early.
        for (int i = 1; i < count; ++i)
        {
            auto frame = frames[i];
            int j = i;

            for (; j > 0 && frames[j - 1].timelineSample > frame.timelineSample; --j)
                frames[j] = frames[j - 1];

            frames[j] = frame;
        }
    }
}

//==============================================================================
std::size_t ErbHistory::trimBefore (std::int64_t cellStart, std::int64_t frameLen, std::int64_t hopLen)
{
    const auto slabEndOffset = - frameLen / 2 + hopLen / 2;
    std::size_t count = 0;

    while (count < frames.size() && frames[count].timeline + slabEndOffset <= cellStart)
        ++count;

    if (count > 0)
    {
        frames.erase (frames.begin(), frames.begin() + (std::ptrdiff_t) count);
        searchIndex = 0;
    }

    return count;
}

//==============================================================================
CrossChannelAligner::CrossChannelAligner()
{
    reset();
}

std::int64_t CrossChannelAligner::cellLengthForRate (double sampleRate) noexcept
{
    if (! (sampleRate >= 1.0))
        return 1;

    const auto rate = sampleRate >= 9.0e18 ? std::numeric_limits<std::int64_t>::max()
                                           : (std::int64_t) sampleRate;
    return std::max<std::int64_t> (1, rate / 15);
}

void CrossChannelAligner::setLengths (std::int32_t newFrameLength, std::int32_t newHopLength,
                                      std::int64_t newCellLength) noexcept
{
    frameLength = std::max<std::int32_t> (1, newFrameLength);
    hopLength = std::max<std::int32_t> (1, newHopLength);
    cellLength = std::clamp<std::int64_t> (newCellLength, 1, maxCellLength);
}

void CrossChannelAligner::clearHistory (ErbHistory& history)
{
    history.cursor.restart();
    history.frames.clear();
    history.frames.reserve (reservedFramesPerHistory);
    history.searchIndex = 0;
    history.identity = {};
    history.initialised = false;
    history.eraStamp = 0;
    history.newestTaken = 0;
    history.anyTaken = false;
    history.elsewhere = false;
}

template <typename Visitor>
void CrossChannelAligner::forEachHistory (Visitor&& visit)
{
    visit (masterHistory);

    for (auto& history : slotHistories)
        visit (history);
}

void CrossChannelAligner::reset()
{
    forEachHistory ([] (ErbHistory& history) { clearHistory (history); });
    masterCursor.restart();
    nextCell = 0;
    nextCellSet = false;
    era = 0;
}

//==============================================================================
void CrossChannelAligner::bumpGeneration()
{
    ++era;
    ++restarts;
    nextCellSet = false;

    forEachHistory ([this] (ErbHistory& history)
    {
        if (history.eraStamp == era)
            return;

        stranded += history.frames.size();
        history.frames.clear();
        history.searchIndex = 0;
    });
}

int CrossChannelAligner::drainInto (ErbHistory& history, ErbRingCursor& cursor, const tonvo::analyzer::ErbRingReader& ring)
{
    const auto overrunBefore = cursor.overrun;
    const auto tornBefore = cursor.torn;
    const auto staleBefore = cursor.stale;

    const int count = tonvo::analyzer::readErbRingRecords (ring, cursor, history.identity, drained.data(), (int) drained.size());
    sortByTimeline (drained.data(), count);

    int added = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& frame = drained[(std::size_t) i];

        if (history.anyTaken && frame.timelineSample <= history.newestTaken)
        {
            // The writer lapped the reader: an older frame can no longer go in order, and a
            // frame equal to the newest is the record a lapped read already delivered in
            // place of one that was overwritten. Either way one record was lost to the
            // overrun, so every record read is still accounted for exactly once.
            ++cursor.overrun;
            continue;
        }

        history.frames.push_back ({ frame.erbBandDb, frame.timelineSample });
        history.newestTaken = frame.timelineSample;
        history.anyTaken = true;
        ++added;
    }

    overrunTotal += cursor.overrun - overrunBefore;
    tornTotal += cursor.torn - tornBefore;
    staleTotal += cursor.stale - staleBefore;
    return added;
}

int CrossChannelAligner::drainMasterRing (const tonvo::analyzer::ErbRingReader& ring, std::uint64_t captureId,
                                          std::int32_t generation, std::int32_t epoch)
{
    const tonvo::analyzer::ErbRingIdentity expected { 0, captureId, (std::uint32_t) generation, (std::uint32_t) epoch };

    if (! (masterHistory.initialised && masterHistory.identity == expected))
    {
        if (masterHistory.initialised)
            bumpGeneration();

        // The master cursor keeps its place: records already passed are not read again.
        masterHistory.frames.clear();
        masterHistory.searchIndex = 0;
        masterHistory.identity = expected;
        masterHistory.initialised = true;
        masterHistory.eraStamp = era;
        masterHistory.anyTaken = false;
    }

    return drainInto (masterHistory, masterCursor, ring);
}

int CrossChannelAligner::drainSlotRing (const tonvo::analyzer::ErbRingReader& ring, int slot, std::uint64_t captureId,
                                        std::uint32_t generation, std::uint32_t epoch, std::uint64_t ownerId)
{
    if (slot < 0 || slot >= (int) slotHistories.size())
        return 0;

    auto& history = slotHistories[(std::size_t) slot];
    const tonvo::analyzer::ErbRingIdentity expected { ownerId, captureId, generation, epoch };

    if (! (history.initialised && history.identity == expected))
    {
        // A take on another timeline changing shares no cell with anybody's frames.
        if (history.initialised && ! history.elsewhere)
            bumpGeneration();

        // A fresh cursor starts up to a ring behind the writer, so the new take's records
        // already in the ring are taken.
        clearHistory (history);
        history.identity = expected;
        history.initialised = true;
        history.eraStamp = era;
    }

    return drainInto (history, history.cursor, ring);
}

//==============================================================================
std::int64_t CrossChannelAligner::averageErbWindow (ErbHistory& history, std::int64_t from, std::int64_t to,
                                                    std::array<float, tonvo::analyzer::ErbBands::numBands>& levels) const
{
    const std::int64_t centreOffset = frameLength / 2;
    const std::int64_t halfHop = hopLength / 2;

    std::array<double, bandCount> sums {};
    std::int64_t total = 0;

    for (auto index = (std::size_t) history.searchIndex; index < history.frames.size(); ++index)
    {
        const auto& frame = history.frames[index];
        const auto centre = frame.timeline - centreOffset;
        const auto slabStart = centre - halfHop;
        const auto slabEnd = centre + halfHop;

        if (slabEnd <= from)
        {
            if (index == history.searchIndex)
                ++history.searchIndex;

            continue;
        }

        if (slabStart >= to)
            break;

        const auto overlap = std::min (to, slabEnd) - std::max (from, slabStart);

        if (overlap <= 0)
            continue;

        for (int band = 0; band < bandCount; ++band)
            sums[(std::size_t) band] += std::pow (10.0, (double) frame.erbDb[(std::size_t) band] / 10.0) * (double) overlap;

        total += overlap;
    }

    if (total <= 0)
        return 0;

    for (int band = 0; band < bandCount; ++band)
        levels[(std::size_t) band] = (float) (10.0 * std::log10 (std::max (sums[(std::size_t) band] / (double) total, 1e-30)));

    return total;
}

void CrossChannelAligner::dropOtherTimelines()
{
    // The grid follows the master; without master frames, the lowest slot with frames.
    const ErbHistory* anchor = masterHistory.frames.empty() ? nullptr : &masterHistory;

    for (const auto& history : slotHistories)
        if (anchor == nullptr && ! history.frames.empty())
            anchor = &history;

    if (anchor == nullptr)
        return;

    // As far as one build reaches, the same reach past which the grid restarts. Timelines
    // are bounded by the ring reader (+-2^62) and the cell length by 2^32: no overflow.
    const auto reach = maxCellsPerBuild * cellLength;
    const auto from = anchor->frames.front().timeline - reach;
    const auto to = anchor->frames.back().timeline + reach;

    for (auto& history : slotHistories)
    {
        if (history.frames.empty())
            continue;

        history.elsewhere = &history != anchor
                         && (history.frames.back().timeline < from || history.frames.front().timeline > to);

        if (history.elsewhere)
        {
            stranded += history.frames.size();
            history.frames.clear();
            history.searchIndex = 0;
        }
    }
}

int CrossChannelAligner::buildAlignedFrames (AlignedErbFrame* out, int maxFrames)
{
    if (out == nullptr || maxFrames <= 0)
        return 0;

    dropOtherTimelines();

    bool anyFrames = false;
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();

    forEachHistory ([&] (ErbHistory& history)
    {
        if (history.frames.empty())
            return;

        anyFrames = true;
        latest = std::max (latest, history.frames.back().timeline);
        earliest = std::min (earliest, history.frames.front().timeline);
    });

    if (! anyFrames)
        return 0;

    // Timelines are bounded by the ring reader (+-2^62), so none of this overflows.
    const auto first = floorToMultiple (earliest, cellLength);

    if (nextCellSet)
    {
        if (first < nextCell || first > nextCell + maxCellsPerBuild * cellLength)
        {
            ++restarts;
            nextCell = first;
        }
    }
    else
    {
        nextCell = first;
        nextCellSet = true;
    }

    // Cells end where the newest frame's slab begins: a cell is emitted only once no frame
    // still to come can reach into it.
    const auto limit = latest - frameLength / 2 - hopLength / 2;
    const int cellLimit = std::min (maxFrames, maxCellsPerBuild);
    int written = 0;

    while (written < cellLimit)
    {
        const auto end = nextCell + cellLength;

        if (end > limit)
            break;

        auto& cell = out[written];
        cell = AlignedErbFrame {};
        cell.start = nextCell;

        if (averageErbWindow (masterHistory, nextCell, end, cell.masterErb) > 0)
        {
            cell.masterPresent = true;
            cell.masterLevel = powerSumLevelDb (cell.masterErb);
        }

        for (int slot = 0; slot < (int) slotHistories.size(); ++slot)
        {
            auto& history = slotHistories[(std::size_t) slot];

            if (! history.initialised || history.frames.empty())
                continue;

            auto& levels = cell.sourceErb[(std::size_t) cell.sourceCount];

            if (averageErbWindow (history, nextCell, end, levels) > 0)
                cell.sourceSlots[(std::size_t) cell.sourceCount++] = slot;
        }

        nextCell = end;
        ++written;
    }

    forEachHistory ([this] (ErbHistory& history) { history.trimBefore (nextCell, frameLength, hopLength); });
    return written;
}

} // namespace tonvo::analyzer
