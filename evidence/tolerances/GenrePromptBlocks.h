#pragma once

#include "evidence/tolerances/ToleranceTypes.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tonvo::evidence
{

//==============================================================================
/** Appends one line per range field of a profile (members not beginning with "_"
    whose value is an array of more than two elements), names padded to the longest
    member name, numbers as the document holds them. */
void appendRangeFields (juce::String& text, const juce::var& profile);

/** The note that names where a profile came from; empty for the genre's own profile. */
juce::String profileSourceNote (const ProfileResolution& resolution, const juce::String& genre, const juce::String& stemType);

/** The verdict of one band: "Silent" below -90 dB absolute, "n/a" without a usable
    range, "Healthy" inside it, else a direction word with a Watch or Problem mark.
    Judged on the unrounded relative level. */
juce::String bandVerdictWord (const ToleranceRange& range, float relativeDb, float absoluteDb, const juce::String& bandKey);

//==============================================================================
// The genre blocks quoted by the text prompts, over one document.

/** The master-bus tolerance block, or empty when no master profile resolves. */
juce::String masterToleranceBlock (const juce::var& document, const juce::String& genre);

/** The cross-stem mixing-rules block, or empty when no mixing-rules profile resolves. */
juce::String mixingRulesBlock (const juce::var& document, const juce::String& genre);

/** The band-balance verdicts of seven band levels (dBFS, sub to air) against a
    reference level (the source's RMS, dBFS); never empty. */
juce::String bandBalanceVerdictsBlock (const juce::var& document, const juce::String& genre,
                                       const std::array<float, 7>& bandLevelsDb, float referenceDb,
                                       const juce::String& stemType);

} // namespace tonvo::evidence
