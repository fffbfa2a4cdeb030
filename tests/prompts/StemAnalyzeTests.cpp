/*
 * Drives the single-channel Analyze request through a rig of fakes and checks what it leaves
 * behind: the ordered chat steps, the JSON body, and the state kept in the chat and the processor.
 * Most tests start from one fully measured vocal record and change a field or two, so a differing
 * result points at that field. Some go through the whole run, from evidence path and refusals to
 * report, stored record and start. Others call the report builder directly, with no gates and no
 * stored state. Expected texts are literal, so a wording change in the prompt has to be repeated
 * here.
 */
#include "prompts/AntiPatternFlags.h"
#include "prompts/ChangeLines.h"
#include "prompts/LanguageTexts.h"
#include "prompts/StemAnalyze.h"
#include "tests/prompts/AnalyzeRequestRig.h"

#include <gtest/gtest.h>

#include <limits>

using tonvo::processor::ChannelMeasurement;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidDecay;
using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidPitch;
using tonvo::analyzer::ValidResonance;
using tonvo::analyzer::ValidResonance2;
using tonvo::analyzer::ValidSpectralFlatness;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidThd;
using tonvo::analyzer::ValidTransient;
using tonvo::analyzer::ValidWetness;

using namespace tonvo::prompts;
using tonvo::test::AnalyzeRequestRig;
using tonvo::test::EchoPromptTolerances;

namespace
{
    // The five measurements a capture must have. The refusal cases clear one of these bits at a
    // time; a bit outside the set, such as ValidStereo, only turns its own lines into
    // NOT_MEASURED.
    constexpr std::uint64_t foundation = ValidLevel | ValidLoudness | ValidBands | ValidDynamics | ValidTransient;

    // The refusal texts are compared whole, behind the "notice " prefix that the recording chat
    // puts before them.
    constexpr const char* noLiveSignal =
        "No live signal on this channel yet. Start playback so the TONVO Reader on that track has audio to analyse, "
        "then try again.";
    constexpr const char* silentCapture =
        "This channel stayed effectively silent for the capture window: almost no measurable audio reached the "
        "Reader while TONVO was listening. Play the part so the channel is audible during the capture and click "
        "Analyze again.";
    constexpr const char* incompleteCapture =
        "The Reader capture is incomplete: one or more foundational V2 measurements (level, loudness, spectrum, "
        "dynamics or transients) did not become valid. Play an audible section for a few seconds and Analyze again. "
        "Optional metrics will be reported as NOT_MEASURED rather than guessed.";
    constexpr const char* noKey = "API key not set. Add your OpenAI key in settings.";

    /** A lead vocal measured on everything the report prints. */
    ChannelMeasurement leadVox()
    {
        // The values are chosen so that similar fields can be told apart in the printed report, so
        // changing one usually means changing leadVoxReport as well.
        ChannelMeasurement r;
        r.present = true;
        r.channelName = "Lead Vox";
        // Differs from the integrated loudness on purpose: the report prints -16.0, which shows
        // that the integrated value replaced this one.
        r.displayLufs = -20.0f;
        r.integratedLufs = -16.0f;
        r.samplePeakDb = -4.0f;
        r.activeRmsDb = -19.0f;
        // Not the difference of the two levels above, which would be -4 - (-19) = 15. The report
        // prints 12.0, so its peak-RMS line comes from this field.
        r.crestFactorDb = 12.0f;
        // Sixteenths that add up to exactly 1. The printed percentages are cut, not rounded:
        // 0.1875 is 18.75 % and appears as 18%, 0.125 appears as 12%.
        r.bandFraction = { 0.0625f, 0.25f, 0.125f, 0.25f, 0.1875f, 0.0625f, 0.0625f };
        r.bandDb = { -40.0f, -25.0f, -26.0f, -22.0f, -24.0f, -30.0f, -33.0f };
        r.stereoCorrelation = 0.95f;
        r.stereoWidth = 0.2f;
        r.transientIndexDb = 4.5f;
        r.decayTimeMs = 120.0f;
        r.dynamicRangeVariance = 5.0f;
        r.thdPercent = 12.0f;
        r.oddEvenRatio = 2.0f;
        r.spectralFlatness = 0.05f;
        r.pitchHz = 220.0f;
        r.resonance1Hz = 2500.0f;
        r.resonance1Db = 7.5f;
        r.resonance1Q = 4.0f;
        r.resonance2Hz = 4000.0f;   // qualifies, but its bit is clear
        r.resonance2Db = 9.0f;
        r.resonance2Q = 2.0f;
        r.wetnessTailDb = -30.0f;
        r.wetnessValid = true;
        r.captureSeconds = 12.0f;
        // ValidResonance2 is left out although the second peak has good values, so the expected
        // report lists Peak 1 alone: the bit decides, not the number.
        r.validityMask = foundation | ValidStereo | ValidDecay | ValidPitch | ValidThd | ValidSpectralFlatness
                       | ValidResonance | ValidWetness;
        return r;
    }

    // The exact report for leadVox() with type "vocal" and genre "Pop". The parts in angle
    // brackets stand where tolerance text goes and show the genre, type and measured values that
    // were handed over for it.
    const std::string leadVoxReport =
        "V2 EVIDENCE CONTRACT: only measurements with a valid V11 bit may be interpreted. NOT_MEASURED is unavailable evidence; never replace it with zero or infer a numeric claim.\n"
        "Current measurements for Lead Vox:\n"
        "\n[SPECTRAL BALANCE]\n"
        "  Sub (20-80 Hz):          6%  (-40.0 dBFS)\n"
        "  Mud (80-300 Hz):         25%  (-25.0 dBFS)\n"
        "  Box (300-600 Hz):        12%  (-26.0 dBFS)\n"
        "  Mid (600 Hz-2 kHz):      25%  (-22.0 dBFS)\n"
        "  Presence (2-5 kHz):      18%  (-24.0 dBFS)\n"
        "  Harsh (5-8 kHz):         6%  (-30.0 dBFS)\n"
        "  Air (above 8 kHz):       6%  (-33.0 dBFS)\n"
        "<band balance Pop|vocal|-19|-40 -25 -26 -22 -24 -30 -33>\n"
        "  Level:                            -16.0 LUFS  (moderate mix level -- normal for most stems)\n"
        "\n[DYNAMICS]\n"
        "  Dynamic range variance:           5.0 dB  (local crest variability -- NOT CALIBRATED, and not an amount of compression)\n"
        "  Dynamic range (peak-RMS):         12.0 dB  (MODERATE (8-15 dB); sustained tonal sources sit at 3-6 dB NATURALLY -- never call a sine, pad or organ 'limited' or 'brickwalled' from crest alone)\n"
        "\n[TRANSIENTS]\n"
        "  Transient character:              4.5  (envelope duty-cycle descriptor -- NOT CALIBRATED, and not a measure of attack or punch) <Pop|vocal|transient_index|4.5|1>\n"
        "  TailLength (body ring):           120 ms  (medium body) <Pop|vocal|decay_ms|120|0>\n"
        "\n[STEREO FIELD]\n"
        "  Correlation:                      0.95  (near-mono) <Pop|vocal|stereo_correlation|0.95|2>\n"
        "  Width:                            0.20  (narrow) <Pop|vocal|stereo_width|0.2|2>\n"
        "  NOTE: near-mono correlation is correct for kick drums, bass, sub, and other intentionally mono sources. Do NOT flag this as a stereo issue.\n"
        "\n[HARMONIC CONTENT]\n"
        "  Clipping detected:                no\n"
        "  Harmonic character:               lightly saturated / natural overtones  (odd-harmonic leaning: edgier)  -- QUALITATIVE ONLY: never cite a THD percentage or call this distortion\n"
        "  Harmonic character:               mild odd lean (slightly edgy tone)\n"
        "  Spectral flatness:                0.05  (tonal (few harmonics -- synth lead or clean DI))\n"
        "  Fundamental:                      A3 (220 Hz)\n"
        "\n[RESONANCES]\n"
        "  Peak 1:                           2500 Hz  +7.5 dB, Q 4.0  [narrow peak -- candidate for surgical bell cut]\n"
        "\n[SPACE & TIME]\n"
        "  Delay / echo:                     NOT_MEASURED (requires validated delay detector; do not infer from zero)\n"
        "  Tail floor between hits:          -30.0 dB below hit peak  (moderate tail energy between hits -- an audible tail, release or bleed is present)\n";

    struct StemRig : AnalyzeRequestRig
    {
        // Zero-based. It indexes the channels, the baselines and the frozen records alike, while
        // names shown to the user count from one.
        static constexpr int chip = 3;

        StemRig()
        {
            processor.live (chip, leadVox());
            // The stem type is looked up by channel name. A channel not entered here, such as
            // "Kick" further down, is reported with an empty type.
            tolerances.stemTypes["Lead Vox"] = "vocal";
        }

        // A reference into the fake processor, so a change made through it is what the next run
        // reads. The copy the chat stored in an earlier run stays as it was.
        ChannelMeasurement& record()   { return processor.channels[(std::size_t) chip]; }

        void run (int analysed = chip) { runStemAnalyze (chat, processor, tolerances, analysed, "Pop"); }
    };

    using Steps = std::vector<std::string>;
    using Names = std::vector<std::string>;
}

//==============================================================================
TEST (StemAnalyze, CapturesThatCannotBeJudgedAreRefusedAndLeaveTheChatAtRest)
{
    // Each case starts from a channel that would be analysed and breaks one condition, or sits
    // just inside a limit.
    struct Case
    {
        const char* label;
        // A plain function pointer is enough because the lambdas capture nothing; they get the
        // whole rig since one case changes the processor's key and not the record.
        void (*change) (StemRig&);
        const char* refusal;   ///< nullptr: analysed
    };

    // The limits are tested from both sides: a peak of -90 dB is silent and -89.9 is not, 0.2 s is
    // too short and 0.25 s is enough. The NaN length must be refused too. Comparisons with NaN are
    // false, so a check written as "refuse if shorter" would let it through, while "accept if long
    // enough" stops it.
    const Case cases[] {
        { "live flag clear", [] (StemRig& r) { r.record().present = false; }, noLiveSignal },
        { "0.2 s", [] (StemRig& r) { r.record().captureSeconds = 0.2f; }, silentCapture },
        { "peak exactly -90", [] (StemRig& r) { r.record().samplePeakDb = -90.0f; }, silentCapture },
        { "NaN length", [] (StemRig& r) { r.record().captureSeconds = std::numeric_limits<float>::quiet_NaN(); }, silentCapture },
        { "peak -89.9 over 0.25 s", [] (StemRig& r) { r.record().samplePeakDb = -89.9f; r.record().captureSeconds = 0.25f; }, nullptr },
        { "only ValidTransient missing", [] (StemRig& r) { r.record().validityMask &= ~ValidTransient; }, incompleteCapture },
        { "only ValidLevel missing", [] (StemRig& r) { r.record().validityMask &= ~ValidLevel; }, incompleteCapture },
        { "only ValidStereo missing", [] (StemRig& r) { r.record().validityMask &= ~ValidStereo; }, nullptr },
        { "no key", [] (StemRig& r) { r.processor.apiKey = {}; }, noKey },
    };

    for (const auto& c : cases)
    {
        // A new rig for each case, because an analysed case stores a record and a baseline that
        // would hide what a later refusal leaves behind.
        StemRig rig;
        c.change (rig);
        // Leftovers of an earlier request are planted first. With default values the checks for a
        // cleared state below would pass even if the refusal reset nothing.
        rig.chat.state.fullMixSplitPending = true;
        rig.chat.state.pendingStemName = "Earlier";
        rig.chat.state.pendingStemChip = 7;
        rig.run();

        // Counted for refused and analysed captures alike: the count is taken once the evidence
        // path has declined, before the capture is judged.
        EXPECT_EQ (rig.processor.legacyPrompts, 1) << c.label;

        if (c.refusal == nullptr)
        {
            EXPECT_TRUE (rig.sent()) << c.label;
            continue;
        }

        // The three steps are the whole refusal. There is no "lock", so the chat was not yet
        // locked for a request, and "release" comes after the notice. In "askV2 0 3 analyze" the 0
        // is the stem mode and the 3 the chip.
        EXPECT_EQ (rig.chat.steps, (Steps { "askV2 0 3 analyze", std::string ("notice ") + c.refusal, "release" })) << c.label;
        EXPECT_FALSE (rig.chat.state.fullMixSplitPending) << c.label;
        EXPECT_EQ (rig.chat.state.pendingStemName, "") << c.label;
        EXPECT_EQ (rig.chat.state.pendingStemChip, -1) << c.label;
        // A refused capture must not be stored. Otherwise the next Analyze would report changes
        // against it, or it would take the place of the stem's first baseline.
        EXPECT_TRUE (rig.chat.state.frozenChannels.empty()) << c.label;
        EXPECT_TRUE (rig.processor.baselineStems.isEmpty()) << c.label;
        EXPECT_EQ (rig.chat.state.lastAnalyzeMessageIndex, -1) << c.label;
    }

    // The table only shows that missing stereo is accepted; this shows what is printed. Both lines
    // stay as NOT_MEASURED, and the near-mono note is gone although the record still holds a
    // correlation of 0.95.
    StemRig unmeasuredStereo;
    unmeasuredStereo.record().validityMask &= ~ValidStereo;
    unmeasuredStereo.run();
    EXPECT_TRUE (unmeasuredStereo.content().contains ("\n[STEREO FIELD]\n"
                                                      "  Correlation:                      NOT_MEASURED\n"
                                                      "  Width:                            NOT_MEASURED\n"
                                                      "\n[HARMONIC CONTENT]\n"))
        << unmeasuredStereo.content();
}

// The first half stops at the evidence path, the second follows a request from the question to the
// start.
TEST (StemAnalyze, TheEvidencePathTakesItFirstAndTheRequestGoesOutForTheChip)
{
    StemRig taken;
    taken.chat.evidencePath = true;
    taken.run();
    EXPECT_EQ (taken.chat.steps, Steps { "askV2 0 3 analyze" });
    EXPECT_EQ (taken.processor.legacyPrompts, 0);
    // The channel is not even read when the evidence path accepts, so that path has to do its own
    // reading.
    EXPECT_EQ (taken.processor.reads, 0);

    StemRig rig;
    rig.chat.transcript = { { "How is my vocal?", true }, { "Recording your mix...", false } };
    // Raises the flag while the headers are being made. "start v2=false" below then proves that it
    // is cleared after the headers and before the request starts; clearing it only on entry would
    // leave it set.
    rig.chat.duringHeaders = [&rig] { rig.chat.state.v2RequestPending = true; };
    rig.run();
    EXPECT_EQ (rig.chat.steps, (Steps { "askV2 0 3 analyze", "lock", "headers 3", "kind analyze", "start v2=false" }));
    EXPECT_EQ (rig.body()["tonvo"]["kind"].toString(), "analyze");
    // The transcript held two messages, so advice given from index 2 onwards counts as given since
    // this Analyze.
    EXPECT_EQ (rig.chat.state.lastAnalyzeMessageIndex, 2);
    EXPECT_FALSE (rig.chat.body.contains ("sk-test"));

    // The history in front: the user's question, never a capture notice.
    const auto messages = rig.body()["messages"];
    ASSERT_EQ (messages.size(), 2);
    EXPECT_EQ (messages[0]["content"].toString(), "How is my vocal?");
}

TEST (StemAnalyze, TheReportSaysEveryMeasurementInItsOwnWords)
{
    StemRig rig;
    rig.run();

    // The flags are built from the frozen record and not from leadVox(), because the run has
    // already put the integrated loudness into displayLufs there.
    const auto flags = appendStemAntiPatternFlags (rig.chat.state.frozenChannels.at (3), "Lead Vox", "Pop", rig.tolerances);
    EXPECT_EQ (rig.content().toStdString(), "Analyze this stem:\n\n" + leadVoxReport + flags);
    // The baseline is sent again in a later session as the stem's first report, so it must not
    // contain the request's opening sentence.
    EXPECT_EQ (rig.processor.baselineStems[3].toStdString(), leadVoxReport)
        << "the baseline is the report, without the opening and the flags";
    EXPECT_EQ (rig.processor.baselineStems.size(), 32) << "padded to an entry per chip";

    // The integrated loudness is the level above -119 LUFS only.
    const std::pair<float, const char*> levels[] { { -119.0f, "-20.0 LUFS  (moderate" }, { -118.9f, "-118.9 LUFS  (silent" } };

    // The bound itself is excluded: at -119.0 the display level of -20.0 stays, at -118.9 the
    // integrated value is used. The second channel is still analysed although it reads as silent,
    // since the silence check looks at the peak of -4 dB and not at the loudness.
    for (const auto& [integrated, level] : levels)
    {
        StemRig at;
        at.record().integratedLufs = integrated;
        at.run();
        EXPECT_TRUE (at.content().contains (juce::String ("  Level:                            ") + level)) << integrated;
        EXPECT_EQ (at.chat.state.frozenChannels.at (3).displayLufs, integrated > -119.0f ? integrated : -20.0f);
    }
}

// Calls the report builder directly, one changed record per row. The rows pair up around their
// limits, and a row may require one text, forbid another, or do both. Forbidden texts are short
// fragments such as "ALERT", so that any variant of the line fails the check.
TEST (StemAnalyze, AlertsFollowTheirBounds)
{
    struct Case
    {
        const char* label;
        void (*change) (ChannelMeasurement&);
        const char* present;    ///< in the report, or nullptr
        const char* absent;     ///< not in the report, or nullptr
    };

    // Some rows depend on several fields. Without a qualifying first resonance (5.9 dB) the second
    // is dropped too, heading included. The silence-floor warning needs every band below -50, so
    // -50.0 in one band suppresses it, and also at least three of the last four bands near -69:
    // two are not enough. Clearing the pitch bit removes both "Harmonic character" lines although
    // the distortion bit is still set. Clipping suppresses the saturation alert, because the
    // distortion then has a known cause.
    const Case cases[] {
        { "crushed variance", [] (ChannelMeasurement& r) { r.dynamicRangeVariance = 0.9f; },
          "  [OVER-COMPRESSION ALERT] DynVariance 0.9 dB is nearly flat -- dynamics are crushed. Compression may be too heavy or a limiter is clamping too hard.\n", nullptr },
        { "wide variance", [] (ChannelMeasurement& r) { r.dynamicRangeVariance = 7.1f; },
          "  [UNDER-COMPRESSION NOTE] DynVariance 7.1 dB is very wide -- signal is highly dynamic. For most produced genres this will sound uneven without compression.\n", nullptr },
        { "quiet channel gets no variance alert", [] (ChannelMeasurement& r) { r.dynamicRangeVariance = 0.5f; r.integratedLufs = -60.0f; },
          nullptr, "COMPRESSION" },
        { "correlation exactly 0.9", [] (ChannelMeasurement& r) { r.stereoCorrelation = 0.9f; }, nullptr, "  NOTE: near-mono" },
        { "correlation 0.91", [] (ChannelMeasurement& r) { r.stereoCorrelation = 0.91f; }, "  NOTE: near-mono", nullptr },
        { "resonance 2 qualifies without resonance 1", [] (ChannelMeasurement& r) { r.resonance1Db = 5.9f; r.validityMask |= ValidResonance2; },
          nullptr, "[RESONANCES]" },
        { "both resonances", [] (ChannelMeasurement& r) { r.validityMask |= ValidResonance2; r.resonance2Hz = 1234.5f; },
          "  Peak 2:                           1234.5 Hz  +9.0 dB, Q 2.0  [narrow peak -- candidate for surgical bell cut]\n", nullptr },
        { "no decay", [] (ChannelMeasurement& r) { r.validityMask &= ~ValidDecay; },
          "  TailLength (body ring):           NOT_MEASURED -- no validated clean decay event in this capture; say NOTHING quantitative about decay\n", nullptr },
        { "over-wet", [] (ChannelMeasurement& r) { r.wetnessTailDb = -19.0f; },
          "  Tail floor between hits:          -19.0 dB below hit peak  (strong sustained tail between hits -- if a reverb/delay send is active, it is loud in the balance)\n"
          "  [OVER-WET ALERT] Tail floor -19.0 dB below hit peak -- the gaps between hits barely drop in level.", nullptr },
        { "tail floor exactly -20", [] (ChannelMeasurement& r) { r.wetnessTailDb = -20.0f; }, nullptr, "OVER-WET" },
        { "tail not judged", [] (ChannelMeasurement& r) { r.wetnessValid = false; },
          "  Tail floor between hits:          not judged (needs repeated hits with gaps; sustained or legato sources are never judged for wetness)\n", nullptr },
        { "spectrum at the floor", [] (ChannelMeasurement& r) { r.bandDb = { -70.0f, -55.0f, -52.0f, -69.0f, -69.0f, -69.0f, -50.5f }; },
          "<band balance Pop|vocal|-19|-70 -55 -52 -69 -69 -69 -50.5>\n  [ANALYSIS QUALITY WARNING] The entire FFT spectrum is at the silence floor on a stem whose LUFS reads active.", nullptr },
        { "one band above -50", [] (ChannelMeasurement& r) { r.bandDb = { -70.0f, -55.0f, -50.0f, -69.0f, -69.0f, -69.0f, -69.0f }; },
          nullptr, "QUALITY WARNING" },
        { "two of the four upper bands at the floor", [] (ChannelMeasurement& r) { r.bandDb = { -70.0f, -55.0f, -52.0f, -69.0f, -69.0f, -60.0f, -50.5f }; },
          nullptr, "QUALITY WARNING" },
        { "distortion exactly 0.5", [] (ChannelMeasurement& r) { r.thdPercent = 0.5f; }, nullptr, "  Harmonic character:               mild" },
        { "no pitch bit", [] (ChannelMeasurement& r) { r.validityMask &= ~ValidPitch; }, nullptr, "Harmonic character:" },
        { "clean synth", [] (ChannelMeasurement& r) { r.thdPercent = 1.4f; r.oddEvenRatio = 0.6f; },
          "very clean (minimal harmonic content)  (even-harmonic leaning: warmer)  -- QUALITATIVE ONLY: never cite a THD percentage or call this distortion\n"
          "  [CLEAN-SIGNAL NOTE] The signal is very clean/sterile.", nullptr },
        { "distortion exactly 1.5 is not sterile", [] (ChannelMeasurement& r) { r.thdPercent = 1.5f; },
          "very clean (minimal harmonic content)", "CLEAN-SIGNAL NOTE" },
        { "hot synth", [] (ChannelMeasurement& r) { r.thdPercent = 61.0f; },
          "  [HIGH-SATURATION ALERT] Harmonic load is very high for a synth/electronic source. Saturation may be excessive -- verify this is intentional distortion. Never cite a number for this.\n", nullptr },
        { "hot and clipping", [] (ChannelMeasurement& r) { r.thdPercent = 61.0f; r.clipping = true; }, nullptr, "ALERT" },
    };

    for (const auto& c : cases)
    {
        // A fresh copy, so that rows do not add up.
        auto record = leadVox();
        c.change (record);

        // The full run makes this replacement before it builds the report; a direct call has to do
        // it by hand. The quiet row needs it: it sets the integrated loudness to -60 while
        // displayLufs would stay at -20.
        if (record.integratedLufs > -119.0f)
            record.displayLufs = record.integratedLufs;

        EchoPromptTolerances tolerances;
        // The null pointer means there is no earlier Analyze of this chip, so no change block is
        // appended.
        const juce::String report = buildStemReport (record, "Lead Vox", "vocal", "Pop", nullptr, tolerances);

        if (c.present != nullptr)
        {
            EXPECT_TRUE (report.contains (c.present)) << c.label << "\n" << report;
        }

        if (c.absent != nullptr)
        {
            EXPECT_FALSE (report.contains (c.absent)) << c.label << "\n" << report;
        }
    }
}

// The same measurements give different results by stem type: a percussive source gets its own
// alert, at a far higher load than the synth one, and an "fx" stem gets none.
TEST (StemAnalyze, APercussiveSourceGetsItsOwnSaturationAlert)
{
    auto congas = leadVox();
    congas.channelName = "Congas";
    congas.transientIndexDb = 3.0f;
    // Without flatness the source cannot be called tonal. That keeps the synth alert out of the
    // "fx" report, even at 90 %.
    congas.validityMask &= ~ValidSpectralFlatness;
    congas.thdPercent = 90.0f;

    const char* percussiveAlert =
        "  [HIGH-SATURATION ALERT] Harmonic load is extremely high even for a percussive source";
    EchoPromptTolerances tolerances;

    const juce::String asPercussion = buildStemReport (congas, "Congas", "percussion", "Pop", nullptr, tolerances);
    EXPECT_TRUE (asPercussion.contains (percussiveAlert)) << asPercussion;
    // Fixes the order as well: the alert stands between the two "Harmonic character" lines,
    // directly before the second.
    EXPECT_TRUE (asPercussion.contains ("Never cite a number for this.\n  Harmonic character:")) << asPercussion;
    EXPECT_TRUE (asPercussion.contains ("  Spectral flatness:                NOT_MEASURED\n"));

    const juce::String asFx = buildStemReport (congas, "Congas", "fx", "Pop", nullptr, tolerances);
    EXPECT_FALSE (asFx.contains ("ALERT")) << asFx;

    // The stem prompt's own word list: "tamb" anywhere, no "bell".
    EXPECT_TRUE (isStemPercussive ("Tambo Loop", "percussion"));
    // Type "percussion" alone is not enough; the name has to match as well.
    EXPECT_FALSE (isStemPercussive ("Bell Lead", "percussion"));
    // Compare with the next line: "Claps" counts in one name and not in the other, so the word's
    // mere presence does not decide.
    EXPECT_TRUE (isStemPercussive ("Hand Claps", "percussion"));
    EXPECT_FALSE (isStemPercussive ("Claps Bus", "percussion"));
    // With no type the name decides alone, and with "mallets" the type does, even for a name like
    // "Pad". A different type such as "fx" overrules a name that would match under "percussion".
    EXPECT_TRUE (isStemPercussive ("Top Loop Hats", ""));
    EXPECT_TRUE (isStemPercussive ("Pad", "mallets"));
    EXPECT_FALSE (isStemPercussive ("Congas", "fx"));
}

// The fallback name is the chip number plus one: chip 4 becomes "Ch 5". It must be the same in the
// report, the slot and the pending name, while the pending chip stays zero-based.
TEST (StemAnalyze, AChannelWithoutANameIsNamedByItsChip)
{
    StemRig rig;
    auto record = leadVox();
    record.channelName = {};
    rig.processor.live (4, record);
    rig.run (4);

    EXPECT_TRUE (rig.content().contains ("Current measurements for Ch 5:\n"));
    EXPECT_EQ (rig.slot ("stem_name"), "Ch 5");
    EXPECT_EQ (rig.chat.state.pendingStemName, "Ch 5");
    EXPECT_EQ (rig.chat.state.pendingStemChip, 4);
}

TEST (StemAnalyze, DismissedTopicsAreTheChannelsOwnByItsExactName)
{
    // Entries have the form name, colon, topic. The last name contains a colon itself, so the name
    // has to be matched as a whole prefix; splitting at the first colon would give the topic "
    // Lead:de-esser".
    const juce::StringArray dismissed { "Lead Vox:reverb", "Kick:sub", "Lead Vox:sibilance", "Vox: Lead:de-esser" };

    EXPECT_EQ (buildDismissedTopics (dismissed, "Lead Vox"),
               "\n\nDO NOT REPEAT: The user has already heard and dismissed advice on the following topics for this "
               "stem. Do not mention them again:\n- reverb\n- sibilance\nFocus your analysis on something else.");
    // The comparison is case-sensitive, and with no match the result is empty, without the
    // heading.
    EXPECT_EQ (buildDismissedTopics (dismissed, "lead vox"), "");
    EXPECT_TRUE (buildDismissedTopics (dismissed, "Vox: Lead").contains ("\n- de-esser\n"))
        << "a name that holds a colon keeps its whole topic";

    StemRig rig;
    rig.processor.dismissedAdvice = dismissed;
    rig.run();
    EXPECT_TRUE (rig.slot ("dismissed").contains ("- reverb\n- sibilance\n"));
}

// The first run has a saved baseline but no earlier record from this session; the second finds the
// record that the first one stored. That difference decides between the "baseline" and "has_delta"
// slots.
TEST (StemAnalyze, SlotsComeInOrderAndTheSecondAnalyzeCarriesTheChange)
{
    StemRig rig;
    rig.record().clipping = true;
    // The index is the chip, so three empty entries have to come before the one for chip 3.
    rig.processor.baselineStems = { "", "", "", "<saved report>" };
    rig.processor.dismissedAdvice = { "Lead Vox:reverb" };
    rig.chat.state.language = "Deutsch";
    // Index 0 makes the only message count as given since the last Analyze. At -1 there would be
    // no earlier Analyze to count from.
    rig.chat.state.lastAnalyzeMessageIndex = 0;
    rig.chat.transcript = { { "- Cut 3 dB at 250 Hz on the vocal.", false } };
    rig.run();

    // Slots without a value are left out, and the order of the rest is fixed. Clipping is set, so
    // its slot is present here and absent in the second run.
    EXPECT_EQ (rig.slotNames(), (Names { "stem_name", "stem_type", "dismissed", "advice", "baseline", "clipping",
                                         "lang_directive", "lang_block" }));
    EXPECT_EQ (rig.slot ("stem_type"), "vocal");
    EXPECT_EQ (rig.slot ("baseline"),
               "\n\nBASELINE (the engineer's FIRST Analyze ever on this stem, restored from saved project state -- "
               "they are reopening after a previous session):\n<saved report>");
    EXPECT_EQ (rig.slot ("advice"), "\n\nADVICE ALREADY GIVEN SINCE LAST ANALYZE:\n- Cut 3 dB at 250 Hz on the vocal.\n");
    EXPECT_EQ (rig.slot ("clipping"), "Lead Vox");
    EXPECT_EQ (rig.slot ("lang_directive"), buildLanguageDirective ("Deutsch"));
    EXPECT_EQ (rig.slot ("lang_block"), buildOutputLanguageLine ("Deutsch"));
    EXPECT_FALSE (rig.chat.body.contains ("has_delta"));
    // A baseline is the first report on the stem, so a new report may fill an empty entry but not
    // replace a saved one.
    EXPECT_EQ (rig.processor.baselineStems[3], "<saved report>") << "a saved baseline is kept";

    // The same chip again, no longer clipping and louder: the change block, no baseline.
    rig.record().clipping = false;
    // From -16.0 to -12.0 gives the +4.0 dB expected below.
    rig.record().integratedLufs = -12.0f;
    rig.chat.steps.clear();
    rig.run();

    EXPECT_EQ (rig.slotNames(), (Names { "stem_name", "stem_type", "has_delta", "dismissed", "advice", "lang_directive",
                                         "lang_block" }));
    // The value is a bare JSON true and not a string, placed between the stem type and the
    // dismissed topics.
    EXPECT_TRUE (rig.chat.body.contains (",\"stem_type\":\"vocal\",\"has_delta\":true,\"dismissed\":"));
    EXPECT_TRUE (rig.content().contains (
        "\nCHANGES SINCE LAST ANALYZE:\n  Level (LUFS): -16.0 -> -12.0 LUFS  [LOUDER_SIGNIFICANT -- +4.0 dB]\n"))
        << rig.content();
    // The new record has to be stored after the comparison. Stored before, it would be compared
    // with itself and show no change.
    EXPECT_TRUE (rig.chat.state.frozenChannels.at (3).displayLufs == -12.0f);
}

TEST (StemAnalyze, AClippingChannelSendsOnlyTheInstructionAndStillBecomesTheBaseline)
{
    StemRig rig;
    auto kick = leadVox();
    kick.channelName = "Kick";
    kick.clipping = true;
    rig.processor.live (3, kick);
    // One entry shares the name "Kick" and another shares chip 3, so an early replacement would
    // show up whether it looked for the name or the chip.
    rig.chat.state.stemAdviceEntries = { { "Kick", "Earlier kick advice.", -1 }, { "Bass", "Bass advice.", 3 },
                                         { "Pad", "Pad advice.", 5 } };
    const auto adviceBefore = rig.chat.state.stemAdviceEntries;
    rig.run();

    // The full text: no report, no opening and no flags go out, although the report is still built
    // for the baseline.
    EXPECT_EQ (rig.content(), "Channel 'Kick' is CLIPPING. Focus exclusively on fixing the clipping -- do not analyse "
                              "any other aspect of the signal until the peak is below 0 dBFS.");
    EXPECT_EQ (rig.slot ("clipping"), "Kick");

    auto stored = kick;
    stored.displayLufs = stored.integratedLufs;
    EchoPromptTolerances tolerances;
    // Built with an empty type because "Kick" has no entry in the rig's stem types.
    const auto report = buildStemReport (stored, "Kick", "", "Pop", nullptr, tolerances);
    EXPECT_EQ (rig.processor.baselineStems[3].toStdString(), report);
    EXPECT_NE (report.find ("  Clipping detected:                YES -- gain staging issue\n"), std::string::npos);
    EXPECT_NE (report.find ("\n*** CLIPPING DETECTED ***\n"), std::string::npos);

    // Nothing is filed as the stem's advice at send: a failed request must leave the
    // advice given earlier; the answer handling replaces it on success.
    ASSERT_EQ (rig.chat.state.stemAdviceEntries.size(), adviceBefore.size());

    for (std::size_t i = 0; i < adviceBefore.size(); ++i)
    {
        EXPECT_EQ (rig.chat.state.stemAdviceEntries[i].stemName, adviceBefore[i].stemName);
        EXPECT_EQ (rig.chat.state.stemAdviceEntries[i].adviceText, adviceBefore[i].adviceText);
        EXPECT_EQ (rig.chat.state.stemAdviceEntries[i].chip, adviceBefore[i].chip);
    }

    // Name and chip are set when the request goes out, so that the answer can be filed under its
    // stem. A refusal resets both.
    EXPECT_EQ (rig.chat.state.pendingStemName, "Kick");
    EXPECT_EQ (rig.chat.state.pendingStemChip, 3);
}

TEST (StemAnalyze, TheChatKeepsTheChannelForItsBandLevelsAndItsPanel)
{
    StemRig rig;
    // Set beforehand, so that the check below sees the run clear it.
    rig.chat.state.channelLive[3] = true;
    rig.run();

    const auto& state = rig.chat.state;
    EXPECT_EQ (state.bandLevelChip, 3);
    // Averages and peaks get the same values, as the record carries a single set of band levels.
    EXPECT_EQ (state.bandLevelAverages, leadVox().bandDb);
    EXPECT_EQ (state.bandLevelPeaks, leadVox().bandDb);
    EXPECT_FALSE (state.channelLive[3]) << "the panel follows the stored measurement again";
    ASSERT_EQ (state.frozenChannels.count (3), 1u);
    EXPECT_EQ (state.frozenChannels.at (3).displayLufs, -16.0f) << "stored with the integrated loudness as its level";

    // A chip outside the Readers' slots is read as a default record and refused.
    StemRig outside;
    // Well beyond the 32 entries used per chip. The default record fails the checks, so nothing is
    // stored and the band-level chip keeps its -1.
    outside.run (40);
    EXPECT_EQ (outside.chat.steps.back(), "release");
    EXPECT_EQ (outside.chat.state.bandLevelChip, -1);
}

TEST (StemAnalyze, TheChangeBlockComparesWithTheChipsPreviousAnalyze)
{
    auto before = leadVox();
    // A stored record already has the integrated loudness as its level. Setting it here keeps the
    // level line out of the change block.
    before.displayLufs = -16.0f;
    auto now = before;
    // The only difference between the two records, -25 to -22 dB, so the block has a single line
    // with +3.0 dB. The percentage stays at 25% on both sides because it comes from bandFraction,
    // which is unchanged.
    now.bandDb[1] = -22.0f;

    EchoPromptTolerances tolerances;
    const auto report = buildStemReport (now, "Lead Vox", "vocal", "Pop", &before, tolerances);
    // Nothing may follow the change block, and the earlier record goes in first.
    EXPECT_TRUE (report.ends_with (appendStemChangesBlock (before, now, tolerances.bands)));
    EXPECT_TRUE (report.ends_with ("\nCHANGES SINCE LAST ANALYZE:\n"
                                   "  Mud (80-300 Hz): -25.0 dBFS (25%) -> -22.0 dBFS (25%)  [CHANGED_LARGE -- band shifted +3.0 dB -- confirm this was intentional]\n"))
        << report;
}
