/*
 * Answers questions about bands, metrics, route families and keys from constant tables and
 * switches. The band lookups test the index before they read an array, while the two key lookups
 * walk a table from the front and stop at the first match. A miss comes back as null, -1, "?" or
 * the mid region, depending on the lookup.
 */
#include "evidence/verdicts/Vocabulary.h"

#include <cstring>

namespace tonvo::evidence
{

namespace
{
    // The position is the band index. bandRegionOf splits the same order into 0..2, 3 and 4..6, so
    // a new order has to be made in both.
    constexpr const char* bandKeys[7] { "sub", "mud", "box", "mid", "presence", "harsh", "air" };

    constexpr const char* correlationKeys[4] {
        "correlation_sub", "correlation_low_mid", "correlation_mid", "correlation_high",
    };

    /** Which source kinds a metric's tolerance key applies to. */
    enum class KeyScope : std::uint8_t
    {
        masterOrReference,
        chip,
        all
    };

    struct MetricKey
    {
        PackageMetricId metric;
        const char* key;
        KeyScope scope;
    };

    constexpr MetricKey metricKeys[] {
        { packageMetric::truePeakDb,        "true_peak",          KeyScope::masterOrReference },
        { packageMetric::integratedLufs,    "lufs_integrated",    KeyScope::masterOrReference },
        { packageMetric::lra,               "lra",                KeyScope::masterOrReference },
        { packageMetric::attackTimeMs,      "attack_ms",          KeyScope::chip },
        { packageMetric::decayTimeMs,       "decay_ms",           KeyScope::chip },
        { packageMetric::spectralFlatness,  "spectral_flatness",  KeyScope::chip },
        { packageMetric::stereoCorrelation, "stereo_correlation", KeyScope::all },
        { packageMetric::stereoWidth,       "stereo_width",       KeyScope::all },
        { packageMetric::pitchHz,           "fundamental_hz",     KeyScope::chip },
        { packageMetric::thdPercent,        "thd_pct",            KeyScope::chip },
        { packageMetric::oddEvenRatio,      "odd_even_ratio",     KeyScope::chip },
    };
}

const char* bandKey (int band) noexcept
{
    return (band >= 0 && band < 7) ? bandKeys[band] : nullptr;
}

BandRegion bandRegionOf (int band) noexcept
{
    if (band >= 0 && band <= 2)
        return BandRegion::low;

    if (band >= 4 && band <= 6)
        return BandRegion::high;

    return BandRegion::mid;
}

const char* correlationBandKey (int band) noexcept
{
    return (band >= 0 && band < 4) ? correlationKeys[band] : nullptr;
}

const char* toleranceKeyForMetric (PackageMetricId metric, SubjectSourceKind kind) noexcept
{
    const auto rawKind = (std::uint8_t) kind;
    const bool masterOrReference = rawKind == 0 || rawKind == 2;

    for (const auto& entry : metricKeys)
    {
        if (entry.metric != metric)
            continue;

        // Outside the all scope this compares two truths. For a chip, "attack_ms" gives false ==
        // false and applies, while "lra" gives true == false and does not.
        const bool applies = entry.scope == KeyScope::all
                          || (entry.scope == KeyScope::masterOrReference) == masterOrReference;
        // The first row of a metric settles the answer even when its scope does not fit, so a
        // second row for the same metric would not be reached.
        return applies ? entry.key : nullptr;
    }

    return nullptr;
}

const char* routeFamilyDisplayName (RouteFamily family) noexcept
{
    switch (family)
    {
        case RouteFamily::STEM:      return "Stem";
        case RouteFamily::FULL_MIX:  return "Full Mix";
        case RouteFamily::MASTERING: return "Mastering";
        case RouteFamily::SPECTRUM:  return "Spectrum";
    }

    return "?";
}

// Zero is a real answer, as for "decay_ms", so an unknown key has to be told by the negative
// result.
std::int32_t toleranceKeyDecimals (const char* key) noexcept
{
    if (key == nullptr)
        return -1;

    for (const auto& entry : toleranceKeyDecimalsTable)
        if (std::strcmp (entry.key, key) == 0)
            return entry.decimals;

    return -1;
}

} // namespace tonvo::evidence
