#pragma once

#include "platform/lockfree/SequencedDoubleBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tonvo::processor
{

//==============================================================================
/** The spectrum the editor draws for the master bus: the magnitudes of a 2048-point
    FFT of the Hann-windowed mono signal, one new spectrum per 2048 samples, each
    magnitude scaled by 1/2048.

    The audio thread pushes samples; a reader on the message thread copies the latest
    spectrum. A spectrum is published under a sequence counter, so a reader never mixes
    two spectra into one picture.
*/
class DisplaySpectrum
{
public:
    /** Points of the FFT, and samples between two spectra. */
    static constexpr int fftSize = 2048;
    /** Magnitudes in one spectrum (bins 0..1023). */
    static constexpr int numBins = fftSize / 2;

    /** One published spectrum. */
    using Magnitudes = std::array<float, numBins>;

    /** The 2048-point Hann window w[i] = 0.5 (1 - cos(2 pi i / 2047)) that the display
        spectrum and the Master Bus channel share. */
    static std::vector<float> makeHannWindow();

    /** Uses the given 2048-point Hann window (it must outlive this object) and empties
        the FIFO. Message thread, while the audio callback is stopped. */
    void prepare (const float* window) noexcept;

    /** Appends the block's mono signal (the mean of its first two channels); each time
        2048 samples have gathered, a new spectrum is published. Audio thread. */
    void push (const juce::AudioBuffer<float>& buffer) noexcept;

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

        juce::dsp::FFT transform { 11 };
        std::vector<float> window;
        std::vector<float> frame; // the mono samples of the frame being gathered
        int gathered = 0;
        std::vector<float> work;
        std::vector<double> sum;
        std::int64_t frames = 0;
    };

private:
    void publishSpectrum() noexcept;

    juce::dsp::FFT fft { 11 };
    const float* hannWindow = nullptr;
    std::array<float, fftSize> fifo {};
    int fifoIndex = 0;
    std::array<float, 2 * fftSize> work {};
    platform::SequencedDoubleBuffer<Magnitudes> spectra;
};

} // namespace tonvo::processor
