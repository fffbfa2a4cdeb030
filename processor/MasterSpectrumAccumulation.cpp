/*
 * Copies the engine's running power sums together with the layout and frame count that explain
 * them, then turns that copy into band levels in dB without going back to the engine. takeFrom has
 * to fill the record first; until it holds an accepted frame, erbBandLevels gives no levels.
 */
#include "processor/MasterSpectrumAccumulation.h"

#include "analyzer/spectral/ErbBands.h"

#include <algorithm>
#include <cmath>

using tonvo::analyzer::MeasurementCoreV2;

namespace tonvo::processor
{

void MasterSpectrumAccumulation::takeFrom (const MeasurementCoreV2& engine) noexcept
{
    sampleRate = engine.getSampleRate();
    fftSize = engine.getFftSize();
    binCount = std::clamp (engine.getSpectrumBinCount(), 0, maxBins);
    acceptedFrames = engine.getAcceptedSpectralFrames();
    generation = engine.liveSnapshot().identity.generation;

    const double* sums = engine.getAccumulatedSpectrum();

    if (sums != nullptr)
        std::copy (sums, sums + binCount, powerSums.begin());

    // Clears the bins above binCount, so a copy with fewer bins than the one before leaves no old
    // sums behind.
    std::fill (powerSums.begin() + binCount, powerSums.end(), 0.0);
}

bool MasterSpectrumAccumulation::hasSpectrum() const noexcept
{
    return acceptedFrames > 0 && binCount >= 4;
}

bool MasterSpectrumAccumulation::erbBandLevels (std::array<float, MeasurementCoreV2::numErbBands>& levels) const noexcept
{
    if (! hasSpectrum())
        return false;

    // At least 1 after the check above, so the divisions below are defined.
    const double frames = (double) acceptedFrames;

    for (int band = 0; band < MeasurementCoreV2::numErbBands; ++band)
    {
        const auto bins = tonvo::analyzer::ErbBands::getErbBandBins (band, fftSize, sampleRate, binCount);
        double power = 0.0;

        // A sum of the bins' mean powers, not their mean: a band's level is its energy.
        if (bins.last >= bins.first)
            for (int k = bins.first; k <= bins.last; ++k)
                power += powerSums[(size_t) k] / frames;
        else
            power = powerSums[(size_t) bins.centre] / frames;

        // The floor keeps log10 finite: a silent band gives -300 dB, not minus infinity.
        levels[(size_t) band] = (float) (10.0 * std::log10 (std::max (power, 1e-30)));
    }

    return true;
}

} // namespace tonvo::processor
