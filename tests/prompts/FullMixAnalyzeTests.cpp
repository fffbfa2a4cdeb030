/*
 * Runs the full-mix analysis against a fake chat and processor and checks both the report text and
 * what a run leaves behind. A test puts channel records into slots of a FullMixRig, then calls
 * run() for the whole request or report() for the text alone. The chat records its steps in order,
 * and its state carries the channels of one run into the next, where they become the base for the
 * list of changes. Tests that run a rig twice depend on that carried state, so their order of
 * calls matters.
 */
#include "prompts/AntiPatternFlags.h"
#include "prompts/FullMixAnalyze.h"
#include "prompts/MasterFallback.h"
#include "prompts/MasterReadings.h"
#include "tests/prompts/AnalyzeRequestRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using tonvo::processor::ChannelMeasurement;

using tonvo::evidence::ToleranceRange;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDecay;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidTransient;

using namespace tonvo::prompts;
using tonvo::test::AnalyzeRequestRig;

namespace
{
    // The flatness, pitch and THD bits are left out. The Charact line is printed all the same for
    // records with this mask, since it goes by pitchStabilityCents.
    constexpr std::uint64_t measured = ValidLevel | ValidLoudness | ValidBands | ValidDynamics | ValidTransient
                                     | ValidStereo | ValidDecay;

    /** A channel playing at `level` LUFS for 10 s, its share spread evenly below 0.3. */
    ChannelMeasurement channel (const char* name, float level)
    {
        // The defaults lie inside the bounds tested below, so a test can move one field and
        // attribute the outcome to it.
        ChannelMeasurement r;
        r.present = true;
        r.channelName = name;
        r.displayLufs = level;
        // Same value as displayLufs, so it makes no difference here which of the two is read;
        // bass() sets them apart.
        r.integratedLufs = level;
        r.samplePeakDb = level + 8.0f;
        r.activeRmsDb = level - 4.0f;
        r.crestFactorDb = 12.0f;
        // One seventh is about 0.143, well under the 0.3 of a clash and the 0.38 of the all-clear.
        r.bandFraction.fill (1.0f / 7.0f);
        r.bandDb.fill (level - 10.0f);
        r.stereoCorrelation = 0.8f;
        r.stereoWidth = 0.3f;
        r.dynamicRangeVariance = 3.0f;
        r.decayTimeMs = 250.0f;
        // Far above the range where a channel counts as barely played; 1.9 s still falls into it.
        r.captureSeconds = 10.0f;
        r.validityMask = measured;
        return r;
    }

    /** The bass of the golden report: slot 1. */
    ChannelMeasurement bass()
    {
        auto r = channel ("Bass", -14.0f);
        r.displayLufs = -15.0f;   // the integrated loudness wins
        r.samplePeakDb = -6.0f;
        r.activeRmsDb = -18.0f;
        // Each share is half the one before, except the last, so they add up to 1 and are exact in
        // binary. The printed ties go to the even digit: 12.5 becomes 12% and 6.25 becomes 6.2%.
        r.bandFraction = { 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.015625f };
        r.bandDb = { -20.0f, -23.0f, -26.0f, -29.0f, -32.0f, -35.0f, -38.0f };
        r.transientIndexDb = 2.0f;
        r.wetnessTailDb = -45.0f;
        // Without this flag the tail value is not judged and the SPACE section says so instead of
        // printing -45.0 dB.
        r.wetnessValid = true;
        r.oddEvenRatio = 1.0f;
        r.spectralFlatness = 0.1f;
        r.thdPercent = 3.0f;
        // Anything from 0.3 up lets the Charact line through; the pad leaves this field alone and
        // gets the omitted text.
        r.pitchStabilityCents = 5.0f;
        return r;
    }

    /** A pad that barely played: 1.5 s, nothing vouched for. */
    ChannelMeasurement barelyPlayedPad()
    {
        ChannelMeasurement r;
        r.present = true;
        r.channelName = "Pad";
        r.displayLufs = -30.0f;
        r.integratedLufs = -30.0f;
        // Ten signal samples count as one second, so 1.5 s appears in the report as "only 15
        // signal samples".
        r.captureSeconds = 1.5f;
        return r;
    }

    // Ends in a line feed, so it closes the line it is appended to; a check through hasLine has to
    // cut that character off.
    const char* lowSignalTag =
        " [LOW SIGNAL THIS PASS -- only 15 signal samples; not reliable, re-run over a section where it is active]\n";

    // The average is the plain mean of the decibel values, (-14 - 30) / 2 = -22.0, and the barely
    // played pad counts towards it. A counted stem's row is measured against the mean of the other
    // counted stems, hence +16.0 for Bass against the pad's -30. The pad has no entry in the stem
    // type map, so its row says UNRESOLVED and cites no target.
    const std::string goldenReport =
        "=== FREQUENCY CLASHES ===\n"
        "  No major frequency clashes detected\n"
        "\n"
        "=== DYNAMICS & COMPRESSION ===\n"
        "  Bass: DynRange 12.0 dB (MODERATE (8-15 dB))  |  Variance 3.0 dB (MODERATE (1-4 dB variance))  |  BodyDecay 250 ms (medium body)\n"
        "  Pad:" + std::string (lowSignalTag) +
        "\n"
        "=== SPACE (MEASURED TAIL EVIDENCE) ===\n"
        "  Bass: Tail floor -45.0 dB below hit peak  (light tail energy)\n"
        "  Pad:" + std::string (lowSignalTag) +
        "\n"
        "=== STEREO & PHASE ===\n"
        "  Bass: Width 0.30  Corr 0.80 <Techno|bass|stereo_correlation|0.8|2>\n"
        "  Pad:" + std::string (lowSignalTag) +
        "\n"
        "=== MIX AVERAGE LUFS (precomputed, use directly for HIERARCHY) ===\n"
        "  MIX_AVG_LUFS: -22.0 LUFS\n"
        "  Computed across 2 stems with LUFS > -40 dB.\n"
        "  HIERARCHY delta for any stem = (that stem's LUFS) - -22.0.\n"
        "  Do NOT recompute this average yourself -- use this exact value.\n"
        "\n"
        "=== STEM HIERARCHY (F112, precomputed per-stem deltas + targets) ===\n"
        "  Bass: -14.0 LUFS | delta-from-mix-avg +16.0 dB | stem-type=bass | Techno target [-3.0 to +3.0, ideal +0.0] dB above/below mix avg | STATUS: above range -- lower this stem\n"
        "  Pad: -30.0 LUFS | delta-from-mix-avg -16.0 dB | stem-type=UNRESOLVED (channel name did not match the alias table) | no genre target -- use general training and disclose\n"
        "\n"
        "Use this block for the LEVEL HIERARCHY section of your response.\n"
        "Every stem listed in the block gets its own HIERARCHY line -- not just kick, bass, snare or vocal.\n"
        "The genre-specific target of each stem type is precomputed above: cite it inline, in the bracket\n"
        "format of the existing HIERARCHY example:\n"
        "  HIERARCHY: [<Stem>: <X.X> LUFS (avg-stem delta <+/-Y.Y> dB) vs\n"
        "  Techno target <min> to <max>, ideal <ideal>] <fix-or-confirm>.\n"
        "A stem whose row says 'no genre target -- use general training and disclose' still gets its\n"
        "HIERARCHY line, with an explicit note that general production knowledge is used for that stem type:\n"
        "TONVO has no calibrated target for it on Techno.\n"
        "\n"
        "<masking report>\n"
        "=== FULL CHANNEL DETAIL ===\n"
        "Bass:  [classification: SINGLE_SUSTAINED]\n"
        "  Freq:    Sub 50% (-20.0 dBFS) | Mud 25% (-23.0 dBFS) | Box 12% (-26.0 dBFS) | Mid 6.2% (-29.0 dBFS) | Pres 3.1% (-32.0 dBFS) | Harsh 1.6% (-35.0 dBFS) | Air 1.6% (-38.0 dBFS)\n"
        "  Level:   -14.0 LUFS | RMS -18.0 dBFS | Peak -6.0 dBFS\n"
        "  Dyn:     Range 12.0 dB | Variance 3.0 dB | BodyDecay 250 ms\n"
        "  Stereo:  Width 0.30 | Corr 0.80\n"
        "  Charact: balanced (neutral tonal character) | Flatness 0.10 (moderate harmonic content) | THD: low harmonic richness\n"
        "\n"
        "Pad:  [LOW SIGNAL THIS PASS -- only 15 signal samples; this channel barely played in this capture, so its readings are NOT reliable. EXCLUDE from masking / buildup / phase / stereo / hierarchy / tails. Tell the engineer it did not play enough in this section to assess, and to re-analyze over a part of the track where it is active.]\n"
        "  Freq:    NOT_MEASURED\n"
        "  Level:   LUFS NOT_MEASURED | RMS NOT_MEASURED | Peak NOT_MEASURED\n"
        "  Dyn/Stereo/Tails: [not reliably measured -- channel barely played this pass; EXCLUDE from masking / buildup / phase / stereo / hierarchy / tail judgments and ask the engineer to re-run over a section where it is active]\n"
        "  Charact: [omitted -- percussive/noise content, pitch confidence < 0.3]\n"
        "\n";

    // Bundles the fakes with a default set-up in which Bass, Kick and Lead resolve to a stem type
    // and other names do not. The hierarchy range of -3 to +3 is the same for every genre and
    // type.
    struct FullMixRig : AnalyzeRequestRig
    {
        FullMixRig()
        {
            tolerances.stemTypes = { { "Bass", "bass" }, { "Kick", "kick" }, { "Lead", "vocal" } };
            tolerances.hierarchy = ToleranceRange { -3.0f, 3.0f, 0.0f, true };
        }

        void run()   { runFullMixAnalyze (chat, processor, tolerances, "Techno"); }

        /** The report of the live channels as the rows read them now. */
        std::string report (const juce::String& genre = "Techno") const
        {
            // Builds the rows from the fake's slots alone, so a call neither adds a chat step nor
            // stores a baseline, and can be made before or after run().
            std::vector<FullMixChannelRow> rows;

            for (int slot = 0; slot < 32; ++slot)
            {
                // A copy, because the loudness is overwritten below and the fake's own record has
                // to stay as the test set it.
                auto record = processor.channels[(std::size_t) slot];

                // Both conditions are needed: the master bus record in slot 0 is present without
                // being live, and a live slot may hold an empty record.
                if (! record.present || ! processor.liveSlots[(std::size_t) slot])
                    continue;

                // Integrated loudness replaces the displayed one once it is above -119. At or
                // below that, or as NaN, the comparison fails and displayLufs stays.
                if (record.integratedLufs > -119.0f)
                    record.displayLufs = record.integratedLufs;

                rows.push_back (makeFullMixChannelRow (record, slot));
            }

            return buildFullMixReport (rows, processor.master, processor.maskingReport, genre, tolerances);
        }
    };

    using Steps = std::vector<std::string>;
    using Names = std::vector<std::string>;

    /** Whether the text holds the line (whole, with its line feed). */
    bool hasLine (const std::string& text, const std::string& line)
    {
        // The line feed put in front lets the very first line match as well. The last line matches
        // only if the text ends in a line feed.
        return ("\n" + text).find ("\n" + line + "\n") != std::string::npos;
    }
}

//==============================================================================
TEST (FullMixAnalyze, WithoutALiveReaderTheMasterGoesAlone)
{
    // When the chat takes the evidence path the run ends after that question: no lock, no request,
    // and no legacy prompt counted.
    FullMixRig taken;
    taken.chat.evidencePath = true;
    taken.run();
    EXPECT_EQ (taken.chat.steps, Steps { "askV2 1 -1 analyze" });
    EXPECT_EQ (taken.processor.legacyPrompts, 0);

    // Run with both values, since a single one could not tell an untouched flag from one that is
    // set to the expected value.
    for (const bool splitPending : { false, true })
    {
        FullMixRig rig;
        rig.processor.masterBusInSlotZero();   // present, but no Reader: not a channel
        rig.processor.master.validityMask = ValidLevel | ValidLoudness;
        rig.processor.master.integratedLufs = -11.0f;
        rig.processor.master.genre = "Techno";
        rig.chat.state.fullMixSplitPending = splitPending;
        rig.run();

        // Taken from the same function the notice uses, so this test fixes where the readings
        // appear and not how they are worded.
        const juce::String readings = appendMasterReadings (rig.processor.master, rig.tolerances);
        // The notice goes out before the lock, and the headers and the kind are set before the
        // request starts.
        EXPECT_EQ (rig.chat.steps, (Steps { "askV2 1 -1 analyze",
                                            "notice No active Reader channels detected. Analyzing master bus.\n\n"
                                                + readings.toStdString(),
                                            "lock", "headers -1", "kind master_fallback", "start v2=false" }));
        EXPECT_EQ (rig.chat.body, buildMasterFallbackRequest (rig.processor.master, rig.tolerances));
        EXPECT_EQ (rig.chat.state.fullMixSplitPending, splitPending) << "untouched";
        EXPECT_EQ (rig.processor.legacyPrompts, 1);
        EXPECT_EQ (rig.processor.fullMixSnapshotsStored, 0);
        // The master-only route keeps no channels, so it leaves no base for a later comparison.
        EXPECT_TRUE (rig.chat.state.lastFullMixChannels.empty());
    }
}

TEST (FullMixAnalyze, NoChannelAboveMinus60IsRefusedAndTheChatReleased)
{
    FullMixRig rig;
    // Exactly -60 is still no signal: a channel has to be above the bound, and one such channel
    // would be enough to go on.
    rig.processor.live (2, channel ("Kick", -60.0f)).live (5, channel ("Bass", -75.0f));
    rig.run();

    EXPECT_EQ (rig.chat.steps, (Steps { "askV2 1 -1 analyze",
                                        "notice No audio signal detected on any channel.\n\nPlay your mix during the "
                                        "countdown, then click Analyze again.",
                                        "release" }))
        << "the awaiting flags, the animation and the capture timer are released too";
    // A refused run stores nothing, neither channels nor baseline nor snapshot, so the next run is
    // still treated as the first.
    EXPECT_TRUE (rig.chat.state.lastFullMixChannels.empty());
    EXPECT_EQ (rig.processor.baselineFullMix, "");
    EXPECT_EQ (rig.processor.fullMixSnapshotsStored, 0);
    EXPECT_FALSE (rig.chat.state.fullMixSplitPending);

    // A NaN loudness from a Reader is no signal either.
    FullMixRig nan;
    // Comparisons with NaN are false, so a test for "above -60" rejects it without a special case.
    nan.processor.live (2, channel ("Kick", std::numeric_limits<float>::quiet_NaN()));
    nan.run();
    EXPECT_EQ (nan.chat.steps.back(), "release");
}

TEST (FullMixAnalyze, TheReportReadsEveryChannelInItsSections)
{
    FullMixRig rig;
    // Slots 1 and 6 leave a gap on purpose: the stored channels are looked up by slot number, not
    // by position in the list.
    rig.processor.live (1, bass()).live (6, barelyPlayedPad());
    rig.processor.maskingReport = "<masking report>";
    rig.run();

    EXPECT_EQ (rig.report(), goldenReport);
    EXPECT_EQ (rig.processor.baselineFullMix.toStdString(), goldenReport) << "the first report is the baseline";
    EXPECT_TRUE (rig.content().endsWith (juce::String (goldenReport)));

    // The flags are worked out from the stored channels, in slot order, because the request puts
    // them in front of the report.
    const auto flags = appendStemAntiPatternFlags (rig.chat.state.lastFullMixChannels.at (1), "Bass", "Techno", rig.tolerances)
                     + appendStemAntiPatternFlags (rig.chat.state.lastFullMixChannels.at (6), "Pad", "Techno", rig.tolerances);
    // The blank line between flags and report exists only when there are flags; otherwise the
    // content is the report alone.
    EXPECT_EQ (rig.content().toStdString(), flags.empty() ? goldenReport : flags + "\n" + goldenReport);

    EXPECT_EQ (rig.chat.steps, (Steps { "askV2 1 -1 analyze", "lock", "headers -1", "kind analyze", "start v2=false" }));
    EXPECT_TRUE (rig.chat.state.fullMixSplitPending);
    EXPECT_EQ (rig.chat.state.fullMixChannelNames, (std::vector<juce::String> { "Bass", "Pad" }));
    EXPECT_FALSE (rig.chat.state.fullMixAllClear) << "the bass holds half its energy in the sub";
    EXPECT_EQ (rig.processor.fullMixSnapshotsStored, 1);
    EXPECT_EQ (rig.chat.state.lastAnalyzeMessageIndex, 0);

    ASSERT_EQ (rig.chat.state.lastFullMixChannels.size(), 2u);
    // The record said -15 for display and -14 integrated. Storing the replaced value keeps later
    // comparisons on the same loudness the report printed.
    EXPECT_EQ (rig.chat.state.lastFullMixChannels.at (1).displayLufs, -14.0f) << "stored with the integrated loudness";
}

TEST (FullMixAnalyze, TwoChannelsOverThirtyPercentInABandClash)
{
    FullMixRig rig;
    auto kick = channel ("Kick", -10.0f);
    auto bassLine = channel ("Bass", -12.0f);
    auto sub = channel ("Sub", -14.0f);
    auto quiet = channel ("Rumble", -30.0f);
    kick.bandFraction[0] = 0.35f;
    bassLine.bandFraction[0] = 0.35f;
    // Exactly at the bound, which does not count. As a float 0.3 is slightly more than 0.3 as a
    // double, so this case would clash if the bound were compared in double precision.
    sub.bandFraction[0] = 0.3f;
    // The largest share of all, so that only its short capture time can keep it out of the clash
    // line.
    quiet.bandFraction[0] = 0.9f;
    quiet.captureSeconds = 1.9f;   // barely played: not part of a clash
    rig.processor.live (0, kick).live (1, bassLine).live (2, sub).live (3, quiet);

    const auto report = rig.report();
    EXPECT_TRUE (hasLine (report, "  Sub (20-80Hz): Kick (35%) + Bass (35%) -- CLASH")) << report;
    EXPECT_FALSE (report.find ("No major frequency clashes") != std::string::npos);

    // With Kick alone over the bound there is nothing to clash with, so the section falls back to
    // its one-line answer.
    auto alone = FullMixRig();
    alone.processor.live (0, kick).live (2, sub);
    EXPECT_TRUE (hasLine (alone.report(), "  No major frequency clashes detected"));
}

TEST (FullMixAnalyze, QuietAndShortChannelsAreMarkedAndCountedByTheirBounds)
{
    FullMixRig rig;
    auto pad = channel ("Pad", -30.0f);
    pad.captureSeconds = 1.5f;
    // At -55 a channel is silent, while 0.1 dB more makes the FX return active though still too
    // quiet for the average.
    auto silent = channel ("Lead", -55.0f);
    auto fxReturn = channel ("Verb Return", -54.9f);
    rig.processor.live (0, channel ("Kick", -10.0f)).live (1, pad).live (2, silent).live (3, fxReturn);

    const auto report = rig.report();
    // The length minus one drops the tag's line feed, since hasLine adds its own.
    EXPECT_TRUE (hasLine (report, "  Pad:" + std::string (lowSignalTag, std::strlen (lowSignalTag) - 1)));
    EXPECT_NE (report.find ("channel barely played this pass"), std::string::npos);
    EXPECT_TRUE (hasLine (report, "  Lead: [INACTIVE THIS PASS -- no signal; not measured, re-run over a section where it plays]"));
    EXPECT_NE (report.find ("Lead:  [SILENT -- NO SIGNAL IN CAPTURE WINDOW"), std::string::npos);
    EXPECT_NE (report.find ("channel had no signal this pass"), std::string::npos);

    // -55 is in no count and has no hierarchy row; -54.9 is excluded and has one.
    EXPECT_TRUE (hasLine (report, "  Computed across 2 stems with LUFS > -40 dB."));
    EXPECT_TRUE (hasLine (report, "  Excluded: 1 stem(s) below -40 LUFS (quiet FX returns, reverb sends, ambient channels) -- these are"));
    EXPECT_EQ (report.find ("  Lead: -55.0 LUFS"), std::string::npos);
    // Kick at -10 and Pad at -30 average to -20. The return is not part of that average, so its
    // delta is taken from it directly: -54.9 + 20 = -34.9.
    EXPECT_NE (report.find ("  Verb Return: -54.9 LUFS | delta-from-mix-avg -34.9 dB"), std::string::npos) << report;
}

TEST (FullMixAnalyze, TheMixAverageAndEachStemsDeltaArePrecomputed)
{
    FullMixRig rig;
    // The three average to -14, but each delta leaves the stem itself out: Kick is -10 against the
    // mean of -12 and -20, which is -16, and gets +6.0. Bass gets -12 + 15 = +3.0 and Lead -20 +
    // 11 = -9.0.
    rig.processor.live (0, channel ("Kick", -10.0f)).live (1, channel ("Bass", -12.0f)).live (2, channel ("Lead", -20.0f));

    const auto report = rig.report();
    EXPECT_TRUE (hasLine (report, "  MIX_AVG_LUFS: -14.0 LUFS"));
    EXPECT_TRUE (hasLine (report, "  HIERARCHY delta for any stem = (that stem's LUFS) - -14.0."));
    EXPECT_NE (report.find ("  Kick: -10.0 LUFS | delta-from-mix-avg +6.0 dB | stem-type=kick"), std::string::npos);
    EXPECT_NE (report.find ("  Bass: -12.0 LUFS | delta-from-mix-avg +3.0 dB | stem-type=bass"), std::string::npos);
    EXPECT_NE (report.find ("  Lead: -20.0 LUFS | delta-from-mix-avg -9.0 dB | stem-type=vocal"), std::string::npos);

    // One stem above -40 and one at -50: the first against the average (itself), the
    // second its difference to the first.
    FullMixRig two;
    // Bass is below -40 and so not counted, which leaves Kick without another stem to compare
    // with; its delta is then 0.0.
    two.processor.live (0, channel ("Kick", -10.0f)).live (1, channel ("Bass", -50.0f));
    const auto pair = two.report();
    EXPECT_NE (pair.find ("  Kick: -10.0 LUFS | delta-from-mix-avg +0.0 dB"), std::string::npos);
    EXPECT_NE (pair.find ("  Bass: -50.0 LUFS | delta-from-mix-avg -40.0 dB"), std::string::npos);

    // The status allows half a dB past either edge of the range -2 to +2.
    struct Case { float lead; const char* status; };
    // With Kick at -10 as the only other stem the delta is lead + 10. So -12.5 gives -2.5, just
    // inside the widened edge, and -12.6 gives -2.6, outside it.
    const Case cases[] {
        { -12.5f, " | STATUS: in range" },
        { -12.6f, " | STATUS: below range -- raise this stem" },
        { -7.5f, " | STATUS: in range" },
        { -7.4f, " | STATUS: above range -- lower this stem" },
    };

    for (const auto& c : cases)
    {
        FullMixRig ranged;
        ranged.tolerances.hierarchy = ToleranceRange { -2.0f, 2.0f, 0.0f, true };
        ranged.processor.live (0, channel ("Lead", c.lead)).live (1, channel ("Kick", -10.0f));
        const auto text = ranged.report();
        // Earlier sections also have lines starting with "  Lead: ", so the search begins at the
        // hierarchy heading.
        const auto row = text.find ("  Lead: ", text.find ("=== STEM HIERARCHY"));
        ASSERT_NE (row, std::string::npos);
        const auto line = text.substr (row, text.find ('\n', row) - row);
        // Compares the end of the line, which also proves that nothing follows the status.
        EXPECT_TRUE (line.ends_with (std::string ("Techno target [-2.0 to +2.0, ideal +0.0] dB above/below mix avg") + c.status))
            << line;
    }

    FullMixRig noRule;
    // A default range means that the genre has no rule: the row keeps its delta and its stem type
    // but loses target and status.
    noRule.tolerances.hierarchy = {};
    noRule.processor.live (0, channel ("Kick", -10.0f));
    EXPECT_NE (noRule.report().find ("  Kick: -10.0 LUFS | delta-from-mix-avg +0.0 dB | stem-type=kick | Techno has no "
                                     "stem_hierarchy_db rule for this type -- use general training and disclose\n"),
               std::string::npos);
}

TEST (FullMixAnalyze, ChannelsAreClassifiedByNameAndStemType)
{
    struct Case { const char* name; const char* stemType; const char* expected; };
    // The stem type is looked at first: without one even "Drum Bus" is UNKNOWN. With one, a bus,
    // stack or loop name outweighs a single-source type such as kick or vocal. A name that is just
    // "fx" counts as a bus under the synth type, while "FX 2" gets there through its own fx type.
    const Case cases[] {
        { "Drum Bus", "kick", "MULTI_BUS" },
        { "Drum Bus", "vocal", "MULTI_BUS" },
        { "FX 2", "fx", "MULTI_BUS" },
        { "FX 2", "", "UNKNOWN" },
        { "Drum Bus", "", "UNKNOWN" },
        { "fx", "synth", "MULTI_BUS" },
        { "Vocal Stack", "vocal", "MULTI_BUS" },
        { "Choir", "choir", "MULTI_BUS" },
        { "Perc Loop", "percussion", "MULTI_BUS" },
        { "Congas", "percussion", "SINGLE_PERCUSSIVE" },
        { "Tamb", "percussion", "SINGLE_PERCUSSIVE" },
        { "Claps Bus", "percussion", "MULTI_BUS" },
        { "Kick", "kick", "SINGLE_PERCUSSIVE" },
        { "Lead", "vocal", "SINGLE_SUSTAINED" },
    };

    for (const auto& c : cases)
        EXPECT_STREQ (classifyFullMixRow (c.name, c.stemType), c.expected) << c.name << " / " << c.stemType;

    FullMixRig rig;
    // Repeats two of the table's outcomes through the whole report, where the type comes from the
    // tolerances by channel name.
    rig.tolerances.stemTypes["Drum Bus"] = "kick";
    rig.processor.live (0, channel ("Drum Bus", -12.0f)).live (1, channel ("Mystery", -12.0f));
    const auto report = rig.report();
    EXPECT_TRUE (hasLine (report, "Drum Bus:  [classification: MULTI_BUS]"));
    EXPECT_TRUE (hasLine (report, "Mystery:  [classification: UNKNOWN]"));
}

TEST (FullMixAnalyze, TheCharacterLineNeedsAPitchReading)
{
    struct Case { float pitchReading; float thd; const char* line; };
    // The first case has a high THD to show that the pitch bound drops the entire line. The bound
    // of 0.3 is inclusive, whereas THD has to exceed 0.5 before its words are added.
    const Case cases[] {
        { 0.29f, 40.0f, "  Charact: [omitted -- percussive/noise content, pitch confidence < 0.3]" },
        { 0.3f, 0.5f, "  Charact: balanced (neutral tonal character) | Flatness 0.50 (noise-like/very complex)" },
        { 0.3f, 0.51f, "  Charact: balanced (neutral tonal character) | Flatness 0.50 (noise-like/very complex) | THD: minimal harmonics (clean / processed signal)" },
    };

    for (const auto& c : cases)
    {
        FullMixRig rig;
        auto lead = channel ("Lead", -12.0f);
        // The reading compared with 0.3 is this field, whatever its name says; the mask from
        // channel() has no pitch bit.
        lead.pitchStabilityCents = c.pitchReading;
        lead.thdPercent = c.thd;
        lead.spectralFlatness = 0.5f;
        rig.processor.live (0, lead);
        EXPECT_TRUE (hasLine (rig.report(), c.line)) << rig.report();
    }

    // A percussive channel's THD words carry its note.
    FullMixRig kick;
    auto hit = channel ("Kick", -12.0f);
    hit.pitchStabilityCents = 3.0f;
    hit.thdPercent = 30.0f;
    hit.transientIndexDb = 8.0f;
    kick.processor.live (0, hit);
    // The trailing line feed in the searched text makes sure that the note ends the line.
    EXPECT_NE (kick.report().find ("| THD: high harmonic richness (natural for punchy/percussive sources -- not a saturation issue)\n"),
               std::string::npos);
}

TEST (FullMixAnalyze, StereoAndTailsAreFlaggedAcrossChannels)
{
    FullMixRig rig;
    auto wide = channel ("Lead", -12.0f);
    // Just below 0.3, which marks the row with *** and adds the warning for the whole section.
    wide.stereoCorrelation = 0.29f;
    // The two sections treat the bit differently: STEREO & PHASE prints and judges the values,
    // while the channel detail shows NOT_MEASURED for the same channel.
    wide.validityMask &= ~ValidStereo;   // printed all the same
    auto wet = channel ("Kick", -12.0f);
    wet.wetnessValid = true;
    // Classed as moderate, and together with the -20 of Bass it makes the two channels named in
    // the accumulation warning. The light tail of -45 in the golden report raises none.
    wet.wetnessTailDb = -37.9f;
    auto wetter = channel ("Bass", -12.0f);
    wetter.wetnessValid = true;
    wetter.wetnessTailDb = -20.0f;
    rig.processor.live (0, wide).live (1, wet).live (2, wetter);

    const auto report = rig.report();
    EXPECT_TRUE (hasLine (report, "  Lead: Width 0.30  Corr 0.29 <Techno|vocal|stereo_correlation|0.29|2> ***"));
    EXPECT_TRUE (hasLine (report, "  *** ONE OR MORE CHANNELS HAVE MONO COMPATIBILITY OR PHASE ISSUES ***"));
    EXPECT_TRUE (hasLine (report, "  Lead: wetness not judged (sustained source or too few gaps)"));
    EXPECT_TRUE (hasLine (report, "  Kick: Tail floor -37.9 dB below hit peak  (moderate tail energy)"));
    EXPECT_TRUE (hasLine (report, "  Bass: Tail floor -20.0 dB below hit peak  (strong sustained tail)"));
    EXPECT_NE (report.find ("  *** TAIL ACCUMULATION: 2 channels with measured strong/moderate tails"), std::string::npos);
    EXPECT_TRUE (hasLine (report, "Lead:  [classification: SINGLE_SUSTAINED]"));
    EXPECT_TRUE (hasLine (report, "  Stereo:  Width NOT_MEASURED | Corr NOT_MEASURED"));

    // A sustained low note reads as a note, not as reverb.
    FullMixRig held;
    auto sub = channel ("Bass", -12.0f);
    // Sub and Mud add up to 0.56, just over the 0.55 from which this long decay is read as a held
    // note.
    sub.bandFraction = { 0.3f, 0.26f, 0.1f, 0.1f, 0.1f, 0.1f, 0.04f };
    sub.dynamicRangeVariance = 1.5f;
    sub.decayTimeMs = 1234.5f;
    held.processor.live (0, sub);
    EXPECT_NE (held.report().find ("  |  BodyDecay 1234.5 ms (sustained note -- not reverb)\n"), std::string::npos);
}

TEST (FullMixAnalyze, TheMasterBandVerdictsNeedTheMastersBands)
{
    FullMixRig rig;
    rig.processor.live (0, channel ("Kick", -12.0f));
    // Values without their validity bit: the verdict section has to stay out although the numbers
    // are there.
    rig.processor.master.bandDb = { -20.0f, -21.0f, -22.0f, -23.0f, -24.0f, -25.0f, -26.0f };
    rig.processor.master.activeRmsDb = -15.0f;
    EXPECT_EQ (rig.report().find ("MASTER-BUS BAND BALANCE"), std::string::npos);

    rig.processor.master.validityMask = ValidBands;
    // The echoed arguments show that the section asks with "master" as stem type and the master's
    // active RMS, -15, as reference level.
    EXPECT_NE (rig.report().find ("=== MASTER-BUS BAND BALANCE VERDICTS (F81c, AUTHORITATIVE) ===\n"
                                  "<band balance Techno|master|-15|-20 -21 -22 -23 -24 -25 -26>\n"
                                  "These verdicts are the AUTHORITATIVE source for MASTER-BUS tonal\n"),
               std::string::npos);
    EXPECT_NE (rig.report().find ("sound, and what to do about it.\n\n<masking report>\n"), std::string::npos);
}

TEST (FullMixAnalyze, ARunSendsTheBaselineFirstAndThenWhatChanged)
{
    FullMixRig rig;
    // A baseline saved before the first run is quoted in that run's request, and storing does not
    // overwrite it.
    rig.processor.baselineFullMix = "<first report>";
    // Without a type, Lead is still listed and sends an empty string, which keeps channels and
    // channel_types aligned by index.
    rig.tolerances.stemTypes.erase ("Lead");
    rig.processor.live (0, channel ("Kick", -10.0f)).live (3, channel ("Lead", -14.0f));
    rig.run();

    EXPECT_EQ (rig.slotNames(), (Names { "channels", "channel_types", "active", "baseline" }));
    EXPECT_TRUE (rig.chat.body.contains ("\"slots\":{\"channels\":[\"Kick\",\"Lead\"],\"channel_types\":[\"kick\",\"\"],"))
        << rig.chat.body;
    EXPECT_EQ (rig.slot ("active"), "Kick, Lead");
    EXPECT_EQ (rig.slot ("baseline"), "\n\nBASELINE (the engineer's FIRST Full-Mix Analyze ever, restored from saved "
                                      "project state -- they are reopening after a previous session):\n<first report>");
    EXPECT_EQ (rig.processor.baselineFullMix, "<first report>") << "a saved baseline is kept";

    // The next run, nothing moved beyond its threshold.
    rig.chat.state.previousFullMixAnswer = juce::String::repeatedString ("a", 901);
    // The chat keeps its steps from run to run, so they are cleared before the second one.
    rig.chat.steps.clear();
    rig.run();

    // The baseline is sent only on the first run; from the second on, the previous answer and the
    // changes take its place.
    EXPECT_EQ (rig.slotNames(), (Names { "channels", "channel_types", "active", "prev", "delta" }));
    EXPECT_EQ (rig.slot ("prev"), "\n\nPREVIOUS FULL MIX ANALYSIS (what TONVO told the engineer last time -- this is "
                                  "a NEW pass after they made changes):\n"
                                      + juce::String::repeatedString ("a", 900) + " [...]");
    EXPECT_EQ (rig.slot ("delta"),
               "\n\nCHANGES SINCE LAST ANALYZE: No significant measurement changes detected on any channel.\n");

    // And once the kick got louder, its mud band cut and its width moved: its lines alone.
    auto louder = channel ("Kick", -10.0f);
    // Only the integrated loudness moves while displayLufs stays at -10, so the LUFS line shows
    // which one is compared.
    louder.integratedLufs = -9.5f;
    louder.samplePeakDb = -1.5f;
    louder.bandDb[1] = -20.5f;
    // The 0.03 is enough to be listed, yet the line prints one decimal, so it reads 0.3 -> 0.3
    // (+0.0).
    louder.stereoWidth = 0.33f;
    rig.processor.live (0, louder);
    // The slot stays marked live, so this also covers a live slot whose record is no longer
    // present.
    rig.processor.channels[3].present = false;   // the Lead's Reader went away
    rig.run();

    // Compared with the run before, not with the baseline. Peak started at -10 + 8 = -2.0, and the
    // bands that did not move are left out.
    EXPECT_EQ (rig.slot ("delta"), "\n\nCHANGES SINCE LAST ANALYZE:\nKick:\n"
                                   "  LUFS: -10.0 -> -9.5 LUFS (+0.5)\n"
                                   "  Peak: -2.0 -> -1.5 dBFS (+0.5)\n"
                                   "  Width: 0.3 -> 0.3 (+0.0)\n"
                                   "  Mud: -20.0 -> -20.5 dBFS (-0.5)  [CHANGED -- band cut -0.5 dB]\n");
    EXPECT_EQ (rig.slots()["channels"].size(), 1);
    EXPECT_EQ (rig.chat.state.lastFullMixChannels.count (3), 0u) << "a channel no longer live is not kept";
}

TEST (FullMixAnalyze, ClippingChannelsAndTheCleanFlagFollowTheRows)
{
    FullMixRig rig;
    auto kick = channel ("Kick", -8.0f);
    kick.clipping = true;
    auto snare = channel ("Snare", -9.0f);
    snare.clipping = true;
    rig.processor.live (0, kick).live (1, snare).live (2, channel ("Lead", -12.0f));
    rig.run();
    // The names are joined in slot order, and Lead is missing because its record does not clip.
    EXPECT_EQ (rig.slot ("clipping"), "Kick, Snare");
    EXPECT_TRUE (rig.content().contains ("  *** CLIPPING ***\n"));
    EXPECT_FALSE (rig.chat.state.fullMixAllClear);

    FullMixRig clean;
    clean.processor.live (0, channel ("Kick", -8.0f)).live (1, channel ("Lead", -12.0f));
    clean.run();
    EXPECT_TRUE (clean.chat.state.fullMixAllClear);
    // With no clipping channel the slot reads back as empty text.
    EXPECT_EQ (clean.slot ("clipping"), "");
}

TEST (FullMixAnalyze, TheAllClearNeedsEveryChannelWithinItsBounds)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change) (ChannelMeasurement&);
        bool clear;
    };

    // Each pair puts a value on its bound and one just past it. The bounds belong to the clear
    // side: up to 0.38 for a share, from 0.2 for the correlation, up to 0.5 for the flatness.
    const Case cases[] {
        { "a band share of exactly 0.38", [] (ChannelMeasurement& r) { r.bandFraction[0] = 0.38f; }, true },
        { "a band share of 0.39", [] (ChannelMeasurement& r) { r.bandFraction[0] = 0.39f; }, false },
        { "a correlation of exactly 0.2", [] (ChannelMeasurement& r) { r.stereoCorrelation = 0.2f; }, true },
        { "a correlation of 0.19", [] (ChannelMeasurement& r) { r.stereoCorrelation = 0.19f; }, false },
        { "a flatness of exactly 0.5", [] (ChannelMeasurement& r) { r.spectralFlatness = 0.5f; }, true },
        { "a flatness of 0.51", [] (ChannelMeasurement& r) { r.spectralFlatness = 0.51f; }, false },
    };

    for (const auto& c : cases)
    {
        FullMixRig rig;
        auto lead = channel ("Lead", -12.0f);
        c.change (lead);
        // Kick stays unchanged, so one channel out of bounds is enough to lose the all-clear for
        // the mix.
        rig.processor.live (0, channel ("Kick", -8.0f)).live (1, lead);
        rig.run();
        EXPECT_EQ (rig.chat.state.fullMixAllClear, c.clear) << c.what;
    }
}

TEST (FullMixAnalyze, AHeldLowNoteAndAPhaseRiskStartAboveAndBelowTheirBounds)
{
    // Sub and Mud at 0.52 together: not more than 0.55, so the body is classed as usual.
    FullMixRig rig;
    auto bass = channel ("Bass", -12.0f);
    // Variance and decay equal those of the held note tested earlier; only the low share differs,
    // 0.52 instead of 0.56, so it alone changes the wording.
    bass.bandFraction = { 0.3f, 0.22f, 0.1f, 0.1f, 0.1f, 0.1f, 0.08f };
    bass.dynamicRangeVariance = 1.5f;
    bass.decayTimeMs = 1234.5f;
    // A correlation of exactly 0.3 is no risk yet.
    auto lead = channel ("Lead", -12.0f);
    lead.stereoCorrelation = 0.3f;
    rig.processor.live (0, bass).live (1, lead);

    const auto report = rig.report();
    EXPECT_NE (report.find ("  |  BodyDecay 1234.5 ms (very long / sustained)\n"), std::string::npos) << report;
    EXPECT_TRUE (hasLine (report, "  Lead: Width 0.30  Corr 0.30 <Techno|vocal|stereo_correlation|0.3|2>"));
    EXPECT_EQ (report.find ("ONE OR MORE CHANNELS HAVE MONO COMPATIBILITY OR PHASE ISSUES"), std::string::npos);
}

TEST (FullMixAnalyze, ABodyDecayChangeNeedsTheDecayBitOnBothSides)
{
    FullMixRig rig;
    auto kick = channel ("Kick", -10.0f);
    // This first run stores a valid decay of 250 ms, the base for the first step below.
    rig.processor.live (0, kick);
    rig.run();

    struct Step
    {
        float decayMs;
        bool valid;
        const char* delta;
    };

    // Every run becomes the base for the next, even one without the bit. So 250 to 260 fails on
    // the new side, 260 to 270 on the old side, and only 270 to 280 has both bits and is reported.
    const Step steps[] {
        { 260.0f, false, "\n\nCHANGES SINCE LAST ANALYZE: No significant measurement changes detected on any channel.\n" },
        { 270.0f, true, "\n\nCHANGES SINCE LAST ANALYZE: No significant measurement changes detected on any channel.\n" },
        { 280.0f, true, "\n\nCHANGES SINCE LAST ANALYZE:\nKick:\n  BodyDecay: 270.0 -> 280.0 ms (+10.0)\n" },
    };

    for (const auto& step : steps)
    {
        kick.decayTimeMs = step.decayMs;
        // Clears just the decay bit, so that no other reading can add a line to the list of
        // changes.
        kick.validityMask = step.valid ? measured : measured & ~ValidDecay;
        rig.processor.live (0, kick);
        rig.run();
        EXPECT_EQ (rig.slot ("delta"), step.delta) << step.decayMs;
    }
}
