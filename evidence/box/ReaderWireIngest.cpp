#include "evidence/box/EvidenceBox.h"

#include "evidence/box/BoxTexts.h"
#include "evidence/box/SaturatingCast.h"
#include "evidence/box/SourceFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tonvo::evidence
{

using analyzer::ReaderWireSnapshot;
using analyzer::SourceKind;

using namespace tonvo::evidence;

namespace
{
    float flag (std::uint32_t word) noexcept { return word != 0 ? 1.0f : 0.0f; }

    /** One half of the reserved word after the spectral flatness, read as a float:
        every Reader writes the word as 0, so both halves arrive as 0.0 diagnostics. */
    float reservedHalf (std::uint64_t word, std::size_t half) noexcept
    {
        float value;
        std::memcpy (&value, reinterpret_cast<const unsigned char*> (&word) + half * sizeof (float), sizeof (float));
        return value;
    }

    /** The value of every box slot as the wire carries it, in slot order. */
    std::array<float, boxSlotCount> wireSlotValues (const ReaderWireSnapshot& w) noexcept
    {
        return { {
            w.sample_peak_db,            w.true_peak_db,             w.active_rms_db,
            w.whole_rms_db,              w.momentary_lufs,           w.short_term_lufs,
            w.integrated_lufs,           w.lra,                      w.short_term_level_range,
            w.loudest_short_term_lufs,   w.quietest_short_term_lufs, w.crest_factor_db,
            w.dynamic_range_variance,    w.transient_index_db,       w.attack_time_ms,
            w.decay_time_ms,             w.spectral_slope_db_per_oct, w.spectral_flatness,
            w.sibilance_ratio,           w.noise_floor_db,           w.silence_ratio,
            w.stereo_correlation,        w.stereo_width,             w.lr_imbalance_db,
            w.mono_fold_loss_db,         w.dc_offset,                w.pitch_hz,
            w.pitch_confidence,          w.pitch_stability_cents,    w.pitch_coverage,
            w.thd_percent,               w.odd_even_ratio,           w.resonance1_hz,
            w.resonance1_db,             w.resonance1_q,             w.resonance2_hz,
            w.resonance2_db,             w.resonance2_q,             w.wetness_tail_db,
            reservedHalf (w.reserved_after_flatness, 0),
            reservedHalf (w.reserved_after_flatness, 1),
            (float) w.sample_rate,       (float) w.num_channels,     (float) w.sample_count,
            w.duration_sec,              w.capture_seconds,          (float) w.spectral_frames,
            flag (w.clipping),           flag (w.true_peak_clip),    flag (w.low_confidence),
            flag (w.wetness_valid),
        } };
    }

    template <std::size_t N>
    bool allFinite (const std::array<float, N>& values) noexcept
    {
        return std::all_of (values.begin(), values.end(), [] (float v) { return std::isfinite (v); });
    }

    /** A stored vector holding a value that is not finite is carried, not valid. */
    template <typename Vector>
    void refuseUnlessFinite (Vector& vector) noexcept
    {
        if (! allFinite (vector.values))
            vector.valid = false;
    }

    /** Whether the Reader's producer asserted a slot: its bit in the wire's mask, except
        that the two delay diagnostics are carried as asserted whatever their table bit. */
    bool wireAsserted (std::uint64_t mask, BoxSlot slot) noexcept
    {
        if (slot == slotDelayTimeMs || slot == slotDelayWetDry)
            return true;

        return producerAsserted (mask, slot);
    }
}

void EvidenceBox::ingestReaderWire (int slot, const ReaderWireSnapshot& wire, const std::string& channelName,
                                    const ReaderTransportStatus& transport)
{
    if (refuseIfSealed ("ingestReaderWire"))
        return;

    if (slot < 0 || slot >= chipCount)
        return;

    auto& chip = chips[(std::size_t) slot];
    chip = {};

    const auto chipNumber = slot + 1;
    chip.sourceKind = SourceKind::readerSlot;
    chip.chipNumber = chipNumber;
    chip.readerSlot = slot;
    chip.sourceId = texts::chipKeyPrefix + std::to_string (chipNumber);
    chip.displayName = channelName;
    chip.readerOwnerId = wire.owner_id;
    chip.wireSchemaVersion = (std::int32_t) wire.wire_schema_version;
    chip.provenance = Provenance::readerWire;
    chip.transport = transport;
    chip.validityMask = wire.validity_mask;
    chip.generation = (std::int32_t) wire.analysis_generation;   // the same 32 bits; gates print them unsigned
    chip.hasGeneration = wire.analysis_generation != 0;
    chip.transportStartSample = wire.take_start_sample;
    chip.transportEndSample = wire.take_end_sample;
    chip.captureId = wire.capture_id;
    chip.hasCaptureId = wire.capture_id != 0;
    chip.captureIndependent = false;

    // A Reader value is a statistic about this capture only when the Reader measured
    // the generation the box answers for.
    const auto basis = wire.analysis_generation != 0 && capture.hasGeneration
                           && (std::int32_t) wire.analysis_generation == capture.generation
                       ? Basis::captureWindow : Basis::unknown;

    const auto mask = wire.validity_mask;
    const auto values = wireSlotValues (wire);

    // Values from another process are measurements only once they are finite: one
    // that is not (a damaged or hostile writer of the shared block) is carried as it
    // came, so the payload shows it (as null), but never valid, and the chip says why.
    for (int s = 0; s < boxSlotCount; ++s)
    {
        const float value = values[(std::size_t) s];
        fillSlot (chip, (BoxSlot) s, value, wireAsserted (mask, (BoxSlot) s) && std::isfinite (value), basis);
    }

    fillSourceVectors (chip, mask, wire.band_fraction, wire.band_db, wire.band_correlation,
                       wire.signal_fingerprint, basis);
    chip.erbBandDb.store (&wire.erb_band_db, wire.erb_valid != 0, Provenance::readerWire, basis);

    refuseUnlessFinite (chip.bandFraction);
    refuseUnlessFinite (chip.bandDb);
    refuseUnlessFinite (chip.bandCorrelation);
    refuseUnlessFinite (chip.signalFingerprint);
    refuseUnlessFinite (chip.erbBandDb);

    if (! allFinite (values) || ! allFinite (wire.band_fraction) || ! allFinite (wire.band_db)
        || ! allFinite (wire.band_correlation) || ! allFinite (wire.signal_fingerprint) || ! allFinite (wire.erb_band_db))
        chip.unmeasuredReason = texts::readerWireNotFinite;

    chip.confidenceReasonMask = wire.confidence_reason_mask;
    chip.hasConfidenceReasons = true;
    // The tail words are signed counts on the wire: all ones is -1, "not carried".
    chip.attackUsableCount = (std::int32_t) wire.attack_usable_count;
    chip.attackFloorLimitedCount = (std::int32_t) wire.attack_floor_limited_count;
    chip.sampleCount = saturatingConvert<std::int64_t> (wire.sample_count);
    chip.hasSampleCount = true;

    // Last, so that a chip is present only once it is completely filled.
    chipPresentFlags[(std::size_t) slot] = true;
}

} // namespace tonvo::evidence
