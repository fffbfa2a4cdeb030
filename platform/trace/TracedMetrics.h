#pragma once

#include <array>

namespace tonvo::platform
{

//==============================================================================
/** One metric the chain trace follows, with the unit its records carry. */
struct TracedMetric
{
    const char* metric; ///< the metric key
    const char* unit;   ///< the unit text every stage logs with it
};

/** The eight traced metrics, in the order in which every stage logs them and in which
    a request contract expects them. */
inline constexpr std::array<TracedMetric, 8> tracedMetrics { {
    { "integrated_lufs",           "LUFS" },
    { "sample_peak_db",            "dBFS" },
    { "active_rms_db",             "dBFS" },
    { "true_peak_db",              "dBTP" },
    { "noise_floor_db",            "dBFS" },
    { "spectral_slope_db_per_oct", "dB/oct" },
    { "attack_time_ms",            "ms" },
    { "stereo_correlation",        "-1..1" }
} };

/** True when the name is exactly one of the eight traced metrics; false for null. */
bool isTracedMetric (const char* metric) noexcept;

} // namespace tonvo::platform
