/*
 * Passes ERB frames from the audio thread to readers without locks, overwriting the oldest record
 * when the ring is full and never waiting for a reader. The callback turns a frame into a timeline
 * position and hands it to the writer, which stamps it with the identity set last, so the identity
 * has to be set before the frames it belongs to. A reader takes the write count, then an entry's
 * sequence word, its payload and the sequence word again. Records and the current identity each
 * have their own sequence counter, odd during a change.
 */
#include "analyzer/crosschannel/MasterErbRing.h"

#include "analyzer/MeasurementCoreV2.h"

#include <type_traits>

namespace tonvo::analyzer
{

static_assert (std::is_convertible_v<decltype (&pushMasterErbRecord), MeasurementCoreV2::ErbFrameCallback>,
               "the master ring writer is the engine's ERB frame callback");

namespace
{
    template <typename T>
    std::atomic_ref<T> atomicWord (T& word) noexcept
    {
        // An atomic_ref that is not lock-free may take a lock inside the library, which could
        // stall the audio thread, so such a platform fails to compile.
        static_assert (std::atomic_ref<T>::is_always_lock_free);
        return std::atomic_ref<T> (word);
    }

    // The payload of a record travels by release stores and acquire loads: a reader that
    // sees a single value of a rewrite then also sees the sequence word made odd before it,
    // so its check after the copy fails. (On x86 both are plain moves; no fences needed,
    // which the thread sanitizer could not follow.)
    template <typename T>
    T loadPayload (const T& word) noexcept
    {
        return atomicWord (const_cast<T&> (word)).load (std::memory_order_acquire);
    }

    template <typename T>
    void storePayload (T& word, T value) noexcept
    {
        atomicWord (word).store (value, std::memory_order_release);
    }

    // Bounds the retries, so a reader gives up instead of spinning while the writer is busy.
    constexpr int identityReadAttempts = 16;
}

//==============================================================================
void MasterErbRing::setIdentity (std::uint64_t captureId, std::int32_t generation, std::int32_t epoch) noexcept
{
    // Only this thread writes the identity, so relaxed loads see its own latest values.
    if (identityCaptureId.load (std::memory_order_relaxed) == captureId
        && identityGeneration.load (std::memory_order_relaxed) == generation
        && identityEpoch.load (std::memory_order_relaxed) == epoch)
        return;

    const auto sequence = identitySequence.load (std::memory_order_relaxed);
    // Odd from here on. The store may be relaxed because the release stores below carry it: a
    // reader that acquires any new field also sees the odd value, and its second look at the
    // sequence differs.
    identitySequence.store (sequence + 1, std::memory_order_relaxed);
    identityCaptureId.store (captureId, std::memory_order_release);
    identityGeneration.store (generation, std::memory_order_release);
    identityEpoch.store (epoch, std::memory_order_release);
    identitySequence.store (sequence + 2, std::memory_order_release);
}

std::optional<tonvo::analyzer::ErbRingIdentity> MasterErbRing::currentIdentity() const noexcept
{
    for (int attempt = 0; attempt < identityReadAttempts; ++attempt)
    {
        const auto before = identitySequence.load (std::memory_order_acquire);

        if ((before & 1u) != 0)
            continue;

        tonvo::analyzer::ErbRingIdentity identity;
        identity.captureId = identityCaptureId.load (std::memory_order_acquire);
        identity.generation = (std::uint32_t) identityGeneration.load (std::memory_order_acquire);
        identity.epoch = (std::uint32_t) identityEpoch.load (std::memory_order_acquire);

        // An unchanged even value means that no field came from a later change. This load can be
        // relaxed, since the acquire loads above keep it from moving ahead of them.
        if (identitySequence.load (std::memory_order_relaxed) == before)
            return identity;
    }

    return std::nullopt;
}

void MasterErbRing::writeRecord (const float* levels, std::int64_t timeline) noexcept
{
    const auto count = written.load (std::memory_order_relaxed);
    // The mask equals a modulo only for a power of two: with 256 records, count 257 lands in slot
    // 1.
    auto& record = records[(std::size_t) (count & (capacity - 1))];

    // A slot at 2 goes to 3 while open and to 4 when complete, so a rewrite always leaves a
    // different even value.
    const auto opened = atomicWord (record.sequence).load (std::memory_order_relaxed) | 1u;
    atomicWord (record.sequence).store (opened, std::memory_order_relaxed);

    for (int band = 0; band < tonvo::analyzer::ErbBands::numBands; ++band)
        storePayload (record.erbDb[band], levels[band]);

    storePayload (record.timeline, timeline);
    storePayload (record.captureId, identityCaptureId.load (std::memory_order_relaxed));
    storePayload (record.generation, identityGeneration.load (std::memory_order_relaxed));
    storePayload (record.epoch, identityEpoch.load (std::memory_order_relaxed));

    atomicWord (record.sequence).store (opened + 1, std::memory_order_release);
    // Raised only after the record is closed, so a reader that acquires the new count also sees
    // the finished record behind it.
    written.store (count + 1, std::memory_order_release);
}

void MasterErbRing::clear() noexcept
{
    // These are plain assignments, not atomic ones, so a concurrent reader or writer would be a
    // data race.
    for (auto& record : records)
        record = {};

    written.store (0, std::memory_order_relaxed);
    identitySequence.store (0, std::memory_order_relaxed);
    identityCaptureId.store (0, std::memory_order_relaxed);
    identityGeneration.store (0, std::memory_order_relaxed);
    identityEpoch.store (0, std::memory_order_relaxed);
}

//==============================================================================
std::uint64_t MasterErbRing::writeCount() const noexcept
{
    return written.load (std::memory_order_acquire);
}

std::uint32_t MasterErbRing::entrySequence (std::uint32_t entry) const noexcept
{
    // The cast only satisfies atomic_ref, which is used here on a non-const word; nothing is
    // written.
    auto& record = const_cast<MasterErbRecord&> (records[entry & (capacity - 1)]);
    return atomicWord (record.sequence).load (std::memory_order_acquire);
}

// Does not judge the copy itself: the values may mix two records unless the caller finds the same
// even sequence before and after.
void MasterErbRing::copyEntry (std::uint32_t entry, tonvo::analyzer::ErbRingRecordCopy& destination) const noexcept
{
    const auto& record = records[entry & (capacity - 1)];

    for (int band = 0; band < tonvo::analyzer::ErbBands::numBands; ++band)
        destination.frame.erbBandDb[(std::size_t) band] = loadPayload (record.erbDb[band]);

    // The record stores neither a frame index nor an owner id, so both are set to zero rather than
    // left at what the destination held.
    destination.frame.frameIndex = 0;
    destination.frame.timelineSample = loadPayload (record.timeline);
    destination.identity.ownerId = 0;
    destination.identity.captureId = loadPayload (record.captureId);
    // Wraps modulo 2^32, so -1 becomes 4294967295; currentIdentity converts the same way, which
    // keeps the two comparable.
    destination.identity.generation = (std::uint32_t) loadPayload (record.generation);
    destination.identity.epoch = (std::uint32_t) loadPayload (record.epoch);
}

//==============================================================================
void pushMasterErbRecord (void* context, const float* bandLevels, int count,
                          std::uint32_t /*acceptedFrames*/, std::int64_t samplesAnalysed) noexcept
{
    auto* feed = static_cast<MasterErbFeed*> (context);

    if (feed == nullptr || ! feed->enabled || feed->ring == nullptr || count < tonvo::analyzer::ErbBands::numBands || bandLevels == nullptr)
        return;

    // With a block at 48000, 1000 samples analysed before it and 1256 now, the frame is stamped
    // 48256. On overflow the frame is dropped and the write count stays as it was.
    std::int64_t timeline = 0;

    // Host positions are the host's own numbers; a sum that does not fit is no position.
    if (__builtin_add_overflow (feed->blockTimelinePosition, samplesAnalysed - feed->samplesAtBlockStart, &timeline))
        return;

    feed->ring->writeRecord (bandLevels, timeline);
}

} // namespace tonvo::analyzer
