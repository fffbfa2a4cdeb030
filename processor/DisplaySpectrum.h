#pragma once

#include "platform/lockfree/SequencedDoubleBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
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
