#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace tonvo::evidence
{

//==============================================================================
/** The rung of the fallback ladder a tolerance profile came from. The numbering is
    relied on by the tolerance provider, which maps it one to one onto its own rungs.
*/
enum class ProfileSource : std::int32_t
{
    exact = 0,          ///< the effective genre's own profile (confidence 1.0)
    neighbourGenre = 1, ///< a neighbour genre's profile (0.8)
    familyEnvelope = 2, ///< the stem type's family envelope (the family's _confidence, default 0.6)
    defaultGenre = 3,   ///< the default genre's profile (0.4)
    none = 4            ///< nothing found
};

//==============================================================================
/** The profile found for a genre and a stem type, with where it came from. */
struct ProfileResolution
{
    juce::var profile;                        ///< the profile object; void for None
    ProfileSource source = ProfileSource::none; ///< the rung used
    juce::String label;                       ///< the genre used, or the family name; empty for None
    juce::String display;                     ///< familyEnvelope only: the family's display name
    juce::String criticalWarning;             ///< familyEnvelope only: the family's guardrail text
    juce::String evidenceEmphasis;            ///< familyEnvelope only: what to judge the stem on
    float confidence = 0.0f;                  ///< confidence of the rung
};

//==============================================================================
/** One calibrated range [min, max] with its reference centre (the typical value for
    conventions). */
struct ToleranceRange
{
    float min = 0.0f;    ///< lower edge of the healthy range
    float max = 0.0f;    ///< upper edge
    float ideal = 0.0f;  ///< reference centre
    bool valid = false;  ///< read from three finite numbers with max not below min
};

/** A range with the resolution it came from. */
struct MetricTolerance
{
    ToleranceRange range;                       ///< the range (not valid when the profile has none)
    ProfileSource source = ProfileSource::none; ///< rung of the resolution
    juce::String label;                         ///< genre or family used
    juce::String display;                       ///< family display name (family rung only)
    juce::String criticalWarning;               ///< family guardrail (family rung only)
    float confidence = 0.0f;                    ///< confidence of the resolution
};

/** The seven band ranges of one profile (band level relative to the source's RMS). */
struct BandTolerances
{
    std::array<ToleranceRange, 7> bands;        ///< sub, mud, box, mid, presence, harsh, air
    ProfileSource source = ProfileSource::none; ///< rung of the resolution
    juce::String label;                         ///< genre or family used
    juce::String display;                       ///< family display name (family rung only)
    juce::String criticalWarning;               ///< family guardrail (family rung only)
    float confidence = 0.0f;                    ///< confidence of the resolution
};

} // namespace tonvo::evidence
