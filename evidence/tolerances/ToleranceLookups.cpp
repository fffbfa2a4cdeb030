/*
 * Reads tolerance ranges and related settings from a document and words the verdict on a measured
 * value. The range lookups first let resolveProfile choose a profile, then parse one field of it
 * and carry the source and confidence along with the numbers. Ranges from a family envelope are
 * widened on the way out, except in stemHierarchyRange. describeMetricRange builds on
 * metricTolerance, so its text reflects the widened edges. Nothing is cached: each call works on
 * the document it is given.
 */
#include "evidence/tolerances/ToleranceLookups.h"

#include "evidence/tolerances/DocumentAccess.h"
#include "evidence/tolerances/ProfileResolver.h"
#include "evidence/tolerances/ToleranceTexts.h"
#include "evidence/verdicts/Vocabulary.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace tonvo::evidence
{

// The function does not touch range.valid; callers assign the return value to it. Elements after
// the third are ignored.
bool parseToleranceRange (const juce::var& value, ToleranceRange& range)
{
    auto* elements = value.getArray();

    if (elements == nullptr || elements->size() < 3)
        return false;

    // The numbers are gathered here first, so a bad third element cannot leave a half-written
    // range behind.
    double numbers[3] {};

    for (int i = 0; i < 3; ++i)
    {
        const auto& element = elements->getReference (i);

        if (! tonvo::evidence::isNumeric (element))
            return false;

        numbers[i] = (double) element;

        if (! std::isfinite (numbers[i]))
            return false;
    }

    range.min = (float) numbers[0];
    range.max = (float) numbers[1];
    range.ideal = (float) numbers[2];
    // Equal edges are accepted: [5, 5, 5] is a usable range of zero width.
    return range.max >= range.min;
}

juce::StringArray measuredKeysOf (const juce::var& document)
{
    using tonvo::evidence::isJsonObject;
    using tonvo::evidence::memberOf;

    // Both shapes are reduced to the bare array here. Anything else yields an empty list, and
    // describeMetricRange then stays silent for every metric.
    auto keys = memberOf (document, "_measured_keys");

    if (isJsonObject (keys))
        keys = memberOf (keys, "keys");

    juce::StringArray result;

    if (auto* list = keys.getArray())
        for (const auto& element : *list)
            result.add (element.toString());

    return result;
}

juce::var genreProfileField (const juce::var& document, const std::string& genre, const std::string& key)
{
    const auto profile = memberOf (memberOf (document, "genres"), fromUtf8Bytes (genre));

    if (! isJsonObject (profile))
        return {};

    return memberOf (profile, fromUtf8Bytes (key));
}

bool startsWithAny (std::string_view text, const std::vector<std::string>& prefixes)
{
    for (const auto& prefix : prefixes)
        if (text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0)
            return true;

    return false;
}

namespace
{
    // Copies what the result types share from the resolution. The profile itself and its evidence
    // emphasis are not carried over.
    template <typename Tolerance>
    Tolerance startFrom (const ProfileResolution& resolution)
    {
        Tolerance result;
        result.source = resolution.source;
        result.label = resolution.label;
        result.display = resolution.display;
        result.criticalWarning = resolution.criticalWarning;
        result.confidence = resolution.confidence;
        return result;
    }

    // Shared by the single-metric and single-band lookups, so both parse and widen in the same
    // way. Widening has to follow parsing, since it acts on valid ranges alone.
    MetricTolerance rangeOf (const ProfileResolution& resolution, const juce::var& field)
    {
        auto result = startFrom<MetricTolerance> (resolution);

        if (field.isArray())
            result.range.valid = parseToleranceRange (field, result.range);

        if (resolution.source == ProfileSource::familyEnvelope)
            widenForFamily (result.range);

        return result;
    }

    /** Rounds halves away from zero at the given power of ten. */
    double roundedAt (double value, double scale)
    {
        return std::round (value * scale) / scale;
    }

    // With decimals above zero the digits are fixed, so 6 at one decimal reads "6.0"; otherwise
    // the general number format is used.
    juce::String numberText (double value, int decimals)
    {
        return decimals > 0 ? juce::String (platform::NumberText::fixed (value, decimals))
                            : juce::String (platform::NumberText::general (value));
    }
}

void widenForFamily (ToleranceRange& range) noexcept
{
    if (! range.valid)
        return;

    // Widening never carries an edge across zero: a duration, share or width range stays
    // at or above zero and a band level below RMS stays at or below it, instead of
    // reading as a negative time or a band louder than the whole.
    const bool nonNegative = range.min >= 0.0f;
    // Both signs are taken from the original edges and must be read before min and max are
    // overwritten below.
    const bool nonPositive = range.max <= 0.0f;

    // For 0.5 to 9.5 the centre is 5 and the half width 4.5 * 1.25 = 5.625, giving -0.625 to
    // 10.625; the lower edge is then raised to 0. A range that already spans zero, such as -4 to
    // 4, becomes -5 to 5 with no clamp.
    const float centre = (range.min + range.max) * 0.5f;
    const float half = (range.max - range.min) * 0.5f * familyWideningFactor;
    range.min = centre - half;
    range.max = centre + half;

    if (nonNegative)
        range.min = std::max (range.min, 0.0f);

    if (nonPositive)
        range.max = std::min (range.max, 0.0f);
}

// The ladder is walked for the profile, not for the metric: if the chosen profile has no such
// field, no weaker source is asked for it.
MetricTolerance metricTolerance (const juce::var& document, const juce::String& genre,
                                 const juce::String& stemType, const juce::String& metricKey)
{
    const auto resolution = resolveProfile (document, genre, stemType);
    return rangeOf (resolution, memberOf (resolution.profile, metricKey));
}

MetricTolerance bandTolerance (const juce::var& document, const juce::String& genre,
                               const juce::String& stemType, const juce::String& bandKey)
{
    const auto resolution = resolveProfile (document, genre, stemType);
    return rangeOf (resolution, memberOf (memberOf (resolution.profile, "band_db_below_rms"), bandKey));
}

// One resolution serves all bands, so they share a single source and confidence. A band's slot is
// its index as understood by bandKey(), so the two orders must stay in step.
BandTolerances bandTolerances (const juce::var& document, const juce::String& genre, const juce::String& stemType)
{
    const auto resolution = resolveProfile (document, genre, stemType);
    auto result = startFrom<BandTolerances> (resolution);
    const auto bands = memberOf (resolution.profile, "band_db_below_rms");

    if (isJsonObject (bands))
        for (std::size_t i = 0; i < result.bands.size(); ++i)
        {
            auto& range = result.bands[i];
            const auto field = memberOf (bands, bandKey ((int) i));

            if (field.isArray())
                range.valid = parseToleranceRange (field, range);
        }

    // Runs over every slot; widenForFamily leaves those without a valid range alone.
    if (resolution.source == ProfileSource::familyEnvelope)
        for (auto& range : result.bands)
            widenForFamily (range);

    return result;
}

juce::String describeMetricRange (const juce::var& document, const juce::String& genre,
                                  const juce::String& stemType, const juce::String& metricKey,
                                  double value, int decimals)
{
    // A value that is not a number has no place to be inside or outside a range.
    if (! std::isfinite (value) || ! measuredKeysOf (document).contains (metricKey))
        return {};

    const auto tolerance = metricTolerance (document, genre, stemType, metricKey);

    if (! tolerance.range.valid)
        return {};

    // Value and edges are rounded to the printed precision before they are compared, so the
    // verdict cannot contradict the figures shown. At one decimal with a maximum of 6.0, 6.04
    // becomes 6.0 and is inside, while 6.06 becomes 6.1 and is outside by 0.1. Negative decimals
    // are treated as 0.
    const double scale = std::pow (10.0, (double) std::max (decimals, 0));
    const double v = roundedAt (value, scale);
    const double lo = roundedAt ((double) tolerance.range.min, scale);
    const double hi = roundedAt ((double) tolerance.range.max, scale);
    const double id = roundedAt ((double) tolerance.range.ideal, scale);

    auto text = texts::rangeOpening + numberText (lo, decimals) + texts::rangeTo + numberText (hi, decimals)
              + texts::rangeIdeal + numberText (id, decimals);

    // Both edges belong to the range. The distance is rounded once more because subtracting two
    // rounded doubles can leave a tiny remainder.
    if (v >= lo && v <= hi)
        text << texts::verdictIn;
    else if (v > hi)
        text << texts::verdictOut << numberText (roundedAt (v - hi, scale), decimals) << texts::aboveMax;
    else
        text << texts::verdictOut << numberText (roundedAt (lo - v, scale), decimals) << texts::belowMin;

    const auto confidence = juce::String (platform::NumberText::fixed ((double) tolerance.confidence, 1));

    // The source note appears when the range was borrowed from a family, a neighbour or the
    // default genre; an exact profile gets none.
    if (tolerance.source == ProfileSource::familyEnvelope)
        text << texts::sourceOpen << tolerance.label << texts::familySourceConf << confidence << texts::familySourceClose;
    else if (tolerance.source == ProfileSource::neighbourGenre || tolerance.source == ProfileSource::defaultGenre)
        text << texts::sourceOpen << tolerance.label << texts::profileSourceConf << confidence << texts::profileSourceClose;

    return text;
}

float antiPatternThreshold (const juce::var& document, const juce::String& key, float fallback)
{
    const auto value = memberOf (memberOf (document, "anti_pattern_thresholds"), key);

    // Only plain numbers count: a 64-bit integer, a boolean or a text such as "6" is a
    // mistake in the document, and the caller's tested default is safer than a guess.
    if (value.isInt() || value.isDouble())
        return (float) (double) value;

    return fallback;
}

// "mixing_rules" is passed where a stem type normally goes, because the rules sit beside the stem
// profiles inside a genre. The ladder therefore applies to the rules as a whole, and the real stem
// type is looked up inside them afterwards.
ToleranceRange stemHierarchyRange (const juce::var& document, const juce::String& genre, const juce::String& stemType)
{
    const auto resolution = resolveProfile (document, genre, "mixing_rules");
    const auto field = memberOf (memberOf (resolution.profile, "stem_hierarchy_db"), stemType);

    ToleranceRange range;

    if (field.isArray())
        range.valid = parseToleranceRange (field, range);

    return range;
}

} // namespace tonvo::evidence
