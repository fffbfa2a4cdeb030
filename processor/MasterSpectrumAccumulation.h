#pragma once

#include "analyzer/MeasurementCoreV2.h"

#include <array>
#include <cstdint>

namespace tonvo::processor
{

//==============================================================================
/** The master engine's accumulated spectrum as the audio thread last published it:
    per FFT bin the sum of every accepted frame's mean power over the current take,
    with the frame count and the FFT layout that give the sums their meaning.

    The engine's own accumulators grow inside processBlock, so nothing outside the audio
    thread may read them; the processor publishes this copy after each accepted frame
    and the master ERB spectrum is derived from the copy, on whatever thread asks.
*/
struct MasterSpectrumAccumulation
{
    /** Bins of the master engine's 8192-point FFT. */
    static constexpr int maxBins = 8192 / 2 + 1;

    double sampleRate = 0.0;                    ///< the engine's rate, Hz
    std::int32_t fftSize = 0;                   ///< the engine's FFT size
    std::int32_t binCount = 0;                  ///< bins held in powerSums; 0 before prepare
    std::uint32_t acceptedFrames = 0;           ///< frames the sums hold
    std::uint32_t generation = 0;               ///< capture generation of the take the sums belong to
    std::array<double, maxBins> powerSums {};   ///< summed mean bin power, bins 0..binCount - 1

    /** Copies the engine's current accumulation (audio thread, or before it runs). */
    void takeFrom (const analyzer::MeasurementCoreV2& engine) noexcept;

    /** True when at least one frame was accepted and at least 4 bins are held. */
    bool hasSpectrum() const noexcept;

    /** The 34 ERB band levels of the take, dB: for each band the sum of the mean bin
        powers over its bins (its centre bin alone when it is narrower than a bin), as
        10 log10 with a floor of 1e-30. False, and the levels untouched, without a spectrum. */
    bool erbBandLevels (std::array<float, analyzer::MeasurementCoreV2::numErbBands>& levels) const noexcept;
};

} // namespace tonvo::processor
