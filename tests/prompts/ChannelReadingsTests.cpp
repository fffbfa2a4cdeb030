/*
 * Pins the text that a channel's measurements become in a prompt, from a single value or pitch up
 * to the whole per-stem block. Records come from channelRecord or kick(), liveChannel adds slot
 * and display name, and appendPerStemReadings appends to the caller's string and reports what it
 * printed. EchoPromptTolerances writes its own arguments into the range texts, so the expected
 * strings also show which genre, stem type, key and value were asked for. Validity bits choose
 * between a number and NOT_MEASURED, so the records state their mask explicitly.
 */
#include "prompts/ChannelReadings.h"
#include "tests/prompts/QuestionRig.h"

#include <gtest/gtest.h>

#include <limits>

using tonvo::processor::ChannelMeasurement;

using tonvo::analyzer::ValidDecay;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidPitch;
using tonvo::analyzer::ValidSpectralFlatness;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidThd;
using tonvo::analyzer::ValidTransient;

using namespace tonvo::prompts;
using tonvo::test::channelRecord;
using tonvo::test::EchoPromptTolerances;
using tonvo::test::FakeProcessorReads;

namespace
{
    // A record without a name takes its slot number plus one as display name, so slot 2 reads "Ch
    // 3" in the expected texts.
    LiveChannel liveChannel (int slot, const ChannelMeasurement& record)
    {
        return { slot, record, channelDisplayName (record, slot) };
    }

    /** A Reader with every bit the reading line prints, and values whose forms are known. */
    ChannelMeasurement kick()
    {
        auto r = channelRecord ("Kick", -14.0f, ValidLoudness | ValidLevel | ValidDynamics | ValidTransient | ValidDecay
                                                    | ValidStereo | ValidSpectralFlatness | ValidPitch | ValidThd);
        r.samplePeakDb = -1.5f;
        // Printed as DynRange, where 9.0 falls in the 8-15 dB class and brings the word MODERATE.
        r.crestFactorDb = 9.0f;
        r.dynamicRangeVariance = 2.5f;
        r.transientIndexDb = 6.5f;
        r.decayTimeMs = 123.4f;
        r.stereoWidth = 0.5f;
        r.stereoCorrelation = 0.85f;
        r.spectralFlatness = 0.05f;
        r.thdPercent = 3.0f;
        r.oddEvenRatio = 1.25f;
        r.pitchHz = 110.0f;
        // No bit in the mask above covers clipping; the flag puts [CLIP] at the end of the reading
        // line.
        r.clipping = true;
        // Shares from ten percent up print without a decimal and smaller ones with one: 0.05
        // becomes 5.0%, while 0.125 is exactly 12.5 and rounds half to even, to 12%.
        r.bandFraction = { 0.05f, 0.125f, 0.1f, 0.3f, 0.2f, 0.125f, 0.1f };
        r.bandDb = { -30.0f, -20.0f, -22.0f, -15.0f, -18.0f, -25.0f, -28.0f };
        return r;
    }
}

TEST (ValidatedValue, PrintsOnlyWhatItsBitVouchesFor)
{
    ChannelMeasurement r;
    r.validityMask = ValidLevel | ValidDecay;

    struct Case { double value; std::uint64_t bits; int decimals; const char* text; };

    // The value does not decide whether it is shown: -1.25 appears twice and differs only in the
    // bits asked for. It is exact in binary, so one decimal is a tie and goes to the even digit,
    // -1.2. The general form keeps six significant digits, which turns 1234567 into 1.23457e+06.
    const Case cases[] {
        { -1.25, ValidLevel, 1, "-1.2" },                    // "%.*f" of the binary value
        { -1.25, ValidLoudness, 1, "NOT_MEASURED" },
        { 0.0, ValidStereo, 2, "NOT_MEASURED" },
        { -3.0, ValidLoudness | ValidLevel, 2, "-3.00" },    // any one of the bits
        { 123.4, ValidDecay, 0, "123.4" },                   // 0 decimals: the general form
        { 250.0, ValidDecay, 0, "250" },
        { 1234567.0, ValidDecay, 0, "1.23457e+06" },
        { 0.00001, ValidDecay, 0, "1e-05" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatValidatedValue (r, c.value, c.bits, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST (ValidatedValue, StemToleranceAsksTheStoreWithTheCallersDecimals)
{
    EchoPromptTolerances tolerances;
    EXPECT_EQ (describeStemTolerance ("Pop", "kick", "stereo_width", 0.5, 2, tolerances), " <Pop|kick|stereo_width|0.5|2>");
    // An unresolved stem type is passed on as an empty string, and the value arrives unrounded:
    // 9.25 stays 9.25 though one decimal is asked for.
    EXPECT_EQ (describeStemTolerance ("Pop", "", "crest_factor_db", 9.25, 1, tolerances), " <Pop||crest_factor_db|9.25|1>");
}

TEST (PitchNaming, NearestNoteHalvesToEvenOctaveTruncatedTowardZero)
{
    struct Case { double hz; const char* text; };

    // The note number is 69 + 12 * log2(hz / 440), rounded: 110 Hz gives 69 - 24 = 45, whose
    // remainder by 12 is 9, an A, and whose octave is 45 / 12 - 1 = 2. At 6.13 Hz the number is
    // -5; its division by 12 truncates to 0, so the octave is -1, while the remainder has to wrap
    // to 7 for G. Infinity saturates at the largest 64-bit integer, which leaves remainder 7 too.
    const Case cases[] {
        { 110.0, "A2 (110 Hz)" },
        { 261.63, "C4 (262 Hz)" },
        { 440.0, "A4 (440 Hz)" },
        { 27.5, "A0 (28 Hz)" },                 // 27.5 Hz shows as 28: the even neighbour
        { 4.0, "C-2 (4 Hz)" },                  // n = -12
        { 6.13, "G-1 (6 Hz)" },                 // n = -5: the octave is -1, not -2
        { 0.0, "N/A" },
        { -5.0, "N/A" },
        { std::numeric_limits<double>::quiet_NaN(), "N/A" },
        // A Reader's value from another process: every conversion saturates.
        { 1e30, "G#95 (9223372036854775807 Hz)" },
        { std::numeric_limits<double>::infinity(), "G768614336404564649 (9223372036854775807 Hz)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describePitch (c.hz), c.text) << c.hz;
}

TEST (LiveChannels, AreTheLiveSlotsWithALiveReadInSlotOrder)
{
    FakeProcessorReads reads;
    // Present but not live, so this slot must not appear in the result.
    reads.masterBusInSlotZero();
    // Set in descending order, and slot 2 without a name, so the checks cover both the slot order
    // and the numbered fallback name.
    reads.live (4, "Bass").live (2, "");
    reads.liveSlots[9] = true;   // live, but its read came back empty

    const auto channels = readLiveChannels (reads);
    ASSERT_EQ (channels.size(), 2u);
    EXPECT_EQ (channels[0].slot, 2);
    EXPECT_EQ (channels[0].displayName, "Ch 3");
    EXPECT_EQ (channels[1].slot, 4);
    EXPECT_EQ (channels[1].displayName, "Bass");
}

TEST (PerStemReadings, InactiveLinesThenTheHeadingThenOneReadingAndBandLinePerActiveChannel)
{
    EchoPromptTolerances tolerances;
    // Only Kick resolves to a stem type; Pad's range texts therefore show an empty field between
    // the bars.
    tolerances.stemTypes["Kick"] = "kick";

    // A tenth above the -55 LUFS at which a channel counts as inactive, so Pad gets its reading
    // line although its empty mask leaves nothing measured.
    auto pad = channelRecord ("Pad", -54.9f, 0);
    pad.thdPercent = 50.0f;     // without ValidPitch neither a tier nor a pitch
    pad.pitchHz = 440.0f;

    const std::vector<LiveChannel> channels {
        liveChannel (2, channelRecord ("", -55.0f, ValidLoudness)),
        liveChannel (5, kick()),
        liveChannel (7, pad),
    };

    // Starts non-empty to show that the block is appended and the text before it is kept.
    std::string prompt = "<before>\n";
    const auto printed = appendPerStemReadings (prompt, channels, "House", tolerances);

    // Pad's range texts still receive the record's raw width 0 and correlation 1, since only the
    // printed number gives way to NOT_MEASURED. SpectFlat, Harmonic, OddEven and Pitch are dropped
    // whole instead.
    EXPECT_EQ (prompt,
               "<before>\n"
               "Ch 3: [INACTIVE THIS PASS -- no signal this session; not measured, exclude from judgment]\n"
               "Per-stem readings:\n"
               "Kick:  LUFS -14.0  Peak -1.5 dBFS  DynRange 9.0 dB (MODERATE (8-15 dB))  DynVar 2.5 dB  TransIdx 6.5 dB"
               "  BodyDecay 123.4 ms  Width 0.50 <House|kick|stereo_width|0.5|2>"
               "  Corr 0.85 <House|kick|stereo_correlation|0.85|2>"
               "  DelayEcho NOT_MEASURED (requires validated delay detector; legacy autocorrelation proxy is not "
               "authoritative)  SpectFlat 0.05 (tonal)  Harmonic low  OddEven 1.25  Pitch A2 (110 Hz)  [CLIP]\n"
               "  Freq: Sub 5.0% (-30.0 dBFS) Mud 12% (-20.0 dBFS) Box 10% (-22.0 dBFS) Mid 30% (-15.0 dBFS)"
               " Pres 20% (-18.0 dBFS) Harsh 12% (-25.0 dBFS) Air 10% (-28.0 dBFS)\n"
               // Not measured, the class words and range texts still follow their values.
               "Pad:  LUFS NOT_MEASURED  Peak NOT_MEASURED dBFS  DynRange NOT_MEASURED dB (VERY LOW DR (<4 dB -- heavy "
               "limiting on a full bus, but normal transient behaviour for a lone kick/snare/clap; not automatically a "
               "defect))  DynVar NOT_MEASURED dB  TransIdx NOT_MEASURED dB  BodyDecay NOT_MEASURED ms"
               "  Width NOT_MEASURED <House||stereo_width|0|2>  Corr NOT_MEASURED <House||stereo_correlation|1|2>"
               "  DelayEcho NOT_MEASURED (requires validated delay detector; legacy autocorrelation proxy is not "
               "authoritative)\n"
               "  Freq: Sub 0.0% (-70.0 dBFS) Mud 0.0% (-70.0 dBFS) Box 0.0% (-70.0 dBFS) Mid 0.0% (-70.0 dBFS)"
               " Pres 0.0% (-70.0 dBFS) Harsh 0.0% (-70.0 dBFS) Air 0.0% (-70.0 dBFS)\n");
    EXPECT_TRUE (printed.anyReadingLine);
    EXPECT_TRUE (printed.anyHarmonicTier);

    std::string withoutTier;
    const auto padOnly = appendPerStemReadings (withoutTier, { channels[2] }, "House", tolerances);
    EXPECT_TRUE (padOnly.anyReadingLine);
    EXPECT_FALSE (padOnly.anyHarmonicTier);

    // The heading comes with the active channels, so a list without one gets neither the heading
    // nor the flag.
    std::string inactiveOnly;
    const auto none = appendPerStemReadings (inactiveOnly, { channels[0] }, "House", tolerances);
    EXPECT_FALSE (none.anyReadingLine);
    EXPECT_EQ (inactiveOnly.find ("Per-stem readings:"), std::string::npos);
}

TEST (PerStemReadings, WordTablesPickTheFirstRowTheValueIsBelow)
{
    EchoPromptTolerances tolerances;
    struct Case { float flatness; float thd; const char* flatnessWord; const char* tier; };

    // The flatness words end at noise-like while the THD tiers go on, so the last two cases share
    // a word and differ in tier.
    const Case cases[] {
        { 0.01f, 1.0f, "(very tonal/pure)", "Harmonic minimal" },
        { 0.025f, 2.0f, "(tonal)", "Harmonic low" },
        { 0.2f, 10.0f, "(moderate harmonic)", "Harmonic moderate" },
        { 0.3f, 25.0f, "(harmonically rich)", "Harmonic high" },
        { 0.45f, 60.0f, "(noise-like)", "Harmonic very high" },
        { 0.9f, 90.0f, "(noise-like)", "Harmonic extreme" },
    };

    for (const auto& c : cases)
    {
        auto r = channelRecord ("Lead", -20.0f, ValidSpectralFlatness | ValidPitch | ValidThd);
        r.spectralFlatness = c.flatness;
        r.thdPercent = c.thd;
        // A fresh string for each case, because the function appends and a search could otherwise
        // match an earlier case's words.
        std::string line;
        appendPerStemReadings (line, { liveChannel (0, r) }, "Pop", tolerances);
        // The parentheses matter: "(tonal)" is not contained in "(very tonal/pure)", so the wrong
        // row cannot pass.
        EXPECT_NE (line.find (c.flatnessWord), std::string::npos) << line;
        EXPECT_NE (line.find (c.tier), std::string::npos) << line;
    }

    // No flatness piece at 0, no tier at 0.5 % THD.
    auto r = channelRecord ("Lead", -20.0f, ValidSpectralFlatness | ValidPitch | ValidThd);
    // The bits are set, so the pieces are left out because of the values, and anyHarmonicTier
    // follows the printed tier rather than the mask.
    r.thdPercent = 0.5f;
    std::string line;
    const auto printed = appendPerStemReadings (line, { liveChannel (0, r) }, "Pop", tolerances);
    EXPECT_EQ (line.find ("SpectFlat"), std::string::npos);
    EXPECT_EQ (line.find ("Harmonic"), std::string::npos);
    EXPECT_FALSE (printed.anyHarmonicTier);
}
