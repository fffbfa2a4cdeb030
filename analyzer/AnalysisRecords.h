#pragma once

#include "analyzer/MeasurementCoreV2.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <type_traits>

//==============================================================================
/**
    The main plug-in's per-source analysis of stems, references and master captures:
    the form in which analyses are stored in the processor, saved with the project and
    read by the text reports and prompts.

    A record filled by a converter carries the measurement's own values (-120 dB
    sentinels, silence ratio 1); the -70 dB levels, -96 dB noise floor and silence
    ratio 0 below only show in records that were never filled. Test a metric's
    validity bit with hasValidity before printing or judging it.
*/
struct AudioAnalysis
{
    float momentaryLufs = -70.0f;                 ///< LUFS
    float integratedLufs = -70.0f;                ///< LUFS
    float samplePeakDb = -70.0f;                  ///< dBFS
    float truePeakDb = -70.0f;                    ///< dBTP
    float activeRmsDb = -70.0f;                   ///< dBFS
    std::array<float, 7> bandFraction {};         ///< Sub, Mud, Box, Mid, Presence, Harsh, Air shares
    std::array<float, 7> bandDb { -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f }; ///< dBFS per band
    float dynamicRangeDb = 0.0f;                  ///< the crest factor, under its older name
    float dynamicRangeVariance = 0.0f;            ///< dB
    float transientIndexDb = 0.0f;                ///< dB
    float stereoCorrelation = 1.0f;               ///< -1..1
    float stereoWidth = 0.0f;                     ///< 0..2
    float lrImbalanceDb = 0.0f;                   ///< dB
    float lra = 0.0f;                             ///< LU
    float loudestShortTermLufs = -70.0f;          ///< LUFS
    float quietestShortTermLufs = -70.0f;         ///< LUFS
    float monoFoldLossDb = 0.0f;                  ///< dB
    float dcOffset = 0.0f;                        ///< linear
    float spectralSlopeDbPerOct = 0.0f;           ///< dB/oct
    std::array<float, 4> bandCorrelation { 1.0f, 1.0f, 1.0f, 1.0f }; ///< per-band correlation
    float thdPercent = 0.0f;                      ///< %
    float oddEvenRatio = 1.0f;                    ///< ratio
    float crestFactorDb = 0.0f;                   ///< dB
    float spectralFlatness = 0.0f;                ///< 0..1
    bool clipping = false;                        ///< sample peak above -0.3 dBFS
    bool truePeakClip = false;                    ///< true peak above -1 dBTP
    float noiseFloorDb = -96.0f;                  ///< dBFS
    float sibilanceRatio = 0.0f;                  ///< 0..1
    float resonance1Hz = 0.0f;                    ///< Hz
    float resonance1Db = 0.0f;                    ///< dB
    float resonance2Hz = 0.0f;                    ///< Hz
    float resonance2Db = 0.0f;                    ///< dB
    float resonance1Q = 0.0f;                     ///< Q
    float resonance2Q = 0.0f;                     ///< Q
    float shortTermLevelRange = 0.0f;             ///< LU
    float pitchHz = 0.0f;                         ///< Hz
    float pitchStabilityCents = 0.0f;             ///< cents
    bool snapshotUnavailable = false;             ///< set only by a master read that failed
    std::uint64_t validityMask = 0;               ///< packed ValidityBit set
    std::uint64_t captureId = 0;                  ///< capture identity
    std::uint32_t generation = 0;                 ///< capture generation
    std::uint8_t sourceKind = 0;                  ///< SourceKind value
    std::int64_t transportStartSample = -1;       ///< host sample of the take's start, or -1
    std::int64_t transportEndSample = -1;         ///< host sample of the take's end, or -1
    std::array<float, 16> signalFingerprint {};   ///< shares summing to 1
    float durationSec = 0.0f;                     ///< s
    std::uint32_t spectralFrames = 0;             ///< accepted spectral frames
    float silenceRatio = 0.0f;                    ///< 0..1
    bool lowConfidence = false;                   ///< any confidence reason set
    juce::String confidenceNote;                  ///< the reasons' messages (from a Snapshot only)
    juce::String genre { "Unknown" };             ///< the genre the analysis was made for
    juce::String skillLevel { "Beginner" };       ///< the user's proficiency level

    /** True when validityMask shares at least one bit with the given ValidityBit set. */
    bool hasValidity (std::uint64_t bits) const noexcept   { return (validityMask & bits) != 0; }
};

/** An AudioAnalysis of a final or live Snapshot, made for a genre and skill level. */
AudioAnalysis makeAudioAnalysis (const MeasurementCoreV2::Snapshot& snapshot,
                                 const juce::String& genre, const juce::String& skillLevel);

/** The same from a RealtimeSnapshot; the confidence note stays empty. */
AudioAnalysis makeAudioAnalysisFromRealtime (const RealtimeSnapshot& snapshot,
                                             const juce::String& genre, const juce::String& skillLevel);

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
    std::array<float, 7> band_fraction {};                ///< named band shares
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
    std::array<float, 16> signal_fingerprint {};          ///< shares summing to 1
    std::array<float, 7> band_db { -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f }; ///< dBFS per band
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
    std::array<float, 34> erb_band_db {};                 ///< the take's ERB band levels, dB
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
    std::array<float, 4> band_correlation { 1.0f, 1.0f, 1.0f, 1.0f }; ///< per-band correlation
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
};

static_assert (std::is_trivially_copyable_v<ReaderWireSnapshot>);

//==============================================================================
/**
    The main plug-in's record of one Reader channel for the views and prompts, made
    from a ReaderWireSnapshot (see tonvo::analyzer::makeChannelMeasurement). The
    "Master Bus" record filled from the main plug-in's own meters sets only the fields
    its meters produce.
*/
struct ChannelMeasurement
{
    bool present = false;                         ///< filled from a live slot
    juce::String channelName;                     ///< the slot's current channel name
    float displayLufs = -70.0f;                   ///< integrated when above -69 LUFS, else momentary
    float momentaryLufs = -70.0f;                 ///< LUFS
    float integratedLufs = -70.0f;                ///< LUFS
    float shortTermLufs = -70.0f;                 ///< LUFS
    float samplePeakDb = -70.0f;                  ///< dBFS
    float activeRmsDb = -70.0f;                   ///< dBFS
    float crestFactorDb = 0.0f;                   ///< dB
    std::array<float, 7> bandFraction {};         ///< named band shares
    std::array<float, 7> bandDb { -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f, -70.0f }; ///< dBFS per band
    float stereoWidth = 0.0f;                     ///< 0..2
    float stereoCorrelation = 1.0f;               ///< -1..1
    float transientIndexDb = 0.0f;                ///< dB
    float transientLevelDb = 0.0f;                ///< dB
    float attackTimeMs = 0.0f;                    ///< ms
    float decayTimeMs = 0.0f;                     ///< ms
    float lastAttackTimeMs = 0.0f;                ///< ms
    float lastDecayTimeMs = 0.0f;                 ///< ms
    float pitchHz = 0.0f;                         ///< Hz
    float pitchConfidence = 0.0f;                 ///< 0..1
    float dynamicRangeVariance = 0.0f;            ///< dB
    float thdPercent = 0.0f;                      ///< %, 0..200
    float oddEvenRatio = 1.0f;                    ///< ratio
    float spectralFlatness = 0.0f;                ///< 0..1
    float wetnessTailDb = 0.0f;                   ///< dB
    bool wetnessValid = false;                    ///< the slot's wetness flag
    float lra = 0.0f;                             ///< LU
    float captureSeconds = 0.0f;                  ///< s
    float resonance1Hz = 0.0f;                    ///< Hz
    float resonance1Db = 0.0f;                    ///< dB
    float resonance2Hz = 0.0f;                    ///< Hz
    float resonance2Db = 0.0f;                    ///< dB
    float resonance1Q = 0.0f;                     ///< Q
    float resonance2Q = 0.0f;                     ///< Q
    bool clipping = false;                        ///< the slot's clip flag
    std::uint64_t validityMask = 0;               ///< packed ValidityBit set
    std::uint32_t analysisGeneration = 0;         ///< capture generation the Reader adopted
    std::int64_t takeStartSample = -1;            ///< host sample of the take's start
    std::int64_t takeEndSample = -1;              ///< host sample of the take's end
    std::array<float, 16> signalFingerprint {};   ///< shares summing to 1
    std::uint32_t publicationCount = 0;           ///< the slot's publication count

    /** True when validityMask shares at least one bit with the given ValidityBit set. */
    bool hasValidity (std::uint64_t bits) const noexcept   { return (validityMask & bits) != 0; }
};

namespace tonvo::analyzer
{
    /** The ChannelMeasurement of a consistent summary copy of a live slot, with the
        slot's current channel name: present, the display loudness switching to the
        momentary value at -69 LUFS and below, THD limited to 0..200 %. */
    ChannelMeasurement makeChannelMeasurement (const ReaderWireSnapshot& wire, const juce::String& channelName);
}
