/*
 * Tests of the Mastering Analyze run and of the comparison between two master captures. The rig
 * holds a recording chat, a processor and tolerances; a run reads the stored capture, and the
 * tests then check the recorded steps, the prompt text and the named slots of the request. Runs on
 * the same rig share state: the first leaves a baseline and a last analysis behind, which change
 * what the second one sends. The later tests call the comparison directly with a before and an
 * after capture.
 */
#include "prompts/AntiPatternFlags.h"
#include "prompts/LanguageTexts.h"
#include "prompts/MasterReadings.h"
#include "prompts/MasteringAnalyze.h"
#include "tests/prompts/AnalyzeRequestRig.h"

#include <gtest/gtest.h>

using tonvo::processor::AudioAnalysis;

using tonvo::evidence::ToleranceRange;

using tonvo::analyzer::packValidityMask;
using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidLra;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidTruePeak;

using namespace tonvo::prompts;
using tonvo::test::AnalyzeRequestRig;
using tonvo::test::EchoPromptTolerances;

namespace
{
    // Expected both for a signal that is too quiet and for a mask that lacks the level or loudness
    // bit. The wording is compared exactly, so a change to the notice has to be made here too.
    constexpr const char* nearSilence =
        "The master bus snapshot reads near-silence. Play the full track from start to finish, then click Analyze "
        "when the song ends. The mastering analysis needs an actual playthrough to produce reliable measurements.";
    constexpr const char* tooShort =
        "The master capture was too short for a reliable reading (under about two seconds of audio). Mastering "
        "judges the whole song -- loudness, dynamics and the stereo image only settle over a full playthrough. Play "
        "the track from start to finish, then click Analyze when it ends and I will give you a consistent master "
        "verdict.";

    // A juce::String rather than a literal, so that it can be joined to other pieces with +. It
    // brings its own blank line before the heading and the newline after it.
    const juce::String complianceHeading =
        "\n\nPLATFORM COMPLIANCE (raw measurements -- judge against the GENRE TOLERANCES block, any uploaded reference "
        "master, and whichever platform the engineer named in chat):\n";

    /** A Mastering capture of 30 s in the same section each time. */
    AudioAnalysis capture()
    {
        AudioAnalysis m;
        // Bands, stereo and LRA stay unmeasured by default. A test that needs them has to set
        // their bits itself as well as their values.
        m.validityMask = ValidLevel | ValidLoudness | ValidTruePeak;
        m.integratedLufs = -14.0f;
        m.momentaryLufs = -12.0f;
        m.truePeakDb = -1.5f;
        m.samplePeakDb = -2.0f;
        m.activeRmsDb = -17.0f;
        m.durationSec = 30.0f;
        m.captureId = 7;
        m.generation = 7;
        m.transportStartSample = 0;
        // 1440000 samples over the 30 s above are 48000 per second. Two captures from this
        // function cover the same section, which the comparison requires.
        m.transportEndSample = 1440000;
        // Equal entries of 0.0625 give a flat fingerprint, so two captures made here have distance
        // 0 and count as the same audio.
        m.signalFingerprint.fill (1.0f / 16.0f);
        m.genre = "Techno";
        return m;
    }

    // Puts a usable capture in the stored slot on construction, so a plain run sends a request.
    // Tests change that slot before they call run.
    struct MasteringRig : AnalyzeRequestRig
    {
        MasteringRig()  { processor.mastering = capture(); }

        void run (const juce::String& mixSummary = "No stems loaded.")
        {
            runMasteringAnalyze (chat, processor, tolerances, mixSummary, "Techno");
        }
    };

    using Steps = std::vector<std::string>;
}

// Either limit is pinned from both sides. With integrated loudness at -56, a momentary value of
// -54 is still accepted and -55.5 is refused, so a low integrated value alone does not refuse a
// capture. A length of exactly 2.0 s passes and 1.99 s does not.
TEST (MasteringAnalyze, TheCaptureMustCarryAMasterVerdict)
{
    struct Case { float integrated, momentary; std::uint64_t mask; float seconds; const char* refusal; };

    const auto all = ValidLevel | ValidLoudness | ValidTruePeak;
    const Case cases[] {
        { -56.0f, -54.0f, all, 30.0f, nullptr },
        { -56.0f, -55.5f, all, 30.0f, nearSilence },
        { -14.0f, -12.0f, ValidLevel | ValidTruePeak, 30.0f, nearSilence },
        { -14.0f, -12.0f, ValidLoudness, 30.0f, nearSilence },
        { -14.0f, -12.0f, all, 2.0f, nullptr },
        { -14.0f, -12.0f, all, 1.99f, tooShort },
    };

    for (const auto& c : cases)
    {
        // A new rig per case keeps the baseline and the last analysis of an accepted case away
        // from the next one.
        MasteringRig rig;
        rig.processor.mastering->integratedLufs = c.integrated;
        rig.processor.mastering->momentaryLufs = c.momentary;
        rig.processor.mastering->validityMask = c.mask;
        rig.processor.mastering->durationSec = c.seconds;
        rig.run();

        const auto label = std::to_string (c.integrated) + " / " + std::to_string (c.momentary) + " / " + std::to_string (c.seconds);

        if (c.refusal == nullptr)
        {
            EXPECT_TRUE (rig.sent()) << label;
            continue;
        }

        // The lock is taken before the capture is judged and released before the notice is shown,
        // so a refusal does not leave the chat locked.
        EXPECT_EQ (rig.chat.stepsFrom ("lock"), (Steps { "lock", "release", std::string ("notice ") + c.refusal })) << label;
        // A refused capture must leave no trace. Stored as last analysis or baseline, it would be
        // what the next Analyze compares itself with.
        EXPECT_FALSE (rig.chat.state.hasMasteringAnalysis) << label;
        EXPECT_EQ (rig.processor.baselineMaster, "") << label;
    }
}

TEST (MasteringAnalyze, ReadsTheLiveMasterOnlyWithoutAStoredSnapshot)
{
    MasteringRig rig;
    rig.processor.master = capture();
    // With an empty mask the live master would be refused as near-silence, so a sent request
    // proves that the stored snapshot was read.
    rig.processor.master.validityMask = 0;
    rig.run();
    EXPECT_TRUE (rig.sent()) << "the stored snapshot is the capture";

    MasteringRig live;
    // The copy has to come before the reset, which empties the stored slot. One second of length
    // then makes the live master recognizable by its too-short notice.
    live.processor.master = live.processor.mastering.value();
    live.processor.mastering.reset();
    live.processor.master.durationSec = 1.0f;
    live.run();
    EXPECT_EQ (live.chat.steps.back(), std::string ("notice ") + tooShort);
}

// The evidence path is asked first and, if it takes the request, nothing else happens. The key
// check comes next, before the lock, and then capture, result, headers and start.
TEST (MasteringAnalyze, EntryGatesAndDispatchRunInOrder)
{
    MasteringRig taken;
    taken.chat.evidencePath = true;
    taken.run();
    EXPECT_EQ (taken.chat.steps, Steps { "askV2 2 -1 analyze" });
    EXPECT_EQ (taken.processor.legacyPrompts, 0);

    MasteringRig noKey;
    // The legacy prompt count goes up even without a key, so that step comes before the key check.
    // The chat is released although no lock step was recorded.
    noKey.processor.apiKey = {};
    noKey.run();
    EXPECT_EQ (noKey.chat.steps, (Steps { "askV2 2 -1 analyze",
                                          "notice API key not found. Please save your OpenAI API key first.",
                                          "release" }));
    EXPECT_EQ (noKey.processor.legacyPrompts, 1);

    MasteringRig rig;
    // Sets the pending flag in the middle of the run, while the headers are built. The start step
    // must still report v2=false, so the flag raised at that point does not change how this
    // request is started.
    rig.chat.duringHeaders = [&rig] { rig.chat.state.v2RequestPending = true; };
    rig.run();
    EXPECT_EQ (rig.chat.steps, (Steps { "askV2 2 -1 analyze", "lock", "mastering result true", "headers -1",
                                        "kind analyze", "start v2=false" }));
    EXPECT_EQ (rig.processor.legacyPrompts, 1);
    EXPECT_EQ (rig.body()["tonvo"]["kind"].toString(), "analyze");
    EXPECT_FALSE (rig.chat.body.contains ("sk-test")) << "the key goes to the request thread only";
}

TEST (MasteringAnalyze, ThePromptHoldsItsPiecesInOrder)
{
    MasteringRig rig;
    rig.processor.mastering->clipping = true;
    const auto current = rig.processor.mastering.value();
    // Stops the test if a flag fires, because the exact text below has no place for one. Sample
    // clipping adds a compliance line but no anti-pattern flag on this capture.
    ASSERT_EQ (appendMasterAntiPatternFlags (current, "Techno", rig.tolerances), "") << "no flag fires on this capture";

    // The Windows line ending in the summary is sent as a plain newline, as the expected content
    // shows.
    rig.run ("FULL MIX ANALYSIS\r\nNo stems loaded.");

    const juce::String readings = appendMasterReadings (current, rig.tolerances);
    EXPECT_EQ (rig.content(), "Here are the current master bus measurements:\n\n" + readings + complianceHeading
                                  + "  LUFS integrated: -14.0 LUFS\n  True peak:       -1.5 dBTP\n"
                                    "  [!!!] SAMPLE CLIPPING DETECTED -- fix gain staging first.\n"
                                    "\n\nMix summary:\nFULL MIX ANALYSIS\nNo stems loaded."
                                    "\n\nGenre: Techno");

    // With references loaded and a flag firing, both go between the mix summary and the genre.
    MasteringRig full;
    full.processor.references = { false, true, false };
    // The reference text is built with the loudness of the live master: it reads REF@-9.5 while
    // the stored capture holds -14.0.
    full.processor.master.integratedLufs = -9.5f;
    // The compliance warning follows this flag and not the number, so it appears although the true
    // peak is -1.5 dBTP, under the -1 in its text.
    full.processor.mastering->truePeakClip = true;
    const auto flagged = full.processor.mastering.value();
    const juce::String flags = appendMasterAntiPatternFlags (flagged, "Techno", full.tolerances);
    // An empty flag text would let the check on the ending pass without showing where flags go.
    ASSERT_TRUE (flags.isNotEmpty());

    full.run();
    EXPECT_TRUE (full.content().endsWith ("\n\nMix summary:\nNo stems loaded.\n\nREF@-9.5" + flags + "\n\nGenre: Techno"))
        << full.content();
    EXPECT_TRUE (full.content().contains ("  True peak:       -1.5 dBTP\n"
                                          "  [!!!] TRUE PEAK EXCEEDS -1 dBTP -- limiter ceiling too high.\n\n\nMix summary:"));
}

// A saved baseline without an analysis in this session counts as a reopened project. The baseline
// goes out, but there is no previous answer and no reanalysis, and the earlier chat answer is not
// listed as advice given since the last Analyze.
TEST (MasteringAnalyze, AFirstAnalyzeOfAReopenedProjectSendsTheSavedBaselineOnly)
{
    MasteringRig rig;
    rig.processor.baselineMaster = "SAVED READINGS";
    rig.chat.state.stemAdviceEntries = { { "Kick", "- Cut 60 Hz", 0 } };
    rig.chat.state.language = "Deutsch";
    // The false marks a message that is not the engineer's, which is why it is sent with the role
    // assistant.
    rig.chat.transcript = { { "Earlier answer.", false } };
    rig.run();

    EXPECT_EQ (rig.slotNames(), (std::vector<std::string> { "crosstab", "baseline", "lang_directive", "lang_block" }));
    EXPECT_EQ (rig.slot ("baseline"),
               "\n\nBASELINE (the engineer's FIRST Mastering Analyze ever, restored from saved project state -- they "
               "are reopening after a previous session):\nSAVED READINGS");
    EXPECT_TRUE (rig.slot ("crosstab").startsWith ("\n\nWHAT WAS ALREADY ADDRESSED IN THE STEMS TAB THIS SESSION:\n"));
    EXPECT_EQ (rig.slot ("lang_block"), buildOutputLanguageLine ("Deutsch"));
    EXPECT_EQ (rig.processor.baselineMaster, "SAVED READINGS") << "kept as it was";
    EXPECT_EQ (rig.chat.state.lastAnalyzeMessageIndex, 1) << "the start of this conversation's analysis";
    EXPECT_TRUE (rig.chat.state.hasMasteringAnalysis);
    // The capture is kept as the last analysis, ready for the comparison in the next run.
    EXPECT_EQ (rig.chat.state.lastMasteringAnalysis.integratedLufs, -14.0f);

    const auto messages = rig.body()["messages"];
    ASSERT_EQ (messages.size(), 2) << "the earlier answer, then the prompt";
    EXPECT_EQ (messages[0]["role"].toString(), "assistant");
}

// Once an analysis exists in the session, the advice, the previous answer and the comparison are
// sent in that order. The baseline is stored by then but gets no slot.
TEST (MasteringAnalyze, ALaterAnalyzeSendsThePreviousAnswerAndTheReanalysis)
{
    MasteringRig rig;
    rig.run();
    EXPECT_EQ (rig.slotNames(), std::vector<std::string> {}) << "English, nothing before: no slots";
    EXPECT_EQ (rig.processor.baselineMaster, juce::String (appendMasterReadings (capture(), rig.tolerances)))
        << "the first Analyze keeps its readings as the baseline";

    // The answer arrives; the engineer asks and gets another; Analyze again.
    rig.chat.state.previousMasteringAnswer = juce::String::repeatedString ("x", 900);
    rig.chat.transcript = { { "Question?", true }, { "- Lower the limiter ceiling", false } };
    // Moves the start of the advice search back to the first message, so both transcript entries
    // fall after the last Analyze. The engineer's question is left out and the answer is listed.
    rig.chat.state.lastAnalyzeMessageIndex = 0;
    rig.run();

    EXPECT_EQ (rig.slotNames(), (std::vector<std::string> { "advice", "prev", "delta" }));
    EXPECT_EQ (rig.slot ("advice"), "\n\nADVICE ALREADY GIVEN SINCE LAST ANALYZE:\n- Lower the limiter ceiling\n");
    EXPECT_EQ (rig.slot ("prev"),
               "\n\nPREVIOUS MASTERING ANALYSIS (what TONVO told the engineer last time -- this is a NEW pass after "
               "they made master-bus changes):\n" + juce::String::repeatedString ("x", 900));
    // The rig still holds the same capture, so the second run compares it with itself and finds
    // distance 0.
    EXPECT_EQ (rig.slot ("delta"),
               "\n\nMASTER-BUS REANALYSIS V2: UNCHANGED -- comparable capture and no material audio change detected "
               "(fingerprint distance 0.0000). Do not invent a change and do not repeat already-resolved corrective "
               "advice.");

    rig.chat.state.previousMasteringAnswer = juce::String::repeatedString ("x", 901);
    rig.run();
    EXPECT_EQ (rig.slot ("prev").fromFirstOccurrenceOf ("changes):\n", false, false),
               juce::String::repeatedString ("x", 900) + " [...]");
}

// A clean result needs a true peak of at most -1.0, that value included, and neither clip flag.
// Each flag is enough to deny it even at -3.0.
TEST (MasteringAnalyze, TheResultDotShowsACleanMasterOnly)
{
    struct Case { float truePeak; bool clipping, truePeakClip, clean; };

    const Case cases[] {
        { -0.95f, false, false, false },
        { -1.0f, false, false, true },
        { -3.0f, true, false, false },
        { -3.0f, false, true, false },
    };

    for (const auto& c : cases)
    {
        MasteringRig rig;
        rig.processor.mastering->truePeakDb = c.truePeak;
        rig.processor.mastering->clipping = c.clipping;
        rig.processor.mastering->truePeakClip = c.truePeakClip;
        rig.run();
        EXPECT_EQ (rig.chat.stepsFrom ("mastering result").front(),
                   std::string ("mastering result ") + (c.clean ? "true" : "false")) << c.truePeak;
    }
}

//==============================================================================
namespace
{
    /** A capture whose fingerprint moved just enough to count as changed audio. */
    AudioAnalysis changedCapture()
    {
        auto m = capture();
        // One entry gains what the other loses, so their sum is kept: 0.0625 becomes 0.1125 and
        // 0.0125. The comparison reports this as distance 0.0500 and goes on to the metric lines
        // instead of ending with UNCHANGED.
        m.signalFingerprint[0] += 0.05f;
        m.signalFingerprint[1] -= 0.05f;
        return m;
    }

    // Fixes the genre so that the cases differ just in captures and tolerances.
    std::string reanalysis (const AudioAnalysis& before, const AudioAnalysis& after, const EchoPromptTolerances& tolerances)
    {
        return buildMasterReanalysis (before, after, "Techno", tolerances);
    }

    // Opening of a comparison between a changed capture and a plain one, in either order. The
    // metric lines come after it and the rule text closes the block.
    const std::string changedOpening = "\n\nMASTER-BUS REANALYSIS V2:\n  Capture: COMPARABLE | fingerprint distance 0.0500\n";
    const std::string rule =
        "  RULE: RESOLVED closes the previous correction. IMPROVED_STILL_OUT may receive one next step. OVERSHOT means "
        "pull back. CHANGED_IN_SPEC is not a defect.\n";
}

TEST (MasterReanalysis, SaysWhetherTheCapturesCompareAtAll)
{
    EchoPromptTolerances tolerances;
    EXPECT_EQ (reanalysis (capture(), capture(), tolerances),
               "\n\nMASTER-BUS REANALYSIS V2: UNCHANGED -- comparable capture and no material audio change detected "
               "(fingerprint distance 0.0000). Do not invent a change and do not repeat already-resolved corrective "
               "advice.");

    auto elsewhere = capture();
    // Same length of 1440000 samples but no overlap with the first section. The fingerprints are
    // still equal, so this also shows that the section is checked before the audio: otherwise the
    // answer would be UNCHANGED.
    elsewhere.transportStartSample = 4800000;
    elsewhere.transportEndSample = 6240000;
    EXPECT_EQ (reanalysis (capture(), elsewhere, tolerances),
               "\n\nMASTER-BUS REANALYSIS V2: NOT_COMPARABLE -- different capture section. Treat the current capture "
               "as a fresh analysis. Do NOT describe differences as improvements, regressions, fixes or overshoots.");
}

TEST (MasterReanalysis, ChangeLinesPerMetric)
{
    EchoPromptTolerances inRange;
    inRange.withRange ("lufs_integrated", -16.0f, -12.0f);
    EchoPromptTolerances noProfile;

    // The tolerances are held by reference, so both objects have to be declared before the table
    // and outlive it.
    struct Case { const EchoPromptTolerances& tolerances; float lufsAfter, peakAfter; std::string lines; };

    // Loudness is listed even when it did not move, whereas the peak line appears just for a large
    // enough move: 0.25 dB gives a line and 0.1 dB gives none. Going from -14.0 to -10.0 leaves
    // the range at -12 and is DEGRADED; to -13.5 it stays inside.
    const Case cases[] {
        { inRange, -13.9f, -2.0f, "  LUFS integrated: -14.0 -> -13.9 | UNCHANGED\n" },
        { inRange, -13.5f, -2.0f, "  LUFS integrated: -14.0 -> -13.5 | CHANGED_IN_SPEC\n" },
        { inRange, -10.0f, -2.0f, "  LUFS integrated: -14.0 -> -10.0 | DEGRADED\n" },
        // Without a master range a move is a plain change, never better or worse.
        { noProfile, -10.0f, -2.0f, "  LUFS integrated: -14.0 -> -10.0 | CHANGED (no automatic better/worse inference)\n" },
        { noProfile, -13.9f, -2.0f, "  LUFS integrated: -14.0 -> -13.9 | UNCHANGED\n" },
        { inRange, -14.0f, -1.75f, "  LUFS integrated: -14.0 -> -14.0 | UNCHANGED\n"
                                   "  Peak: -2.00 -> -1.75 dBFS | CHANGED (no automatic better/worse inference)\n" },
        { inRange, -14.0f, -1.9f, "  LUFS integrated: -14.0 -> -14.0 | UNCHANGED\n" },
    };

    auto before = changedCapture();
    // Dropping the true peak bit keeps that metric out of the expected lines.
    before.validityMask = ValidLoudness | ValidLevel;

    for (const auto& c : cases)
    {
        // Starts from the plain capture, so its fingerprint differs from the one before and the
        // metric lines are reached.
        auto after = capture();
        after.validityMask = before.validityMask;
        after.integratedLufs = c.lufsAfter;
        after.samplePeakDb = c.peakAfter;
        EXPECT_EQ (reanalysis (before, after, c.tolerances), changedOpening + c.lines + rule) << c.lines;
    }
}

TEST (MasterReanalysis, PlainLinesNeedTheirBitOnBothSidesAndBandsTheirRange)
{
    EchoPromptTolerances tolerances;
    // The Sub range runs from -14 to -8 dB relative to the RMS, so both -10 and -12 are inside and
    // the move is CHANGED_IN_SPEC. Bands without a range give no line, even if they moved.
    tolerances.bands.bands[0] = ToleranceRange { -14.0f, -8.0f, -11.0f, true };

    auto before = changedCapture();
    before.validityMask = ValidLevel | ValidBands | ValidStereo;
    before.samplePeakDb = -1.0f;
    before.bandDb = { -27.0f, -30.0f, -30.0f, -30.0f, -30.0f, -30.0f, -30.0f };   // Sub 10 dB below RMS
    before.stereoCorrelation = 0.9f;
    before.stereoWidth = 0.5f;

    auto after = capture();
    after.validityMask = before.validityMask;
    after.samplePeakDb = -0.75f;
    after.bandDb = { -29.0f, -31.0f, -30.0f, -30.0f, -30.0f, -30.0f, -30.0f };    // Sub 12 below; Mud has no range
    after.stereoCorrelation = 0.86f;
    after.stereoWidth = 0.5f;

    // The order is fixed: the width verdict first, then the peak and correlation changes, then the
    // band balance. Width is listed although it is the same on both sides.
    EXPECT_EQ (reanalysis (before, after, tolerances),
               changedOpening
               + "  Stereo width: 0.50 -> 0.50 | UNCHANGED\n"
                 "  Peak: -1.00 -> -0.75 dBFS | CHANGED (no automatic better/worse inference)\n"
                 "  Stereo correlation: 0.90 -> 0.86 | CHANGED (no automatic better/worse inference)\n"
                 "  Sub balance (dB below RMS): -10.0 -> -12.0 | CHANGED_IN_SPEC\n"
               + rule);

    // The capture before still has its stereo and band bits; losing them on one side is enough to
    // drop those lines.
    after.validityMask = ValidLevel;
    EXPECT_EQ (reanalysis (before, after, tolerances),
               changedOpening + "  Peak: -1.00 -> -0.75 dBFS | CHANGED (no automatic better/worse inference)\n" + rule)
        << "no stereo or band lines without the bits on both sides";
}

TEST (MasterReanalysis, APlainLineFromItsThresholdOnAndABandLineAboveAFifthOfADecibel)
{
    // -0.4 to -0.2 dBFS moves by exactly 0.2 in single precision: at least the threshold.
    auto before = changedCapture();
    before.validityMask = ValidLevel;
    before.samplePeakDb = -0.4f;
    auto after = capture();
    after.validityMask = ValidLevel;
    // In single precision 0.4 is exactly twice 0.2, so the difference has no rounding error and
    // lands on the threshold itself. Other pairs 0.2 apart may fall just below it.
    after.samplePeakDb = -0.2f;
    EchoPromptTolerances tolerances;
    EXPECT_EQ (reanalysis (before, after, tolerances),
               changedOpening + "  Peak: -0.40 -> -0.20 dBFS | CHANGED (no automatic better/worse inference)\n" + rule);

    // Sub 14.2 dB below the RMS, then 13.9: a move of 0.3 inside the range.
    tolerances.bands.bands[0] = ToleranceRange { -16.0f, -12.0f, -14.0f, true };
    before.validityMask = after.validityMask = ValidLevel | ValidBands;
    // Equal peaks take the peak line out of the second comparison, which leaves the band line by
    // itself.
    before.samplePeakDb = after.samplePeakDb;
    // Both captures get the same level in the bands, so the Sub values set below are the single
    // difference. With the RMS at -17, -31.2 is -14.2 relative to it and -30.9 is -13.9.
    before.bandDb.fill (-30.0f);
    after.bandDb.fill (-30.0f);
    before.bandDb[0] = -31.2f;
    after.bandDb[0] = -30.9f;
    EXPECT_EQ (reanalysis (before, after, tolerances),
               changedOpening + "  Sub balance (dB below RMS): -14.2 -> -13.9 | CHANGED_IN_SPEC\n" + rule);
}

// The comparison works on capture results, so a master snapshot is converted first. The source id
// and kind are fixed by the conversion, while capture id, transport range, levels and fingerprint
// come from the snapshot.
TEST (MasterCaptureResult, CarriesWhatTheComparisonReads)
{
    auto m = capture();
    // The band bit is set here on purpose: its absence from the packed result is what shows that
    // it isn't carried over.
    m.validityMask = ValidLevel | ValidTruePeak | ValidLoudness | ValidLra | ValidStereo | ValidBands;
    m.stereoWidth = 0.7f;
    const auto result = masterSnapshotToCaptureResult (m);

    EXPECT_EQ (result.identity.sourceId, "master-bus");
    EXPECT_EQ (result.identity.sourceKind, 3);
    EXPECT_EQ (result.identity.captureId, 7u);
    EXPECT_EQ (result.identity.transportEndSample, 1440000);
    // The result has no sample rate to offer, so its length has to be taken from durationSec and
    // not worked out from the transport positions.
    EXPECT_EQ (result.sampleRate, 0.0);
    EXPECT_EQ (result.durationSec, 30.0f);
    EXPECT_EQ (result.activeRmsDb, -17.0f);
    EXPECT_EQ (result.stereoWidth, 0.7f);
    EXPECT_EQ (result.signalFingerprint, m.signalFingerprint);
    EXPECT_EQ (packValidityMask (result.validityFlags), ValidLevel | ValidTruePeak | ValidLoudness | ValidLra | ValidStereo)
        << "only the five flags are copied";
}
