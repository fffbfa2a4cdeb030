#pragma once

#include "analyzer/MeasurementRecords.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tonvo::evidence
{

//==============================================================================
/*  The constant tables every reader and writer of an evidence box agrees on.

    A box source stores its scalars in 51 slots (BoxSlotTable, storage order). The
    payload lists 50 scalar fields in its own order (BoxScalarFieldCatalogue) and 5
    vector fields (BoxVectorFieldCatalogue). The two scalar tables are not the same
    set: four slots exist only on the Reader transport or as a flag of it, and three
    catalogue fields live in dedicated source members, not in slots.

    Everything here is constant data and pure functions: nothing allocates, any thread
    may call them.
*/

//==============================================================================
/** What a catalogue field is. */
enum class FieldKind : std::uint8_t
{
    measurement = 0,
    confidence  = 1,
    quality     = 2,
    bookkeeping = 3,
    flag        = 4,
    derived     = 5   ///< named for completeness; no catalogue field is derived
};

/** The declared type of a catalogue field's value. */
enum class FieldType : std::uint8_t
{
    f32     = 0,
    f64     = 1,
    i32     = 2,
    i64     = 3,
    u32     = 4,
    boolean = 5
};

/** Whether a value may be evidence at all. */
enum class Tier : std::uint8_t
{
    evidence   = 0,
    diagnostic = 1   ///< transported and shown, never evidence
};

/** The time scope of a value. */
enum class Basis : std::uint8_t
{
    unknown       = 0,
    instantaneous = 1,   ///< a momentary value at the end of the capture
    captureWindow = 2    ///< a statistic over the capture
};

/** Where a source's numbers came from. */
enum class Provenance : std::uint8_t
{
    none                = 0,   ///< nothing was ingested
    masterCoreV2        = 1,
    readerWire          = 2,
    referenceFileV2     = 3,
    referenceUnmeasured = 4,
    stemFileV2          = 5    ///< no box ingest writes it; known to the names and transportCarriesField
};

/** The measurement group of a slot. Group 10 has no slot. */
enum class MetricGroup : std::uint8_t
{
    level       = 0,
    dynamics    = 1,
    transient   = 2,
    space       = 3,
    spectral    = 4,
    resonance   = 5,
    pitch       = 6,
    harmonic    = 7,
    stereo      = 8,
    noise       = 9,
    bookkeeping = 11,
    outOfTable  = 12   ///< the group of a slot number outside the table
};

//==============================================================================
/** The 51 storage slots of a box source's scalars, in storage order. Slots 39, 40 and
    45 are carried only by a Reader wire; 39, 40, 45 and 50 never reach the payload.

    A plain enum, because a slot is the int index of the scalar arrays that every read
    takes and compares in ranges. */
enum BoxSlot : std::int32_t
{
    slotSamplePeakDb           = 0,
    slotTruePeakDb             = 1,
    slotActiveRmsDb            = 2,
    slotWholeRmsDb             = 3,
    slotMomentaryLufs          = 4,
    slotShortTermLufs          = 5,
    slotIntegratedLufs         = 6,
    slotLra                    = 7,
    slotShortTermLevelRange    = 8,
    slotLoudestShortTermLufs   = 9,
    slotQuietestShortTermLufs  = 10,
    slotCrestFactorDb          = 11,
    slotDynamicRangeVariance   = 12,
    slotTransientIndexDb       = 13,
    slotAttackTimeMs           = 14,
    slotDecayTimeMs            = 15,
    slotSpectralSlopeDbPerOct  = 16,
    slotSpectralFlatness       = 17,
    slotSibilanceRatio         = 18,
    slotNoiseFloorDb           = 19,
    slotSilenceRatio           = 20,
    slotStereoCorrelation      = 21,
    slotStereoWidth            = 22,
    slotLrImbalanceDb          = 23,
    slotMonoFoldLossDb         = 24,
    slotDcOffset               = 25,
    slotPitchHz                = 26,
    slotPitchConfidence        = 27,
    slotPitchStabilityCents    = 28,
    slotPitchCoverage          = 29,
    slotThdPercent             = 30,
    slotOddEvenRatio           = 31,
    slotResonance1Hz           = 32,
    slotResonance1Db           = 33,
    slotResonance1Q            = 34,
    slotResonance2Hz           = 35,
    slotResonance2Db           = 36,
    slotResonance2Q            = 37,
    slotWetnessTailDb          = 38,
    slotDelayTimeMs            = 39,
    slotDelayWetDry            = 40,
    slotSampleRate             = 41,
    slotNumChannels            = 42,
    slotSampleCount            = 43,
    slotDurationSec            = 44,
    slotSecondsAccumulated     = 45,
    slotSpectralFrames         = 46,
    slotClipping               = 47,
    slotTruePeakClip           = 48,
    slotLowConfidence          = 49,
    slotWetnessValid           = 50,

    boxSlotCount               = 51   ///< also the slot number of "no slot"
};

/** Number of scalar fields in the payload. */
inline constexpr int scalarFieldCount = 50;

/** Number of vector fields in the payload. */
inline constexpr int vectorFieldCount = 5;

//==============================================================================
/** One row of BoxScalarFieldCatalogue. */
struct ScalarFieldInfo
{
    std::uint64_t index;        ///< the row number
    const char* name;           ///< payload key
    const char* unit;           ///< not written to JSON; reads report the slot's unit
    FieldType type;             ///< declared type of the value
    std::uint64_t producerBit;  ///< the ValidityBit the producer asserts; 0 none
    FieldKind kind;
};

/** One row of BoxVectorFieldCatalogue. */
struct VectorFieldInfo
{
    std::uint64_t index;        ///< the row number
    const char* name;           ///< payload key
    int arity;                  ///< number of values
    std::uint64_t producerBit;  ///< the ValidityBit the producer asserts; 0 none
    bool canonicalSurface;      ///< written as "canonical_surface"
};

/** One row of BoxSlotTable. */
struct SlotInfo
{
    std::uint64_t slot;         ///< the row number
    const char* name;
    const char* unit;           ///< the unit gated reads report
    std::uint64_t consumerBit;  ///< the ValidityBit a consumer checks before trusting the slot; 0 none
    MetricGroup group;
};

//==============================================================================
/** The 50 scalar fields in payload order. */
inline constexpr std::array<ScalarFieldInfo, scalarFieldCount> BoxScalarFieldCatalogue { {
    {  0, "sample_rate",                "Hz",     FieldType::f64,     0,                               FieldKind::bookkeeping },
    {  1, "num_channels",               "count",  FieldType::i32,     0,                               FieldKind::bookkeeping },
    {  2, "sample_count",               "count",  FieldType::i64,     0,                               FieldKind::bookkeeping },
    {  3, "duration_sec",               "s",      FieldType::f32,     0,                               FieldKind::bookkeeping },
    {  4, "spectral_frames",            "count",  FieldType::i32,     0,                               FieldKind::quality },
    {  5, "sample_peak_db",             "dBFS",   FieldType::f32,     analyzer::ValidLevel,            FieldKind::measurement },
    {  6, "true_peak_db",               "dBTP",   FieldType::f32,     analyzer::ValidTruePeak,         FieldKind::measurement },
    {  7, "active_rms_db",              "dBFS",   FieldType::f32,     analyzer::ValidLevel,            FieldKind::measurement },
    {  8, "whole_rms_db",               "dBFS",   FieldType::f32,     analyzer::ValidLevel,            FieldKind::measurement },
    {  9, "silence_ratio",              "0..1",   FieldType::f32,     analyzer::ValidLevel,            FieldKind::measurement },
    { 10, "integrated_lufs",            "LUFS",   FieldType::f32,     analyzer::ValidLoudness,         FieldKind::measurement },
    { 11, "momentary_lufs",             "LUFS",   FieldType::f32,     0,                               FieldKind::measurement },
    { 12, "short_term_lufs",            "LUFS",   FieldType::f32,     0,                               FieldKind::measurement },
    { 13, "lra",                        "LU",     FieldType::f32,     analyzer::ValidLra,              FieldKind::measurement },
    { 14, "short_term_level_range",     "LU",     FieldType::f32,     analyzer::ValidLra,              FieldKind::measurement },
    { 15, "loudest_short_term_lufs",    "LUFS",   FieldType::f32,     analyzer::ValidLra,              FieldKind::measurement },
    { 16, "quietest_short_term_lufs",   "LUFS",   FieldType::f32,     analyzer::ValidLra,              FieldKind::measurement },
    { 17, "crest_factor_db",            "dB",     FieldType::f32,     analyzer::ValidDynamics,         FieldKind::measurement },
    { 18, "dynamic_range_variance",     "dB",     FieldType::f32,     analyzer::ValidTransient,        FieldKind::measurement },
    { 19, "transient_index_db",         "dB",     FieldType::f32,     analyzer::ValidTransient,        FieldKind::measurement },
    { 20, "attack_time_ms",             "ms",     FieldType::f32,     analyzer::ValidAttack,           FieldKind::measurement },
    { 21, "decay_time_ms",              "ms",     FieldType::f32,     analyzer::ValidDecay,            FieldKind::measurement },
    { 22, "attack_usable_count",        "count",  FieldType::i32,     0,                               FieldKind::quality },
    { 23, "attack_floor_limited_count", "count",  FieldType::i32,     0,                               FieldKind::quality },
    { 24, "spectral_slope_db_per_oct",  "dB/oct", FieldType::f32,     analyzer::ValidSpectralSlope,    FieldKind::measurement },
    { 25, "spectral_flatness",          "0..1",   FieldType::f32,     analyzer::ValidSpectralFlatness, FieldKind::measurement },
    { 26, "sibilance_ratio",            "0..1",   FieldType::f32,     analyzer::ValidSibilance,        FieldKind::measurement },
    { 27, "noise_floor_db",             "dBFS",   FieldType::f32,     analyzer::ValidNoiseFloor,       FieldKind::measurement },
    { 28, "stereo_correlation",         "-1..1",  FieldType::f32,     analyzer::ValidStereo,           FieldKind::measurement },
    { 29, "stereo_width",               "0..2",   FieldType::f32,     analyzer::ValidStereo,           FieldKind::measurement },
    { 30, "lr_imbalance_db",            "dB",     FieldType::f32,     analyzer::ValidStereo,           FieldKind::measurement },
    { 31, "mono_fold_loss_db",          "dB",     FieldType::f32,     analyzer::ValidStereo,           FieldKind::measurement },
    { 32, "dc_offset",                  "0..1",   FieldType::f32,     analyzer::ValidStereo,           FieldKind::measurement },
    { 33, "pitch_hz",                   "Hz",     FieldType::f32,     analyzer::ValidPitch,            FieldKind::measurement },
    { 34, "pitch_stability_cents",      "cents",  FieldType::f32,     analyzer::ValidPitch,            FieldKind::measurement },
    { 35, "pitch_confidence",           "0..1",   FieldType::f32,     0,                               FieldKind::confidence },
    { 36, "pitch_coverage",             "0..1",   FieldType::f32,     0,                               FieldKind::quality },
    { 37, "thd_percent",                "%",      FieldType::f32,     analyzer::ValidThd,              FieldKind::measurement },
    { 38, "odd_even_ratio",             "ratio",  FieldType::f32,     analyzer::ValidThd,              FieldKind::measurement },
    { 39, "resonance1_hz",              "Hz",     FieldType::f32,     analyzer::ValidResonance,        FieldKind::measurement },
    { 40, "resonance1_db",              "dB",     FieldType::f32,     analyzer::ValidResonance,        FieldKind::measurement },
    { 41, "resonance1_q",               "Q",      FieldType::f32,     analyzer::ValidResonance,        FieldKind::measurement },
    { 42, "resonance2_hz",              "Hz",     FieldType::f32,     analyzer::ValidResonance2,       FieldKind::measurement },
    { 43, "resonance2_db",              "dB",     FieldType::f32,     analyzer::ValidResonance2,       FieldKind::measurement },
    { 44, "resonance2_q",               "Q",      FieldType::f32,     analyzer::ValidResonance2,       FieldKind::measurement },
    { 45, "wetness_tail_db",            "dB",     FieldType::f32,     analyzer::ValidWetness,          FieldKind::measurement },
    { 46, "clipping",                   "bool",   FieldType::boolean, analyzer::ValidLevel,            FieldKind::flag },
    { 47, "true_peak_clip",             "bool",   FieldType::boolean, analyzer::ValidTruePeak,         FieldKind::flag },
    { 48, "low_confidence",             "bool",   FieldType::boolean, 0,                               FieldKind::flag },
    { 49, "confidence_reason_mask",     "bits",   FieldType::u32,     0,                               FieldKind::quality },
} };

/** The 5 vector fields. Band order: sub, mud, box, mid, presence, harsh, air; the
    correlation bands are 20-120, 120-300, 300-4000 and 4000-20000 Hz. */
inline constexpr std::array<VectorFieldInfo, vectorFieldCount> BoxVectorFieldCatalogue { {
    { 0, "band_fraction",      7,  analyzer::ValidBands,              false },
    { 1, "band_db",            7,  analyzer::ValidBands,              false },
    { 2, "band_correlation",   4,  analyzer::ValidPerBandCorrelation, true },
    { 3, "signal_fingerprint", 16, 0,                                 true },
    { 4, "erb_band_db",        34, 0,                                 true },
} };

/** The 51 slots in storage order. */
inline constexpr std::array<SlotInfo, boxSlotCount> BoxSlotTable { {
    {  0, "sample_peak_db",            "dBFS",   analyzer::ValidLevel,            MetricGroup::level },
    {  1, "true_peak_db",              "dBTP",   analyzer::ValidTruePeak,         MetricGroup::level },
    {  2, "active_rms_db",             "dBFS",   analyzer::ValidLevel,            MetricGroup::level },
    {  3, "whole_rms_db",              "dBFS",   analyzer::ValidLevel,            MetricGroup::level },
    {  4, "momentary_lufs",            "LUFS",   analyzer::ValidLoudness,         MetricGroup::level },
    {  5, "short_term_lufs",           "LUFS",   analyzer::ValidLoudness,         MetricGroup::level },
    {  6, "integrated_lufs",           "LUFS",   analyzer::ValidLoudness,         MetricGroup::level },
    {  7, "lra",                       "LU",     analyzer::ValidLra,              MetricGroup::dynamics },
    {  8, "short_term_level_range",    "LU",     analyzer::ValidLra,              MetricGroup::dynamics },
    {  9, "loudest_short_term_lufs",   "LUFS",   analyzer::ValidLra,              MetricGroup::level },
    { 10, "quietest_short_term_lufs",  "LUFS",   analyzer::ValidLra,              MetricGroup::level },
    { 11, "crest_factor_db",           "dB",     analyzer::ValidDynamics,         MetricGroup::dynamics },
    { 12, "dynamic_range_variance",    "dB",     analyzer::ValidTransient,        MetricGroup::dynamics },
    { 13, "transient_index_db",        "dB",     analyzer::ValidTransient,        MetricGroup::transient },
    { 14, "attack_time_ms",            "ms",     analyzer::ValidAttack,           MetricGroup::transient },
    { 15, "decay_time_ms",             "ms",     analyzer::ValidDecay,            MetricGroup::space },
    { 16, "spectral_slope_db_per_oct", "dB/oct", analyzer::ValidSpectralSlope,    MetricGroup::spectral },
    { 17, "spectral_flatness",         "0..1",   analyzer::ValidSpectralFlatness, MetricGroup::spectral },
    { 18, "sibilance_ratio",           "0..1",   analyzer::ValidSibilance,        MetricGroup::spectral },
    { 19, "noise_floor_db",            "dBFS",   analyzer::ValidNoiseFloor,       MetricGroup::noise },
    { 20, "silence_ratio",             "0..1",   analyzer::ValidLevel,            MetricGroup::noise },
    { 21, "stereo_correlation",        "-1..1",  analyzer::ValidStereo,           MetricGroup::stereo },
    { 22, "stereo_width",              "0..2",   analyzer::ValidStereo,           MetricGroup::stereo },
    { 23, "lr_imbalance_db",           "dB",     analyzer::ValidStereo,           MetricGroup::stereo },
    { 24, "mono_fold_loss_db",         "dB",     analyzer::ValidStereo,           MetricGroup::stereo },
    { 25, "dc_offset",                 "0..1",   analyzer::ValidStereo,           MetricGroup::stereo },
    { 26, "pitch_hz",                  "Hz",     analyzer::ValidPitch,            MetricGroup::pitch },
    { 27, "pitch_confidence",          "0..1",   analyzer::ValidPitch,            MetricGroup::pitch },
    { 28, "pitch_stability_cents",     "cents",  analyzer::ValidPitch,            MetricGroup::pitch },
    { 29, "pitch_coverage",            "0..1",   analyzer::ValidPitch,            MetricGroup::pitch },
    { 30, "thd_percent",               "%",      analyzer::ValidThd,              MetricGroup::harmonic },
    { 31, "odd_even_ratio",            "ratio",  analyzer::ValidThd,              MetricGroup::harmonic },
    { 32, "resonance1_hz",             "Hz",     analyzer::ValidResonance,        MetricGroup::resonance },
    { 33, "resonance1_db",             "dB",     analyzer::ValidResonance,        MetricGroup::resonance },
    { 34, "resonance1_q",              "Q",      analyzer::ValidResonance,        MetricGroup::resonance },
    { 35, "resonance2_hz",             "Hz",     analyzer::ValidResonance2,       MetricGroup::resonance },
    { 36, "resonance2_db",             "dB",     analyzer::ValidResonance2,       MetricGroup::resonance },
    { 37, "resonance2_q",              "Q",      analyzer::ValidResonance2,       MetricGroup::resonance },
    { 38, "wetness_tail_db",           "dB",     analyzer::ValidWetness,          MetricGroup::space },
    { 39, "delay_time_ms",             "ms",     analyzer::ValidDecay,            MetricGroup::space },
    { 40, "delay_wet_dry",             "0..1",   analyzer::ValidWetness,          MetricGroup::space },
    { 41, "sample_rate",               "Hz",     0,                               MetricGroup::bookkeeping },
    { 42, "num_channels",              "count",  0,                               MetricGroup::bookkeeping },
    { 43, "sample_count",              "count",  0,                               MetricGroup::bookkeeping },
    { 44, "duration_sec",              "s",      0,                               MetricGroup::bookkeeping },
    { 45, "seconds_accumulated",       "s",      0,                               MetricGroup::bookkeeping },
    { 46, "spectral_frames",           "count",  0,                               MetricGroup::bookkeeping },
    { 47, "clipping",                  "bool",   analyzer::ValidLevel,            MetricGroup::level },
    { 48, "true_peak_clip",            "bool",   analyzer::ValidTruePeak,         MetricGroup::level },
    { 49, "low_confidence",            "bool",   0,                               MetricGroup::bookkeeping },
    { 50, "wetness_valid",             "bool",   analyzer::ValidWetness,          MetricGroup::space },
} };

//==============================================================================

/** The catalogue row of index 0..49; outside it the row {50, "unknown", "-", f32, none, bookkeeping}. */
const ScalarFieldInfo& scalarFieldInfo (int index) noexcept;

/** The vector row of index 0..4; outside it the row {5, "unknown", arity 0, none, false}. */
const VectorFieldInfo& vectorFieldInfo (int index) noexcept;

/** The slot row of slot 0..50; outside it the row {51, "unknown", "-", none, outOfTable}. */
const SlotInfo& slotInfo (int slot) noexcept;

/** The slot's name; "unknown" outside 0..50. */
const char* slotName (int slot) noexcept;

/** The slot's unit; "-" outside 0..50. */
const char* slotUnit (int slot) noexcept;

/** The slot's group; outOfTable outside 0..50. */
MetricGroup slotGroup (int slot) noexcept;

/** The slots of a group in ascending order; empty for group 10 and above 11. */
std::span<const BoxSlot> slotsInGroup (std::uint8_t group) noexcept;

/** The slot holding the catalogue field of the same name; boxSlotCount (51) for the
    fields held in dedicated members (22, 23, 49) and outside 0..48. */
BoxSlot slotForCatalogueField (int index) noexcept;

/** True for the diagnostic slots 13, 39 and 40. */
bool isDiagnosticSlot (int slot) noexcept;

/** True for the slots whose value is only a moment at the end of the capture (4, 5). */
bool isInstantaneousSlot (int slot) noexcept;

/** True for the slots gated by a validity bit of their own: 0..3, 6..26, 28, 30..38, 47, 48. */
bool slotHasOwnValidity (int slot) noexcept;

/** Whether a source of the provenance can carry the slot at all: a Reader wire every
    slot, the engine's records every slot but 39, 40 and 45, anything else nothing. */
bool transportCarriesField (Provenance provenance, int slot) noexcept;

//==============================================================================
/** "measurement", "confidence", "quality", "bookkeeping", "flag", "derived"; else "unknown". */
const char* fieldKindName (FieldKind kind) noexcept;

/** "f32", "f64", "i32", "i64", "u32", "bool"; else "unknown". */
const char* fieldTypeName (FieldType type) noexcept;

/** "evidence", "diagnostic"; else "unknown". */
const char* tierName (Tier tier) noexcept;

/** "unknown", "instantaneous", "capture_window"; else "unknown". */
const char* basisWireName (Basis basis) noexcept;

/** "unknown scope", "instantaneous", "capture window"; else "unknown". */
const char* basisProseName (Basis basis) noexcept;

/** "none", "master_core_v2", "reader_wire", "reference_file_v2", "reference_unmeasured", "stem_file_v2"; else "unknown". */
const char* provenanceWireName (Provenance provenance) noexcept;

/** "absent", "master core V2", "reader wire", "reference file V2", "reference, NOT measured", "stem file V2"; else "unknown". */
const char* provenanceProseName (Provenance provenance) noexcept;

/** The name of a single validity bit; "none" for 0 and for anything that is not
    exactly one of the 20 bits. (The engine's own validityBitName answers "" there.) */
const char* validityBitName (std::uint64_t bit) noexcept;

/** "true" or "false". */
const char* boolWord (bool value) noexcept;

} // namespace tonvo::evidence
