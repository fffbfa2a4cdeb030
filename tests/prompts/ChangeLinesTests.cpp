/*
 * Checks the text that tells what changed between two captures of one channel, from the verdict on
 * a single band up to the whole block. The tests start from two equal captures and change a few
 * fields, so an expected line can be traced to the field behind it. Whether a band move counts as
 * good depends on where the band stood before, measured against the channel's RMS level; the size
 * of the move then sets the grade. The last two tests call functions that append single lines to a
 * string of the caller's.
 */
#include "prompts/ChangeLines.h"

#include <gtest/gtest.h>

using tonvo::processor::ChannelMeasurement;

using tonvo::evidence::BandTolerances;
using tonvo::evidence::ToleranceRange;

using tonvo::analyzer::ValidDecay;
using tonvo::analyzer::ValidPitch;

using namespace tonvo::prompts;

namespace
{
    const std::string heading = "\nCHANGES SINCE LAST ANALYZE:\n";
    // Stands in for the lines when none was written, so the heading is never left alone.
    const std::string noChanges = "  No significant changes detected since last analyze.\n";

    // The third value is the midpoint: -10 and -2 give -6.
    ToleranceRange range (float min, float max)    { return { min, max, (min + max) / 2.0f, true }; }

    /** Two captures of one channel that differ only where a case changes them. */
    struct Pair
    {
        // Both captures get the same values, so a fresh pair yields the heading and the no-change
        // line. The validity bits are left alone, and tests of pitch or decay set them themselves.
        Pair()
        {
            for (auto* r : { &previous, &current })
            {
                r->activeRmsDb = -20.0f;
                r->displayLufs = -14.0f;
                r->samplePeakDb = -3.0f;
                r->bandDb.fill (-30.0f);
                // A share of 0.1 is the "(10%)" on both sides of the expected band lines.
                r->bandFraction.fill (0.1f);
                r->dynamicRangeVariance = 3.0f;
            }
        }

        // The tolerances start without ranges, so a band move is merely "changed" until a test
        // enters a range for that band.
        std::string block() const    { return appendStemChangesBlock (previous, current, bands); }

        ChannelMeasurement previous, current;
        BandTolerances bands;
    };
}

TEST (BandMove, OnlyThePreviousPositionDecides)
{
    struct Case { float previousBand, previousRms, currentRms, change; ToleranceRange range; BandMove move; };

    // The position is the band minus the RMS level: -32 - (-20) = -12, which is 2 dB below a
    // minimum of -10. The current RMS serves only to rule out a quiet channel; where the band ends
    // up is not asked. A change of 0 counts as not rising, which is bad below the range and good
    // above it.
    const Case cases[] {
        { -32.0f, -20.0f, -20.0f, 4.0f, range (-10.0f, -2.0f), BandMove::improved },   // 2 below min, rising
        { -32.0f, -20.0f, -20.0f, -1.0f, range (-10.0f, -2.0f), BandMove::degraded },  // below, falling
        { -32.0f, -20.0f, -20.0f, 0.0f, range (-10.0f, -2.0f), BandMove::degraded },
        { -18.0f, -20.0f, -20.0f, -1.0f, range (-10.0f, -2.0f), BandMove::improved },  // 2 above max, falling
        { -18.0f, -20.0f, -20.0f, 0.0f, range (-10.0f, -2.0f), BandMove::improved },   // not above 0 counts as a fall
        { -18.0f, -20.0f, -20.0f, 1.0f, range (-10.0f, -2.0f), BandMove::degraded },
        { -25.0f, -20.0f, -20.0f, 9.0f, range (-10.0f, -2.0f), BandMove::changed },    // inside
        { -30.0f, -20.0f, -20.0f, 9.0f, range (-10.0f, -2.0f), BandMove::changed },    // on the edge: inside
        { -32.0f, -68.0f, -20.0f, 4.0f, range (-10.0f, -2.0f), BandMove::changed },    // RMS at -68 on either side
        { -32.0f, -20.0f, -68.0f, 4.0f, range (-10.0f, -2.0f), BandMove::changed },
        { -32.0f, -20.0f, -20.0f, 4.0f, ToleranceRange {}, BandMove::changed },          // no range
    };

    for (const auto& c : cases)
        EXPECT_EQ (classifyBandMove (c.previousBand, c.previousRms, c.currentRms, c.change, c.range), c.move)
            << c.previousBand << " " << c.previousRms << " " << c.currentRms << " " << c.change;
}

TEST (StemChanges, BandLinesAreGradedByTheSizeOfTheMove)
{
    struct Case { float previous, current; ToleranceRange sub; std::string line; };

    // The size of the move picks the suffix regardless of the verdict: 3.0 dB is already LARGE,
    // 5.5 dB is still LARGE and 6.0 dB is EXTREME. A rise is worded "shifted" and a fall "cut".
    const Case cases[] {
        // 2 dB below the minimum, up 4.0 dB: improved, even though it now ends above the maximum.
        { -32.0f, -28.0f, range (-10.0f, -9.0f),
          "  Sub (20-80 Hz): -32.0 dBFS (10%) -> -28.0 dBFS (10%)  [IMPROVED_LARGE -- band shifted +4.0 dB -- confirm it "
          "now sits in the healthy range]\n" },
        { -25.0f, -31.0f, range (-10.0f, -2.0f),
          "  Sub (20-80 Hz): -25.0 dBFS (10%) -> -31.0 dBFS (10%)  [CHANGED_EXTREME -- band cut -6.0 dB -- confirm this "
          "large a move was intentional]\n" },
        { -32.0f, -38.5f, range (-10.0f, -2.0f),
          "  Sub (20-80 Hz): -32.0 dBFS (10%) -> -38.5 dBFS (10%)  [DEGRADED_EXTREME -- band cut -6.5 dB -- MUST flag as "
          "serious problem]\n" },
        { -18.0f, -21.0f, range (-10.0f, -2.0f),
          "  Sub (20-80 Hz): -18.0 dBFS (10%) -> -21.0 dBFS (10%)  [IMPROVED_LARGE -- band cut -3.0 dB -- confirm it now "
          "sits in the healthy range]\n" },
        { -18.0f, -17.5f, range (-10.0f, -2.0f),
          "  Sub (20-80 Hz): -18.0 dBFS (10%) -> -17.5 dBFS (10%)  [DEGRADED -- band shifted +0.5 dB]\n" },
        { -32.0f, -25.0f, range (-10.0f, -2.0f),
          "  Sub (20-80 Hz): -32.0 dBFS (10%) -> -25.0 dBFS (10%)  [IMPROVED_EXTREME -- band shifted +7.0 dB -- verify "
          "this large a move was intentional; check it hasn't overshot the healthy range]\n" },
        { -32.0f, -35.5f, range (-10.0f, -2.0f),
          "  Sub (20-80 Hz): -32.0 dBFS (10%) -> -35.5 dBFS (10%)  [DEGRADED_LARGE -- band cut -3.5 dB -- flag clearly]\n" },
        { -25.0f, -21.0f, range (-10.0f, -2.0f),
          "  Sub (20-80 Hz): -25.0 dBFS (10%) -> -21.0 dBFS (10%)  [CHANGED_LARGE -- band shifted +4.0 dB -- confirm this "
          "was intentional]\n" },
        { -25.0f, -26.0f, range (-10.0f, -2.0f),
          "  Sub (20-80 Hz): -25.0 dBFS (10%) -> -26.0 dBFS (10%)  [CHANGED -- band cut -1.0 dB]\n" },
        { -25.0f, -19.5f, range (-10.0f, -2.0f),
          "  Sub (20-80 Hz): -25.0 dBFS (10%) -> -19.5 dBFS (10%)  [CHANGED_LARGE -- band shifted +5.5 dB -- confirm this "
          "was intentional]\n" },
    };

    for (const auto& c : cases)
    {
        Pair pair;
        pair.bands.bands[0] = c.sub;
        pair.previous.bandDb[0] = c.previous;
        pair.current.bandDb[0] = c.current;
        // Comparing the whole block also shows that the untouched bands, level and peak write
        // nothing.
        EXPECT_EQ (pair.block(), heading + c.line);
    }

    // Shares are truncated; a channel at -68 dBFS RMS is never judged; 0.49 dB writes nothing.
    Pair pair;
    // By position alone this would be an improvement: -80 - (-68) = -12 lies below the minimum of
    // -10, and the band rises by 10 dB. The RMS of -68 turns the verdict into CHANGED, while the
    // grade still follows the size.
    pair.bands.bands[1] = range (-10.0f, -2.0f);
    pair.previous.activeRmsDb = -68.0f;
    pair.previous.bandDb[1] = -80.0f;
    pair.current.bandDb[1] = -70.0f;
    // Rounding would print 13% and 100% for these two shares; the expected line has 12% and 99%.
    pair.previous.bandFraction[1] = 0.129f;
    pair.current.bandFraction[1] = 0.999f;
    pair.previous.bandDb[2] = -30.0f;
    pair.current.bandDb[2] = -29.51f;
    EXPECT_EQ (pair.block(), heading + "  Mud (80-300 Hz): -80.0 dBFS (12%) -> -70.0 dBFS (99%)  [CHANGED_EXTREME -- band "
                                       "shifted +10.0 dB -- confirm this large a move was intentional]\n");

    // -2.0 to -1.51 dBFS is a move of 0.49 dB in single precision too: still no line.
    Pair small;
    small.previous.bandDb[3] = -2.0f;
    small.current.bandDb[3] = -1.51f;
    EXPECT_EQ (small.block(), heading + noChanges);
}

TEST (StemChanges, LevelAndPeakTagsFollowTheUnroundedChange)
{
    struct Case { float change; const char* printed; const char* level; const char* peak; };

    // The printed number is rounded but the grade is not: 9.96 prints as 10.0 and stays LARGE, and
    // -0.99 prints as -1.0 and is still a sub-dB tweak. Level and peak are graded differently on
    // the way down: at -10 dB the level is EXTREME, while the peak is plainly LOWER.
    const Case cases[] {
        { 10.0f, "10.0", "  [LOUDER_EXTREME -- +10.0 dB gain increase -- MUST flag as serious gain staging problem]",
                         "  [HIGHER_EXTREME -- +10.0 dB -- MUST flag]" },
        { 9.96f, "10.0", "  [LOUDER_LARGE -- +10.0 dB -- flag clearly, likely a large boost was applied]",
                         "  [HIGHER_LARGE -- +10.0 dB -- flag clearly]" },
        { 6.0f, "6.0", "  [LOUDER_LARGE -- +6.0 dB -- flag clearly, likely a large boost was applied]",
                       "  [HIGHER_LARGE -- +6.0 dB -- flag clearly]" },
        { 5.9f, "5.9", "  [LOUDER_SIGNIFICANT -- +5.9 dB]", "  [HIGHER -- +5.9 dB]" },
        { 3.0f, "3.0", "  [LOUDER_SIGNIFICANT -- +3.0 dB]", "  [HIGHER -- +3.0 dB]" },
        { 1.0f, "1.0", "  [LOUDER -- +1.0 dB]", "  [HIGHER -- +1.0 dB]" },
        { 0.5f, "0.5", "  [LOUDER -- +0.5 dB (sub-dB tweak)]", "  [HIGHER -- +0.5 dB (sub-dB tweak)]" },
        { -0.5f, "-0.5", "  [QUIETER -- -0.5 dB (sub-dB tweak)]", "  [LOWER -- -0.5 dB (sub-dB tweak)]" },
        { -0.99f, "-1.0", "  [QUIETER -- -1.0 dB (sub-dB tweak)]", "  [LOWER -- -1.0 dB (sub-dB tweak)]" },
        { -1.0f, "-1.0", "  [QUIETER -- -1.0 dB]", "  [LOWER -- -1.0 dB]" },
        { -6.0f, "-6.0", "  [QUIETER_LARGE -- -6.0 dB]", "  [LOWER -- -6.0 dB]" },
        { -10.0f, "-10.0", "  [QUIETER_EXTREME -- -10.0 dB]", "  [LOWER -- -10.0 dB]" },
    };

    for (const auto& c : cases)
    {
        Pair pair;
        // Starting from 0 makes the current value equal to the change, so no subtraction error can
        // push a case across its limit.
        pair.previous.displayLufs = 0.0f;
        pair.current.displayLufs = c.change;
        pair.previous.samplePeakDb = 0.0f;
        pair.current.samplePeakDb = c.change;

        EXPECT_EQ (pair.block(), heading + "  Level (LUFS): 0.0 -> " + c.printed + " LUFS" + c.level
                                     + "\n  Peak: 0.0 -> " + c.printed + " dBFS" + c.peak + "\n")
            << c.change;
    }

    Pair small;
    // From the pair's -14.0 and -3.0 these are moves of -0.49 and +0.49 dB, both just short of the
    // 0.5 that writes a line.
    small.current.displayLufs = -14.49f;
    small.current.samplePeakDb = -2.51f;
    EXPECT_EQ (small.block(), heading + noChanges);
}

TEST (StemChanges, VarianceTextLineAndChangeLineAreSeparate)
{
    Pair pair;
    // Two separate mechanisms meet here. The descriptive line appears as soon as the two printed
    // texts differ, 3.0 against 3.4, while the graded line needs a larger move.
    pair.current.dynamicRangeVariance = 3.4f;
    EXPECT_EQ (pair.block(), heading + "  DynVariance: 3.0 dB  (local crest variability -- NOT CALIBRATED, and not an amount "
                                       "of compression) -> 3.4 dB  (local crest variability -- NOT CALIBRATED, and not "
                                       "an amount of compression)\n")
        << "0.4 dB is no variance change, but the texts differ: no no-change line";

    // In single precision 3.0 to 2.2 or 3.8 moves a little less than 0.8 dB.
    struct Case { float current; const char* printed; const char* tag; };

    // The two directions are graded on their own: a drop of 1.5 dB is LARGE and one of 2.0 dB
    // EXTREME, while a gain of 1.0 dB is LARGE and one of 2.5 dB EXTREME. A move of 0.9 dB either
    // way has no suffix.
    const Case cases[] {
        { 1.0f, "1.0", "  [MORE_COMPRESSED_EXTREME -- dropped 2.0 dB -- MUST check for over-compression; dynamics may be "
                       "crushed]" },
        { 1.5f, "1.5", "  [MORE_COMPRESSED_LARGE -- dropped 1.5 dB -- verify compression is not too heavy]" },
        { 2.1f, "2.1", "  [MORE_COMPRESSED]" },
        { 3.9f, "3.9", "  [LESS_COMPRESSED]" },
        { 4.0f, "4.0", "  [LESS_COMPRESSED_LARGE -- gained 1.0 dB dynamics -- verify dynamics suit the genre]" },
        { 5.5f, "5.5", "  [LESS_COMPRESSED_EXTREME -- gained 2.5 dB dynamics -- MUST check if compression was bypassed "
                       "or removed unintentionally]" },
    };

    for (const auto& c : cases)
    {
        Pair moved;
        moved.current.dynamicRangeVariance = c.current;
        const auto block = moved.block();
        // Searched for instead of compared, because the descriptive line stands in the same block.
        EXPECT_NE (block.find (std::string ("  DynVariance: 3.0 -> ") + c.printed + " dB" + c.tag + "\n"), std::string::npos)
            << block;
    }

    for (const float unmoved : { 2.2f, 3.8f })
    {
        Pair moved;
        moved.current.dynamicRangeVariance = unmoved;
        // The descriptive line is still written for these values, so the test looks for the tag's
        // word alone.
        EXPECT_EQ (moved.block().find ("COMPRESSED"), std::string::npos) << unmoved;
    }
}

TEST (StemChanges, HarmonicThresholdRisesOnTransientMaterial)
{
    // No figure follows the label, in keeping with the closing words that forbid quoting a
    // percentage.
    const std::string label = "  Harmonic character:               ";
    const std::string closing = "  -- QUALITATIVE ONLY: never cite a THD percentage or call this distortion\n";

    struct Case { float previousThd, currentThd, transient; bool pitched; std::string line; };

    // With a low transient index a move of 5 is enough for a line. From an index of 6 it takes 15,
    // so 10 to 15 writes nothing and 10 to 25 does. The suffix depends on the size in both
    // directions: 15 is LARGE and 30 EXTREME.
    const Case cases[] {
        { 10.0f, 15.0f, 5.0f, true, label + "  [MORE_SATURATED]" + closing },
        { 10.0f, 15.0f, 6.0f, true, "" },                                   // needs 15 with a transient index of 6
        { 10.0f, 25.0f, 6.0f, true, label + "  [MORE_SATURATED_LARGE -- confirm saturation level is appropriate]" + closing },
        { 10.0f, 40.0f, 0.0f, true, label + "  [MORE_SATURATED_EXTREME -- MUST verify this is intentional and not "
                                            "clipping]" + closing },
        { 20.0f, 15.0f, 0.0f, true, label + "  [CLEANER]" + closing },
        { 40.0f, 25.0f, 0.0f, true, label + "  [CLEANER_LARGE -- confirm cleaned signal still has enough character]" + closing },
        { 40.0f, 10.0f, 0.0f, true, label + "  [CLEANER_EXTREME -- MUST verify signal has not become too sterile / "
                                            "lifeless]" + closing },
        { 10.0f, 40.0f, 0.0f, false, "" },                                  // ValidPitch on both sides only
    };

    for (const auto& c : cases)
    {
        Pair pair;
        pair.previous.thdPercent = c.previousThd;
        pair.current.thdPercent = c.currentThd;
        // The index is the same on both sides, so it sets the threshold without adding a
        // TransientIndex line of its own.
        pair.previous.transientIndexDb = c.transient;
        pair.current.transientIndexDb = c.transient;
        pair.previous.validityMask = ValidPitch;
        // Only the current capture loses the bit; the previous one keeps it, and the line still
        // has to stay away.
        pair.current.validityMask = c.pitched ? (std::uint64_t) ValidPitch : 0u;
        EXPECT_EQ (pair.block(), heading + (c.line.empty() ? noChanges : c.line)) << c.previousThd << " " << c.currentThd;
    }

    // The transient index of one side alone raises the threshold.
    Pair pair;
    pair.previous.validityMask = pair.current.validityMask = ValidPitch;
    pair.current.thdPercent = 5.0f;
    // The current index remains 0, so this is also a transient move of 6 and writes its own line.
    // That is why the test searches the block instead of comparing it whole.
    pair.previous.transientIndexDb = 6.0f;
    EXPECT_NE (pair.block().find ("TransientIndex"), std::string::npos);
    EXPECT_EQ (pair.block().find ("Harmonic"), std::string::npos);
}

TEST (StemChanges, TransientWidthAndTailLines)
{
    Pair transient;
    // A fall of exactly 3 writes the line, and it carries neither a grade nor a verdict.
    transient.current.transientIndexDb = -3.0f;
    EXPECT_EQ (transient.block(), heading + "  TransientIndex: 0.0 -> -3.0  [CHANGED -- envelope duty-cycle descriptor, NOT "
                                            "CALIBRATED; this is not evidence about attack or punch]\n");
    transient.current.transientIndexDb = 2.9f;
    EXPECT_EQ (transient.block(), heading + noChanges) << "a transient move needs 3";

    struct Case { float width; std::string line; };

    // The width starts at 0, so each value is the change as well, negative ones included. Both
    // directions have their limits at 0.15, 0.3 and 0.6, and 0.59 still counts as LARGE.
    const Case widths[] {
        { 0.6f, "  StereoWidth: 0.00 -> 0.60  [MUCH_WIDER_EXTREME -- +0.60 -- MUST check mono compatibility; correlation "
                "may have collapsed]\n" },
        { 0.59f, "  StereoWidth: 0.00 -> 0.59  [MUCH_WIDER_LARGE -- +0.59 -- verify correlation stays above 0.3]\n" },
        { 0.3f, "  StereoWidth: 0.00 -> 0.30  [MUCH_WIDER_LARGE -- +0.30 -- verify correlation stays above 0.3]\n" },
        { 0.15f, "  StereoWidth: 0.00 -> 0.15  [WIDER]\n" },
        { 0.14f, "  No significant changes detected since last analyze.\n" },
        { -0.15f, "  StereoWidth: 0.00 -> -0.15  [NARROWER]\n" },
        { -0.3f, "  StereoWidth: 0.00 -> -0.30  [MUCH_NARROWER_LARGE -- -0.30 -- verify the narrowing suits the "
                 "instrument]\n" },
        { -0.59f, "  StereoWidth: 0.00 -> -0.59  [MUCH_NARROWER_LARGE -- -0.59 -- verify the narrowing suits the "
                  "instrument]\n" },
        { -0.6f, "  StereoWidth: 0.00 -> -0.60  [MUCH_NARROWER_EXTREME -- -0.60 -- MUST check if stereo image has been "
                 "collapsed too far]\n" },
    };

    for (const auto& c : widths)
    {
        Pair pair;
        pair.current.stereoWidth = c.width;
        EXPECT_EQ (pair.block(), heading + c.line) << c.width;
    }

    Pair tail;
    tail.previous.validityMask = tail.current.validityMask = ValidDecay;
    // The halves vanish in print, 120.5 as 120 and 130.5 as 130, and the difference is still 10
    // ms.
    tail.previous.decayTimeMs = 120.5f;
    tail.current.decayTimeMs = 130.5f;
    EXPECT_EQ (tail.block(), heading + "  TailLength: 120 -> 130 ms  [LONGER -- more body/sustain]\n")
        << "10 ms with ValidDecay on both sides, and no no-change line";

    tail.current.decayTimeMs = 90.0f;
    EXPECT_EQ (tail.block(), heading + "  TailLength: 120 -> 90 ms  [SHORTER -- tighter body]\n");

    // The previous capture still has a valid decay. One side without it is enough to drop the
    // line, and then the no-change line returns.
    tail.current.validityMask = 0;
    EXPECT_EQ (tail.block(), heading + noChanges);
}

TEST (FullMixChanges, BandLinesFromThreeTenthsOfADecibelInSinglePrecision)
{
    ChannelMeasurement previous, current;
    // Well above -68 dBFS on both sides, so a case with a range gets a verdict.
    previous.activeRmsDb = current.activeRmsDb = -20.0f;

    struct Case { float from, to; ToleranceRange range; std::string line; };

    // The same decimal step can fall on either side of the limit: as floats, -12.0 to -11.7 is
    // slightly more than 0.3 and -20.0 to -19.7 slightly less. Size brings no suffix in these
    // lines, so a move of 7.0 dB is plain IMPROVED where the stem block writes IMPROVED_EXTREME.
    const Case cases[] {
        { -12.0f, -11.7f, ToleranceRange {}, "  Sub: -12.0 -> -11.7 dBFS (+0.3)  [CHANGED -- band shifted +0.3 dB]\n" },
        { -20.0f, -19.7f, ToleranceRange {}, "" },      // a little less than 0.3 dB in single precision
        { -12.0f, -11.71f, ToleranceRange {}, "" },
        { -32.0f, -25.0f, range (-10.0f, -2.0f), "  Sub: -32.0 -> -25.0 dBFS (+7.0)  [IMPROVED -- band shifted +7.0 dB]\n" },
        { -32.0f, -33.0f, range (-10.0f, -2.0f), "  Sub: -32.0 -> -33.0 dBFS (-1.0)  [DEGRADED -- band cut -1.0 dB]\n" },
    };

    for (const auto& c : cases)
    {
        // The text already in the string shows that lines are appended and that a move too small
        // for a line leaves it untouched.
        std::string out = "<before>";
        appendBandChangeLines (previous, current, out, "Sub", c.from, c.to, c.range);
        EXPECT_EQ (out, "<before>" + c.line) << c.from << " -> " << c.to;
    }
}

TEST (GradedChange, AllThreeNumbersWithOneDecimal)
{
    std::string out;
    // The threshold applies to the unrounded change: 0.04 passes 0.03 although both values print
    // as 0.5. In the reverse direction the change prints as -0.0 and keeps its sign. An empty unit
    // leaves no extra space before the bracket.
    appendGradedChangeLine (out, "Width", 0.46f, 0.50f, 0.03f, "");
    appendGradedChangeLine (out, "Crest", 10.0f, 8.0f, 1.0f, "dB");
    appendGradedChangeLine (out, "Width", 0.50f, 0.46f, 0.03f, "");
    appendGradedChangeLine (out, "LUFS", -14.0f, -13.0f, 1.5f, "LUFS");   // below the threshold
    EXPECT_EQ (out, "  Width: 0.5 -> 0.5 (+0.0)\n  Crest: 10.0 -> 8.0 dB (-2.0)\n  Width: 0.5 -> 0.5 (-0.0)\n");
}
