/*
 * Turns profiles of the tolerance document into prompt text. Genre and stem type go through
 * resolveProfile; the profile it yields is printed field by field, while its source decides which
 * note tells the reader that the figures are borrowed. The band block takes its ranges from
 * bandTolerances and passes each band, relative to one reference level, through bandVerdictWord.
 * No state is kept between calls, so each result depends on its arguments alone.
 */
#include "evidence/tolerances/GenrePromptBlocks.h"

#include "evidence/tolerances/DocumentAccess.h"
#include "evidence/tolerances/ProfileResolver.h"
#include "evidence/tolerances/ToleranceLookups.h"
#include "evidence/tolerances/ToleranceTexts.h"
#include "evidence/verdicts/Vocabulary.h"
#include "platform/NumberText.h"

#include <cmath>

namespace tonvo::evidence
{

using platform::NumberText;

namespace
{
    /** Verdict thresholds of the band block, dB (compared in single precision). */
    constexpr float silenceFloorDb = -90.0f;
    // Up to and including this distance outside the range, a band is marked as near the edge
    // instead of getting the plain watch mark.
    constexpr float watchMarginDb = 0.5f;
    // A distance of exactly 2.0 dB is still a watch; only more than that is a problem.
    constexpr float problemDistanceDb = 2.0f;

    /** Whole hundreds in the general form, tens and units with 1 decimal, fractions with 2. */
    juce::String rangeFieldNumber (double x)
    {
        // The sign plays no part in the choice: -12.34 gets one decimal, as 12.34 does, and 0.25
        // keeps two.
        const auto magnitude = std::abs (x);

        // The form is chosen before rounding, so 99.96 still takes the one-decimal branch and
        // prints as 100.0.
        if (magnitude >= 100.0)
            return juce::String (NumberText::general (x));

        return juce::String (NumberText::fixed (x, magnitude >= 1.0 ? 1 : 2));
    }

    juce::String oneDecimal (double x)
    {
        return juce::String (NumberText::fixed (x, 1));
    }

    // Members with a leading underscore must be left out of both passes in appendRangeFields, or a
    // long note name would widen the column.
    bool isNoteOrSetting (const juce::String& name)
    {
        return name.startsWithChar ('_');
    }

    // The answer matters only for a band more than 2 dB above its range, where it picks the harsh
    // word over the excessive one.
    bool isHighBand (const juce::String& bandKey)
    {
        return bandKey == "presence" || bandKey == "harsh" || bandKey == "air";
    }

    // Looks only at the `genres` object, not at the profile that was resolved, so a known genre
    // keeps its own name in the heading even when its figures are borrowed.
    juce::String resolvedHeadingGenre (const juce::var& document, const juce::String& genre)
    {
        return tonvo::evidence::hasMember (tonvo::evidence::memberOf (document, "genres"), genre)
                   ? genre : tonvo::evidence::defaultGenreOf (document);
    }
}

void appendRangeFields (juce::String& text, const juce::var& profile)
{
    auto* object = profile.getDynamicObject();

    if (object == nullptr)
        return;

    // The width has to be known before the first line is written, hence two passes. With "lra" and
    // "true_peak" the width is 9, so "lra" gets six spaces. Members that are not arrays count
    // towards the width although they print no line.
    int width = 0;

    for (const auto& property : object->getProperties())
        if (const auto name = property.name.toString(); ! isNoteOrSetting (name))
            width = std::max (width, name.length());

    for (const auto& property : object->getProperties())
    {
        const auto name = property.name.toString();
        auto* elements = property.value.getArray();

        // The size test protects the three element reads below. The order is minimum, maximum,
        // ideal; further elements are ignored.
        if (isNoteOrSetting (name) || elements == nullptr || elements->size() <= 2)
            continue;

        text << "  " << name.paddedRight (' ', width) << texts::rangeFieldOpen
             << rangeFieldNumber ((double) elements->getReference (0)) << texts::rangeFieldSeparator
             << rangeFieldNumber ((double) elements->getReference (1)) << texts::rangeFieldIdeal
             << rangeFieldNumber ((double) elements->getReference (2)) << "\n";
    }
}

juce::String profileSourceNote (const ProfileResolution& resolution, const juce::String& genre, const juce::String& stemType)
{
    juce::String note;

    switch (resolution.source)
    {
        // The note stays empty, which the band block takes as the sign to print none.
        case ProfileSource::exact:
            break;

        // Both cases are a loan from another genre and share one wording; the label tells which
        // profile was lent.
        case ProfileSource::neighbourGenre:
        case ProfileSource::defaultGenre:
            note << texts::borrowedNoteOpen << genre << texts::borrowedNoteNoProfile << stemType
                 << texts::borrowedNoteUses << resolution.label << texts::borrowedNoteInstrument << genre
                 << texts::borrowedNoteClose;
            break;

        // An envelope covers a family of stem types, not this one, so the note also gives the
        // confidence with two decimals and adds the display name, warning and emphasis only where
        // they are filled.
        case ProfileSource::familyEnvelope:
            note << texts::familyNoteOpen << resolution.label << texts::familyNoteEnvelope;

            if (resolution.display.isNotEmpty())
                note << " (" << resolution.display << ")";

            note << texts::familyNoteNo << genre << " " << stemType << texts::familyNoteNeighbourhood << genre
                 << texts::familyNoteMeasuredOnly << juce::String (NumberText::fixed ((double) resolution.confidence, 2))
                 << texts::familyNoteWiden;

            if (resolution.criticalWarning.isNotEmpty())
                note << texts::familyNoteGuardrail << resolution.criticalWarning;

            if (resolution.evidenceEmphasis.isNotEmpty())
                note << texts::familyNoteJudgeOn << resolution.evidenceEmphasis;

            break;

        case ProfileSource::none:
            note << texts::noDataNoteOpen << stemType << texts::noDataNoteIn << genre << texts::noDataNoteClose;
            break;
    }

    return note;
}

juce::String bandVerdictWord (const ToleranceRange& range, float relativeDb, float absoluteDb, const juce::String& bandKey)
{
    // Silence is tested first and on the absolute level. A band at -95 dB against a reference of
    // -20 dB would otherwise be judged at -75 dB and called weak.
    if (absoluteDb < silenceFloorDb)
        return texts::wordSilent;

    if (! range.valid)
        return texts::wordNotAvailable;

    // Both ends of the range count as healthy.
    if (relativeDb >= range.min && relativeDb <= range.max)
        return texts::wordHealthy;

    // The level is outside the range from here on, so the distance to the nearer end is positive.
    // With a range of -12 to -6, a level of -3.5 lies 2.5 dB above: a problem, worded as harsh for
    // "air" and as excessive for "sub".
    const bool above = relativeDb > range.max;
    const float distance = above ? relativeDb - range.max : range.min - relativeDb;
    const bool problem = distance > problemDistanceDb;

    juce::String word;

    if (above)
        word = problem ? (isHighBand (bandKey) ? texts::wordHarsh : texts::wordExcessive) : texts::wordBuildup;
    else
        word = problem ? texts::wordWeak : texts::wordThin;

    // At 0.5 dB or less the problem flag cannot be set, so the near-edge mark never joins a
    // problem word. With a maximum of -6, a level of -5.6 ends here.
    if (distance <= watchMarginDb)
        return word + texts::suffixNearEdge;

    return word + (problem ? texts::suffixProblem : texts::suffixWatch);
}

namespace
{
    juce::String profileBlock (const juce::var& document, const juce::String& genre, const juce::String& stemType,
                               const char* headingOpen, const char* headingClose,
                               const juce::String& explanation)
    {
        const auto resolution = resolveProfile (document, genre, stemType);

        // An empty string lets the caller leave the whole block out, with no heading over missing
        // figures.
        if (! isJsonObject (resolution.profile))
            return {};

        juce::String text;
        text << headingOpen << resolvedHeadingGenre (document, genre) << headingClose << explanation;
        appendRangeFields (text, resolution.profile);
        return text + "\n";
    }
}

juce::String masterToleranceBlock (const juce::var& document, const juce::String& genre)
{
    return profileBlock (document, genre, "master", texts::masterHeadingOpen, texts::masterHeadingClose,
                         texts::masterExplanation);
}

juce::String mixingRulesBlock (const juce::var& document, const juce::String& genre)
{
    // The explanation names the genre in mid-sentence. The heading inside profileBlock is worked
    // out from the same two arguments, so both names agree.
    const auto heading = resolvedHeadingGenre (document, genre);
    return profileBlock (document, genre, "mixing_rules", texts::mixingHeadingOpen, texts::mixingHeadingClose,
                         texts::mixingExplanationFirst + heading + texts::mixingExplanationSecond);
}

juce::String bandBalanceVerdictsBlock (const juce::var& document, const juce::String& genre,
                                       const std::array<float, 7>& bandLevelsDb, float referenceDb,
                                       const juce::String& stemType)
{
    const auto tolerances = bandTolerances (document, genre, stemType);
    bool anyValid = false;

    // One usable range is enough for the full block; bands without one get their own word in their
    // row.
    for (const auto& range : tolerances.bands)
        anyValid = anyValid || range.valid;

    juce::String text;

    if (! anyValid)
    {
        text << texts::bandBlockUnavailable;

        if (stemType.isNotEmpty())
            text << texts::bandBlockUnavailableType << stemType << "\"";

        return text + texts::bandBlockUnavailableRest;
    }

    // Differs from the requested genre when the document has no profile set for it; the heading
    // then names the genre whose curve is used.
    const auto curveGenre = effectiveGenre (document, genre);
    const auto resolution = resolveProfile (document, genre, stemType);

    text << texts::bandBlockHeadingOpen << curveGenre << texts::bandBlockHeadingClose;

    // One note at most: a genre we hold no curve for is the more important thing to say.
    if (genre != curveGenre)
        text << texts::bandBlockOtherCurveOpen << genre << texts::bandBlockOtherCurveUses << curveGenre
             << texts::bandBlockOtherCurveCite << genre << texts::borrowedNoteClose;
    else if (const auto note = profileSourceNote (resolution, curveGenre, stemType); note.isNotEmpty())
        text << "  " << note;

    // Stands apart from the choice above, so the widening is mentioned even when the other-curve
    // note took the place of the source note.
    if (resolution.source == ProfileSource::familyEnvelope)
        text << texts::bandBlockWidenedOpen << juce::String (NumberText::general ((double) familyWideningFactor))
             << texts::bandBlockWidenedClose;

    text << texts::bandBlockHeadingEnd << texts::bandRules;

    // One index serves the ranges, the levels, the row names and bandKey, so all four must keep
    // the same band order, sub to air.
    for (std::size_t i = 0; i < tolerances.bands.size(); ++i)
    {
        const auto& range = tolerances.bands[i];
        const float level = bandLevelsDb[i];
        // The verdict gets this unrounded value while the row prints one decimal. With a maximum
        // of -6, a level of -5.96 prints as -6.0 and is still marked near the edge.
        const float relative = level - referenceDb;

        text << "  " << juce::String (texts::bandRowNames[i]).paddedRight (' ', 9) << " : "
             << bandVerdictWord (range, relative, level, bandKey ((int) i));

        // A silent band with a valid range still shows its figures; a band without a range shows
        // the word alone.
        if (range.valid)
            text << texts::bandRowRangeOpen << oneDecimal (range.min) << texts::rangeTo << oneDecimal (range.max)
                 << texts::bandRowMeasured << oneDecimal (relative) << "]";

        text << "\n";
    }

    return text + "\n";
}

} // namespace tonvo::evidence
