/*
 * Replaces NaN and infinity in a slot summary, in place, with the defaults of a freshly built
 * ReaderWireSnapshot. One Refuser goes through the fields, counting replacements and gathering the
 * validity bits they cost. The mask is edited only after the last field has been checked, and the
 * same tally is then returned to the caller. Finite values pass unchanged, however implausible,
 * and the integer fields are not range checked.
 */
#include "analyzer/ReaderWireRefusal.h"

#include "analyzer/MeasurementRecords.h"

#include <cmath>
#include <cstring>

namespace tonvo::analyzer
{

namespace
{
    // Carries the tally across all the checks, so one instance must serve a whole summary.
    struct Refuser
    {
        NonFiniteRefusal result;

        /** Puts the default back when the value is not finite; true when it was. */
        bool value (float& field, float defaultValue, std::uint64_t bits) noexcept
        {
            if (std::isfinite (field))
                return false;

            field = defaultValue;
            ++result.refusedValues;
            // Bits passed as 0 leave this unchanged, so a refusal can raise the count while
            // clearing no validity bit.
            result.clearedBits |= bits;
            return true;
        }

        template <std::size_t N>
        bool values (std::array<float, N>& fields, const std::array<float, N>& defaults, std::uint64_t bits) noexcept
        {
            bool refused = false;

            // The compound assignment does not short-circuit: elements after the first bad one are
            // still checked, replaced and counted.
            for (std::size_t i = 0; i < N; ++i)
                refused |= value (fields[i], defaults[i], bits);

            return refused;
        }
    };
}

NonFiniteRefusal refuseNonFiniteValues (ReaderWireSnapshot& w) noexcept
{
    // Defaults differ by field, for example -120 for true_peak_db but 1 for stereo_correlation, so
    // each check must name the same member on both sides.
    const ReaderWireSnapshot defaults;
    Refuser r;

    // Fields sharing a bit stand or fall together: a NaN here clears ValidLoudness even if
    // integrated_lufs is finite, and that finite value stays in place.
    r.value (w.momentary_lufs, defaults.momentary_lufs, ValidLoudness);
    r.value (w.integrated_lufs, defaults.integrated_lufs, ValidLoudness);
    r.value (w.short_term_lufs, defaults.short_term_lufs, ValidLoudness);
    r.value (w.sample_peak_db, defaults.sample_peak_db, ValidLevel);
    r.value (w.active_rms_db, defaults.active_rms_db, ValidLevel);
    r.value (w.whole_rms_db, defaults.whole_rms_db, ValidLevel);
    r.value (w.silence_ratio, defaults.silence_ratio, ValidLevel);
    r.value (w.true_peak_db, defaults.true_peak_db, ValidTruePeak);
    r.value (w.crest_factor_db, defaults.crest_factor_db, ValidDynamics);
    r.values (w.band_fraction, defaults.band_fraction, ValidBands);
    r.values (w.band_db, defaults.band_db, ValidBands);
    r.value (w.stereo_correlation, defaults.stereo_correlation, ValidStereo);
    r.value (w.stereo_width, defaults.stereo_width, ValidStereo);
    r.value (w.lr_imbalance_db, defaults.lr_imbalance_db, ValidStereo);
    r.value (w.mono_fold_loss_db, defaults.mono_fold_loss_db, ValidStereo);
    r.value (w.dc_offset, defaults.dc_offset, ValidStereo);
    r.value (w.transient_index_db, defaults.transient_index_db, ValidTransient);
    // Tied to ValidTransient; ValidDynamics is cleared only by the crest factor.
    r.value (w.dynamic_range_variance, defaults.dynamic_range_variance, ValidTransient);
    r.value (w.transient_level_db, defaults.transient_level_db, ValidTransient);
    r.value (w.attack_time_ms, defaults.attack_time_ms, ValidAttack);
    r.value (w.last_attack_time_ms, defaults.last_attack_time_ms, ValidAttack);
    r.value (w.decay_time_ms, defaults.decay_time_ms, ValidDecay);
    r.value (w.last_decay_time_ms, defaults.last_decay_time_ms, ValidDecay);
    r.value (w.pitch_hz, defaults.pitch_hz, ValidPitch);
    r.value (w.pitch_confidence, defaults.pitch_confidence, ValidPitch);
    r.value (w.pitch_stability_cents, defaults.pitch_stability_cents, ValidPitch);
    r.value (w.pitch_coverage, defaults.pitch_coverage, ValidPitch);
    r.value (w.thd_percent, defaults.thd_percent, ValidThd);
    r.value (w.odd_even_ratio, defaults.odd_even_ratio, ValidThd);
    r.value (w.spectral_flatness, defaults.spectral_flatness, ValidSpectralFlatness);
    r.value (w.spectral_slope_db_per_oct, defaults.spectral_slope_db_per_oct, ValidSpectralSlope);
    r.value (w.sibilance_ratio, defaults.sibilance_ratio, ValidSibilance);
    r.value (w.noise_floor_db, defaults.noise_floor_db, ValidNoiseFloor);
    r.value (w.lra, defaults.lra, ValidLra);
    r.value (w.short_term_level_range, defaults.short_term_level_range, ValidLra);
    r.value (w.loudest_short_term_lufs, defaults.loudest_short_term_lufs, ValidLra);
    r.value (w.quietest_short_term_lufs, defaults.quietest_short_term_lufs, ValidLra);
    r.value (w.resonance1_hz, defaults.resonance1_hz, ValidResonance);
    r.value (w.resonance1_db, defaults.resonance1_db, ValidResonance);
    r.value (w.resonance1_q, defaults.resonance1_q, ValidResonance);
    r.value (w.resonance2_hz, defaults.resonance2_hz, ValidResonance2);
    r.value (w.resonance2_db, defaults.resonance2_db, ValidResonance2);
    r.value (w.resonance2_q, defaults.resonance2_q, ValidResonance2);
    r.value (w.wetness_tail_db, defaults.wetness_tail_db, ValidWetness);
    r.values (w.band_correlation, defaults.band_correlation, ValidPerBandCorrelation);

    // Bookkeeping without a bit of its own.
    r.value (w.capture_seconds, defaults.capture_seconds, 0);
    r.value (w.duration_sec, defaults.duration_sec, 0);

    // The fingerprint is asserted by holding any non-zero share: a damaged one is
    // cleared whole.
    if (r.values (w.signal_fingerprint, defaults.signal_fingerprint, 0))
        w.signal_fingerprint = defaults.signal_fingerprint;

    // These levels have their own flag instead of a mask bit. One NaN among them counts as one
    // refusal, yet resets the whole array to 0, which could pass for a real level if erb_valid
    // stayed 1.
    if (r.values (w.erb_band_db, defaults.erb_band_db, 0))
    {
        w.erb_band_db = defaults.erb_band_db;
        w.erb_valid = 0;
    }

    // The reserved word is read as two floats by the evidence path.
    for (std::size_t half = 0; half < 2; ++half)
    {
        float part;
        std::memcpy (&part, reinterpret_cast<const unsigned char*> (&w.reserved_after_flatness) + half * sizeof (float), sizeof (float));

        if (! std::isfinite (part))
        {
            // Zeroing the whole word also discards a finite other half. If both halves are bad,
            // the second then reads as 0.0, so the word adds at most one to the count.
            w.reserved_after_flatness = 0;
            ++r.result.refusedValues;
        }
    }

    // clearedBits may include bits the mask never had set; clearing those changes nothing.
    w.validity_mask &= ~r.result.clearedBits;

    if (r.result.clearedBits & ValidWetness)
        w.wetness_valid = 0;

    return r.result;
}

} // namespace tonvo::analyzer
