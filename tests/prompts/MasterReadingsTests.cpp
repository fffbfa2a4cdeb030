/*
 * Exact-text tests for the master readings block, its verdict lines and the verdict object behind
 * them. The starting point is one fully measured analysis; a test clears validity bits or changes
 * single fields, then compares the whole text or the lines picked out by their prefix. The
 * tolerance double answers with ranges set by the test, records the questions it gets, and prints
 * band and correlation queries as text in angle brackets, so the expected strings also pin the
 * arguments passed to it. That record grows even through a const object, which is why some tests
 * keep the double in a local and read it after the call.
 */
#include "prompts/MasterReadings.h"
#include "tests/prompts/EchoPromptTolerances.h"

#include <gtest/gtest.h>

#include <limits>

using tonvo::processor::AudioAnalysis;

using tonvo::evidence::CharacterPolicy;
using tonvo::evidence::MetricVerdict;
using tonvo::evidence::Zone;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;

using namespace tonvo::prompts;
using tonvo::test::EchoPromptTolerances;

namespace
{
    // Bits 0 to 19 set, 0xFFFFF. Tests that start from this mask and then assign a smaller one
    // show the effect of the mask by itself, because the readings stay in their fields.
    constexpr std::uint64_t allValidityBits = (1ull << 20) - 1;

    // Expected after a value in the CENTER or CONSERVATIVE zone when the policy is TOWARD_HIGH.
    // ENVELOPE_ONLY leaves it off for the same value, as the fold loss test shows.
    const char* const creative =
        " | CREATIVE_OPPORTUNITY: technically healthy but room remains to push this metric toward a stronger genre "
        "character if desired";
    // Expected for UPPER_EDGE under TOWARD_HIGH. The same zone under ENVELOPE_ONLY ends without
    // it.
    const char* const stopPushing =
        " | STOP_PUSHING: already near the character/edge region; do not push further just for a number";

    /** A master with every reading set to a value whose printed form is plain to see. */
    AudioAnalysis measuredMaster()
    {
        AudioAnalysis m;
        m.validityMask = allValidityBits;
        m.genre = "Techno";
        m.skillLevel = "Expert";
        m.momentaryLufs = -7.5f;
        m.integratedLufs = -14.0f;
        m.samplePeakDb = -0.5f;
        m.clipping = true;
        m.activeRmsDb = -12.5f;
        m.truePeakDb = -1.25f;
        m.truePeakClip = true;
        // Half the energy in the first band and half in the last gives a centroid that is easy to
        // check: 0.5 * 50 Hz + 0.5 * 14000 Hz = 7025 Hz. The other five shares are zero and add
        // nothing.
        m.bandFraction = { 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f };
        m.bandDb = { -10.0f, -12.5f, -20.0f, -15.0f, -18.0f, -25.0f, -30.0f };
        m.dynamicRangeDb = 11.5f;
        m.crestFactorDb = 12.0f;
        m.transientIndexDb = 6.5f;
        m.stereoCorrelation = 0.5f;
        m.stereoWidth = 1.25f;
        m.lrImbalanceDb = -1.6f;
        // Exactly on the limit for the side-content flag, which needs more than 3 dB. The full
        // block therefore shows no flag here, and stereo width keeps its pushing advice.
        m.monoFoldLossDb = 3.0f;
        // Stored as a fraction and printed as a percentage: 0.0005 * 100 gives 0.050%.
        m.dcOffset = 0.0005f;
        // The four values are printed as Sub, Bass, Mid and High, but the second is looked up
        // under the key correlation_low_mid, so label and key must not be assumed equal.
        m.bandCorrelation = { 0.75f, 0.5f, 0.25f, 0.0f };
        m.lra = 6.5f;
        m.loudestShortTermLufs = -8.5f;
        m.quietestShortTermLufs = -20.5f;
        m.spectralSlopeDbPerOct = -4.5f;
        m.spectralFlatness = 0.125f;
        m.generation = 7;
        m.transportStartSample = 9600;
        m.transportEndSample = 729600;
        return m;
    }

    // Each call returns a fresh double with an empty record of questions. With the readings above,
    // the position inside the range is (value - low) / (high - low): loudness 2/4 = 0.5 is CENTER,
    // true peak as shown 0.7/1 = 0.7 and LRA 3.5/5 = 0.7 are CHARACTER, and width 1.05/1.1 = 0.95
    // is UPPER_EDGE.
    EchoPromptTolerances masterRanges()
    {
        EchoPromptTolerances tolerances;
        tolerances.withRange ("lufs_integrated", -16.0f, -12.0f)
                  .withRange ("true_peak", -2.0f, -1.0f)
                  .withRange ("lra", 3.0f, 8.0f)
                  .withRange ("stereo_width", 0.2f, 1.3f);
        return tolerances;
    }

    /** The lines of the text that start with the prefix. */
    std::vector<std::string> linesStartingWith (const std::string& text, const std::string& prefix)
    {
        std::vector<std::string> found;
        std::size_t start = 0;

        // The bound includes text.size() so that a last line without a newline, or an empty text,
        // is still looked at. At that position find returns npos, min turns it into the size, and
        // the next start is one past the end, which stops the loop.
        while (start <= text.size())
        {
            const auto end = std::min (text.find ('\n', start), text.size());
            const auto line = text.substr (start, end - start);

            // Searching backwards from position 0 can match at the very start and nowhere else, so
            // this is a starts-with test that doesn't scan the rest of the line.
            if (line.rfind (prefix, 0) == 0)
                found.push_back (line);

            start = end + 1;
        }

        return found;
    }

    // Runs the verdict formatter alone, with one range under the loudness key. The value comes in
    // as an argument and the analysis supplies just the genre. Output is appended to an empty
    // string, so an empty return means the formatter wrote nothing.
    std::string verdictLine (float value, bool measured, int decimals, CharacterPolicy policy, float lo, float hi)
    {
        EchoPromptTolerances tolerances;
        tolerances.withRange ("lufs_integrated", lo, hi);
        AudioAnalysis m;
        m.genre = "Pop";
        std::string out;
        formatMasterToleranceVerdict (m, out, "Integrated LUFS", "lufs_integrated", value, measured, decimals, policy, tolerances);
        return out;
    }
}

// Pins order, spacing and decimals of the full block in one comparison. The band balance query
// carries the RMS of -12.5 followed by the seven band levels, and the stereo and per-band
// correlation queries carry the value with 2 decimals.
TEST (MasterReadings, EveryMetricWithItsBitAndTheVerdictLines)
{
    const auto tolerances = masterRanges();

    EXPECT_EQ (appendMasterReadings (measuredMaster(), tolerances),
               "Master bus readings (Measurement Core V2):\n"
               "  EVIDENCE CONTRACT: a numeric value is evidence ONLY when its V2 validity bit is present. NOT_MEASURED "
               "means the analyzer did not produce trustworthy evidence for this capture; never replace it with 0, "
               "infer a number, or make a numeric claim from it.\n"
               "  LUFS momentary (400 ms): -7.5 LUFS\n"
               "  LUFS integrated:         -14.0 LUFS\n"
               "  Peak:                    -0.5 dBFS  [!] SAMPLE CLIPPING\n"
               "  RMS:                     -12.5 dBFS\n"
               "  True peak:               -1.2 dBTP  [!] TRUE-PEAK LIMIT EXCEEDED\n"
               "  Spectral:\n"
               "    Sub   (20-80 Hz):     50% (-10.0 dBFS)\n"
               "    Mud   (80-300 Hz):    0.0% (-12.5 dBFS)\n"
               "    Box   (300-600 Hz):   0.0% (-20.0 dBFS)\n"
               "    Mid   (600 Hz-2 kHz): 0.0% (-15.0 dBFS)\n"
               "    Pres  (2-5 kHz):      0.0% (-18.0 dBFS)\n"
               "    Harsh (5-8 kHz):      0.0% (-25.0 dBFS)\n"
               "    Air   (8-20 kHz):     50% (-30.0 dBFS)\n"
               "\n"
               "<band balance Techno|master|-12.5|-10 -12.5 -20 -15 -18 -25 -30>\n"
               "  Spectral centroid (DERIVED from valid bands): 7025 Hz\n"
               "  Dynamic range / crest:   11.5 dB\n"
               "  Crest factor:            12.0 dB\n"
               "  Transient index:         6.5 dB\n"
               "  Stereo corr:             0.50 <Techno|master|stereo_correlation|0.5|2>\n"
               "  Stereo width:            1.25 <Techno|master|stereo_width|1.25|2>\n"
               "  L/R imbalance:           -1.6 dB\n"
               "  Mono fold loss:          3.0 dB\n"
               "  DC offset:               0.050%\n"
               "  Per-band corr:\n"
               "    Sub  0.75 <Techno|master|correlation_sub|0.75|2>\n"
               "    Bass 0.50 <Techno|master|correlation_low_mid|0.5|2>\n"
               "    Mid  0.25 <Techno|master|correlation_mid|0.25|2>\n"
               "    High 0.00 <Techno|master|correlation_high|0|2>\n"
               "  LRA:                     6.5 LU\n"
               "  LUFS short max:          -8.5 LUFS\n"
               "  LUFS short min:          -20.5 LUFS\n"
               "  Spectral slope:          -4.5 dB/oct\n"
               "  Spectral flatness:       0.125\n"
               "\n"
               "MASTER V2 TECHNICAL / CREATIVE VERDICTS:\n"
               "  Technical compliance and creative potential are separate. IN_SPEC is not a defect. Creative "
               "opportunity is optional, genre-aware headroom, never permission to assume 'more is better'.\n"
               "  Integrated LUFS: IN_SPEC | range -16.0 to -12.0 | shown -14.0 | zone CENTER" + std::string (creative) + "\n"
               "  True peak: IN_SPEC | range -2.0 to -1.0 | shown -1.3 | zone CHARACTER\n"
               "  LRA: IN_SPEC | range 3.0 to 8.0 | shown 6.5 | zone CHARACTER\n"
               "  Stereo width: IN_SPEC | range 0.20 to 1.30 | shown 1.25 | zone UPPER_EDGE" + std::string (stopPushing) + "\n"
               "  Capture generation: 7 | transport samples: 9600 to 729600\n"
               "  Genre: Techno  |  Skill: Expert");

    // Every range was asked of the master profile of the analysis' genre.
    EXPECT_EQ (tolerances.asked, (std::vector<std::string> { "Techno|master|lufs_integrated", "Techno|master|true_peak",
                                                             "Techno|master|lra", "Techno|master|stereo_width" }));
}

// The readings and both clip flags stay filled in, so a number or a [!] mark in the output would
// mean that a field was printed without asking its bit. Loudness max and min, the seven bands and
// the four band correlations each shrink to one line.
TEST (MasterReadings, WithEveryBitClearEveryMetricIsNotMeasuredAndNothingIsJudged)
{
    auto m = measuredMaster();
    m.validityMask = 0;
    m.generation = 0xfffffffeu;     // the processor's generation -2, kept as its bits
    // Generation, transport range, genre and skill depend on no validity bit, so their lines
    // remain, and the negative positions are printed as they stand.
    m.transportStartSample = -1;
    m.transportEndSample = -1;

    EXPECT_EQ (appendMasterReadings (m, masterRanges()),
               "Master bus readings (Measurement Core V2):\n"
               "  EVIDENCE CONTRACT: a numeric value is evidence ONLY when its V2 validity bit is present. NOT_MEASURED "
               "means the analyzer did not produce trustworthy evidence for this capture; never replace it with 0, "
               "infer a number, or make a numeric claim from it.\n"
               "  LUFS momentary (400 ms): NOT_MEASURED\n"
               "  LUFS integrated: NOT_MEASURED\n"
               "  Peak: NOT_MEASURED\n"
               "  RMS: NOT_MEASURED\n"
               "  True peak: NOT_MEASURED\n"
               "  Spectral bands: NOT_MEASURED\n"
               "  Spectral centroid: NOT_MEASURED\n"
               "  Dynamic range / crest: NOT_MEASURED\n"
               "  Crest factor: NOT_MEASURED\n"
               "  Transient index: NOT_MEASURED\n"
               "  Stereo correlation: NOT_MEASURED\n"
               "  Stereo width: NOT_MEASURED\n"
               "  L/R imbalance: NOT_MEASURED\n"
               "  Mono fold loss: NOT_MEASURED\n"
               "  DC offset: NOT_MEASURED\n"
               "  Per-band correlation: NOT_MEASURED\n"
               "  LRA: NOT_MEASURED\n"
               "  LUFS short max/min: NOT_MEASURED\n"
               "  Spectral slope: NOT_MEASURED\n"
               "  Spectral flatness: NOT_MEASURED\n"
               "\n"
               "MASTER V2 TECHNICAL / CREATIVE VERDICTS:\n"
               "  Technical compliance and creative potential are separate. IN_SPEC is not a defect. Creative "
               "opportunity is optional, genre-aware headroom, never permission to assume 'more is better'.\n"
               "  Capture generation: -2 | transport samples: -1 to -1\n"
               "  Genre: Techno  |  Skill: Expert");
}

// A failed read outranks the validity mask: the bits are still set and the fields still hold
// numbers, yet none of the usual block may appear.
TEST (MasterReadings, AFailedReadGivesTheUnavailableParagraphAlone)
{
    auto m = measuredMaster();
    m.snapshotUnavailable = true;
    const auto block = appendMasterReadings (m, masterRanges());

    // The start is compared word for word, while the rest of the paragraph is checked just for its
    // closing newline and the advice to analyze again.
    EXPECT_EQ (block.rfind ("MASTER MEASUREMENT UNAVAILABLE.\nThe master-bus measurement could not be read consistently "
                            "for this capture, so there are no master numbers to report.", 0), 0u);
    EXPECT_EQ (block.back(), '\n');
    EXPECT_NE (block.find ("Analyze again"), std::string::npos);

    // One sample from each part that has to be absent: a reading, a unit, the closing genre line
    // and a verdict.
    for (const char* number : { "-14.0", "LUFS", "Genre:", "IN_SPEC" })
        EXPECT_EQ (block.find (number), std::string::npos) << number;
}

// Band levels can be listed on their own, but band balance is judged relative to the RMS, which
// belongs to the level bit.
TEST (MasterReadings, BandLinesNeedTheirBitAndTheVerdictsAlsoNeedTheLevel)
{
    auto m = measuredMaster();
    m.validityMask = ValidBands;
    const auto bandsOnly = appendMasterReadings (m, masterRanges());
    EXPECT_NE (bandsOnly.find ("  Spectral:\n    Sub   (20-80 Hz):     50% (-10.0 dBFS)\n"), std::string::npos);
    EXPECT_EQ (bandsOnly.find ("<band balance"), std::string::npos);
    // Without the balance text the centroid line follows the last band line directly, with no
    // blank line between them.
    EXPECT_NE (bandsOnly.find ("dBFS)\n  Spectral centroid (DERIVED from valid bands): 7025 Hz\n"), std::string::npos);

    // 3/8 at 50 Hz and 5/8 at 14 kHz: 18.75 + 8750, truncated.
    m.bandFraction = { 0.375f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.625f };
    EXPECT_NE (appendMasterReadings (m, masterRanges()).find ("  Spectral centroid (DERIVED from valid bands): 8768 Hz\n"),
               std::string::npos);

    // Shares that add up to nothing leave the derived centroid out.
    m.bandFraction = {};
    // The prefix would match a NOT_MEASURED line as well, so the centroid line has to be missing
    // altogether although the band bit is set.
    EXPECT_TRUE (linesStartingWith (appendMasterReadings (m, masterRanges()), "  Spectral centroid").empty());
}

TEST (MasterReadings, FoldLossAboveThreeDbFlagsSideContentAndJudgesWidthAsAnEnvelope)
{
    auto tolerances = masterRanges();
    // Setting a key again replaces its range, as the expected 1.00 to 2.00 shows. The width of
    // 1.25 then lies at 0.25 of the range, which is CONSERVATIVE.
    tolerances.withRange ("stereo_width", 1.0f, 2.0f);   // 1.25 sits low in it: a creative opportunity toward high

    auto m = measuredMaster();
    m.monoFoldLossDb = 3.0f;
    const auto atThree = appendMasterReadings (m, tolerances);
    EXPECT_EQ (linesStartingWith (atThree, "  Mono fold loss:"), std::vector<std::string> { "  Mono fold loss:          3.0 dB" });
    // The prefix ends in IN to pick the verdict. The reading line also begins with "Stereo width:"
    // but continues with padding and a number.
    EXPECT_EQ (linesStartingWith (atThree, "  Stereo width: IN"),
               std::vector<std::string> { "  Stereo width: IN_SPEC | range 1.00 to 2.00 | shown 1.25 | zone CONSERVATIVE" + std::string (creative) });

    // Prints as 3.0 just like the case before, yet gets the flag: the limit is compared with the
    // unrounded loss. Crossing it also removes the creative suffix from the width verdict, while
    // range and zone stay the same.
    m.monoFoldLossDb = 3.01f;
    const auto aboveThree = appendMasterReadings (m, tolerances);
    EXPECT_EQ (linesStartingWith (aboveThree, "  Mono fold loss:"),
               std::vector<std::string> { "  Mono fold loss:          3.0 dB  [!] significant side content" });
    EXPECT_EQ (linesStartingWith (aboveThree, "  Stereo width: IN"),
               std::vector<std::string> { "  Stereo width: IN_SPEC | range 1.00 to 2.00 | shown 1.25 | zone CONSERVATIVE" });

    // A large loss replaces the side-content wording with the stronger one, so a line carries one
    // flag and not both.
    m.monoFoldLossDb = 6.5f;
    EXPECT_EQ (linesStartingWith (appendMasterReadings (m, tolerances), "  Mono fold loss:"),
               std::vector<std::string> { "  Mono fold loss:          6.5 dB  [!] heavy phase-based widening -- may collapse badly on mono" });
}

TEST (MasterVerdictLine, PositionsZonesAndFlags)
{
    const auto toward = CharacterPolicy::TOWARD_HIGH;
    const auto envelope = CharacterPolicy::ENVELOPE_ONLY;
    struct Case { float value; CharacterPolicy policy; float lo, hi; std::string line; };

    for (const auto& c : {
             Case { -14.0f, toward, -16.0f, -12.0f,
                    "  Integrated LUFS: IN_SPEC | range -16.0 to -12.0 | shown -14.0 | zone CENTER" + std::string (creative) + "\n" },
             Case { -10.04f, toward, -16.0f, -12.0f, "  Integrated LUFS: OUT_HIGH | range -16.0 to -12.0 | shown -10.0\n" },
             Case { -17.0f, toward, -16.0f, -12.0f, "  Integrated LUFS: OUT_LOW | range -16.0 to -12.0 | shown -17.0\n" },
             Case { -12.4f, toward, -16.0f, -12.0f,
                    "  Integrated LUFS: IN_SPEC | range -16.0 to -12.0 | shown -12.4 | zone UPPER_EDGE" + std::string (stopPushing) + "\n" },
             Case { -15.9f, envelope, -16.0f, -12.0f, "  Integrated LUFS: IN_SPEC | range -16.0 to -12.0 | shown -15.9 | zone LOWER_EDGE\n" },
             // Judged as shown: -12.04 rounds to -12.0, inside the range.
             Case { -12.04f, envelope, -16.0f, -12.0f, "  Integrated LUFS: IN_SPEC | range -16.0 to -12.0 | shown -12.0 | zone UPPER_EDGE\n" },
         })
    {
        // Adds the expected line to a failure message, which tells the table rows apart.
        SCOPED_TRACE (c.line);
        EXPECT_EQ (verdictLine (c.value, true, 1, c.policy, c.lo, c.hi), c.line);
    }
}

// A missing verdict is an empty string, not a line that says so; the NOT_MEASURED text belongs to
// the readings part of the block.
TEST (MasterVerdictLine, NothingWithoutARangeOrAMeasuredFiniteValue)
{
    EXPECT_EQ (verdictLine (-14.0f, false, 1, CharacterPolicy::TOWARD_HIGH, -16.0f, -12.0f), "");
    EXPECT_EQ (verdictLine (std::numeric_limits<float>::quiet_NaN(), true, 1, CharacterPolicy::TOWARD_HIGH, -16.0f, -12.0f), "");
    // Infinity compares greater than the upper bound of -12, but it must not turn into an OUT_HIGH
    // line.
    EXPECT_EQ (verdictLine (std::numeric_limits<float>::infinity(), true, 1, CharacterPolicy::TOWARD_HIGH, -16.0f, -12.0f), "");

    // The value is measured and finite here, so the missing range is the single reason for the
    // empty result.
    const EchoPromptTolerances noRanges;
    AudioAnalysis m;
    std::string out;
    formatMasterToleranceVerdict (m, out, "LRA", "lra", 6.0f, true, 1, CharacterPolicy::ENVELOPE_ONLY, noRanges);
    EXPECT_EQ (out, "");
}

TEST (MasterVerdictLine, ReadingAndVerdictRoundTheSameValueDifferently)
{
    // -1.25 is exact in binary: the reading prints it to even, the verdict rounds it away from zero.
    auto m = measuredMaster();
    m.truePeakDb = -1.25f;
    const auto block = appendMasterReadings (m, masterRanges());
    // Two spaces after the colon select the padded reading line; the prefix in the next check
    // selects the verdict. Both lines come from the same block and the same field.
    EXPECT_EQ (linesStartingWith (block, "  True peak:  ").front(), "  True peak:               -1.2 dBTP  [!] TRUE-PEAK LIMIT EXCEEDED");
    EXPECT_EQ (linesStartingWith (block, "  True peak: IN").front(), "  True peak: IN_SPEC | range -2.0 to -1.0 | shown -1.3 | zone CHARACTER");
}

TEST (MasterMetricVerdict, JudgedAgainstTheGenresMasterRangeWhenTheBitIsSet)
{
    const auto tolerances = masterRanges();
    auto m = measuredMaster();

    // The genre argument decides which profile is asked: the analysis says Techno, the recorded
    // question says House. The value is rounded to one decimal before it is judged, so -13.04
    // becomes -13.0 and lies at 3/4 = 0.75 of the range, in CHARACTER.
    const auto judged = makeMasterMetricVerdict (m, "House", "lufs_integrated", -13.04f, ValidLoudness, 1,
                                                 CharacterPolicy::TOWARD_HIGH, tolerances);
    EXPECT_TRUE (judged.measured);
    EXPECT_EQ (judged.value, -13.0);
    EXPECT_EQ (judged.position, MetricVerdict::Position::inside);
    EXPECT_EQ (judged.zone, Zone::CHARACTER);
    EXPECT_EQ (tolerances.asked.back(), "House|master|lufs_integrated");

    // Leaves the level bit but drops the loudness bit that the call names, so the same value
    // counts as unmeasured and gets no position.
    m.validityMask = ValidLevel;
    const auto unmeasured = makeMasterMetricVerdict (m, "House", "lufs_integrated", -13.04f, ValidLoudness, 1,
                                                     CharacterPolicy::TOWARD_HIGH, tolerances);
    EXPECT_FALSE (unmeasured.measured);
    EXPECT_EQ (unmeasured.position, MetricVerdict::Position::none);

    // Measured and judged are separate answers: with the bit set but no range for the key,
    // measured stays true and the position is none. Callers have to look at both.
    const auto noRange = makeMasterMetricVerdict (measuredMaster(), "House", "crest", 9.0f, ValidDynamics, 1,
                                                  CharacterPolicy::ENVELOPE_ONLY, tolerances);
    EXPECT_TRUE (noRange.measured);
    EXPECT_EQ (noRange.position, MetricVerdict::Position::none);
}
