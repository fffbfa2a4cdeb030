#pragma once

namespace tonvo::analyzer
{

/** The largest |y| over `outputs` outputs of the four-phase, 12-tap interpolator: output
    i of phase p is ((x[i] t[p][0] + x[i+1] t[p][1]) + ...) + x[i+11] t[p][11], with the
    taps in time order (oldest sample first) and `samples` holding outputs + 11 values.
    Runs on the widest vector unit the processor has (chosen once, at the first call);
    every width multiplies and adds in the same order, so the result is the same on
    every machine. */
float largestInterpolatedMagnitude (const float* samples, int outputs, const float* timeOrderedTaps) noexcept;

/** Makes the choice of vector unit now (it is otherwise made at the first call), so
    that the audio thread never makes it. */
void chooseTruePeakKernel() noexcept;

} // namespace tonvo::analyzer
