/*
 * Publishes a measurement snapshot into a slot that other processes read while it changes. A
 * SummaryPublication takes the slot's writer lock, confirms the owner and turns the summary
 * sequence odd; the fields are written while it lives, and its destructor turns the sequence even
 * and gives the lock back. Readers detect a torn copy from the sequence alone, so
 * writeSummaryFields belongs inside an open publication, which it does not check itself. Values
 * whose validity flag is off are replaced by fixed fills on the way out.
 */
#include "reader/SlotSummary.h"

#include <cstddef>

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::packValidityMask;

namespace tonvo::reader
{

namespace
{
    // Levels that are not evidence go out as fixed fills, so that a reader that ignores
    // the mask still never takes a stale value for a measurement.
    constexpr float unmeasuredLoudness = -120.0f;
    constexpr float unmeasuredErbLevel = -120.0f;

    // One count is deduced from both arguments, so a slot field and a snapshot array of different
    // lengths do not compile.
    template <typename T, std::size_t count>
    void putAll (MappedWord<T> (&field)[count], const std::array<T, count>& values) noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            field[i].store (values[i]);
    }

    float gated (std::uint8_t flag, float value, float fill) noexcept
    {
        return flag != 0 ? value : fill;
    }

    std::uint32_t asWord (bool value) noexcept
    {
        return value ? 1u : 0u;
    }
}

//==============================================================================
SummaryPublication::SummaryPublication (ChannelSlot& slotToWrite, std::uint64_t ownerId) noexcept
    : slot (slotToWrite), owner (ownerId)
{
    std::uint64_t unlocked = 0;

    // Zero means unlocked in the lock word, so an owner id of 0 could not be told from a free lock
    // and is refused. On this path open stays false and the destructor touches nothing.
    if (owner == 0 || ! slot.writer_lock.compareExchange (unlocked, owner))
        return; // a release, a reap or another writer is at work: skip this publication

    // Checked only once the lock is held, because the slot may have changed hands before that. The
    // sequence has not moved yet, so giving the lock back is all the undoing needed.
    if (slot.owner_id.load (std::memory_order_acquire) != owner)
    {
        slot.writer_lock.store (0, std::memory_order_release);
        return;
    }

    // Odd: readers copying from here on see their copy fail. The fence keeps the
    // summary stores after the increment.
    writingSequence = slot.summary_seq.fetchAdd (1, std::memory_order_relaxed) + 1;
    std::atomic_thread_fence (std::memory_order_release);
    open = true;
}

SummaryPublication::~SummaryPublication()
{
    if (! open)
        return;

    // Even again, unless a reap broke our lock meanwhile (we stalled past twice the
    // reap threshold): the reaper has closed the sequence already, and a second step
    // would leave it odd for every later owner.
    auto writing = writingSequence;
    // If the constructor moved the sequence from 6 to 7, this moves it from 7 to 8. When it no
    // longer reads 7 the exchange fails and the value found there stays.
    slot.summary_seq.compareExchange (writing, writingSequence + 1);

    std::uint64_t mine = owner;
    // Comes after the sequence step, so the next writer to get the lock does not start from our
    // odd value. The exchange clears the lock only while it still carries our id.
    slot.writer_lock.compareExchange (mine, 0);
}

// Tells a writer that may have stalled whether the slot is still its own. Both words are needed: a
// reap can break the lock, and the slot can pass to another owner. The answer holds only for the
// moment of the loads.
bool SummaryPublication::stillOwned() const noexcept
{
    return open
        && slot.writer_lock.load (std::memory_order_acquire) == owner
        && slot.owner_id.load (std::memory_order_acquire) == owner;
}

//==============================================================================
void writeSummaryFields (ChannelSlot& slot, const MeasurementCoreV2::Snapshot& s, const SummaryExtras& extras) noexcept
{
    const auto& valid = s.validityFlags;

    // One flag covers all three loudness values, so they turn into the fill together.
    slot.momentary_lufs.store (gated (valid.validLoudness, s.momentaryLufs, unmeasuredLoudness));
    slot.integrated_lufs.store (gated (valid.validLoudness, s.integratedLufs, unmeasuredLoudness));
    slot.short_term_lufs.store (gated (valid.validLoudness, s.shortTermLufs, unmeasuredLoudness));
    // Stored as measured, with no flag consulted; the same goes for the other fields below that do
    // not pass through gated.
    slot.sample_peak_db.store (s.samplePeakDb);
    slot.active_rms_db.store (s.activeRmsDb);
    slot.crest_factor_db.store (s.crestFactorDb);
    putAll (slot.band_fraction, s.bandFraction);
    slot.stereo_correlation.store (s.stereoCorrelation);
    slot.stereo_width.store (s.stereoWidth);
    slot.clipping.store (asWord (s.clipping));
    slot.validity_mask.store (packValidityMask (valid));
    slot.analysis_generation.store (s.identity.generation);
    slot.reserved0BC.store (0);
    slot.take_start_sample.store (extras.takeStartSample);
    // A negative start means the take has no known position, and the end is then -1 too. Otherwise
    // the end is exclusive: start 48000 with 96000 samples gives 144000.
    slot.take_end_sample.store (extras.takeStartSample >= 0 ? extras.takeStartSample + (std::int64_t) s.sampleCount : -1);
    putAll (slot.signal_fingerprint, s.signalFingerprint);
    putAll (slot.band_db, s.bandDb);
    slot.transient_index_db.store (s.transientIndexDb);
    slot.attack_time_ms.store (gated (valid.validAttack, s.attackTimeMs, 0.0f));
    slot.decay_time_ms.store (gated (valid.validDecay, s.decayTimeMs, 0.0f));
    slot.pitch_hz.store (gated (valid.validPitch, s.pitchHz, 0.0f));
    slot.pitch_confidence.store (gated (valid.validPitch, s.pitchConfidence, 0.0f));
    slot.dynamic_range_variance.store (s.dynamicRangeVariance);
    slot.thd_percent.store (gated (valid.validThd, s.thdPercent, 0.0f));
    // The fill is 1 here, not 0, so an unmeasured ratio reads as balanced instead of as an
    // extreme.
    slot.odd_even_ratio.store (gated (valid.validThd, s.oddEvenRatio, 1.0f));
    slot.spectral_flatness.store (gated (valid.validSpectralFlatness, s.spectralFlatness, 0.0f));
    slot.reserved150.store (0);
    slot.lra.store (gated (valid.validLra, s.lra, 0.0f));
    slot.capture_seconds.store (s.durationSec);
    slot.resonance1_hz.store (gated (valid.validResonance, s.resonance1Hz, 0.0f));
    slot.resonance1_db.store (gated (valid.validResonance, s.resonance1Db, 0.0f));
    // The second resonance has its own flag, so it can be blanked while the first one stays.
    slot.resonance2_hz.store (gated (valid.validResonance2, s.resonance2Hz, 0.0f));
    slot.resonance2_db.store (gated (valid.validResonance2, s.resonance2Db, 0.0f));
    slot.resonance1_q.store (gated (valid.validResonance, s.resonance1Q, 0.0f));
    slot.resonance2_q.store (gated (valid.validResonance2, s.resonance2Q, 0.0f));
    slot.wetness_tail_db.store (gated (valid.validWetness, s.wetnessTailDb, 0.0f));
    slot.wetness_valid.store (asWord (valid.validWetness != 0));

    // A null erbBandDb is allowed: every band then gets the fill, and erb_valid below goes out as
    // 0 to tell that apart from real levels.
    for (int band = 0; band < ErbRingRecord::bandCount; ++band)
        slot.erb_band_db[band].store (extras.erbBandDb != nullptr ? extras.erbBandDb[band] : unmeasuredErbLevel);

    slot.erb_valid.store (asWord (extras.erbBandDb != nullptr));
    slot.true_peak_db.store (s.truePeakDb);
    slot.true_peak_clip.store (asWord (s.truePeakClip));
    slot.whole_rms_db.store (s.wholeRmsDb);
    slot.short_term_level_range.store (s.shortTermLevelRange);
    slot.loudest_short_term_lufs.store (s.loudestShortTermLufs);
    slot.quietest_short_term_lufs.store (s.quietestShortTermLufs);
    slot.spectral_slope_db_per_oct.store (s.spectralSlopeDbPerOct);
    slot.sibilance_ratio.store (s.sibilanceRatio);
    slot.noise_floor_db.store (s.noiseFloorDb);
    slot.silence_ratio.store (s.silenceRatio);
    slot.lr_imbalance_db.store (s.lrImbalanceDb);
    slot.mono_fold_loss_db.store (s.monoFoldLossDb);
    slot.dc_offset.store (s.dcOffset);
    putAll (slot.band_correlation, s.bandCorrelation);
    slot.pitch_stability_cents.store (s.pitchStabilityCents);
    slot.pitch_coverage.store (s.pitchCoverage);
    slot.num_channels.store (s.numChannels);
    slot.spectral_frames.store (s.spectralFrames);
    slot.sample_count.store (s.sampleCount);
    slot.duration_sec.store (s.durationSec);
    slot.low_confidence.store (asWord (s.lowConfidence));
    slot.capture_id.store (s.identity.captureId);
    slot.transport_epoch.store (extras.transportEpoch);

    slot.confidence_reason_mask.store (s.confidenceReasonMask);
    slot.attack_usable_count.store (s.attackUsableCount);
    slot.attack_floor_limited_count.store (s.attackFloorLimitedCount);
    // Uses the same flag as attack_time_ms above, so both attack times are present or blank
    // together; the decay pair works alike.
    slot.last_attack_time_ms.store (gated (valid.validAttack, s.lastAttackTimeMs, 0.0f));
    slot.last_decay_time_ms.store (gated (valid.validDecay, s.lastDecayTimeMs, 0.0f));
    slot.transient_level_db.store (s.transientLevelDb);
}

// Gives the even sequence value at which a publication will end. At rest on 6, the next one passes
// through 7 and ends at 8; read during that publication, 7 also gives 8. It is a forecast from one
// load and reserves nothing.
std::uint32_t nextPublicationSequence (const ChannelSlot& slot) noexcept
{
    const auto sequence = slot.summary_seq.load (std::memory_order_acquire);
    return sequence + ((sequence & 1u) != 0 ? 1u : 2u);
}

} // namespace tonvo::reader
