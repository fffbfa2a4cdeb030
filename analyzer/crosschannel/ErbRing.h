#pragma once

#include "analyzer/spectral/ErbBands.h"

#include <array>
#include <cstdint>

namespace tonvo::analyzer
{

// Every ring record format (the master's and the shared block's) holds 34 band levels.
static_assert (tonvo::analyzer::ErbBands::numBands == 34);

//==============================================================================
/** One accepted ERB ring record as a ring reader hands it to the aligner: the frame's
    34 band levels, the engine's accepted-frame count at that frame (0 from the master
    ring, which does not record it) and its host timeline position.
*/
struct ErbRingFrame
{
    std::array<float, tonvo::analyzer::ErbBands::numBands> erbBandDb {};
    std::uint32_t frameIndex = 0;
    std::int64_t timelineSample = 0;
};

//==============================================================================
/** A reader's position in one ERB ring, with what it lost on the way: records the writer
    overwrote before they were read (overrun), records rewritten or damaged while being
    copied (torn) and records of another take (stale). Owned by the aligner; a new cursor
    starts up to 256 records behind the writer.
*/
struct ErbRingCursor
{
    std::uint64_t position = 0;     ///< number of the next record to read
    std::uint64_t overrun = 0;      ///< records skipped because the writer was more than a ring ahead
    std::uint64_t torn = 0;         ///< records that changed during the copy, or held damaged values
    std::uint64_t stale = 0;        ///< whole records whose identity was not the expected one
    bool initialised = false;       ///< false until the first read places the cursor

    /** Back to a new cursor: position and counts 0, not initialised. */
    void restart() noexcept { *this = {}; }
};

//==============================================================================
/** The identity a ring record carries, which must equal the take the reader expects.
    The master ring writes owner id 0 and its signed generation and epoch as their
    32-bit patterns, so one comparison serves both kinds of ring.
*/
struct ErbRingIdentity
{
    std::uint64_t ownerId = 0;      ///< the writing Reader's owner id; 0 for the master
    std::uint64_t captureId = 0;    ///< capture id of the writer's take
    std::uint32_t generation = 0;   ///< capture generation of the writer's take
    std::uint32_t epoch = 0;        ///< the writer's play-head epoch

    bool operator== (const ErbRingIdentity&) const = default;
};

/** A ring record as copied out of its ring: the frame and the identity beside it. */
struct ErbRingRecordCopy
{
    ErbRingFrame frame;
    ErbRingIdentity identity;
};

//==============================================================================
/** The reading side of a ring of 256 ERB records, as the master ring and each Reader's
    slot ring offer it. Record n lives in entry n AND 255; each entry carries a sequence
    word that is odd while the writer rewrites the entry and even when it is whole.

    An implementation only exposes the words; the rules for reading them (where a new
    cursor starts, overrun, torn and identity checks) live once, in readErbRingRecords,
    so that both kinds of ring are read alike.
*/
class ErbRingReader
{
public:
    /** Number of records in the ring's ring buffer. */
    static constexpr std::uint64_t capacity = 256;

    virtual ~ErbRingReader() = default;

    /** Number of records ever written (acquire load); it only grows while one writer lasts. */
    virtual std::uint64_t writeCount() const noexcept = 0;

    /** The sequence word of entry 0..255 (acquire load). */
    virtual std::uint32_t entrySequence (std::uint32_t entry) const noexcept = 0;

    /** Copies entry 0..255 with acquire loads of words the writer stores with release, so
        that a sequence word read after the copy reveals any writer that touched the entry
        meanwhile. */
    virtual void copyEntry (std::uint32_t entry, ErbRingRecordCopy& destination) const noexcept = 0;
};

/** The largest host timeline position a record may carry (2^62 samples, far beyond any
    session); a position outside +-this marks a damaged record and keeps the cell
    arithmetic clear of overflow. */
constexpr std::int64_t maxErbTimelineMagnitude = std::int64_t (1) << 62;

/** Reads the records a cursor has not seen yet into the destination, at most
    min(capacity, 256), and returns how many were written.

    A cursor that is not initialised starts 256 records behind the writer (at 0 when fewer
    were written) without counting anything; a writer that went back (a ring started
    again) moves the cursor to it and nothing is read; a writer more than 256 records ahead
    skips the cursor to 256 behind it and counts the skipped records as overrun. A record
    is taken when its sequence word was even before the copy and unchanged after it, its
    34 levels are finite and its timeline lies within maxErbTimelineMagnitude (else it
    counts as torn: the bytes come from other processes), and its identity equals the
    expected one (else it counts as stale).
*/
int readErbRingRecords (const ErbRingReader& ring, ErbRingCursor& cursor, const ErbRingIdentity& expected,
                        ErbRingFrame* destination, int capacity) noexcept;

} // namespace tonvo::analyzer
