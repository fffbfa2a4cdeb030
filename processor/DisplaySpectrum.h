#pragma once

#include "platform/lockfree/SequencedDoubleBuffer.h"
#include "processor/DisplayFft.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tonvo::processor
{

//==============================================================================
/** The spectrum the editor draws for the master bus: the magnitudes of the master's
    display FFT (a 2048-point transform of the Hann-windowed mono signal), one new
    spectrum per 2048 samples, each magnitude scaled by 1/2048.

    The audio thread publishes the frame its block's display FFT transformed; a reader
    on the message thread copies the latest spectrum. A spectrum is published under a
    sequence counter, so a reader never mixes two spectra into one picture.
*/
class DisplaySpectrum
{
public:
    /** Points of the FFT, and samples between two spectra. */
    static constexpr int fftSize = DisplayFft::fftSize;
    /** Magnitudes in one spectrum (bins 0..1023). */
    static constexpr int numBins = DisplayFft::numBins;

    /** One published spectrum. */
    using Magnitudes = std::array<float, numBins>;

    /** Publishes the magnitudes of the frame the display FFT transformed in this block;
        nothing when it transformed none. Audio thread, after the FFT's push. */
    void publish (const DisplayFft& fft) noexcept;

    /** Copies the latest spectrum into 1024 floats. Leaves the destination untouched
        when no consistent copy could be taken (a spectrum was being written throughout). */
    void copyTo (float* destination) const noexcept;

    //==============================================================================
    /** The averaged spectrum of a whole stream (what a reference's views show): its
        channels mixed to mono (their mean), a frame of 2048 Hann-windowed samples every
        1024 samples, each frame's magnitudes scaled by 1/2048, averaged over the frames.
        Fed block by block, it holds one frame of samples, whatever the stream's length.
        Not for the audio thread (it allocates when made). */
    class Averaged
    {
    public:
        Averaged();

        /** The stream's next samples, in every one of its channels. */
        void push (const float* const* channels, int numChannels, int numSamples);

        /** The average so far; nothing before the first 2048 samples. */
        std::optional<Magnitudes> result() const;

    private:
        void addFrame();

        juce::dsp::FFT transform { DisplayFft::order };
        std::vector<float> window;
        std::vector<float> frame; // the mono samples of the frame being gathered
        int gathered = 0;
        std::vector<float> work;
        std::vector<double> sum;
        std::int64_t frames = 0;
    };

private:
    platform::SequencedDoubleBuffer<Magnitudes> spectra;
};

} // namespace tonvo::processor
