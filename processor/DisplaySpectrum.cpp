/*
 * Provides magnitude spectra in two ways. The live path takes the frame of the display FFT, scales
 * it and hands it from the audio thread to a reader through a sequenced buffer. The averaged path
 * runs its own transform over half-overlapping frames of a stream and keeps only a running sum,
 * divided when the result is asked for.
 */
#include "processor/DisplaySpectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace tonvo::processor
{

void DisplaySpectrum::publish (const DisplayFft& fft) noexcept
{
    if (! fft.hasNewFrame())
        return;

    Magnitudes magnitudes;

    for (int bin = 0; bin < numBins; ++bin)
        magnitudes[(size_t) bin] = std::abs (std::complex<float> (fft.real (bin), fft.imaginary (bin))) * (1.0f / (float) fftSize);

    spectra.publish (magnitudes);
}

void DisplaySpectrum::copyTo (float* destination) const noexcept
{
    if (destination == nullptr)
        return;

    // Reading into a local copy first means a failed read never leaves a half-written destination.
    Magnitudes magnitudes;

    if (spectra.read (magnitudes))
        std::memcpy (destination, magnitudes.data(), sizeof (magnitudes));
}

//==============================================================================
DisplaySpectrum::Averaged::Averaged()
    : window (DisplayFft::makeHannWindow())
    , frame ((size_t) fftSize)
    , work (2 * (size_t) fftSize)
    , sum ((size_t) numBins, 0.0)
{
}

void DisplaySpectrum::Averaged::push (const float* const* channels, int numChannels, int numSamples)
{
    if (channels == nullptr || numChannels < 1)
        return;

    const float channelScale = numChannels > 1 ? 1.0f / (float) numChannels : 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        float mono = 0.0f;

        for (int ch = 0; ch < numChannels; ++ch)
            mono += channels[ch][i];

        frame[(size_t) gathered] = mono * channelScale;

        if (++gathered == fftSize)
        {
            addFrame();

            // Frames overlap by half: the second half starts the next one.
            std::copy (frame.begin() + fftSize / 2, frame.end(), frame.begin());
            // The first frame needs 2048 samples and each later one 1024 more, so 3072 samples
            // give two frames.
            gathered = fftSize / 2;
        }
    }
}

void DisplaySpectrum::Averaged::addFrame()
{
    for (int k = 0; k < fftSize; ++k)
        work[(size_t) k] = frame[(size_t) k] * window[(size_t) k];

    // The transform uses the array as its workspace and leaves its output there, so the upper half
    // is cleared for each frame.
    std::fill (work.begin() + fftSize, work.end(), 0.0f);
    transform.performFrequencyOnlyForwardTransform (work.data(), true);

    for (int bin = 0; bin < numBins; ++bin)
        sum[(size_t) bin] += work[(size_t) bin] * (1.0f / (float) fftSize);

    ++frames;
}

std::optional<DisplaySpectrum::Magnitudes> DisplaySpectrum::Averaged::result() const
{
    // Also keeps the division below from running with zero frames.
    if (frames == 0)
        return std::nullopt;

    Magnitudes average;

    for (int bin = 0; bin < numBins; ++bin)
        average[(size_t) bin] = (float) (sum[(size_t) bin] / (double) frames);

    return average;
}

} // namespace tonvo::processor
