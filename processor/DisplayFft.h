#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tonvo::processor
{

//==============================================================================
/** The master's one display FFT: a 2048-point transform of the Hann-windowed mono
    signal (the mean of the first two channels), run at most once per master block.
    The display spectrum and the "Master Bus" channel both read it, so the audio thread
    transforms each frame once, not once for each of them.

    Its FIFO gathers the block's mono samples; a block during which the FIFO filled
    (once or more) ends with the last frame it completed transformed, and the
    transform's non-negative bins stay readable until the next block.

    Threads: construction and `prepare` on the message thread while the audio callback
    is stopped; `push` and `reset` on the audio thread (no lock, no allocation); the
    readers on the audio thread after `push`, by the parts that run in its block.
*/
class DisplayFft
{
public:
    /** Order of the transform: 2^11 = 2048 points. */
    static constexpr int order = 11;
    /** Points of the FFT, and samples between two frames. */
    static constexpr int fftSize = 1 << order;
    /** Bins the display and the Master Bus read (0..1023). */
    static constexpr int numBins = fftSize / 2;

    /** The 2048-point Hann window w[i] = 0.5 (1 - cos(2 pi i / 2047)) of the display
        FFT, and of the averaged spectrum a reference's views show. */
    static std::vector<float> makeHannWindow();

    DisplayFft();

    /** Empties the FIFO and forgets the last frame. Message thread, while the audio
        callback is stopped. */
    void prepare() noexcept { reset(); }

    /** Empties the FIFO and forgets the last frame (the meters start afresh). Audio thread. */
    void reset() noexcept;

    /** Appends the block's mono signal; when a frame completed during the block, the
        last one completed is windowed and transformed. A block without samples or
        channels adds nothing and leaves no frame. Audio thread. */
    void push (const juce::AudioBuffer<float>& buffer) noexcept;

    /** True when the last `push` transformed a frame. */
    bool hasNewFrame() const noexcept { return newFrame; }

    /** Real part of bin 0..1024 of the last frame transformed. */
    float real (int bin) const noexcept { return transformed[(size_t) (2 * bin)]; }
    /** Imaginary part of bin 0..1024 of the last frame transformed. */
    float imaginary (int bin) const noexcept { return transformed[(size_t) (2 * bin + 1)]; }

    /** Transforms run since construction, for the tests that count them per block. */
    std::uint64_t transformCount() const noexcept { return transforms; }

private:
    juce::dsp::FFT fft { order };
    std::array<float, fftSize> window {};
    std::array<float, fftSize> fifo {};
    int fifoIndex = 0;
    std::array<float, 2 * fftSize> transformed {}; // the windowed frame, then its bins
    bool newFrame = false;
    std::uint64_t transforms = 0;
};

} // namespace tonvo::processor
