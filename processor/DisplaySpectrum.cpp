#include "processor/DisplaySpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tonvo::processor
{

std::vector<float> DisplaySpectrum::makeHannWindow()
{
    constexpr double twoPi = 6.283185307179586476925;
    std::vector<float> window ((size_t) fftSize);

    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = (float) (0.5 * (1.0 - std::cos (twoPi * i / (double) (fftSize - 1))));

    return window;
}

void DisplaySpectrum::prepare (const float* window) noexcept
{
    hannWindow = window;
    fifo.fill (0.0f);
    fifoIndex = 0;
}

void DisplaySpectrum::push (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = std::min (2, buffer.getNumChannels());

    if (n <= 0 || channels <= 0 || hannWindow == nullptr)
        return;

    const float* left = buffer.getReadPointer (0);
    const float* right = channels > 1 ? buffer.getReadPointer (1) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        fifo[(size_t) fifoIndex] = right != nullptr ? 0.5f * (left[i] + right[i]) : left[i];

        if (++fifoIndex == fftSize)
        {
            fifoIndex = 0;
            publishSpectrum();
        }
    }
}

void DisplaySpectrum::publishSpectrum() noexcept
{
    for (int i = 0; i < fftSize; ++i)
        work[(size_t) i] = fifo[(size_t) i] * hannWindow[i];

    std::fill (work.begin() + fftSize, work.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (work.data(), true);

    Magnitudes magnitudes;

    for (int bin = 0; bin < numBins; ++bin)
        magnitudes[(size_t) bin] = work[(size_t) bin] * (1.0f / (float) fftSize);

    spectra.publish (magnitudes);
}

void DisplaySpectrum::copyTo (float* destination) const noexcept
{
    if (destination == nullptr)
        return;

    Magnitudes magnitudes;

    if (spectra.read (magnitudes))
        std::memcpy (destination, magnitudes.data(), sizeof (magnitudes));
}

} // namespace tonvo::processor
