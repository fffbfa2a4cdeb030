#pragma once

#include <cstdint>

namespace tonvo::evidence
{

//==============================================================================
// The fixed name tables that tie the analyzer's measurement indices to the keys of
// the tolerance document and to the words of the evidence wire. Pure functions over
// constant data: nothing allocates, texts are static or null.

/** Which end of the spectrum a named band belongs to (for the band lane words). */
enum class BandRegion : std::uint8_t
{
    low = 0,   ///< sub, mud, box
    mid = 1,   ///< mid
    high = 2   ///< presence, harsh, air
};

/** The kind of source of an evidence package subject. */
enum class SubjectSourceKind : std::uint8_t
{
    master = 0,     ///< the master bus
    chip = 1,       ///< a Reader channel chip 1..32
    reference = 2   ///< a reference track 1..3
};

/** The family of an evidence request's route. */
enum class RouteFamily : std::uint8_t
{
    STEM = 0,
    FULL_MIX = 1,
    MASTERING = 2,
    SPECTRUM = 3
};

/** Index 0..50 of a measurement in the evidence package's metric table. */
using PackageMetricId = std::uint8_t;

/** The package metrics that have a tolerance key (the rest of the table has none). */
namespace packageMetric
{
    inline constexpr PackageMetricId truePeakDb = 1;
    inline constexpr PackageMetricId integratedLufs = 6;
    inline constexpr PackageMetricId lra = 7;
    inline constexpr PackageMetricId attackTimeMs = 14;
    inline constexpr PackageMetricId decayTimeMs = 15;
    inline constexpr PackageMetricId spectralFlatness = 17;
    inline constexpr PackageMetricId stereoCorrelation = 21;
    inline constexpr PackageMetricId stereoWidth = 22;
    inline constexpr PackageMetricId pitchHz = 26;
    inline constexpr PackageMetricId thdPercent = 30;
    inline constexpr PackageMetricId oddEvenRatio = 31;
}

/** A tolerance metric key with the decimals its values are shown and judged at. */
struct ToleranceKeyDecimals
{
    const char* key;
    std::int32_t decimals;
};

/** The 23 tolerance metric keys the evidence path knows, with their decimals. */
inline constexpr ToleranceKeyDecimals toleranceKeyDecimalsTable[23] {
    { "lufs_integrated", 1 }, { "true_peak", 1 }, { "lra", 1 }, { "transient_index", 1 },
    { "attack_ms", 1 }, { "decay_ms", 0 }, { "fundamental_hz", 0 }, { "thd_pct", 1 },
    { "odd_even_ratio", 2 }, { "spectral_flatness", 2 }, { "stereo_width", 2 },
    { "stereo_correlation", 2 }, { "correlation_sub", 2 }, { "correlation_low_mid", 2 },
    { "correlation_mid", 2 }, { "correlation_high", 2 }, { "sub", 1 }, { "mud", 1 },
    { "box", 1 }, { "mid", 1 }, { "presence", 1 }, { "harsh", 1 }, { "air", 1 },
};

/** The same 23 keys in the same order, ending with a null entry, for walking them all. */
inline constexpr const char* toleranceMetricKeys[24] {
    "lufs_integrated", "true_peak", "lra", "transient_index", "attack_ms", "decay_ms",
    "fundamental_hz", "thd_pct", "odd_even_ratio", "spectral_flatness", "stereo_width",
    "stereo_correlation", "correlation_sub", "correlation_low_mid", "correlation_mid",
    "correlation_high", "sub", "mud", "box", "mid", "presence", "harsh", "air", nullptr,
};

/** The band key of a named band 0..6 ("sub" ... "air"); null for any other index. */
const char* bandKey (int band) noexcept;

/** The region of a named band; every index outside 0..6 maps to the mid region. */
BandRegion bandRegionOf (int band) noexcept;

/** The key of a per-band correlation band 0..3 ("correlation_sub" ...); null otherwise. */
const char* correlationBandKey (int band) noexcept;

/** The tolerance key of a package metric for a subject's source kind; null when the
    metric has none for that kind. Kinds 0 and 2 count as master or reference, every
    other value as a chip. */
const char* toleranceKeyForMetric (PackageMetricId metric, SubjectSourceKind kind) noexcept;

/** "Stem", "Full Mix", "Mastering", "Spectrum", or "?" for any other value. */
const char* routeFamilyDisplayName (RouteFamily family) noexcept;

/** The decimals of a tolerance key, matched byte for byte (first match wins); -1 for a
    null key or one that is not among the 23. */
std::int32_t toleranceKeyDecimals (const char* key) noexcept;

} // namespace tonvo::evidence
