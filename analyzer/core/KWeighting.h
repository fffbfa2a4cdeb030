#pragma once

#include "analyzer/core/Biquad.h"

namespace tonvo::analyzer
{

//==============================================================================
/** The two K-weighting stages of BS.1770 for one sample rate: a high shelf of about
    +4 dB above 1.5 kHz (head effects) and a second-order high-pass at 38 Hz.
*/
struct KWeighting
{
    BiquadCoefficients shelf;     ///< stage 1
    BiquadCoefficients highPass;  ///< stage 2

    /** The published 48 kHz coefficients, used within 1 Hz of 48000. */
    static KWeighting published48k() noexcept;

    /** The stages designed for a rate by the bilinear transform with prewarping, which
        reproduces the published 48 kHz table and stays right at every other rate. */
    static KWeighting designed (double sampleRate) noexcept;

    /** The stages the engine uses at a rate. */
    static KWeighting forSampleRate (double sampleRate) noexcept;
};

} // namespace tonvo::analyzer
