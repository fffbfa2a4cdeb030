#pragma once

#include "analyzer/crosschannel/ErbRing.h"

#include <array>
#include <cstdint>
#include <functional>

namespace tonvo::test
{

//==============================================================================
/** An in-process stand-in for a Reader's slot ring, driven by hand from one thread.

    write() follows the ring protocol; the other writer operations break it the ways a
    writer in another process can: a record left half written (odd sequence), a record
    rewritten while the reader copies it, records of another take, a writer far ahead.
*/
class FakeErbRing final : public analyzer::ErbRingReader
{
public:
    /** The identity write() stamps into records. */
    analyzer::ErbRingIdentity identity { 0x1234, 0, 1, 0 };

    /** Called inside copyEntry, after the copy, with the entry number: lets a test act as
        a writer that touches the entry while the reader holds it. */
    std::function<void (std::uint32_t)> duringCopy;

    /** Writes the next record by the protocol: levels all `levelDb`, the given timeline. */
    void write (std::int64_t timeline, float levelDb = -20.0f)
    {
        analyzer::ErbRingFrame frame;
        frame.erbBandDb.fill (levelDb);
        frame.timelineSample = timeline;
        frame.frameIndex = (std::uint32_t) count;
        writeFrame (frame);
    }

    /** Writes the next record with these exact contents. */
    void writeFrame (const analyzer::ErbRingFrame& frame)
    {
        auto& entry = entries[count & 255];
        entry.sequence = (entry.sequence | 1u) + 1;
        entry.copy.frame = frame;
        entry.copy.identity = identity;
        ++count;
    }

    /** Starts the next record and leaves it open (odd sequence), as a writer stopped
        mid-record leaves it; the write count still advances past it. */
    void writeOpenRecord (std::int64_t timeline)
    {
        write (timeline);
        entries[(count - 1) & 255].sequence |= 1u;
    }

    /** Bumps an entry's sequence by two: a writer rewrote it (a torn copy if mid-read). */
    void rewriteEntry (std::uint32_t entry) { entries[entry & 255].sequence += 2; }

    /** Moves the write count as if records had been written elsewhere (a restarted ring,
        or a count the records do not follow). */
    void setWriteCount (std::uint64_t newCount) { count = newCount; }

    /** Writes `n` records with timelines first, first + step, ... */
    void writeRun (int n, std::int64_t first, std::int64_t step, float levelDb = -20.0f)
    {
        for (int i = 0; i < n; ++i)
            write (first + step * i, levelDb);
    }

    std::uint64_t writeCount() const noexcept override { return count; }

    std::uint32_t entrySequence (std::uint32_t entry) const noexcept override
    {
        return entries[entry & 255].sequence;
    }

    void copyEntry (std::uint32_t entry, analyzer::ErbRingRecordCopy& destination) const noexcept override
    {
        destination = entries[entry & 255].copy;

        if (duringCopy)
            duringCopy (entry);
    }

private:
    struct Entry
    {
        std::uint32_t sequence = 0;
        analyzer::ErbRingRecordCopy copy;
    };

    std::array<Entry, 256> entries {};
    std::uint64_t count = 0;
};

} // namespace tonvo::test
