/*
 * Compares the text made from measured levels, lengths, widths and band shares with complete
 * expected strings: the printed number, its unit and the phrase for the range it falls in. The
 * first test is a table of calls, many with a value that sits on the edge between two phrases. The
 * second feeds NaN and numbers too large for a 64-bit integer, where a plain cast would be
 * undefined. The calls take plain values and depend on no earlier one, so rows can be added or
 * moved freely.
 */
#include "prompts/MeasurementDescriptors.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tonvo::prompts;

TEST (MeasurementDescriptors, NumberUnitAndWordsWithStrictBounds)
{
    struct Case { std::string text, expected; };

    // A loudness on an edge belongs to the quieter range: -2.9 is still "very hot", -3.0 is only
    // "hot". A body length on an edge belongs to the longer one: 29.9 is "very tight", 30.0 is
    // "short". Changing a < to <= in the descriptors would show up here.
    const Case cases[] {
        { describeStemLevel (-2.9f), "-2.9 LUFS  (very hot -- clipping imminent)" },
        { describeStemLevel (-3.0f), "-3.0 LUFS  (hot -- leaves little mix headroom)" },
        { describeStemLevel (-6.0f), "-6.0 LUFS  (healthy mix level)" },
        { describeStemLevel (-23.94f), "-23.9 LUFS  (moderate mix level -- normal for most stems)" },
        { describeStemLevel (-40.0f), "-40.0 LUFS  (very quiet capture -- measurements less reliable; bring the level "
                                      "up toward -6 dB peak)" },
        { describeStemLevel (-55.0f), "-55.0 LUFS  (silent / no signal)" },

        { describeBodyLength (29.5f), "30 ms  (very tight)" },       // rounded halves to even, words unrounded
        { describeBodyLength (30.5f), "30 ms  (short body)" },
        { describeBodyLength (80.0f), "80 ms  (medium body)" },
        { describeBodyLength (599.9f), "600 ms  (long body)" },
        { describeBodyLength (600.0f), "600 ms  (very long / sustained)" },

        { describeStereoWidthLegacy (-0.2f), "-0.20  (phase cancellation (negative -- MONO WILL CANCEL))" },
        { describeStereoWidthLegacy (0.0f), "0.00  (very wide (mono compatibility risk))" },
        { describeStereoWidthLegacy (0.5f), "0.50  (healthy stereo width)" },
        { describeStereoWidthLegacy (0.7f), "0.70  (moderate / slightly narrow)" },
        { describeStereoWidthLegacy (0.9f), "0.90  (near-mono)" },

        { describeSpectralFlatness (0.01f), "0.01  (very tonal / pure (direct DI signal -- near-sine wave))" },
        { describeSpectralFlatness (0.05f), "0.05  (tonal (few harmonics -- synth lead or clean DI))" },
        { describeSpectralFlatness (0.1f), "0.10  (moderate harmonic content)" },
        { describeSpectralFlatness (0.3f), "0.30  (harmonically rich)" },
        { describeSpectralFlatness (0.45f), "0.45  (noise-like / very complex)" },
        { describeHarmonicTier (0.2f), "moderate harmonic content" },

        { formatBandShare (0.129f, -20.04f), "12%  (-20.0 dBFS)" },   // truncated, not rounded
        { formatBandShare (0.0f, -70.0f), "0%  (-70.0 dBFS)" },

        { bodyClassName (0.0f), "not measured" },
        { bodyClassName (-5.0f), "not measured" },
        { bodyClassName (29.9f), "very tight body" },
        { bodyClassName (30.0f), "short body" },
        { bodyClassName (299.0f), "medium body" },
        { bodyClassName (300.0f), "long body" },
        { bodyClassName (600.0f), "very long / sustained" },

        { dynamicsClassName (0.99f), "CRUSHED (<1 dB variance -- brick-walled)" },
        { dynamicsClassName (1.0f), "MODERATE (1-4 dB variance)" },
        { dynamicsClassName (4.0f), "NATURAL (>4 dB variance -- breathing dynamics)" },

        { channelActivityTag (true, 99), " [INACTIVE THIS PASS -- no signal; not measured, re-run over a section where it "
                                         "plays]" },
        { channelActivityTag (false, 1234), " [LOW SIGNAL THIS PASS -- only 1234 signal samples; not reliable, re-run "
                                            "over a section where it is active]" },
    };

    // The texts were already built with the array, and EXPECT lets the loop go on, so one run
    // reports each row that differs.
    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}

TEST (MeasurementDescriptors, ReaderValuesFromAnotherProcessNeverBreakTheConversions)
{
    // Ordered comparisons with NaN are false, so a NaN length matches no upper limit and ends at
    // the last phrase, "very long / sustained".
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Beyond the integer range the number stops at the largest 64-bit value, 2^63 - 1.
    EXPECT_EQ (describeBodyLength (1e30f), "9223372036854775807 ms  (very long / sustained)");
    EXPECT_EQ (describeBodyLength (nan), "0 ms  (very long / sustained)");
    // The share is turned into percent first, so -1e30 becomes about -1e32 and stops at the lowest
    // 64-bit value.
    EXPECT_EQ (formatBandShare (-1e30f, -20.0f), "-9223372036854775808%  (-20.0 dBFS)");
    EXPECT_EQ (formatBandShare (nan, 0.0f), "0%  (0.0 dBFS)");
}
