#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

namespace tonvo::test
{

//==============================================================================
// A two-channel mix that every process of a test computes alike from the host timeline
// alone, and their sum for the master (48 kHz, 120 BPM): a kick drum and a bass line
// that meet in the low bands, where the held bass masks the kick's body, and that both
// put about as much into 300-500 Hz, where a master that carries little else builds up
// beyond any genre's box range.

/** A kick drum: a body falling from 150 to 50 Hz at every beat (0.5 s) that dies
    within a tenth of a second, and a knock of three partials between 300 and 470 Hz
    that rings longer. */
inline float kickSample (std::int64_t sample)
{
    constexpr double rate = 48000.0;
    const double t = (double) (sample % 24000) / rate;
    const double body = std::sin (2.0 * M_PI * (50.0 * t + 100.0 * 0.03 * (1.0 - std::exp (-t / 0.03))));
    const double knock = std::sin (2.0 * M_PI * 310.0 * t) + std::sin (2.0 * M_PI * 387.5 * t) + std::sin (2.0 * M_PI * 465.0 * t);
    return (float) (0.5 * std::exp (-t / 0.1) * body + 0.25 * std::exp (-t / 0.25) * knock);
}

/** A bass line: a held 77.5 Hz note with its octave and its fourth to sixth partials
    (310, 387.5 and 465 Hz), through the kick in the low bands and beside its knock. */
inline float bassSample (std::int64_t sample)
{
    constexpr double rate = 48000.0;
    const double t = (double) sample / rate;
    const double w = 2.0 * M_PI * 77.5 * t;
    return (float) (0.25 * std::sin (w) + 0.1 * std::sin (2.0 * w)
                    + 0.12 * (std::sin (4.0 * w) + std::sin (5.0 * w) + std::sin (6.0 * w)));
}

/** One channel's part by name: "kick", "bass" or "sum"; silence for anything else. */
inline float mixSample (std::string_view part, std::int64_t sample)
{
    if (part == "kick")  return kickSample (sample);
    if (part == "bass")  return bassSample (sample);
    if (part == "sum")   return kickSample (sample) + bassSample (sample);
    return 0.0f;
}

} // namespace tonvo::test
