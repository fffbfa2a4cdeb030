/*
 * Builds one large text from records filled with a single extreme float and searches it for what
 * must or must not appear. masterFullOf and channelFullOf make the records, allRanges supplies
 * known limits, and everything() passes them through the master blocks, the stem flags and the
 * single-value descriptors. One test does this for NaN and the other for huge and infinite values.
 * Both also run against the process-wide tolerances, so the builders meet a second source of
 * limits.
 */
#include "platform/Utf8Text.h"
#include "prompts/AntiPatternFlags.h"
#include "prompts/MasterPromptBlocks.h"
#include "prompts/MasterReadings.h"
#include "tests/prompts/EchoPromptTolerances.h"

#include <gtest/gtest.h>

#include <limits>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::ChannelMeasurement;

using namespace tonvo::prompts;
using tonvo::test::EchoPromptTolerances;

// Reader values come from another process and may be anything. Every block must be
// built from records full of NaN or of huge values without undefined behaviour (the
// sanitizer tree checks float-to-integer conversions too), and must not dress such a
// value up as a verdict.

namespace
{
    AudioAnalysis masterFullOf (float v)
    {
        AudioAnalysis m;
        m.validityMask = (1ull << 20) - 1;
        m.genre = "Techno";
        for (auto* f : { &m.momentaryLufs, &m.integratedLufs, &m.samplePeakDb, &m.truePeakDb, &m.activeRmsDb,
                         &m.dynamicRangeDb, &m.dynamicRangeVariance, &m.transientIndexDb, &m.stereoCorrelation,
                         &m.stereoWidth, &m.lrImbalanceDb, &m.lra, &m.loudestShortTermLufs, &m.quietestShortTermLufs,
                         &m.monoFoldLossDb, &m.dcOffset, &m.spectralSlopeDbPerOct, &m.thdPercent, &m.oddEvenRatio,
                         &m.crestFactorDb, &m.spectralFlatness, &m.durationSec })
            *f = v;
        m.bandFraction.fill (v);
        m.bandDb.fill (v);
        m.bandCorrelation.fill (v);
        // This is 2^31, one more than a signed 32-bit integer can hold; the NaN test expects it
        // printed as -2147483648.
        m.generation = 0x80000000u;
        // The two ends of the 64-bit range: subtracting start from end would overflow a signed
        // 64-bit integer, so the samples can only be printed as they are.
        m.transportStartSample = std::numeric_limits<std::int64_t>::min();
        m.transportEndSample = std::numeric_limits<std::int64_t>::max();
        return m;
    }

    ChannelMeasurement channelFullOf (float v)
    {
        ChannelMeasurement c;
        c.present = true;
        c.validityMask = (1ull << 20) - 1;
        for (auto* f : { &c.samplePeakDb, &c.crestFactorDb, &c.stereoWidth, &c.stereoCorrelation, &c.transientIndexDb,
                         &c.thdPercent, &c.activeRmsDb })
            *f = v;
        c.bandFraction.fill (v);
        c.bandDb.fill (v);
        return c;
    }

    EchoPromptTolerances allRanges()
    {
        EchoPromptTolerances tolerances;
        // Finite limits on both sides, so a huge value of either sign falls outside them: 1e30
        // lies above -12 and -1e30 below -16.
        tolerances.withRange ("lufs_integrated", -16.0f, -12.0f).withRange ("true_peak", -2.0f, -1.0f)
                  .withRange ("lra", 3.0f, 8.0f).withRange ("stereo_width", 0.2f, 1.3f);
        return tolerances;
    }

    /** Every block and descriptor of one value, joined. */
    std::string everything (float v, const PromptTolerances& tolerances)
    {
        const auto m = masterFullOf (v);
        const auto c = channelFullOf (v);
        std::string all = appendMasterStereoPhaseBlock (m, tolerances) + appendMasterReadings (m, tolerances)
                        + appendMasterAntiPatternFlags (m, m.genre, tolerances);

        // The record carries no name of its own here; the name is an argument, so the same values
        // are judged under six names.
        for (const char* name : { "Kick", "Snare", "Hat", "Lead Vox", "Sub Bass", "Perc" })
            all += appendStemAntiPatternFlags (c, name, "Techno", tolerances);

        all += formatPercent (v) + describeDynamicRange (v) + formatDynVarianceNote (v) + describeWidthClass (v)
             + describeHarmonicRichness (v, v, true) + describeOddEven (v) + formatDutyCycleNote (v);
        return all;
    }
}

// NaN is neither below -16 nor above -12, so a check that looks only for values outside the limits
// would fall through to IN_SPEC. That is why the text is searched for IN_SPEC as well as for the
// flags.
TEST (HostileRecords, NaNValuesBuildEveryBlockButNoVerdict)
{
    const auto tolerances = allRanges();

    // The cast gives both pointers the same base type, which the braced list needs to deduce its
    // element type.
    for (const auto* store : { static_cast<const PromptTolerances*> (&tolerances), &PromptTolerances::processWide() })
    {
        const auto text = everything (std::numeric_limits<float>::quiet_NaN(), *store);
        EXPECT_TRUE (tonvo::platform::Utf8Text::isValid (text));
        EXPECT_EQ (text.find (" | shown "), std::string::npos);     // no verdict line judged a NaN
        EXPECT_EQ (text.find (": IN_SPEC |"), std::string::npos);
        EXPECT_EQ (text.find ("[ANTI-PATTERN]"), std::string::npos); // no comparison holds for a NaN
        // The one positive match: without it, an empty text would pass the searches above.
        EXPECT_NE (text.find ("  Capture generation: -2147483648 | transport samples: -9223372036854775808 to 9223372036854775807\n"),
                   std::string::npos);
    }
}

TEST (HostileRecords, HugeValuesAreJudgedOutOfRangeAndSaturate)
{
    const auto tolerances = allRanges();

    for (const float v : { 1e30f, -1e30f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (v);
        // Only this text, judged against the local ranges, is searched. The later run with the
        // process-wide store drops its result and just has to finish.
        const auto text = everything (v, tolerances);
        EXPECT_TRUE (tonvo::platform::Utf8Text::isValid (text));
        EXPECT_EQ (text.find (": IN_SPEC |"), std::string::npos);

        // Finite and infinite values part ways here: 1e30 is still judged and reads OUT_HIGH,
        // while infinity leaves the whole Integrated LUFS line out.
        if (std::isfinite (v))
            EXPECT_NE (text.find (v > 0 ? "  Integrated LUFS: OUT_HIGH" : "  Integrated LUFS: OUT_LOW"), std::string::npos);
        else
            EXPECT_EQ (text.find ("  Integrated LUFS:"), std::string::npos);   // not a finite number: not measured

        (void) everything (v, PromptTolerances::processWide());
    }

    // 2^63 - 1, the largest signed 64-bit integer. Converting 1e30 directly would be undefined, so
    // the result has to be clamped first.
    EXPECT_EQ (formatPercent (1e30f), "9223372036854775807");
}
