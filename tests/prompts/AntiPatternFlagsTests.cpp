/*
 * Checks the text blocks that warn of typical mixing mistakes, one for a master and one for a
 * single channel. A test fills in a measurement, the validity mask says which of its numbers may
 * be used, and the block comes back either empty or as a heading with one line for each pattern
 * that fired. The helpers start from opposite ends: a master on which nothing fires, and a channel
 * whose numbers suit several patterns at once, so that its name picks the ones that do. Full
 * comparisons fix wording and order, while searches look at a single line.
 */
#include "prompts/AntiPatternFlags.h"
#include "tests/prompts/EchoPromptTolerances.h"

#include <gtest/gtest.h>

#include <set>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::ChannelMeasurement;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidityBit;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidLra;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidTruePeak;

using namespace tonvo::prompts;
using tonvo::test::EchoPromptTolerances;

namespace
{
    // Sets bits 0 to 19, which opens the validity gates used in these tests; a test closes one
    // again by clearing its bit.
    constexpr std::uint64_t allValidityBits = (1ull << 20) - 1;

    // Ends in the middle of a bracket: the tests add the genre and "):\n" to complete the first
    // line.
    const std::string masterHeading =
        "\nANTI-PATTERN FLAGS (F153 master-bus -- address these BEFORE any tonal / loudness verdict; they typically "
        "explain why the metrics are out of envelope. Cite the [ANTI-PATTERN] tag in your response. Genre context: ";
    const std::string stemHeading =
        "\nANTI-PATTERN FLAGS (F149 -- address these BEFORE any genre-tolerance verdict, since they typically explain "
        "why the measurements are out of range. Each line names the pattern + a corrective action. Cite the "
        "[ANTI-PATTERN] tag in your response when relevant. Genre context for the engineer: ";

    /** A master on which no pattern fires. */
    AudioAnalysis healthyMaster()
    {
        // Each number stays on the quiet side of its limit. The second band is 1 dB below the
        // first, the last is 6 dB below the fifth, and a DC offset of 0.001 is 0.10 %. Tests move
        // one of these values at a time, so whatever then fires comes from that value.
        AudioAnalysis m;
        m.validityMask = allValidityBits;
        m.integratedLufs = -10.0f;
        m.truePeakDb = -1.5f;
        m.activeRmsDb = -14.0f;
        m.bandDb = { -12.0f, -13.0f, -18.0f, -16.0f, -20.0f, -24.0f, -26.0f };
        m.dynamicRangeDb = 9.0f;
        m.stereoCorrelation = 0.8f;
        m.lra = 6.0f;
        m.dcOffset = 0.001f;
        return m;
    }

    // The genre is fixed here, so the expected headings can all end in "Techno):".
    std::string masterFlags (const AudioAnalysis& m, const tonvo::prompts::PromptTolerances& tolerances = EchoPromptTolerances())
    {
        return appendMasterAntiPatternFlags (m, "Techno", tolerances);
    }

    /** A channel on which a name's roles decide what fires: a filtered sub, a bright
        airy top, a strong transient, little harmonic content, a wide low stereo image
        and a present level. */
    ChannelMeasurement roleProbe()
    {
        // The first band is 30 dB below the second, the loudest, as a filtered kick would be. The
        // seven fractions add up to 1, with 0.3 of it in the top band. A peak of -12 dBFS with a
        // crest of 12 dB keeps the brick-wall pattern quiet, which would otherwise fire whatever
        // the name.
        ChannelMeasurement c;
        c.present = true;
        c.validityMask = allValidityBits;
        c.samplePeakDb = -12.0f;
        c.crestFactorDb = 12.0f;
        c.bandFraction = { 0.05f, 0.1f, 0.1f, 0.15f, 0.15f, 0.15f, 0.3f };
        c.bandDb = { -40.0f, -10.0f, -14.0f, -16.0f, -18.0f, -20.0f, -22.0f };
        c.transientIndexDb = 13.0f;
        c.thdPercent = 1.0f;
        c.stereoWidth = 1.2f;
        c.stereoCorrelation = 0.2f;
        return c;
    }

    std::string stemFlags (const ChannelMeasurement& c, const juce::String& name, const juce::String& genre = "Techno")
    {
        const EchoPromptTolerances tolerances;
        return appendStemAntiPatternFlags (c, name, genre, tolerances);
    }

    /** Which patterns a block holds, by their names. */
    std::set<std::string> patternsIn (const std::string& block)
    {
        // The heading itself quotes the bare tag, so the tag is searched for together with the
        // opening words of a pattern. A set ignores the order of the lines; the full comparisons
        // elsewhere check that.
        std::set<std::string> found;

        for (const char* name : { "Sample-pack", "Kick HPF", "Over-compressed vocal", "Brick-walled", "Wide bass",
                                  "Drum lost", "Lead source" })
            if (block.find (std::string ("[ANTI-PATTERN] ") + name) != std::string::npos)
                found.insert (name);

        return found;
    }
}

// All patterns fire at once, so comparing the whole string also fixes their order and shows that
// the heading is written once.
TEST (MasterAntiPatternFlags, EveryPatternInOrderUnderTheHeading)
{
    AudioAnalysis m;
    m.validityMask = allValidityBits;
    // Printed both as the crest factor and as DR. True peak minus RMS would be -0.5 - (-10.0) =
    // 9.5 dB, so the 4.5 in the line shows that the crest figure is taken from this field.
    m.dynamicRangeDb = 4.5f;
    m.integratedLufs = -8.0f;
    m.truePeakDb = -0.5f;
    m.stereoCorrelation = 0.3f;
    m.activeRmsDb = -10.0f;
    // The second band sits -15 - (-20) = 5.0 dB above the first, and the last -16 - (-20) = 4.0 dB
    // above the fifth; these are the differences quoted in the two tonal lines.
    m.bandDb = { -20.0f, -15.0f, -18.0f, -19.0f, -20.0f, -21.0f, -16.0f };
    m.lra = 1.5f;
    // The offset is a fraction of full scale and is printed as a percentage: 0.03 becomes 3.00%.
    m.dcOffset = 0.03f;

    EXPECT_EQ (masterFlags (m), masterHeading + "Techno):\n"
               "  [ANTI-PATTERN] Over-limited master -- crest factor 4.5 dB, LUFS-I -8.0, DR 4.5 dB.  The limiter is "
               "doing the entire loudness job and crushing transients.  Pull the limiter input down 1-2 dB, accept "
               "slightly lower LUFS, and let the bus compressor / saturator do glue instead of brick-walling.\n"
               "  [ANTI-PATTERN] True peak above -1 dBTP -- measured -0.5 dBTP.  Inter-sample peaks will distort on "
               "streaming codecs (Spotify Vorbis, YouTube AAC).  Drop the limiter ceiling to -1.0 dBTP or use a "
               "true-peak-aware limiter with at least 2x oversampling.\n"
               "  [ANTI-PATTERN] Low overall correlation on the master -- 0.30.  Mono-compatibility risk: club / phone "
               "/ earbud playback may thin out or phase-cancel.  Apply M/S elliptical EQ to mono-lock the bass below "
               "~150 Hz, or check whether a stereo widener is pushing the low end too far.\n"
               "  [ANTI-PATTERN] Low-mid buildup on the master -- mud band -15.0 dBFS sits 5.0 dB above sub.  Multiple "
               "stems are stacking in 150-300 Hz.  Use a gentle dynamic EQ on the master bus to tame mud only when it "
               "spikes, or fix at the source by carving mud on the offending stems (Full Mix tab).\n"
               "  [ANTI-PATTERN] Top end skewed bright on the master -- air (-16.0 dBFS) sits 4.0 dB above presence.  "
               "Reduce the master air-shelf, or check for runaway de-esser / transient-shaper attack on individual "
               "high-frequency sources.\n"
               "  [ANTI-PATTERN] Macro dynamics are crushed -- LRA 1.5 LU.  Whole-song dynamic range is below the "
               "threshold where verse-vs-chorus contrast survives.  If the genre tolerates this (festival club "
               "masters), fine.  Otherwise pull back master limiting or bus compression.\n"
               "  [ANTI-PATTERN] DC offset on the master -- 3.00% (Excessive).  Run DC offset removal BEFORE the "
               "limiter, or insert a high-pass below 20 Hz on the master bus.\n");
}

TEST (MasterAntiPatternFlags, NothingFiresOnAHealthyMaster)
{
    // The master's validity bits are set, so the empty block comes from its values and not from
    // closed gates. Without a line there is no heading either.
    EXPECT_EQ (masterFlags (healthyMaster()), "");
}

TEST (MasterAntiPatternFlags, DcOffsetNeedsNoBitAndNamesItsSeverity)
{
    struct Case { float offset; std::string line; };

    // An offset of 0.005 still writes nothing, so the limit has to be exceeded. Above it the word
    // depends on the size: 0.009 is Slight, 0.012 Noticeable and 0.025 Excessive.
    for (const auto& c : {
             Case { 0.012f, "1.20% (Noticeable)" }, Case { 0.009f, "0.90% (Slight)" }, Case { 0.025f, "2.50% (Excessive)" },
             Case { 0.004f, "" }, Case { 0.005f, "" },
         })
    {
        AudioAnalysis m;     // every validity bit clear
        m.dcOffset = c.offset;
        const auto block = masterFlags (m);

        SCOPED_TRACE (c.offset);

        // An empty expected line stands for an entirely empty block, heading included.
        if (c.line.empty())
        {
            EXPECT_EQ (block, "");
            continue;
        }

        EXPECT_EQ (block, masterHeading + "Techno):\n  [ANTI-PATTERN] DC offset on the master -- " + c.line
                              + ".  Run DC offset removal BEFORE the limiter, or insert a high-pass below 20 Hz on the master bus.\n");
    }
}

TEST (MasterAntiPatternFlags, TheTruePeakOverFlagFiresBelowTheThresholdOnlyWithItsBit)
{
    // At -3.0 dBTP the level alone would not fire, so the line comes from truePeakClip. It still
    // quotes the measured level.
    auto m = healthyMaster();
    m.truePeakDb = -3.0f;
    m.truePeakClip = true;
    EXPECT_NE (masterFlags (m).find ("True peak above -1 dBTP -- measured -3.0 dBTP."), std::string::npos);

    // The bit is widened to 64 bits before it is inverted, so the other bits of the mask stay set.
    // Without its validity bit the over flag is ignored as well.
    m.validityMask &= ~(std::uint64_t) ValidTruePeak;
    EXPECT_EQ (masterFlags (m), "");
}

TEST (MasterAntiPatternFlags, OverLimitingIsStrictlyBelowBothDynamicRangeThresholds)
{
    // The steps build on one another: loudness is first raised above -9 LUFS, then only the
    // dynamic range moves until the line fires.
    auto m = healthyMaster();
    m.integratedLufs = -8.0f;

    m.dynamicRangeDb = 5.5f;     // below 6 but not below 5
    EXPECT_EQ (masterFlags (m), "");

    // 5.0 has an exact float value, so this tests equality with the limit: being equal is not
    // enough.
    m.dynamicRangeDb = 5.0f;
    EXPECT_EQ (masterFlags (m), "");

    m.dynamicRangeDb = 4.5f;
    EXPECT_NE (masterFlags (m).find ("Over-limited master -- crest factor 4.5 dB, LUFS-I -8.0, DR 4.5 dB."), std::string::npos);

    // The dynamic range is still 4.5 from the step before, so loudness alone silences the line.
    m.integratedLufs = -9.0f;    // not above -9
    EXPECT_EQ (masterFlags (m), "");
}

TEST (MasterAntiPatternFlags, ThresholdsComeFromTheDocument)
{
    // Not const, because the test replaces one threshold between two calls on the same
    // measurement.
    EchoPromptTolerances tolerances;
    AudioAnalysis m;
    m.dcOffset = 0.012f;
    EXPECT_NE (masterFlags (m, tolerances), "");

    // The offset of 0.012 is now below the minimum of 0.02, so the line that fired a moment ago
    // has to disappear.
    tolerances.thresholds["master_dc_offset_min"] = 0.02f;
    EXPECT_EQ (masterFlags (m, tolerances), "");
}

TEST (MasterAntiPatternFlags, EachPatternNeedsAllOfItsBits)
{
    // The same firing values as in the test of every pattern, apart from the DC offset, which has
    // no validity bit to clear.
    AudioAnalysis m;
    m.validityMask = allValidityBits;
    m.dynamicRangeDb = 4.5f;
    m.integratedLufs = -8.0f;
    m.truePeakDb = -0.5f;
    m.stereoCorrelation = 0.3f;
    m.activeRmsDb = -10.0f;
    m.bandDb = { -20.0f, -15.0f, -18.0f, -19.0f, -20.0f, -21.0f, -16.0f };
    m.lra = 1.5f;

    struct Case { ValidityBit cleared; std::vector<std::string> silenced; };

    // One bit is cleared per case, and a bit can serve several patterns. Low-mid buildup needs
    // both the level and the band bit, whereas the bright top end needs the bands but not the
    // level, so clearing ValidLevel leaves it standing.
    for (const auto& c : {
             Case { ValidLevel, { "Over-limited", "Low overall correlation", "Low-mid buildup", "Macro dynamics" } },
             Case { ValidLoudness, { "Over-limited" } },
             Case { ValidDynamics, { "Over-limited" } },
             Case { ValidStereo, { "Low overall correlation" } },
             Case { ValidBands, { "Low-mid buildup", "Top end skewed" } },
             Case { ValidLra, { "Macro dynamics" } },
         })
    {
        auto without = m;
        without.validityMask &= ~(std::uint64_t) c.cleared;
        const auto block = masterFlags (without);

        for (const char* pattern : { "Over-limited", "True peak", "Low overall correlation", "Low-mid buildup",
                                     "Top end skewed", "Macro dynamics" })
        {
            // Checked in both directions: a listed pattern has to be gone, and an unlisted one has
            // to be there still. The second half catches a gate that closes more than its own
            // patterns.
            const bool silenced = std::find (c.silenced.begin(), c.silenced.end(), pattern) != c.silenced.end();
            EXPECT_EQ (block.find (std::string ("[ANTI-PATTERN] ") + pattern) == std::string::npos, silenced)
                << pattern << " without bit " << (std::uint64_t) c.cleared;
        }
    }
}

TEST (StemAntiPatternFlags, RolesComeFromTheName)
{
    struct Case { const char* name; std::set<std::string> patterns; };

    // The measurement is the same in each case and only the name differs. "Pad" has none of the
    // roles, so the numbers that fire for a kick or a hat write nothing for it.
    for (const auto& c : {
             Case { "Kick Bass", { "Kick HPF" } },       // a kick, so not a bass
             Case { "BD", { "Kick HPF" } },
             Case { "bd", { "Kick HPF" } },
             Case { "kik", { "Kick HPF" } },
             Case { "BD 2", {} },                         // "bd" must be the whole name
             Case { "Chat FX", { "Sample-pack" } },       // contains "hat"
             Case { "HH", { "Sample-pack" } },
             Case { "Perc Loop", { "Sample-pack" } },
             Case { "Clap", { "Sample-pack" } },
             Case { "Sub Bass", { "Wide bass" } },
             Case { "808", { "Wide bass" } },
             Case { "Lead Synth", { "Lead source" } },
             Case { "Vox", { "Lead source" } },
             Case { "Pad", {} },
         })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (patternsIn (stemFlags (roleProbe(), c.name)), c.patterns);
    }
}

TEST (StemAntiPatternFlags, BrightOneShotGenresNeverFireTheSamplePackLine)
{
    // The genre is matched loosely: "Lo-Fi" and "lofi beats" both count, and so do "Hip-Hop" and
    // "hip hop".
    for (const char* genre : { "Trap", "Lo-Fi", "Hip-Hop", "UK Drill", "lofi beats", "hip hop" })
        EXPECT_EQ (patternsIn (stemFlags (roleProbe(), "Hat", genre)), std::set<std::string> {}) << genre;

    // The counterpart with the same channel and name: here the line does fire, so the silence
    // above is due to the genre.
    EXPECT_EQ (patternsIn (stemFlags (roleProbe(), "Hat", "Tech House")), std::set<std::string> { "Sample-pack" });
}

TEST (StemAntiPatternFlags, LinesNameTheStemAndItsNumbers)
{
    EXPECT_EQ (stemFlags (roleProbe(), "Open Hat"), stemHeading + "Techno):\n"
               "  [ANTI-PATTERN] Sample-pack one-shot bright bias on Open Hat -- raw/un-processed sample with hot air "
               "band (-22.0 dBFS) and very low harmonic content (QUALITATIVE ONLY: never cite a THD percentage or call "
               "this distortion). Consider gentle saturation to glue it into the genre's tonal world, or a high-shelf "
               "cut at 12 kHz Q 0.7 to tame the sample-pack sheen.\n");

    // The 30.0 dB is the distance between the channel's own bands, -10.0 - (-40.0), and not a
    // distance from a genre range.
    EXPECT_EQ (stemFlags (roleProbe(), "Kick"), stemHeading + "Techno):\n"
               "  [ANTI-PATTERN] Kick HPF too aggressive -- the kick's sub band reads -40.0 dBFS, 30.0 dB below its own "
               "loudest band (-10.0 dBFS). Check the channel HPF; it should not be filtering above ~30 Hz on a kick of "
               "this style.\n");

    EXPECT_EQ (stemFlags (roleProbe(), "Sub Bass"), stemHeading + "Techno):\n"
               "  [ANTI-PATTERN] Wide bass with phase risk on Sub Bass -- width 1.20 and correlation 0.20.  Bass below "
               "~150 Hz must be mono-locked or the mix will collapse on club / phone playback.  Apply M/S elliptical EQ "
               "or a mono-below filter at 120-180 Hz.\n");

    // The probe's strong transient would keep this pattern quiet, so the index drops from 13 to 2
    // and the peak rises from -12 to -5 dBFS. In the expected text "peak--5.0" is a hyphen
    // followed by the number's own minus sign.
    auto snare = roleProbe();
    snare.transientIndexDb = 2.0f;
    snare.samplePeakDb = -5.0f;
    EXPECT_EQ (stemFlags (snare, "Snare"), stemHeading + "Techno):\n"
               "  [ANTI-PATTERN] Drum lost its transient on Snare -- transient_index 2.0 on a peak--5.0 dBFS stem.  "
               "Compression attack is too fast or limiter is hitting too hard.  Slow the attack to 5-15 ms (or "
               "longer), or pull the limiter input down.\n");
}

TEST (StemAntiPatternFlags, AClippingChannelIsAlwaysBrickWalled)
{
    // Built from an empty measurement instead of the probe, with just the two bits this pattern
    // needs. For a channel the printed DR is crestFactorDb, whereas the master's lines use
    // dynamicRangeDb.
    ChannelMeasurement c;
    c.validityMask = ValidLevel | ValidDynamics;
    c.clipping = true;
    c.samplePeakDb = -6.0f;      // neither a hot peak nor a small crest
    c.crestFactorDb = 12.0f;

    EXPECT_EQ (stemFlags (c, "Pad"), stemHeading + "Techno):\n"
               "  [ANTI-PATTERN] Brick-walled stem on Pad -- peak -6.0 dBFS (CLIPPING) with DR 12.0 dB.  Either the "
               "source is pre-limited (sample, bounced master) or the channel has too much compression.  Render with a "
               "higher ceiling, or roll the limiter off this stem (the master bus will handle final loudness).\n");

    // Without ValidDynamics even the clipping flag writes nothing.
    c.validityMask = ValidLevel;
    EXPECT_EQ (stemFlags (c, "Pad"), "");

    // The other way in: no clipping, but a hot peak together with a small crest. The text then
    // leaves out "(CLIPPING)".
    c.validityMask = ValidLevel | ValidDynamics;
    c.clipping = false;
    c.samplePeakDb = -0.5f;
    c.crestFactorDb = 5.5f;
    EXPECT_NE (stemFlags (c, "Pad").find ("Brick-walled stem on Pad -- peak -0.5 dBFS with DR 5.5 dB."), std::string::npos);
}

TEST (StemAntiPatternFlags, AVocalCanBeOverCompressedAndDullAtOnce)
{
    // "Lead Vocal" has the vocal role and the lead role, and one does not exclude the other,
    // unlike kick and bass. The squashed dynamics fire the first line and the low harmonic content
    // the second, in that order.
    ChannelMeasurement c;
    c.validityMask = allValidityBits;
    c.samplePeakDb = -10.0f;
    c.crestFactorDb = 3.0f;
    c.transientIndexDb = 2.0f;
    c.thdPercent = 1.0f;

    EXPECT_EQ (stemFlags (c, "Lead Vocal", "Pop"), stemHeading + "Pop):\n"
               "  [ANTI-PATTERN] Over-compressed vocal -- DR 3.0 dB and transient_index 2.0.  Vocal sounds squashed.  "
               "Roll back the compressor or use parallel comp instead of serial smashing.  Some movement is essential "
               "for emotional vocal.\n"
               "  [ANTI-PATTERN] Lead source lacks harmonic interest on Lead Vocal -- minimal harmonic content on a "
               "present-level stem (QUALITATIVE ONLY: never cite a THD percentage or call this distortion).  Consider "
               "gentle saturation, tube/tape character, or harmonic enhancer to give the lead presence without raising "
               "its fader.\n");
}

TEST (StemAntiPatternFlags, RoleNamesAreLowerCasedWithoutTheLocale)
{
    // Upper-case letters outside ASCII lower-case too: "VOCAL ÜBER" is a vocal.
    ChannelMeasurement c;
    c.validityMask = allValidityBits;
    c.samplePeakDb = -10.0f;
    c.crestFactorDb = 3.0f;
    c.transientIndexDb = 2.0f;
    c.thdPercent = 1.0f;

    // The literal is split because B and E are hex digits and would otherwise be read as part of
    // the escape.
    const auto name = juce::String::fromUTF8 ("VOCAL \xc3\x9c" "BER");
    const auto block = stemFlags (c, name);
    EXPECT_EQ (patternsIn (block), (std::set<std::string> { "Over-compressed vocal", "Lead source" }));
    // The lower-cased name serves for matching only; the line shows the name as it was given, with
    // its capital U+00DC.
    EXPECT_NE (block.find ("on VOCAL \xc3\x9c" "BER -- minimal"), std::string::npos);
}
