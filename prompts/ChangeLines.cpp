/*
 * Compares two measurements of a channel and writes the differences large enough to matter as
 * prompt lines with a verbal tag. Each line starts from current minus previous, is dropped when
 * the move is below its threshold, and otherwise goes through a tag function that picks the
 * wording by size and direction. Band moves are also classified against a tolerance range, which
 * tells a move towards the range from one away from it. The stem function assembles a whole block,
 * whereas the two smaller functions each append at most one line to the caller's text. The tag
 * functions rely on the threshold test having run first, since their last branch takes whatever
 * remains.
 */
#include "prompts/ChangeLines.h"

#include "prompts/MasterPromptBlocks.h"
#include "prompts/PromptNumbers.h"
#include "prompts/PromptTexts.h"

#include <cmath>

using tonvo::processor::ChannelMeasurement;

using tonvo::evidence::BandTolerances;
using tonvo::evidence::ToleranceRange;

using tonvo::analyzer::ValidDecay;
using tonvo::analyzer::ValidPitch;

namespace tonvo::prompts
{

namespace
{
    using numbers::fixed;

    /** At or below this active RMS a channel gives no reliable band position, dBFS. */
    constexpr float judgedAboveRmsDb = -68.0f;

    // The smallest moves that make a line in the Stem block.
    constexpr float stemBandMove = 0.5f;
    constexpr float levelMove = 0.5f;
    constexpr float peakMove = 0.5f;
    // The smallest wording step of the variance tag therefore covers moves from 0.8 up to 1.
    constexpr float varianceMove = 0.8f;
    constexpr float transientMove = 3.0f;
    constexpr float widthMove = 0.15f;
    constexpr float decayMoveMs = 10.0f;
    /** A Full Mix band line. */
    constexpr float fullMixBandMove = 0.3f;

    /** A harmonic move needs more on transient material, where THD reads higher. */
    constexpr float harmonicMove = 5.0f;
    // Equal to the second step of the harmonic tag, so on transient material the mildest wording
    // in either direction can't occur.
    constexpr float harmonicMoveTransient = 15.0f;
    constexpr float transientHarmonicsAboveDb = 5.0f;

    std::string tagged (const texts::NumberTag& tag, const std::string& number)
    {
        return tag.opening + number + tag.closing;
    }

    /** "+1.2" above 0, else "%.1f" with its own sign ("-0.0" for a fall below 0.05). */
    std::string signedChange (float change)
    {
        // The plus sign is decided before rounding, so a rise of 0.04 reads "+0.0".
        std::string text = change > 0.0f ? "+" : "";
        text += fixed (change, 1);
        return text;
    }

    std::string shiftText (float change)
    {
        // The number keeps its own sign, so a fall shows a minus after the wording for a cut.
        return (change > 0.0f ? texts::bandShifted : texts::bandCut) + fixed (change, 1) + " dB";
    }

    std::size_t moveRow (BandMove move)
    {
        // The result is a row of the band tag table; the row order there must stay improved,
        // degraded, then everything else.
        return move == BandMove::improved ? 0 : move == BandMove::degraded ? 1 : 2;
    }

    /** 0 extreme, 1 large, 2 none. */
    std::size_t bandGrade (float change)
    {
        // Direction is ignored: +3.5 and -3.5 both give 1. The result is the column of the band
        // tag table.
        const float size = std::abs (change);
        return size >= 6.0f ? 0 : size >= 3.0f ? 1 : 2;
    }

    std::string shareText (float share)
    {
        // Truncated, not rounded: a share of 0.129 reads 12.
        return numbers::integer (numbers::truncated (share * 100.0f));
    }

    std::string levelTag (float c)
    {
        // The tests run from the strongest step down, so their order decides the result. Rises
        // have a step at 3 that falls lack: +4 gets wording of its own, while -4 shares its tag
        // with -1.5. The last line is meant for falls between 0.5 and 1, which holds because the
        // caller has already dropped smaller moves.
        const auto n = fixed (c, 1);

        if (c >= 10.0f)   return tagged (texts::louderExtreme, n);
        if (c >= 6.0f)    return tagged (texts::louderLarge, n);
        if (c >= 3.0f)    return tagged (texts::louderSignificant, n);
        if (c >= 1.0f)    return tagged (texts::louder, n);
        if (c >= 0.5f)    return tagged (texts::louderTweak, n);
        if (c <= -10.0f)  return tagged (texts::quieterExtreme, n);
        if (c <= -6.0f)   return tagged (texts::quieterLarge, n);
        if (c <= -1.0f)   return tagged (texts::quieter, n);
        return tagged (texts::quieterTweak, n);
    }

    std::string peakTag (float c)
    {
        // Falls have only two grades here, so -12 and -1.5 get the same tag with different
        // numbers.
        const auto n = fixed (c, 1);

        if (c >= 10.0f)   return tagged (texts::higherExtreme, n);
        if (c >= 6.0f)    return tagged (texts::higherLarge, n);
        if (c >= 1.0f)    return tagged (texts::higher, n);
        if (c >= 0.5f)    return tagged (texts::higherTweak, n);
        if (c <= -1.0f)   return tagged (texts::lower, n);
        return tagged (texts::lowerTweak, n);
    }

    std::string varianceTag (float c)
    {
        // The direction is told by the words, so the number is given without a sign: -1.3 picks
        // the second compression step and prints 1.3. Moves below 1 get wording without a number.
        const float m = std::abs (c);
        const auto n = fixed (m, 1);

        // A fall of the variance is more compression.
        if (c < 0.0f)
            return m >= 2.0f ? tagged (texts::moreCompressedExtreme, n)
                 : m >= 1.0f ? tagged (texts::moreCompressedLarge, n)
                             : std::string (texts::moreCompressed);

        return m >= 2.0f ? tagged (texts::lessCompressedExtreme, n)
             : m >= 1.0f ? tagged (texts::lessCompressedLarge, n)
                         : std::string (texts::lessCompressed);
    }

    const char* harmonicTag (float c)
    {
        // Takes the difference in percentage points and returns fixed wording only. A change of
        // exactly 0 would fall through to the last line, but the caller's threshold keeps it out.
        if (c >= 30.0f)    return texts::moreSaturatedExtreme;
        if (c >= 15.0f)    return texts::moreSaturatedLarge;
        if (c > 0.0f)      return texts::moreSaturated;
        if (c <= -30.0f)   return texts::cleanerExtreme;
        if (c <= -15.0f)   return texts::cleanerLarge;
        return texts::cleaner;
    }

    std::string widthTag (float w)
    {
        // The lowest widening step equals the caller's threshold of 0.15, so no small widening can
        // slip through to the narrowing wording at the end. If one of the two is changed, the
        // other has to follow.
        const auto n = fixed (w, 2);

        if (w >= 0.6f)     return tagged (texts::muchWiderExtreme, n);
        if (w >= 0.3f)     return tagged (texts::muchWiderLarge, n);
        if (w >= 0.15f)    return texts::wider;
        if (w <= -0.6f)    return tagged (texts::muchNarrowerExtreme, n);
        if (w <= -0.3f)    return tagged (texts::muchNarrowerLarge, n);
        return texts::narrower;
    }

    /** "<label><previous> -> <current><unit>" with the decimals. */
    std::string fromTo (const char* label, float previous, float current, int decimals, const char* unit)
    {
        return label + fixed (previous, decimals) + " -> " + fixed (current, decimals) + unit;
    }

    /** The move is at least `threshold` (never for a NaN). */
    bool movedBy (float change, float threshold)    { return std::abs (change) >= threshold; }
}

//==============================================================================
BandMove classifyBandMove (float previousBandDb, float previousRmsDb, float currentRmsDb, float change,
                           const ToleranceRange& range)
{
    // The negated comparisons matter: a NaN level fails "greater than" and so ends up here with
    // the neutral result, where a plain "less or equal" test would let it through.
    if (! range.valid || ! (previousRmsDb > judgedAboveRmsDb) || ! (currentRmsDb > judgedAboveRmsDb))
        return BandMove::changed;

    // The band is judged relative to the channel's own level, so a plain gain difference doesn't
    // shift its position. For a range of -12 to -6, a band at -30 with an RMS of -14 sits at -16,
    // below the range: a rise is an improvement and a further fall a degradation.
    const float relative = previousBandDb - previousRmsDb;

    if (relative < range.min)
        return change > 0.0f ? BandMove::improved : BandMove::degraded;

    // The mirror case: with the same range, a band at -17 and an RMS of -14 sits at -3, so a fall
    // improves it.
    if (relative > range.max)
        return change > 0.0f ? BandMove::degraded : BandMove::improved;

    // The band started inside the range, limits included, so neither direction is rated. Only the
    // start position and the direction count, not where the band ends.
    return BandMove::changed;
}

std::string appendStemChangesBlock (const ChannelMeasurement& previous, const ChannelMeasurement& current,
                                    const BandTolerances& bands)
{
    std::string lines;

    // The label count drives the loop, so both measurements and the tolerances must hold at least
    // that many bands, in the same order.
    for (std::size_t band = 0; band < texts::stemChangeBandLabels.size(); ++band)
    {
        const float change = current.bandDb[band] - previous.bandDb[band];

        if (! movedBy (change, stemBandMove))
            continue;

        const auto move = classifyBandMove (previous.bandDb[band], previous.activeRmsDb, current.activeRmsDb, change,
                                            bands.bands[band]);
        // The tag is looked up by verdict and size together. A move from -20.0 to -16.5 is 3.5,
        // which picks the large column of its verdict's row.
        lines += std::string ("  ") + texts::stemChangeBandLabels[band] + ": " + fixed (previous.bandDb[band], 1)
               + " dBFS (" + shareText (previous.bandFraction[band]) + "%) -> " + fixed (current.bandDb[band], 1)
               + " dBFS (" + shareText (current.bandFraction[band]) + "%)"
               + tagged (texts::bandMoveTags[moveRow (move)][bandGrade (change)], shiftText (change)) + "\n";
    }

    const auto previousVariance = formatDynVarianceNote (previous.dynamicRangeVariance);
    const auto currentVariance = formatDynVarianceNote (current.dynamicRangeVariance);

    // Compares the finished notes and not the numbers, so this line can appear for a variance
    // change too small for the numeric line further down, and both can appear together.
    if (previousVariance != currentVariance)
        lines += texts::varianceTextLabel + previousVariance + " -> " + currentVariance + "\n";

    if (const float c = current.displayLufs - previous.displayLufs; movedBy (c, levelMove))
        lines += fromTo (texts::levelChangeLabel, previous.displayLufs, current.displayLufs, 1, " LUFS") + levelTag (c) + "\n";

    if (const float c = current.samplePeakDb - previous.samplePeakDb; movedBy (c, peakMove))
        lines += fromTo (texts::peakChangeLabel, previous.samplePeakDb, current.samplePeakDb, 1, " dBFS") + peakTag (c) + "\n";

    if (const float c = current.dynamicRangeVariance - previous.dynamicRangeVariance; movedBy (c, varianceMove))
        lines += fromTo (texts::varianceChangeLabel, previous.dynamicRangeVariance, current.dynamicRangeVariance, 1, " dB")
               + varianceTag (c) + "\n";

    // One tag serves both directions; which way the index moved is read from the two values.
    if (const float c = current.transientIndexDb - previous.transientIndexDb; movedBy (c, transientMove))
        lines += fromTo (texts::transientChangeLabel, previous.transientIndexDb, current.transientIndexDb, 1, "")
               + texts::transientChangeTag;

    // Both captures need a valid pitch, otherwise the two distortion values aren't compared at
    // all.
    if (previous.hasValidity (ValidPitch) && current.hasValidity (ValidPitch))
    {
        // One transient capture is enough for the stricter threshold, because the higher reading
        // on that side alone could look like a change. A difference of 8 thus gives a line when
        // both indices are at 5 or below, and none when either is above.
        const bool transient = current.transientIndexDb > transientHarmonicsAboveDb
                            || previous.transientIndexDb > transientHarmonicsAboveDb;
        const float c = current.thdPercent - previous.thdPercent;

        if (movedBy (c, transient ? harmonicMoveTransient : harmonicMove))
        {
            std::string label = texts::harmonicChangeLabel;
            // Brings the label to a fixed width with spaces so that the tag lines up; a label
            // longer than that width would be cut.
            label.resize (texts::harmonicLabelWidth, ' ');
            lines += label + harmonicTag (c) + texts::harmonicChangeClosing;
        }
    }

    if (const float w = current.stereoWidth - previous.stereoWidth; movedBy (w, widthMove))
        lines += fromTo (texts::widthChangeLabel, previous.stereoWidth, current.stereoWidth, 2, "") + widthTag (w) + "\n";

    // The difference is taken before the validity test but used only after it. It also comes from
    // the unrounded times, while the line shows whole milliseconds.
    if (const float c = current.decayTimeMs - previous.decayTimeMs;
        previous.hasValidity (ValidDecay) && current.hasValidity (ValidDecay) && movedBy (c, decayMoveMs))
    {
        lines += texts::tailChangeLabel + numbers::integer (numbers::truncated (previous.decayTimeMs)) + " -> "
               + numbers::integer (numbers::truncated (current.decayTimeMs)) + " ms"
               + (c > 0.0f ? texts::tailLonger : texts::tailShorter) + "\n";
    }

    // The heading is written in any case, with a sentence in place of the lines when nothing moved
    // enough, so the result is never empty.
    return texts::changesHeading + (lines.empty() ? std::string (texts::noSignificantChanges) : lines);
}

// The two measurements supply only the RMS levels for the verdict; the band values come as
// separate arguments, so the caller decides which band and label are meant.
void appendBandChangeLines (const ChannelMeasurement& previous, const ChannelMeasurement& current, std::string& out,
                            const char* label, float previousDb, float currentDb, const ToleranceRange& range)
{
    const float change = currentDb - previousDb;

    if (! movedBy (change, fullMixBandMove))
        return;

    const auto move = classifyBandMove (previousDb, previous.activeRmsDb, current.activeRmsDb, change, range);
    // The column is fixed at 2, so a move of 7 gets the same ungraded wording as one of 0.4; its
    // size shows only in the numbers.
    out += std::string ("  ") + label + ": " + fixed (previousDb, 1) + " -> " + fixed (currentDb, 1) + " dBFS ("
         + signedChange (change) + ")" + tagged (texts::bandMoveTags[moveRow (move)][2], shiftText (change)) + "\n";
}

// The caller supplies the threshold, and a move equal to it counts. With 1.5, going from 3.0 to
// 4.5 adds a line ending in "(+1.5)".
void appendGradedChangeLine (std::string& out, const char* label, float previous, float current, float threshold,
                             const char* unit)
{
    const float change = current - previous;

    if (! movedBy (change, threshold))
        return;

    // The space belongs to the unit, so an empty unit leaves no double space before the bracket.
    // The unit must be a valid string, since its first character is read.
    out += std::string ("  ") + label + ": " + fixed (previous, 1) + " -> " + fixed (current, 1)
         + (*unit != '\0' ? std::string (" ") + unit : std::string()) + " (" + signedChange (change) + ")\n";
}

} // namespace tonvo::prompts
