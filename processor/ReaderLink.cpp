/*
 * Answers questions about one Reader's slot in the shared block and copies its data out. A
 * question fetches the slot from memory and takes a null slot, meaning no view or an index out of
 * range, as a negative answer. The liveness questions build on each other: isPublishing and
 * isRunning ask isFresh, and state combines validity, freshness, running and publication age.
 * Summaries go through a local copy that is checked before the caller gets it, while ring records
 * are filtered by the identity of one take. The only state kept between questions is the watches
 * array, which isRunning updates.
 */
#include "processor/ReaderLink.h"

#include "reader/SlotName.h"
#include "reader/SlotSummary.h"

using tonvo::reader::ChannelSlot;

using tonvo::analyzer::ErbRingCursor;
using tonvo::analyzer::ErbRingFrame;
using tonvo::analyzer::ReaderWireSnapshot;

namespace tonvo::processor
{

namespace
{
    // The count is deduced from both arrays, so a field whose length differs between slot and
    // snapshot does not compile. Words are loaded one by one: a writer may change the array
    // midway, and only the caller's sequence check notices.
    template <typename Value, size_t count>
    void copyWords (std::array<Value, count>& destination, const tonvo::reader::MappedWord<Value> (&source)[count]) noexcept
    {
        for (size_t i = 0; i < count; ++i)
            destination[i] = source[i].load();
    }

    /** Every summary field of a slot, relaxed; the sequence word around it tells
        whether the copy is whole. */
    void copySummary (const ChannelSlot& s, ReaderWireSnapshot& w) noexcept
    {
        // Two things are not copied here: summary_seq, which readSummary hands out separately, and
        // the schema version, which comes from the block header. A field added to the slot needs
        // its own line here, or the snapshot keeps its initial value for it.
        w.owner_id = s.owner_id.load();
        w.heartbeat_ms = s.heartbeat_ms.load();
        copyWords (w.channel_name, s.channel_name);
        w.momentary_lufs = s.momentary_lufs.load();
        w.integrated_lufs = s.integrated_lufs.load();
        w.short_term_lufs = s.short_term_lufs.load();
        w.sample_peak_db = s.sample_peak_db.load();
        w.active_rms_db = s.active_rms_db.load();
        w.crest_factor_db = s.crest_factor_db.load();
        copyWords (w.band_fraction, s.band_fraction);
        w.stereo_correlation = s.stereo_correlation.load();
        w.stereo_width = s.stereo_width.load();
        w.clipping = s.clipping.load();
        w.summary_valid = s.summary_valid.load();
        w.publication_count = s.publication_count.load();
        w.sample_rate = s.sample_rate.load();
        w.validity_mask = s.validity_mask.load();
        w.analysis_generation = s.analysis_generation.load();
        w.take_start_sample = s.take_start_sample.load();
        w.take_end_sample = s.take_end_sample.load();
        copyWords (w.signal_fingerprint, s.signal_fingerprint);
        copyWords (w.band_db, s.band_db);
        w.transient_index_db = s.transient_index_db.load();
        w.attack_time_ms = s.attack_time_ms.load();
        w.decay_time_ms = s.decay_time_ms.load();
        w.pitch_hz = s.pitch_hz.load();
        w.pitch_confidence = s.pitch_confidence.load();
        w.dynamic_range_variance = s.dynamic_range_variance.load();
        w.thd_percent = s.thd_percent.load();
        w.odd_even_ratio = s.odd_even_ratio.load();
        w.spectral_flatness = s.spectral_flatness.load();
        // The one field whose name differs between the slot and the snapshot.
        w.reserved_after_flatness = s.reserved150.load();
        w.lra = s.lra.load();
        w.capture_seconds = s.capture_seconds.load();
        w.last_publication_ms = s.last_publication_ms.load();
        w.resonance1_hz = s.resonance1_hz.load();
        w.resonance1_db = s.resonance1_db.load();
        w.resonance2_hz = s.resonance2_hz.load();
        w.resonance2_db = s.resonance2_db.load();
        w.resonance1_q = s.resonance1_q.load();
        w.resonance2_q = s.resonance2_q.load();
        w.wetness_tail_db = s.wetness_tail_db.load();
        w.wetness_valid = s.wetness_valid.load();
        copyWords (w.erb_band_db, s.erb_band_db);
        w.erb_valid = s.erb_valid.load();
        w.true_peak_db = s.true_peak_db.load();
        w.true_peak_clip = s.true_peak_clip.load();
        w.whole_rms_db = s.whole_rms_db.load();
        w.short_term_level_range = s.short_term_level_range.load();
        w.loudest_short_term_lufs = s.loudest_short_term_lufs.load();
        w.quietest_short_term_lufs = s.quietest_short_term_lufs.load();
        w.spectral_slope_db_per_oct = s.spectral_slope_db_per_oct.load();
        w.sibilance_ratio = s.sibilance_ratio.load();
        w.noise_floor_db = s.noise_floor_db.load();
        w.silence_ratio = s.silence_ratio.load();
        w.lr_imbalance_db = s.lr_imbalance_db.load();
        w.mono_fold_loss_db = s.mono_fold_loss_db.load();
        w.dc_offset = s.dc_offset.load();
        copyWords (w.band_correlation, s.band_correlation);
        w.pitch_stability_cents = s.pitch_stability_cents.load();
        w.pitch_coverage = s.pitch_coverage.load();
        w.num_channels = s.num_channels.load();
        w.spectral_frames = s.spectral_frames.load();
        w.sample_count = s.sample_count.load();
        w.duration_sec = s.duration_sec.load();
        w.low_confidence = s.low_confidence.load();
        w.capture_id = s.capture_id.load();
        w.transport_epoch = s.transport_epoch.load();
        w.confidence_reason_mask = s.confidence_reason_mask.load();
        w.attack_usable_count = s.attack_usable_count.load();
        w.attack_floor_limited_count = s.attack_floor_limited_count.load();
        w.last_attack_time_ms = s.last_attack_time_ms.load();
        w.last_decay_time_ms = s.last_decay_time_ms.load();
        w.transient_level_db = s.transient_level_db.load();
    }

    // The length is passed along, so the bytes need no terminator.
    juce::String toJuceString (const tonvo::reader::SlotName& name)
    {
        return juce::String::fromUTF8 (name.bytes, name.length);
    }

    /** 0 <= now - stamp <= limit, with 0 meaning "never". */
    bool isWithin (std::uint64_t stampMs, double nowMs, double limitMs) noexcept
    {
        // Without this test a never-written stamp would look recent while the clock is still low:
        // at now = 2000 with a limit of 3000, its age would be 2000.
        if (stampMs == 0)
            return false;

        // Taken in double, so a stamp ahead of now gives a negative age instead of wrapping to a
        // huge one: stamp 5000 at now 4990 is -10, which is refused.
        const double age = nowMs - (double) stampMs;
        return age >= 0.0 && age <= limitMs;
    }
}

//==============================================================================
ReaderLink::ReaderLink (std::string blockName)
    : memory (std::move (blockName))
{
}

// Until this succeeds, memory.slot gives null and the questions below answer false, -1, gone, an
// empty name or no ring.
bool ReaderLink::open()
{
    return memory.openForReading();
}

bool ReaderLink::isSummaryValid (int slot) const noexcept
{
    const auto* s = memory.slot (slot);

    // A dead owner's summary is no Reader's any more, however recent it looks.
    return s != nullptr && s->summary_valid.load (std::memory_order_acquire) != 0 && ! memory.isOwnerDead (slot);
}

bool ReaderLink::isFresh (int slot, double nowMs) const noexcept
{
    const auto* s = memory.slot (slot);

    // An owner id of 0 marks a free slot, whose leftover heartbeat must not count. The limit is
    // inclusive: a heartbeat stamped at 10000 is fresh at 13000 and no longer at 13001.
    return s != nullptr
        && s->owner_id.load (std::memory_order_acquire) != 0
        && isWithin (s->heartbeat_ms.load (std::memory_order_acquire), nowMs, freshMs)
        && ! memory.isOwnerDead (slot);
}

bool ReaderLink::isPublishing (int slot, double nowMs) const noexcept
{
    const auto* s = memory.slot (slot);

    // A recent publication alone is not enough, since the heartbeat must be fresh too. With a
    // heartbeat 100 ms old and a publication 2500 ms old, the slot is fresh but not publishing.
    return s != nullptr
        && isFresh (slot, nowMs)
        && isWithin (s->last_publication_ms.load (std::memory_order_acquire), nowMs, publishingMs);
}

bool ReaderLink::isRunning (int slot, double nowMs) const noexcept
{
    const auto* s = memory.slot (slot);

    // This return also guards the index below, because a non-null slot means a number within the
    // watches array. The watch is left as it was, so a heartbeat that resumes without a new
    // summary does not restart the running time.
    if (s == nullptr || ! isFresh (slot, nowMs))
        return false;

    auto& watch = watches[(size_t) slot];
    const auto owner = s->owner_id.load (std::memory_order_acquire);
    const auto sequence = s->summary_seq.load (std::memory_order_acquire);

    // The owner is compared as well because a new owner may show the same sequence word. A now
    // before changedMs restarts the watch, or the negative difference would pass as running. Time
    // counts from the question that noticed the change, not from the write: a word first seen at
    // 1000 and still the same at 3900 is running, at 4001 it is not.
    if (! watch.seen || watch.owner != owner || watch.sequence != sequence || nowMs < watch.changedMs)
        watch = { true, owner, sequence, nowMs };

    return nowMs - watch.changedMs <= runningMs;
}

double ReaderLink::publicationAgeMs (int slot, double nowMs) const noexcept
{
    const auto* s = memory.slot (slot);

    // A free slot may still carry the stamp of its former owner, so the owner is tested before the
    // stamp is used.
    if (s == nullptr || s->owner_id.load (std::memory_order_acquire) == 0)
        return -1.0;

    const auto published = s->last_publication_ms.load (std::memory_order_acquire);
    // A stamp later than now gives a negative age other than -1; state treats any negative age as
    // unknown.
    return published != 0 ? nowMs - (double) published : -1.0;
}

ChannelSlotState ReaderLink::state (int slot, double nowMs) const noexcept
{
    if (! isSummaryValid (slot))
        return ChannelSlotState::gone;

    // A Reader whose host stopped running it still holds its slot: its last reading
    // is no longer current, but it is not gone either.
    if (isFresh (slot, nowMs))
        return isRunning (slot, nowMs) ? ChannelSlotState::live : ChannelSlotState::stale;

    // Reached only with a valid summary and a heartbeat that is not fresh. A last publication
    // 12000 ms ago gives stale, 31000 ms ago gives gone, and an unknown age gives stale.
    const double age = publicationAgeMs (slot, nowMs);
    return age < 0.0 || age <= staleMs ? ChannelSlotState::stale : ChannelSlotState::gone;
}

// Each field is loaded on its own, so the values may come from slightly different moments and are
// no consistent snapshot. isRunning is not asked, so a status query leaves the watches untouched.
ReaderSlotStatus ReaderLink::status (int slot, double nowMs) const noexcept
{
    ReaderSlotStatus result;
    const auto* s = memory.slot (slot);

    if (s == nullptr)
        return result;

    result.summaryValid = isSummaryValid (slot);
    result.fresh = isFresh (slot, nowMs);
    result.publishing = isPublishing (slot, nowMs);
    result.ageMs = publicationAgeMs (slot, nowMs);
    result.lastPublicationMs = s->last_publication_ms.load (std::memory_order_acquire);
    result.publicationCount = s->publication_count.load (std::memory_order_acquire);
    return result;
}

//==============================================================================
bool ReaderLink::readSummary (int slot, ReaderWireSnapshot& destination, std::uint32_t* sequence,
                              tonvo::analyzer::NonFiniteRefusal* refusal) const noexcept
{
    const auto* s = memory.slot (slot);
    // Filled locally so that a failed read leaves the caller's destination as it was. The copying
    // function may run once per attempt, each run overwriting the fields of the one before.
    ReaderWireSnapshot copy;

    if (s == nullptr
        || ! tonvo::reader::readSummaryConsistently (*s, [&copy] (const ChannelSlot& source) { copySummary (source, copy); },
                                                     sequence, summaryReadAttempts))
        return false;

    // The view is only ever mapped with our schema; the copy says which one it was.
    copy.wire_schema_version = memory.block()->header.wire_schema_version.load();

    // Values from another process are measurements only once they are finite.
    const auto refused = tonvo::analyzer::refuseNonFiniteValues (copy);

    // Written only after a successful copy; when the read fails, the caller's refusal keeps its
    // former content.
    if (refusal != nullptr)
        *refusal = refused;

    destination = copy;
    return true;
}

juce::String ReaderLink::currentName (int slot) const
{
    const auto* s = memory.slot (slot);
    return s != nullptr ? toJuceString (tonvo::reader::readCurrentName (*s)) : juce::String();
}

juce::String ReaderLink::nameOf (const ReaderWireSnapshot& summary)
{
    size_t length = 0;

    // The bound is tested before the byte is read, so a name without a terminator ends at maxBytes
    // instead of running on. "Kick" followed by a zero byte gives a length of 4.
    while (length < (size_t) tonvo::reader::SlotName::maxBytes && summary.channel_name[length] != '\0')
        ++length;

    return toJuceString (tonvo::reader::SlotName::from ({ summary.channel_name.data(), length }));
}

std::optional<tonvo::reader::SlotRingReader> ReaderLink::ring (int slot) const noexcept
{
    // Liveness is not asked here: a slot whose owner died still yields a ring, so a caller that
    // wants only live Readers asks isFresh or state first.
    if (const auto* s = memory.slot (slot))
        return tonvo::reader::SlotRingReader (*s);

    return std::nullopt;
}

int ReaderLink::readRingRecords (int slot, ErbRingCursor& cursor, ErbRingFrame* destination, std::uint64_t ownerId,
                                 std::uint64_t captureId, std::uint32_t generation, std::uint32_t epoch) const noexcept
{
    const auto slotRing = ring (slot);

    if (! slotRing || destination == nullptr)
        return 0;

    // All four values must match, so records left in the ring by an earlier take, epoch or owner
    // are not counted. The capacity passed below is the most one call may write, which is why the
    // destination needs room for the whole ring.
    const tonvo::analyzer::ErbRingIdentity expected { ownerId, captureId, generation, epoch };
    return tonvo::analyzer::readErbRingRecords (*slotRing, cursor, expected, destination, (int) ChannelSlot::ringCapacity);
}

} // namespace tonvo::processor
