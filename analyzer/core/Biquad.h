#pragma once

namespace tonvo::analyzer
{

//==============================================================================
/** The coefficients of one biquad section, normalised so that a0 is 1. */
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** One biquad section in transposed direct form II, in double precision (the
    K-weighting high-pass sits at 38 Hz, where single precision loses the bass). */
struct Biquad
{
    BiquadCoefficients c;
    double s1 = 0.0, s2 = 0.0;

    /** Clears the state, keeping the coefficients. */
    void clearState() noexcept { s1 = s2 = 0.0; }

    /** One sample through the section. */
    double process (double x) noexcept
    {
        const double y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
};

} // namespace tonvo::analyzer
