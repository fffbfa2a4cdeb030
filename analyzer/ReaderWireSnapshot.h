#pragma once

#include "analyzer/spectral/ErbBands.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace tonvo::analyzer
{

//==============================================================================
/**
    The main plug-in's consistent copy of one Reader slot's published summary, field
    for field in the shared block's slot order and types (the sequence word, writer
    lock, name buffers and ring are not part of it). Plain data: copied out of the
    block with a byte copy, and untrusted like every byte from it.
*/
struct ReaderWireSnapshot
{
    std::uint64_t owner_id = 0;                           ///< lease owner id
    std::uint64_t heartbeat_ms = 0;                       ///< owner's last heartbeat, 0 = none
    std::array<char, 64> channel_name {};                 ///< NUL-terminated UTF-8 name
    float momentary_lufs = -70.0f;                        ///< LUFS (-120 without ValidLoudness)
    float integrated_lufs = -70.0f;                       ///< LUFS (-120 without ValidLoudness)
    float short_term_lufs = -70.0f;                       ///< LUFS (-120 without ValidLoudness)
    float sample_peak_db = -70.0f;                        ///< dBFS
    float active_rms_db = -70.0f;                         ///< dBFS
    float crest_factor_db = 0.0f;                         ///< dB
    std::array<float, tonvo::analyzer::NamedBands::numBands> band_fraction {}; ///< named band shares
    float stereo_correlation = 1.0f;                      ///< -1..1
    float stereo_width = 0.0f;                            ///< 0..2
    std::uint32_t clipping = 0;                           ///< 1 when clipping
    std::uint32_t summary_valid = 0;                      ///< 1 after a completed publication
    std::uint32_t publication_count = 0;                  ///< publications since the Reader's prepare
    std::int32_t sample_rate = 0;                         ///< Hz, truncated
    std::uint64_t validity_mask = 0;                      ///< packed ValidityBit set
    std::uint32_t analysis_generation = 0;                ///< capture generation the Reader adopted
    std::uint32_t transport_epoch = 0;                    ///< the Reader's count of play-head jumps
    std::int64_t take_start_sample = -1;                  ///< host sample of the take's start, -1 unknown
    std::int64_t take_end_sample = -1;                    ///< host sample of the take's end
    std::array<float, tonvo::analyzer::FingerprintBands::numBands> signal_fingerprint {};                                        ///< shares summing to 1
    std::array<float, tonvo::analyzer::NamedBands::numBands> band_db { -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f }; ///< dBFS per band
    float transient_index_db = 0.0f;                      ///< dB
    float attack_time_ms = 0.0f;                          ///< ms (0 without ValidAttack)
    float decay_time_ms = 0.0f;                           ///< ms (0 without ValidDecay)
    float pitch_hz = 0.0f;                                ///< Hz (0 without ValidPitch)
    float pitch_confidence = 0.0f;                        ///< 0..1 (0 without ValidPitch)
    float dynamic_range_variance = 0.0f;                  ///< dB
    float thd_percent = 0.0f;                             ///< % (0 without ValidThd)
    float odd_even_ratio = 1.0f;                          ///< ratio (1 without ValidThd)
    float spectral_flatness = 0.0f;                       ///< 0..1 (0 without ValidSpectralFlatness)
    std::uint64_t reserved_after_flatness = 0;            ///< reserved word of the slot, written 0
    float lra = 0.0f;                                     ///< LU (0 without ValidLra)
    float capture_seconds = 0.0f;                         ///< s
    std::uint64_t last_publication_ms = 0;                ///< time of the last publication, 0 = none
    float resonance1_hz = 0.0f;                           ///< Hz
    float resonance1_db = 0.0f;                           ///< dB
    float resonance2_hz = 0.0f;                           ///< Hz
    float resonance2_db = 0.0f;                           ///< dB
    float resonance1_q = 0.0f;                            ///< Q
    float resonance2_q = 0.0f;                            ///< Q
    float wetness_tail_db = 0.0f;                         ///< dB (0 without ValidWetness)
    std::uint32_t wetness_valid = 0;                      ///< 1 with ValidWetness
    std::array<float, tonvo::analyzer::ErbBands::numBands> erb_band_db {}; ///< the take's ERB band levels, dB
    std::uint32_t erb_valid = 0;                          ///< 1 when erb_band_db holds measured levels
    float true_peak_db = -120.0f;                         ///< dBTP
    std::uint32_t true_peak_clip = 0;                     ///< 1 when the true peak clips
    float whole_rms_db = -120.0f;                         ///< dBFS
    float short_term_level_range = 0.0f;                  ///< LU
    float loudest_short_term_lufs = -120.0f;              ///< LUFS
    float quietest_short_term_lufs = -120.0f;             ///< LUFS
    float spectral_slope_db_per_oct = 0.0f;               ///< dB/oct
    float sibilance_ratio = 0.0f;                         ///< 0..1
    float noise_floor_db = -120.0f;                       ///< dBFS
    float silence_ratio = 1.0f;                           ///< 0..1
    float lr_imbalance_db = 0.0f;                         ///< dB
    float mono_fold_loss_db = 0.0f;                       ///< dB
    float dc_offset = 0.0f;                               ///< linear
    std::array<float, tonvo::analyzer::CorrelationBands::numBands> band_correlation { 1.0f, 1.0f, 1.0f, 1.0f }; ///< per-band correlation
    float pitch_stability_cents = 0.0f;                   ///< cents
    float pitch_coverage = 0.0f;                          ///< 0..1
    std::uint32_t num_channels = 0;                       ///< 1 or 2
    std::uint32_t spectral_frames = 0;                    ///< accepted spectral frames
    std::uint64_t sample_count = 0;                       ///< samples analysed
    float duration_sec = 0.0f;                            ///< s
    std::uint32_t low_confidence = 0;                     ///< 1 when low confidence
    std::uint64_t capture_id = 0;                         ///< always 0 from a Reader
    std::uint32_t confidence_reason_mask = 0;             ///< ConfidenceReason bits
    std::uint32_t attack_usable_count = 0xffffffffu;      ///< all ones: no count was read
    std::uint32_t attack_floor_limited_count = 0xffffffffu; ///< all ones: no count was read
    float last_attack_time_ms = 0.0f;                     ///< ms (0 without ValidAttack)
    float last_decay_time_ms = 0.0f;                      ///< ms (0 without ValidDecay)
    float transient_level_db = 0.0f;                      ///< dB

    /** Not a slot field: the schema version of the block header the copy was read
        under, so that what reads the copy needs no knowledge of the block's layout. */
    std::uint32_t wire_schema_version = 0;
};

static_assert (std::is_trivially_copyable_v<ReaderWireSnapshot>);

} // namespace tonvo::analyzer
