#pragma once

#include "analyzer/crosschannel/ErbRing.h"
#include "analyzer/spectral/ErbBands.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tonvo::analyzer
{

//==============================================================================
/** One frame held in a source's history: its 34 ERB band levels and the host timeline
    sample at which the frame ended. */
struct ErbFrame
{
    std::array<float, tonvo::analyzer::ErbBands::numBands> erbDb {};
    std::int64_t timeline = 0;
};

//==============================================================================
/** The frames of one source still able to touch a future cell, in timeline order, with
    the identity of the take they belong to.
*/
struct ErbHistory
{
    ErbRingCursor cursor;                   ///< position in a slot ring (the master uses the aligner's cursor)
    std::vector<ErbFrame> frames;           ///< in timeline order
    std::uint64_t searchIndex = 0;          ///< first frame that may still overlap the next cell
    tonvo::analyzer::ErbRingIdentity identity; ///< the take these frames belong to; owner 0 for the master
    bool initialised = false;               ///< an identity was adopted
    std::uint64_t eraStamp = 0;             ///< the aligner era when the identity was adopted

    /** The newest timeline taken under this identity: a reader lapped by its writer can
        copy a newer record than the one it asked for, and a frame that is not newer than
        this would break the timeline order of the frames. */
    std::int64_t newestTaken = 0;
    bool anyTaken = false;                  ///< newestTaken holds a value

    /** The last build found these frames on another timeline than the grid's (a second
        host's); a new take here then concerns nobody else's frames. */
    bool elsewhere = false;

    /** Drops the leading frames whose slab ends at or before `cellStart`; returns how many. */
    std::size_t trimBefore (std::int64_t cellStart, std::int64_t frameLength, std::int64_t hopLength);
};

//==============================================================================
/** One 1/15-second cell of the host timeline: the master's and every present source's
    34 ERB band levels, each an energy mean over the part of the cell its frames cover.
*/
struct AlignedErbFrame
{
    std::int64_t start = 0;                             ///< first sample of the cell on the host timeline
    bool masterPresent = false;                         ///< the master history covered part of the cell
    std::array<float, tonvo::analyzer::ErbBands::numBands> masterErb {}; ///< master band levels, dB
    float masterLevel = 0.0f;                           ///< 10 log10 of the master's summed band power
    std::int32_t sourceCount = 0;                       ///< number of sources present, 0..32
    std::array<std::int32_t, 32> sourceSlots {};        ///< slot of each present source, in slot order
    std::array<std::array<float, tonvo::analyzer::ErbBands::numBands>, 32> sourceErb {}; ///< band levels of each present source, dB
};

//==============================================================================
/** Puts the spectral frames of the master and of up to 32 Readers on one grid.

    Every source delivers ERB frames at its own pace, each stamped with the host timeline
    sample at which it ended. The aligner keeps one history per source, cuts the timeline
    into cells of 1/15 second anchored at multiples of the cell length, and gives each cell
    the time-weighted energy mean of every source's frames over that cell; each frame
    stands for the hop-long slab centred on the frame's centre. A new take in any source
    (capture, generation, epoch or owner) starts a new era and drops every buffered frame,
    so that no cell mixes two takes.

    One timeline at a time: every host of the user publishes into the same block, and a
    second host plays its own song at its own positions. A slot whose frames all lie
    more than one build's reach (64 cells) away from the master's frames (or, without
    master frames, from the lowest slot's) is on another timeline: its frames are
    dropped and counted stranded at each build, so that it can neither pull the grid
    away nor make it restart at every build; and a new take there (the other host's
    loop jumps and locates) restarts that slot's history alone, without a new era.

    Threads: message thread only (the cross-channel pump, under the processor's analysis
    lock). The rings it drains are written by other threads and processes.
*/
class CrossChannelAligner
{
public:
    /** The most cells one build produces, whatever room the caller has. */
    static constexpr int maxCellsPerBuild = 64;

    CrossChannelAligner();

    /** Cell length for a sample rate: max(1, integer rate / 15), 3200 at 48 kHz. */
    static std::int64_t cellLengthForRate (double sampleRate) noexcept;

    /** Sets the engines' frame and hop length and the cell length (prepareToPlay, before
        reset); values below 1 become 1, a cell length above 2^32 becomes 2^32. */
    void setLengths (std::int32_t frameLength, std::int32_t hopLength, std::int64_t cellLength) noexcept;

    /** Empties every history and cursor and unsets the next cell; era back to 0. The
        restart, stranded and loss totals keep counting. */
    void reset();

    /** Takes the master ring's new records of the expected identity (the ring's current
        one) into the master history; a new identity starts a new era first. Returns the
        number of frames added. */
    int drainMasterRing (const tonvo::analyzer::ErbRingReader& ring, std::uint64_t captureId,
                         std::int32_t generation, std::int32_t epoch);

    /** Takes a slot ring's new records carrying exactly the slot summary's identity into
        that slot's history; a new identity restarts the history (its cursor starts up to
        256 records behind the writer) and, when the slot had one before, a new era.
        Slots outside 0..31 are ignored. Returns the number of frames added. */
    int drainSlotRing (const tonvo::analyzer::ErbRingReader& ring, int slot, std::uint64_t captureId,
                       std::uint32_t generation, std::uint32_t epoch, std::uint64_t ownerId);

    /** Drops the frames of slots on another timeline (see the class note), then writes
        the cells that every frame so far can complete, at most min(maxFrames, 64), into
        out (room for maxFrames cells) and returns how many. */
    int buildAlignedFrames (AlignedErbFrame* out, int maxFrames);

    //==============================================================================
    /** Frame length the aligner works with, samples. */
    std::int32_t getFrameLength() const noexcept      { return frameLength; }
    /** Hop length the aligner works with, samples. */
    std::int32_t getHopLength() const noexcept        { return hopLength; }
    /** Samples per cell. */
    std::int64_t getCellLength() const noexcept      { return cellLength; }
    /** Start of the next cell to emit (probe word "next"). */
    std::int64_t getNextCell() const noexcept        { return nextCell; }
    /** Whether the next cell is set. */
    bool isNextCellSet() const noexcept              { return nextCellSet; }
    /** Identity changes seen since reset (probe word "era"). */
    std::uint64_t getEra() const noexcept            { return era; }
    /** Era changes plus timeline discontinuities (probe word "restarts"). */
    std::uint64_t getRestarts() const noexcept       { return restarts; }
    /** Frames dropped because an era change emptied their history or they lay on another
        timeline (probe word "stranded"). */
    std::uint64_t getStranded() const noexcept       { return stranded; }
    /** Records the rings overwrote before they were read (probe word "ovr"). */
    std::uint64_t getOverrunTotal() const noexcept   { return overrunTotal; }
    /** Records rewritten or damaged while copied (probe word "torn"). */
    std::uint64_t getTornTotal() const noexcept      { return tornTotal; }
    /** Records of another take (probe word "stale"). */
    std::uint64_t getStaleTotal() const noexcept     { return staleTotal; }

    /** The master history (for diagnostics and tests). */
    const ErbHistory& getMasterHistory() const noexcept          { return masterHistory; }
    /** The history of slot 0..31 (for diagnostics and tests). */
    const ErbHistory& getSlotHistory (int slot) const noexcept   { return slotHistories[(std::size_t) slot]; }

private:
    //==============================================================================
    void bumpGeneration();
    void dropOtherTimelines();
    int drainInto (ErbHistory& history, ErbRingCursor& cursor, const tonvo::analyzer::ErbRingReader& ring);
    std::int64_t averageErbWindow (ErbHistory& history, std::int64_t from, std::int64_t to,
                                   std::array<float, tonvo::analyzer::ErbBands::numBands>& levels) const;
    static void clearHistory (ErbHistory& history);

    template <typename Visitor>
    void forEachHistory (Visitor&& visit);

    std::int32_t frameLength = 8192;
    std::int32_t hopLength = 4096;
    std::int64_t cellLength = 3200;
    std::int64_t nextCell = 0;
    bool nextCellSet = false;

    std::array<ErbHistory, 32> slotHistories;
    ErbHistory masterHistory;
    ErbRingCursor masterCursor;

    std::uint64_t era = 0;
    std::uint64_t restarts = 0;
    std::uint64_t stranded = 0;
    std::uint64_t overrunTotal = 0;
    std::uint64_t tornTotal = 0;
    std::uint64_t staleTotal = 0;

    // One ring's records on their way into a history (at most a ring per drain).
    std::array<ErbRingFrame, 256> drained {};
};

} // namespace tonvo::analyzer
