#pragma once

#include "analyzer/ReaderWireRefusal.h"
#include "analyzer/ReaderWireSnapshot.h"
#include "analyzer/crosschannel/ErbRing.h"
#include "reader/ChannelSlotMemory.h"
#include "reader/SlotRing.h"
#include "reader/SlotSummary.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tonvo::processor
{

//==============================================================================
/** A Reader slot as the main plug-in sees it. */
enum class ChannelSlotState : std::int32_t
{
    gone = 0, ///< no block, no valid summary, or silent for too long
    live = 1, ///< the Reader's heartbeat is fresh and its audio runs
    stale = 2 ///< it published, and its heartbeat stopped not long ago or its host stopped running it
};

/** The diagnostic status of one Reader slot. */
struct ReaderSlotStatus
{
    bool summaryValid = false;           ///< the slot holds a completed publication
    bool fresh = false;                  ///< the heartbeat is at most 3000 ms old
    bool publishing = false;             ///< fresh, and the last publication is at most 2000 ms old
    double ageMs = -1.0;                 ///< age of the last publication; -1 when unknown
    std::uint64_t lastPublicationMs = 0; ///< time of the last publication; 0 = never
    std::uint32_t publicationCount = 0;  ///< publications since the Reader's last prepare
};

//==============================================================================
/** The main plug-in's reading side of the shared channel-slot block: a read-only
    view, the liveness rules by which a Reader counts as live, publishing, stale or
    gone, consistent copies of a slot's summary, the current channel name and the
    ring records of one take.

    Everything in the block comes from other processes and is taken as untrusted: a
    summary is kept only when its sequence word was even and unchanged across the copy
    (at most 4 attempts, never waiting), names are bounded and made valid UTF-8, and
    ring records are checked for their identity. The only write the main plug-in makes
    to the block, the capture generation, goes through a separate, briefly held view.

    All times are milliseconds of the one monotonic clock the Readers stamp with; a
    caller takes "now" once per question. A slot whose owner's process died (the
    kernel dropped its owner lock) is gone at once, whatever its heartbeat says: no
    summary, not fresh, and so its ring is never drained again. Message thread.
*/
class ReaderLink
{
public:
    /** Heartbeat age up to which a Reader is fresh, ms. */
    static constexpr double freshMs = 3000.0;
    /** Publication age up to which a fresh Reader counts as publishing, ms. */
    static constexpr double publishingMs = 2000.0;
    /** Publication age up to which a Reader that is no longer fresh counts as stale, ms. */
    static constexpr double staleMs = 30000.0;
    /** Time up to which a Reader's summary may stand unwritten while its audio runs, ms:
        a running Reader rewrites it with every block, playing or stopped. */
    static constexpr double runningMs = tonvo::reader::summaryRunningLimitMs;
    /** Attempts at a consistent summary copy. */
    static constexpr int summaryReadAttempts = 4;

    /** A link to the named block; nothing is mapped yet. */
    explicit ReaderLink (std::string blockName);

    /** Maps the block read-only when it exists with our schema; true while mapped.
        Never creates the block. */
    bool open();

    /** True while the view is mapped. */
    bool isOpen() const noexcept                           { return memory.isMapped(); }

    /** The block's name. */
    const std::string& blockName() const noexcept          { return memory.name(); }

    /** The header's capture generation; 0 without a view. */
    std::uint32_t headerCaptureGeneration() const noexcept { return memory.captureGeneration(); }

    //==============================================================================
    /** The slot holds a completed publication (summary_valid) of an owner that is not
        dead; false without a view or for a slot outside 0..31. */
    bool isSummaryValid (int slot) const noexcept;

    /** Owned by an owner that is not dead, with a heartbeat, and 0 <= now - heartbeat <= 3000 ms. */
    bool isFresh (int slot, double nowMs) const noexcept;

    /** Fresh, and 0 <= now - last publication <= 2000 ms. */
    bool isPublishing (int slot, double nowMs) const noexcept;

    /** Fresh, and its summary was rewritten at most 3000 ms ago as this link saw it: the
        host runs the Reader's audio. A Reader its host switched off or bypasses keeps
        its heartbeat (its timer still runs) but writes nothing. The summary's sequence
        word is watched from one question to the next: the first question about an
        owner counts as a change. */
    bool isRunning (int slot, double nowMs) const noexcept;

    /** now - last publication, ms; -1 without a view, for a slot outside 0..31, a free
        slot or one that never published. */
    double publicationAgeMs (int slot, double nowMs) const noexcept;

    /** Live when the summary is valid, fresh and running; stale when valid and fresh but
        no longer running, or valid, not fresh and its publication age is unknown or at
        most 30000 ms; gone otherwise. */
    ChannelSlotState state (int slot, double nowMs) const noexcept;

    /** The slot's diagnostic status; the defaults without a view or for a slot outside 0..31. */
    ReaderSlotStatus status (int slot, double nowMs) const noexcept;

    //==============================================================================
    /** A consistent copy of the slot's summary, with the sequence word it was taken at.
        False without a view, for a slot outside 0..31, or when 4 attempts met a write.
        Values that are not finite are refused in the copy (see refuseNonFiniteValues);
        what was refused goes to the optional refusal. */
    bool readSummary (int slot, analyzer::ReaderWireSnapshot& destination, std::uint32_t* sequence = nullptr,
                      tonvo::analyzer::NonFiniteRefusal* refusal = nullptr) const noexcept;

    /** The channel name a reader takes outside the sequence lock: the current copy of
        the double-buffered name, at most 63 bytes, as valid UTF-8. Empty without a view. */
    juce::String currentName (int slot) const;

    /** The name inside a consistent summary copy, bounded and made valid UTF-8. */
    static juce::String nameOf (const analyzer::ReaderWireSnapshot& summary);

    /** The slot's ring behind the ring-reader interface; nothing without a view or for
        a slot outside 0..31. */
    std::optional<tonvo::reader::SlotRingReader> ring (int slot) const noexcept;

    /** Reads the ring records the cursor has not seen yet into the destination (room
        for 256) and returns how many carry exactly the given identity; see
        tonvo::analyzer::readErbRingRecords for the rules on overrun, torn and foreign records. */
    int readRingRecords (int slot, analyzer::ErbRingCursor& cursor, analyzer::ErbRingFrame* destination, std::uint64_t ownerId,
                         std::uint64_t captureId, std::uint32_t generation, std::uint32_t epoch) const noexcept;

private:
    /** What isRunning last saw of a slot's summary. */
    struct SummaryWatch
    {
        bool seen = false;
        std::uint64_t owner = 0;
        std::uint32_t sequence = 0;
        double changedMs = 0.0; ///< when the word was last seen to change
    };

    reader::ChannelSlotMemory memory;

    // Written by the questions themselves (message thread only, as every question is).
    mutable std::array<SummaryWatch, reader::ChannelSlotBlock::slotCount> watches {};
};

} // namespace tonvo::processor
