/*
 * Collects mono samples across audio blocks and transforms a full frame as soon as the block that
 * completed it ends. Samples left over stay in the FIFO for the next block, so frames do not
 * depend on the block size. Readers must check for a new frame after each push, because the old
 * bins remain in place when none completed.
 */
#include "processor/DisplayFft.h"

#include <algorithm>
#include <cmath>

namespace tonvo::processor
{

std::vector<float> DisplayFft::makeHannWindow()
{
    constexpr double twoPi = 6.283185307179586476925;
    std::vector<float> hann ((size_t) fftSize);

    for (int i = 0; i < fftSize; ++i)
        hann[(size_t) i] = (float) (0.5 * (1.0 - std::cos (twoPi * i / (double) (fftSize - 1))));

    return hann;
}

DisplayFft::DisplayFft()
{
    const auto hann = makeHannWindow();
    std::copy (hann.begin(), hann.end(), window.begin());
}

void DisplayFft::reset() noexcept
{
    fifo.fill (0.0f);
    fifoIndex = 0;
    newFrame = false;
}

void DisplayFft::push (const juce::AudioBuffer<float>& buffer) noexcept
{
    newFrame = false;

    const int n = buffer.getNumSamples();
    const int channels = std::min (2, buffer.getNumChannels());

    if (n <= 0 || channels <= 0)
        return;

    const float* left = buffer.getReadPointer (0);
    const float* right = channels > 1 ? buffer.getReadPointer (1) : nullptr;
    bool completed = false;

    for (int i = 0; i < n; ++i)
    {
        fifo[(size_t) fifoIndex] = right != nullptr ? 0.5f * (left[i] + right[i]) : left[i];

        if (++fifoIndex == fftSize)
        {
            // Only the block's last frame is transformed: its readers look once a block.
            fifoIndex = 0;
            completed = true;

            // Windowing into a separate array lets the rest of the block overwrite the FIFO; a
            // later frame in the same block simply replaces this one.
            for (int k = 0; k < fftSize; ++k)
                transformed[(size_t) k] = fifo[(size_t) k] * window[(size_t) k];
        }
    }

    if (! completed)
        return;

    // The upper half still holds bins of the previous transform, which works in place on the whole
    // array.
    std::fill (transformed.begin() + fftSize, transformed.end(), 0.0f);
    fft.performRealOnlyForwardTransform (transformed.data(), true);
    ++transforms;
    newFrame = true;
}

} // namespace tonvo::processor
