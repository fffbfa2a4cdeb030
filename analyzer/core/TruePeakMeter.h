#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tonvo::analyzer
{

//==============================================================================
/** The true-peak meter of BS.1770 Annex 2: every input sample is interpolated at four
    phases with the standard's 48-tap filter (4 phases of 12 taps) and the largest
    magnitude is kept. The input is not attenuated before filtering.

    Each channel keeps its last 11 samples in front of a linear work buffer, so that a
    run of samples is one contiguous filter pass, vectorised across outputs on the
    widest unit the processor has (every width rounds alike).
*/
class TruePeakMeter
{
public:
    static constexpr int taps = 12;
    static constexpr int phases = 4;

    /** Sizes the work buffers for runs of up to maxRunLength samples. Allocates. */
    void prepare (int maxRunLength);

    /** Forgets the history and the peak. */
    void reset() noexcept;

    /** Feeds a run of up to maxRunLength samples per channel (channels 1 or 2); a null
        right pointer feeds the left channel twice. */
    void process (const float* left, const float* right, int numChannels, int numSamples) noexcept;

    /** The largest interpolated magnitude since reset (linear). */
    float peak() const noexcept { return truePeak; }

    /** The standard's taps, phase-major, in its order (tap k weighs the sample k back). */
    static const std::array<std::array<float, taps>, phases>& coefficients() noexcept;

private:
    float processChannel (std::vector<float>& buffer, const float* input, int numSamples, int firstOutput) noexcept;

    std::array<std::vector<float>, 2> work;
    std::int64_t samplesSeen = 0;
    float truePeak = 0.0f;
};

} // namespace tonvo::analyzer
