/*
 * Copies records out of a ring that its writer may be rewriting at the same moment, without taking
 * a lock. One reading of the write count places the cursor and bounds the loop. Each entry is then
 * copied between two reads of its sequence word, and is either kept or counted as a loss in the
 * cursor.
 */
#include "analyzer/crosschannel/ErbRing.h"

#include <algorithm>
#include <cmath>

namespace tonvo::analyzer
{

namespace
{
    bool holdsUsableValues (const ErbRingFrame& frame) noexcept
    {
        if (frame.timelineSample > maxErbTimelineMagnitude || frame.timelineSample < -maxErbTimelineMagnitude)
            return false;

        // A single NaN or infinite level would spoil the energy mean of every cell the frame
        // overlaps.
        return std::all_of (frame.erbBandDb.begin(), frame.erbBandDb.end(),
                            [] (float level) { return std::isfinite (level); });
    }
}

int readErbRingRecords (const ErbRingReader& ring, ErbRingCursor& cursor, const ErbRingIdentity& expected,
                        ErbRingFrame* destination, int capacity) noexcept
{
    if (destination == nullptr || capacity <= 0)
        return 0;

    constexpr auto ringSize = ErbRingReader::capacity;
    const auto written = ring.writeCount();

    if (! cursor.initialised)
    {
        cursor.position = written > ringSize ? written - ringSize : 0;
        cursor.initialised = true;
    }

    // Tested before the subtraction below, which is unsigned and would wrap to a huge overrun.
    if (cursor.position > written)
    {
        // The writer started its ring again (a Reader reloaded): follow it from here.
        cursor.position = written;
        return 0;
    }

    if (written - cursor.position > ringSize)
    {
        // With 1000 written and position 700, overrun grows by 44 and reading resumes at 744.
        cursor.overrun += written - cursor.position - ringSize;
        cursor.position = written - ringSize;
    }

    const int limit = std::min (capacity, (int) ringSize);
    int taken = 0;
    ErbRingRecordCopy copy;

    while (cursor.position < written && taken < limit)
    {
        const auto entry = (std::uint32_t) (cursor.position & (ringSize - 1));
        const auto before = ring.entrySequence (entry);

        if ((before & 1u) != 0)
        {
            ++cursor.torn;
            ++cursor.position;
            continue;
        }

        ring.copyEntry (entry, copy);
        const auto after = ring.entrySequence (entry);
        // Advances whatever the verdict, so a rejected record is not retried.
        ++cursor.position;

        if (before != after || ! holdsUsableValues (copy.frame))
            ++cursor.torn;
        else if (! (copy.identity == expected))
            ++cursor.stale;
        else
            destination[taken++] = copy.frame;
    }

    return taken;
}

} // namespace tonvo::analyzer
