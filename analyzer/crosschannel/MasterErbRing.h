#pragma once

#include "analyzer/crosschannel/ErbRing.h"
#include "analyzer/spectral/ErbBands.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace tonvo::analyzer
{

//==============================================================================
/** One per-frame record of the master ring: the frame's 34 ERB band levels, its host
    timeline position and the identity of the take it belongs to.
*/
struct MasterErbRecord
{
    std::uint32_t sequence = 0;         ///< odd while the record is written, even when complete
    float erbDb[tonvo::analyzer::ErbBands::numBands] {}; ///< the frame's band levels, dB
    std::int64_t timeline = 0;          ///< host timeline position of the frame's end
    std::uint64_t captureId = 0;        ///< the master live Snapshot's capture id
    std::int32_t generation = 0;        ///< the processor's capture generation
    std::int32_t epoch = 0;             ///< the master's play-head epoch
};

//==============================================================================
/** The master engine's ERB frames on their way from the audio thread to the
    cross-channel pump: 256 records written by pushMasterErbRecord and read by the
    aligner through the same rules as a Reader's slot ring.

    Threads: one writer, the audio thread (pushMasterErbRecord and setIdentity); readers
    on the message thread. Records are handed over through each record's sequence word
    and the write count (release stores, acquire loads), the identity through a sequence
    counter of its own, so that a reader never pairs a capture id with another take's
    epoch. Nothing here allocates, locks or calls the system.
*/
class MasterErbRing final : public tonvo::analyzer::ErbRingReader
{
public:
    MasterErbRing() = default;

    MasterErbRing (const MasterErbRing&) = delete;
    MasterErbRing& operator= (const MasterErbRing&) = delete;

    //==============================================================================
    /** Writer: sets the identity copied into every following record (audio thread, once
        per block; a change is published only when the values differ). */
    void setIdentity (std::uint64_t captureId, std::int32_t generation, std::int32_t epoch) noexcept;

    /** Writer: appends one record with the current identity (audio thread). */
    void writeRecord (const float* levels, std::int64_t timeline) noexcept;

    /** Reader: a consistent copy of the current identity, as the aligner expects it;
        nothing when the writer kept changing it during a few attempts. */
    std::optional<tonvo::analyzer::ErbRingIdentity> currentIdentity() const noexcept;

    /** Back to zeroed records, write count 0 and identity 0. Only while no thread writes
        or reads (prepareToPlay). */
    void clear() noexcept;

    //==============================================================================
    // The reading side (ErbRingReader): the write count, an entry's sequence word and a
    // copy of its payload.
    std::uint64_t writeCount() const noexcept override;
    std::uint32_t entrySequence (std::uint32_t entry) const noexcept override;
    void copyEntry (std::uint32_t entry, tonvo::analyzer::ErbRingRecordCopy& destination) const noexcept override;

private:
    std::array<MasterErbRecord, 256> records {};
    std::atomic<std::uint64_t> written { 0 };

    // The current identity under its own sequence counter (odd while changed).
    std::atomic<std::uint32_t> identitySequence { 0 };
    std::atomic<std::uint64_t> identityCaptureId { 0 };
    std::atomic<std::int32_t> identityGeneration { 0 };
    std::atomic<std::int32_t> identityEpoch { 0 };
};

//==============================================================================
/** The context the master engine's ERB frame callback receives, refreshed by the master
    audio path before every block; it belongs to the audio thread.
*/
struct MasterErbFeed
{
    MasterErbRing* ring = nullptr;              ///< where the records go
    std::int64_t blockTimelinePosition = 0;     ///< host timeline sample of the block's first sample
    std::int64_t samplesAtBlockStart = 0;       ///< the engine's analysed-sample count before the block
    bool enabled = false;                       ///< the host is playing and the block position is >= 0
};

/** The master engine's ERB frame callback (audio thread): writes one record stamped with
    timeline = block position + samplesAnalysed - samples analysed before the block. Does
    nothing without an enabled feed with a ring, without levels, or with fewer than 34. */
void pushMasterErbRecord (void* context, const float* bandLevels, int count,
                          std::uint32_t acceptedFrames, std::int64_t samplesAnalysed) noexcept;

} // namespace tonvo::analyzer
