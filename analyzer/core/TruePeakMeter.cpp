/*
 * Finds the largest true peak of a one- or two-channel stream with a four-phase, 12-tap
 * interpolator. Once prepare has sized the buffers, process copies each run in behind the 11
 * samples kept from the run before, filters the stretch in one pass and slides its newest 11
 * samples to the front. Both channels share one sample count, so their histories must advance
 * together.
 */
#include "analyzer/core/TruePeakMeter.h"

#include "analyzer/core/TruePeakKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tonvo::analyzer
{

namespace
{
    constexpr int historyLength = TruePeakMeter::taps - 1;

    using Phases = std::array<std::array<float, TruePeakMeter::taps>, TruePeakMeter::phases>;

    // ITU-R BS.1770 Annex 2, the 48-tap interpolating filter as four phases.
    constexpr Phases standardTaps {{
        {{ 0.0017089843750f,  0.0109863281250f, -0.0196533203125f,  0.0332031250000f,
          -0.0594482421875f,  0.1373291015625f,  0.9721679687500f, -0.1022949218750f,
           0.0476074218750f, -0.0266113281250f,  0.0148925781250f, -0.0083007812500f }},
        {{-0.0291748046875f,  0.0292968750000f, -0.0517578125000f,  0.0891113281250f,
          -0.1665039062500f,  0.4650878906250f,  0.7797851562500f, -0.2003173828125f,
           0.1015625000000f, -0.0582275390625f,  0.0330810546875f, -0.0189208984375f }},
        {{-0.0189208984375f,  0.0330810546875f, -0.0582275390625f,  0.1015625000000f,
          -0.2003173828125f,  0.7797851562500f,  0.4650878906250f, -0.1665039062500f,
           0.0891113281250f, -0.0517578125000f,  0.0292968750000f, -0.0291748046875f }},
        {{-0.0083007812500f,  0.0148925781250f, -0.0266113281250f,  0.0476074218750f,
          -0.1022949218750f,  0.9721679687500f,  0.1373291015625f, -0.0594482421875f,
           0.0332031250000f, -0.0196533203125f,  0.0109863281250f,  0.0017089843750f }},
    }};

    // The same taps oldest-first and phase after phase, to run over a buffer that is in time order.
    constexpr std::array<float, TruePeakMeter::taps * TruePeakMeter::phases> timeOrderedTaps = []
    {
        // Tap 0 weighs the newest sample in the standard's order, so each phase is mirrored within
        // its own 12 entries: entry 0 of phase 0 takes standardTaps[0][11], about -0.0083.
        std::array<float, TruePeakMeter::taps * TruePeakMeter::phases> reversed {};

        for (int p = 0; p < TruePeakMeter::phases; ++p)
            for (int k = 0; k < TruePeakMeter::taps; ++k)
                reversed[(std::size_t) (p * TruePeakMeter::taps + k)] = standardTaps[(std::size_t) p][(std::size_t) (TruePeakMeter::taps - 1 - k)];

        return reversed;
    }();
}

const Phases& TruePeakMeter::coefficients() noexcept { return standardTaps; }

void TruePeakMeter::prepare (int maxRunLength)
{
    const auto runLength = (std::size_t) std::max (1, maxRunLength);

    for (auto& buffer : work)
        buffer.assign (historyLength + runLength, 0.0f);

    chooseTruePeakKernel();

    reset();
}

void TruePeakMeter::reset() noexcept
{
    for (auto& buffer : work)
        std::fill (buffer.begin(), buffer.end(), 0.0f);

    // With the count back at zero, process withholds the first 11 outputs again, so the zeros just
    // written never enter a result.
    samplesSeen = 0;
    truePeak = 0.0f;
}

void TruePeakMeter::process (const float* left, const float* right, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // The filter needs 12 samples of history: the first 11 samples of a take give no output.
    const int firstOutput = (int) std::clamp<std::int64_t> (historyLength - samplesSeen, 0, numSamples);
    // A take fed in runs of 8 gives firstOutput 8 (no output), then 3 (five outputs), then 0.
    float peak = processChannel (work[0], left, numSamples, firstOutput);

    // The right history follows the left one in mono, as if it were fed the same samples.
    const float* rightInput = numChannels > 1 && right != nullptr ? right : left;

    // In mono the second call asks for zero outputs and only moves its history on, so a later
    // switch to stereo starts from real samples.
    if (numChannels > 1)
        peak = std::max (peak, processChannel (work[1], rightInput, numSamples, firstOutput));
    else
        processChannel (work[1], rightInput, numSamples, numSamples);

    truePeak = std::max (truePeak, peak);
    samplesSeen += numSamples;
}

float TruePeakMeter::processChannel (std::vector<float>& buffer, const float* input, int numSamples,
                                     int firstOutput) noexcept
{
    float* data = buffer.data();
    // numSamples must not exceed the run length given to prepare: the buffer holds just 11 values
    // more.
    std::memcpy (data + historyLength, input, sizeof (float) * (std::size_t) numSamples);
    const float peak = largestInterpolatedMagnitude (data + firstOutput, numSamples - firstOutput, timeOrderedTaps.data());
    // Must follow the filter pass, which reads the old history. Runs shorter than 11 overlap here,
    // hence memmove: after 4 new samples, data[4..14] moves to data[0..10].
    std::memmove (data, data + numSamples, sizeof (float) * (std::size_t) historyLength);
    return peak;
}

} // namespace tonvo::analyzer
