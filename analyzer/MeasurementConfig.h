#pragma once

#include <cstdint>

namespace tonvo::analyzer
{

//==============================================================================
/** The engine settings handed to prepare(). The defaults are the one configuration
    every engine of the product derives from (see shared()): the master's and every
    Reader's live takes run it as it is, and the offline analyses of files change only
    the capacity, so that all of them cut the same frames with the same hop and the
    cross-channel aligner can put their frames side by side. */
struct MeasurementConfig
{
    /** Requested spectral frame length in samples (rounded up to a power of two, at least 1024). */
    std::int32_t fftSize = 8192;
    /** Samples between spectral frames (at most the FFT size). */
    std::int32_t hopSize = 4096;
    /** Level below which a 100-ms step counts as silent and a spectral frame is skipped. */
    float silenceThresholdDb = -60.0f;
    /** Top of the analysed spectrum (also limited to half the sample rate). */
    float maxFrequencyHz = 20000.0f;
    /** Lowest accepted fundamental. */
    float pitchMinHz = 45.0f;
    /** Highest accepted fundamental. */
    float pitchMaxHz = 2000.0f;
    /** Capture length the stored-value lists are sized for; past it they stop growing and the take is marked truncated. */
    std::int32_t capacitySeconds = 1200;

    /** The product's engine configuration: FFT size 8192, hop 4096, silence at -60 dB,
        spectrum up to 20 kHz, pitch 45 to 2000 Hz, lists sized for 1200 seconds. */
    static constexpr MeasurementConfig shared() noexcept        { return {}; }

    /** This configuration with the stored-value lists sized for another capture length. */
    constexpr MeasurementConfig withCapacitySeconds (std::int32_t seconds) const noexcept
    {
        auto changed = *this;
        changed.capacitySeconds = seconds;
        return changed;
    }
};

} // namespace tonvo::analyzer
