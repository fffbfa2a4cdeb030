#pragma once

#include "evidence/tolerances/ToleranceTypes.h"

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** Reads [min, max, ideal] from the first three elements of an array. Returns whether
    the range is usable: three finite numbers (booleans count as 1 or 0) with max not
    below min. On a missing or non-numeric element the range is left untouched; with
    max below min the values are stored but the result is false. */
bool parseToleranceRange (const juce::var& value, ToleranceRange& range);

/** The measured metric keys of a document (`_measured_keys` as an array, or as an
    object with a `keys` array); built anew on every call. */
juce::StringArray measuredKeysOf (const juce::var& document);

/** Member `key` of the genre's own profile object `genres[genre]`; void when there is
    none. No fallback rung is applied. */
juce::var genreProfileField (const juce::var& document, const std::string& genre, const std::string& key);

/** True when the text begins with any of the prefixes (an empty prefix matches all). */
bool startsWithAny (std::string_view text, const std::vector<std::string>& prefixes);

//==============================================================================
// Range lookups over one document (the store runs these on its current snapshot).

/** Ranges from a family envelope are widened by this factor about their centre, so
    that family-level data gives fewer and softer verdicts. */
inline constexpr float familyWideningFactor = 1.25f;

/** Widens a valid range about its centre by the family factor (ideal unchanged),
    without carrying an edge across zero. */
void widenForFamily (ToleranceRange& range) noexcept;

/** The range of one profile field, with its resolution. */
MetricTolerance metricTolerance (const juce::var& document, const juce::String& genre,
                                 const juce::String& stemType, const juce::String& metricKey);

/** The range of one band of the profile's `band_db_below_rms`, with its resolution. */
MetricTolerance bandTolerance (const juce::var& document, const juce::String& genre,
                               const juce::String& stemType, const juce::String& bandKey);

/** The seven band ranges of the profile, resolved once. */
BandTolerances bandTolerances (const juce::var& document, const juce::String& genre, const juce::String& stemType);

/** " | range lo to hi, ideal id -> IN" (or OUT with the distance) and the source note;
    empty when the key is not measured or has no valid range. */
juce::String describeMetricRange (const juce::var& document, const juce::String& genre,
                                  const juce::String& stemType, const juce::String& metricKey,
                                  double value, int decimals);

/** The document's anti-pattern threshold, or the fallback unless it is a 32-bit
    integer or a floating-point number. */
float antiPatternThreshold (const juce::var& document, const juce::String& key, float fallback);

/** The stem type's level range in the genre's `mixing_rules` `stem_hierarchy_db`
    (every rung applies; never widened). */
ToleranceRange stemHierarchyRange (const juce::var& document, const juce::String& genre, const juce::String& stemType);

} // namespace tonvo::evidence
