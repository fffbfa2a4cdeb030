/*
 * Checks the prompt text that buildChannelQuestion assembles when an engineer asks about one
 * channel. A test fills a QuestionRig with live readings, stored analysis records, earlier advice
 * and settings, then takes the content of the first message of the resulting body and compares it
 * with literal text. Two stores steer much of the outcome: a record in frozenChannels or
 * lastFullMixChannels marks the channel as analysed and can supply readings in place of the live
 * ones. The question's wording then picks the sections. Because the literals are compared
 * character by character, rewording the prompt means changing them too.
 */
#include "prompts/ChannelQuestion.h"
#include "prompts/LanguageTexts.h"
#include "tests/prompts/QuestionRig.h"

#include <gtest/gtest.h>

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
using tonvo::test::channelRecord;
using tonvo::test::messageContent;
using tonvo::test::messageCount;
using tonvo::test::QuestionRig;
using tonvo::test::tonvoBlock;

namespace
{
    // Opens the content when neither record store holds the channel. The tests that want other
    // sections to come first put a record into one of the stores, which removes this whole block.
    const std::string snareStatus =
        "MEASUREMENT STATUS: Snare has NOT been analysed yet. No Analyze pass has run on this channel, so Tonvo holds "
        "NO measurements for it. Any number you see below is live-meter context only and is NOT evidence.\n"
        "HOW TO ANSWER, in this order:\n"
        "  1. OPEN by saying you have not analysed this channel yet and asking the engineer to click Analyze so you can "
        "tell them what THIS channel needs. One short sentence.\n"
        "  2. THEN still answer usefully from general knowledge, labelled 'General knowledge:' -- genre-typical practice "
        "for this instrument is welcome and expected. Do not refuse, and do not send them away empty.\n"
        "  3. NEVER phrase general knowledge as a finding about THIS audio. Banned: \"here\", \"your snare is\", \"the "
        "measurements show\", \"it needs\", and any verdict stamp. Say what is generally true, not what this channel "
        "is.\n"
        "  4. The anti-hedge rule does NOT apply while there are no measurements. A conditional answer is the HONEST "
        "answer here, and a direct verdict would be invented. Once the engineer analyses, answer directly and cite the "
        "numbers.\n"
        "\n";

    // Shared by the live measurements and the dynamics snapshot, whose transient lines differ in
    // label and spacing but end in the same disclaimer.
    const std::string dutyCycle = "  (envelope duty-cycle descriptor -- NOT CALIBRATED, and not a measure of attack or punch)";

    /** A snare with every reading the body prints, at values whose forms are known. */
    ChannelMeasurement snare()
    {
        // The resonance bits are left out on purpose: the spectral snapshot test adds them itself,
        // so the other tests see no resonance section.
        auto r = channelRecord ("Snare", -18.0f, ValidLoudness | ValidLevel | ValidDynamics | ValidTransient | ValidDecay
                                                     | ValidWetness | ValidStereo | ValidPitch | ValidSpectralFlatness
                                                     | ValidThd | ValidBands);
        // Differs from the loudness of -18 so that the RMS and LUFS lines can't be swapped
        // unnoticed. The same -20 reappears as the third field of the band balance line.
        r.activeRmsDb = -20.0f;
        r.samplePeakDb = -3.0f;
        r.crestFactorDb = 12.0f;
        r.dynamicRangeVariance = 4.5f;
        r.transientIndexDb = 7.5f;
        // The fraction exposes two roundings of one reading: the live measurements print 95.6 ms,
        // while the dynamics snapshot and the space evidence print 96 ms.
        r.decayTimeMs = 95.6f;
        // Wetness has this flag besides its mask bit. Clearing the flag alone is enough to turn
        // the tail floor line into "not judged", as the compression test shows.
        r.wetnessValid = true;
        r.wetnessTailDb = -32.5f;
        r.stereoWidth = 0.35f;
        r.stereoCorrelation = 0.9f;
        // The seven shares add up to 1 and are printed as percentages. The live lines show 0.05 as
        // 5.0% but 0.1 as 10%, dropping the decimal from ten upwards; the spectral snapshot keeps
        // it, giving 10.0%.
        r.bandFraction = { 0.05f, 0.2f, 0.25f, 0.3f, 0.1f, 0.05f, 0.05f };
        r.bandDb = { -40.0f, -25.0f, -24.0f, -22.0f, -30.0f, -36.0f, -38.0f };
        // Printed under the label PitchConfidence with two decimals, so 8.5 becomes 8.50, and read
        // there as pitched content.
        r.pitchStabilityCents = 8.5f;
        r.pitchHz = 220.0f;
        r.thdPercent = 40.0f;
        r.oddEvenRatio = 2.0f;
        r.spectralFlatness = 0.2f;
        return r;
    }

    /** The Snare live in slot 3 of a Pop master. */
    QuestionRig snareRig()
    {
        QuestionRig rig;
        rig.processor.master.genre = "Pop";
        // Keyed by the channel's name. The type found here is the second field of the genre and
        // band balance lines, as in <Pop|snare|...>.
        rig.tolerances.stemTypes["Snare"] = "snare";
        rig.processor.live (3, snare());
        return rig;
    }

    // The chip counts from zero, so the default 3 is the channel that snareRig fills and would be
    // shown as "Ch 4" if it had no name.
    std::string contentOf (const QuestionRig& rig, const char* question, int chip = 3)
    {
        // The context is taken anew on each call, so a test can change the rig between two calls
        // and see the effect in the second.
        return messageContent (buildChannelQuestion (chip, question, rig.context()), 0);
    }

    bool has (const std::string& text, const std::string& part)    { return text.find (part) != std::string::npos; }
}

// Compares the entire content, which fixes the order of the lines as well as their wording: status
// block, readings, width and bands, pitch and harmonics, then the question. The rig holds no
// stored record, so the status block comes first.
TEST (ChannelQuestion, LiveMeasurementsOfAChannelNoAnalyzeMeasured)
{
    const auto rig = snareRig();

    EXPECT_EQ (contentOf (rig, "What is the LUFS here?"),
               snareStatus
               + "Live measurements for Snare (no prior full-mix analysis available):\n"
                 "  LUFS: -18.0 dBFS\n"
                 "  RMS: -20.0 dBFS\n"
                 "  Peak: -3.0 dBFS\n"
                 "  DynRange: 12.0 dB (MODERATE (8-15 dB))\n"
                 "  DynVariance: 4.5 dB\n"
                 "  TransientCharacter: 7.5" + dutyCycle + "\n"
               + "  TailLength: 95.6 ms (instrument body ring -- NOT reverb)\n"
                 "  DelayEcho: NOT_MEASURED (requires validated delay detector; legacy autocorrelation proxy is not "
                 "authoritative)\n"
                 "  Tail floor between hits: -32.5 dB below hit peak (measured wetness evidence: tail = reverb, release or "
                 "bleed, never assert which; near -50 or lower = effectively dry, never suggest removing a reverb)\n"
                 "  Width: 0.35  (narrow)\n"
                 "  Correlation: 0.90\n"
                 "  Width vs genre: <Pop|snare|stereo_width|0.35|2>\n"
                 "  Correlation vs genre: <Pop|snare|stereo_correlation|0.9|2>\n"
                 "  Sub (20-80 Hz):      5.0% (-40.0 dBFS)\n"
                 "  Mud (80-300 Hz):     20% (-25.0 dBFS)\n"
                 "  Box (300-600 Hz):    25% (-24.0 dBFS)\n"
                 "  Mid (600 Hz-2 kHz):  30% (-22.0 dBFS)\n"
                 "  Presence (2-5 kHz):  10% (-30.0 dBFS)\n"
                 "  Harsh (5-8 kHz):     5.0% (-36.0 dBFS)\n"
                 "  Air (above 8 kHz):   5.0% (-38.0 dBFS)\n"
                 "<band balance Pop|snare|-20|-40 -25 -24 -22 -30 -36 -38>\n"
                 "  PitchConfidence: 8.50  (pitched content)\n"
                 "  Fundamental: A3 (220 Hz)\n"
                 "  THD: high harmonic richness (natural for punchy/percussive sources -- not a saturation issue)\n"
                 "  OddEven: mild odd lean (slightly edgy tone)\n"
                 "  SpectralFlatness: 0.20 \xe2\x80\x94 moderate harmonic content\n"
                 "\n"
                 "Question: What is the LUFS here?");
}

// Shows what a missing validity bit does to a line. Most readings keep their line and show
// NOT_MEASURED for the number, whereas the genre comparisons, Fundamental, THD and OddEven lines
// vanish altogether.
TEST (ChannelQuestion, LiveMeasurementsWithoutTheBitsTheyNeed)
{
    auto rig = snareRig();
    // A reference into the rig, so the edits below reach the context built afterwards.
    auto& r = rig.processor.channels[3];
    // Assigning the mask drops every other bit at once, while the fields keep their snare values.
    // That is how the test tells a hidden number from an absent one.
    r.validityMask = ValidLoudness;
    r.wetnessValid = false;
    r.clipping = true;

    const auto content = contentOf (rig, "what is the lufs of this");
    EXPECT_TRUE (has (content, "  RMS: NOT_MEASURED dBFS\n  Peak: NOT_MEASURED dBFS\n  DynRange: NOT_MEASURED dB (MODERATE (8-15 dB))\n"))
        << content;
    EXPECT_TRUE (has (content, "  TailLength: NOT_MEASURED ms (instrument body ring -- NOT reverb)\n"));
    EXPECT_TRUE (has (content, "  Tail floor between hits: not judged (sustained source or too few gaps) -- say nothing "
                               "about reverb being present or absent\n  Width: NOT_MEASURED\n  Correlation: NOT_MEASURED\n"
                               "  Sub (20-80 Hz):      5.0% (-40.0 dBFS)\n"))
        << "no genre range lines without ValidStereo; the band lines print as they are";
    // The leading ">" is the end of the band balance line. Including it proves that
    // PitchConfidence follows directly, and the closing blank line proves that the clipping
    // warning is the last reading.
    EXPECT_TRUE (has (content, ">\n  PitchConfidence: NOT_MEASURED  (percussive / noise -- pitch unreliable)\n"
                               "  SpectralFlatness: NOT_MEASURED \xe2\x80\x94 moderate harmonic content\n"
                               "  [!] CLIPPING DETECTED\n\n"))
        << "no Fundamental, THD or OddEven without ValidPitch";
}

TEST (ChannelQuestion, TheQuestionsWordingPicksTheSections)
{
    // The advice field does two jobs: it decides whether an earlier advice entry is put into the
    // rig, and whether the "Previous analysis" section is expected in the content.
    struct Case { const char* question; bool advice; const char* section; };

    // The rows cover one route each: conceptual questions get the context-only note, measurement
    // and progress questions get the live readings, and wording that matches nothing falls back to
    // the live readings too. With earlier advice present, tone and dynamics words select a
    // snapshot. Keywords are found as substrings, hence the "subtle" row.
    const Case cases[] {
        { "what ratio should i use", false, "[CONTEXT ONLY -- engineer asked a conceptual question" },
        { "  How would you approach this?  ", false, "[CONTEXT ONLY -- " },   // lower-cased, then trimmed
        { "what is the lufs of this", false, "Live measurements for Snare" },   // a measurement keyword
        { "is it better now", false, "Live measurements for Snare" },           // a progress check
        { "make it louder", false, "Live measurements for Snare" },             // no opener, no concept keyword
        { "any plugin for this?", false, "[CONTEXT ONLY -- " },                 // a concept keyword
        { "how is the sub", true, "Current spectral snapshot for Snare:\n" },
        { "something subtle", true, "Current spectral snapshot for Snare:\n" }, // "sub" inside "subtle"
        { "more punch?", true, "Current dynamics snapshot for Snare:\n" },
    };

    for (const auto& c : cases)
    {
        // A new rig for each row keeps the advice entry of one row from reaching the next.
        auto rig = snareRig();

        // The index -1 belongs to no chip, so the entry can be found only through its name: "
        // SNARE " and the channel's "Snare" both normalise to "snare".
        if (c.advice)
            rig.state.stemAdviceEntries.push_back ({ "  SNARE ", "Cut 2 dB at 200 Hz.", -1 });   // by normalised name

        const auto content = contentOf (rig, c.question);
        EXPECT_TRUE (has (content, c.section)) << c.question << "\n" << content;
        EXPECT_EQ (has (content, "Previous analysis of Snare:\nCut 2 dB at 200 Hz.\n\n"), c.advice) << c.question;
        // Derives the expectation from the row's own section text. A row is thereby also checked
        // for the absence of the other kinds of section; for the snapshot rows both this test and
        // the next expect false.
        EXPECT_EQ (has (content, "[CONTEXT ONLY"), std::string (c.section).find ("CONTEXT") != std::string::npos);
        EXPECT_EQ (has (content, "Live measurements for"), std::string (c.section).find ("Live") != std::string::npos);
    }
}

TEST (ChannelQuestion, PreviousAnalysisWithTheSpectralSnapshot)
{
    auto rig = snareRig();
    // Marks the channel as analysed, so the content starts with the earlier advice instead of the
    // status block.
    rig.state.frozenChannels[3] = snare();
    // Matches neither the name nor chip 3 and stands first in the list, which proves that the
    // lookup skips foreign entries. The next entry has a foreign name too and is accepted for its
    // chip alone.
    rig.state.stemAdviceEntries.push_back ({ "Other", "not this one", 5 });
    rig.state.stemAdviceEntries.push_back ({ "Renamed", "Cut 2 dB at 200 Hz.", 3 });   // by chip
    auto& r = rig.processor.channels[3];
    // Adds to the mask instead of replacing it, since the band lines in the same snapshot still
    // need their own bit.
    r.validityMask |= ValidResonance | ValidResonance2;
    r.resonance1Hz = 250.5f;
    // 8.25 lies exactly between two one-decimal values and is expected as +8.2, not +8.3. Changing
    // the formatting routine can shift this digit.
    r.resonance1Db = 8.25f;
    r.resonance1Q = 4.0f;
    r.resonance2Hz = 900.0f;
    r.resonance2Db = 5.9f;   // under 6 dB: no second peak

    EXPECT_EQ (contentOf (rig, "how is the sub"),
               "Previous analysis of Snare:\nCut 2 dB at 200 Hz.\n\n"
               "Current spectral snapshot for Snare:\n"
               "  Sub (20-80 Hz):      5.0%  -40.0 dBFS\n"
               "  Mud (80-300 Hz):     20.0%  -25.0 dBFS\n"
               "  Box (300-600 Hz):    25.0%  -24.0 dBFS\n"
               "  Mid (600-2k Hz):     30.0%  -22.0 dBFS\n"
               "  Presence (2-5k Hz):  10.0%  -30.0 dBFS\n"
               "  Harsh (5-8k Hz):     5.0%  -36.0 dBFS\n"
               "  Air (8k-20k Hz):     5.0%  -38.0 dBFS\n"
               "\n"
               "[RESONANCES]\n"
               "  Peak 1: 250.5 Hz  +8.2 dB, Q 4.0  [narrow peak -- candidate for surgical bell cut]\n"
               "\n"
               "<band balance Pop|snare|-20|-40 -25 -24 -22 -30 -36 -38>\n"
               "If a band verdict above is not Healthy, give a specific EQ recommendation (filter type, frequency, gain "
               "dB, Q) citing that verdict. If every band is Healthy, say so clearly -- do not invent EQ moves.\n\n"
               "Question: how is the sub");

    // The 6 dB limit is inclusive: 5.9 gave no second peak above, 6.0 does. Its Q prints as 0.0
    // because the test leaves that field unset.
    r.resonance2Db = 6.0f;
    EXPECT_TRUE (has (contentOf (rig, "how is the sub"),
                      "  Peak 1: 250.5 Hz  +8.2 dB, Q 4.0  [narrow peak -- candidate for surgical bell cut]\n"
                      "  Peak 2: 900 Hz  +6.0 dB, Q 0.0  [narrow peak -- candidate for surgical bell cut]\n\n"));

    // The first peak obeys the same inclusive limit, so at exactly 6 dB it still opens the
    // section.
    r.resonance1Db = 6.0f;
    EXPECT_TRUE (has (contentOf (rig, "how is the sub"),
                      "[RESONANCES]\n"
                      "  Peak 1: 250.5 Hz  +6.0 dB, Q 4.0  [narrow peak -- candidate for surgical bell cut]\n"));

    // The cast happens before the complement. Inverting a narrower unsigned value and widening it
    // afterwards would leave the upper mask bits zero and clear unrelated flags. With the bit
    // gone, the snapshot keeps its band lines and hides both numbers.
    r.validityMask &= ~(std::uint64_t) ValidBands;
    EXPECT_TRUE (has (contentOf (rig, "how is the sub"), "  Sub (20-80 Hz):      NOT_MEASURED%  NOT_MEASURED dBFS\n"));
}

TEST (ChannelQuestion, PreviousAnalysisWithTheDynamicsSnapshotAndCompressionRules)
{
    auto rig = snareRig();
    // A Full Mix record counts as an earlier analysis just as a frozen one does, so no status
    // block precedes the advice.
    rig.state.lastFullMixChannels[3] = snare();
    rig.state.stemAdviceEntries.push_back ({ "Snare", "Cut 2 dB at 200 Hz.", -1 });

    const auto content = contentOf (rig, "Is it too compressed?");
    const std::string snapshot =
        "Previous analysis of Snare:\nCut 2 dB at 200 Hz.\n\n"
        "Current dynamics snapshot for Snare:\n"
        "  LUFS: -18.0 dBFS\n"
        "  RMS: -20.0 dBFS\n"
        "  Peak: -3.0 dBFS\n"
        "  DynRange: 12.0 dB (Peak-RMS) (MODERATE (8-15 dB))\n"
        "  DynVariance: 4.5 dB (rolling RMS variance -- this is the F130 compression verdict input)\n"
        "  Transient:   7.5" + dutyCycle + "\n"
        "  TailLength: 96 ms (instrument's own ring, NOT reverb)\n"
        "  Tail floor between hits: -32.5 dB below hit peak (measured wetness EVIDENCE: reverb tail, instrument release "
        "or bleed -- never assert which; near -50 or lower = effectively dry, never suggest removing a reverb)\n\n";
    // The long rules paragraph is pinned in parts: this beginning, the ending below, one phrase
    // from the middle and the total length.
    const std::string opening =
        "COMPRESSION VERDICT (per F142 -- channel-type aware): identify what this channel actually is (vocal, bass, "
        "drum, drum bus, lead synth, pad, etc.) from the channel name and the analysis data, then judge DynVariance "
        "against what makes sense for THAT source type in this genre. ";
    const std::string ending =
        "Always cite the actual DynVariance number with the verdict, e.g. '[DynVariance 2.3 dB] Controlled -- in range, "
        "no compression needed.' or '[DynVariance 8.1 dB] Wild for a vocal -- add gentle bus comp (your call on the "
        "ratio/attack/release tailored to the vocal performance and ";
    // Starts in the middle of a sentence because the rig's genre, Pop, is inserted at that point.
    // The split leaves the rules before it free of rig data.
    const std::string closing =
        "Pop).'\nIf the engineer says there is no compressor on this channel, use the F133 fallback options (transient "
        "shaper, upward expansion, source swap, re-bounce, automation, accept as character) -- NEVER repeat 'raise "
        "threshold' or 'lower ratio' after that.\n\n"
        "Question: Is it too compressed?";

    // Searching backwards from position 0 makes this a "starts with" check. It must stop the test
    // on failure, as the substr call that follows throws when the content is shorter than the
    // snapshot.
    ASSERT_EQ (content.rfind (snapshot + opening, 0), 0u) << content;
    // Cuts away the snapshot in front and the closing behind, so the remainder runs from the
    // beginning of the opening to the end of the ending.
    const auto rules = content.substr (snapshot.size(), content.size() - snapshot.size() - closing.size());
    // The length guards the middle of the paragraph, which is not spelled out here: adding or
    // dropping a character fails the test. An intended rewording needs a new count.
    EXPECT_EQ (rules.size(), 991u);
    EXPECT_EQ (rules.substr (rules.size() - ending.size()), ending);
    EXPECT_TRUE (has (rules, "drum_bus_gr_db / drum_bus_attack_ms / drum_bus_release_ms apply ONLY"));
    EXPECT_EQ (content.substr (content.size() - closing.size()), closing);

    // The ValidWetness bit stays set, so the changed line is due to the flag alone. The
    // compression rules must still follow it.
    rig.processor.channels[3].wetnessValid = false;
    EXPECT_TRUE (has (contentOf (rig, "more punch"),
                      "  TailLength: 96 ms (instrument's own ring, NOT reverb)\n  Tail floor between hits: not judged "
                      "(sustained source or too few gaps) -- say nothing about reverb being present or absent\n\n"
                      "COMPRESSION VERDICT"));
}

TEST (ChannelQuestion, SpaceQuestionsGetTheSpaceAndTimeEvidence)
{
    auto rig = snareRig();
    // Without this record the status block would come first and the exact comparison would fail.
    rig.state.frozenChannels[3] = snare();

    EXPECT_EQ (contentOf (rig, "is there too much reverb"),
               "[CONTEXT ONLY -- engineer asked a conceptual question, not requesting a diagnosis. Answer the question "
               "directly. You may reference the live readings below only if they add useful context to the "
               "explanation.]\n"
               "Live context for Snare: LUFS -18.0 dBFS | Peak -3.0 dBFS | Width 0.35 | Transient 7.5\n\n"
               "Current SPACE & TIME evidence for Snare:\n"
               "  TailLength: 96 ms (instrument's own ring, NOT reverb)\n"
               "  Tail floor between hits: -32.5 dB below hit peak. This is the MEASURED wetness evidence -- answer "
               "reverb/wetness questions FROM THIS NUMBER FIRST, citing it. An elevated floor is evidence of a tail "
               "(reverb, delay, instrument release, or bleed); never assert which. Near -50 or lower the gaps fall to "
               "near-silence, effectively DRY: never suggest reducing or removing a reverb on a dry reading.\n\n"
               "Question: is there too much reverb");

    std::string evidence;
    auto unjudged = snare();
    // Two separate switches: the flag makes the tail floor "not judged", and the empty mask on the
    // next line hides the tail length.
    unjudged.wetnessValid = false;
    unjudged.validityMask = 0;
    // Called directly, without a question around it. The heading uses the name passed in, "Pad",
    // although the record itself is called "Snare".
    appendSpaceTimeEvidence (evidence, "Pad", unjudged);
    EXPECT_EQ (evidence, "Current SPACE & TIME evidence for Pad:\n"
                         "  TailLength: NOT_MEASURED ms (instrument's own ring, NOT reverb)\n"
                         "  Tail floor between hits: not judged (sustained source or too few gaps between hits). Tonvo "
                         "could not measure wetness on this material: say nothing about reverb being present or absent, "
                         "keep any reverb advice conditional ('if you use a reverb, aim for ...').\n\n");

    const std::string paragraph = " dB below hit peak. This is the MEASURED wetness evidence -- answer reverb/wetness "
                                  "questions FROM THIS NUMBER FIRST, citing it.";
    std::string wet;
    appendSpaceTimeEvidence (wet, "Pad", snare());
    const auto from = wet.find (paragraph);
    ASSERT_NE (from, std::string::npos);
    // Measures from the start of the paragraph to the end of the string, so it covers the text
    // after the quoted part, including the two final line feeds.
    EXPECT_EQ (wet.size() - from, 364u) << "the paragraph through its closing blank line";
}

TEST (ChannelQuestion, StemFlagsFollowTheReadingsOfAChannelWithSignal)
{
    auto rig = snareRig();
    rig.state.frozenChannels[3] = snare();
    // The single change from the standard snare. It produces two separate outputs: the clipping
    // warning among the readings and the anti-pattern flag after them.
    rig.processor.channels[3].clipping = true;   // brick-walled

    const auto content = contentOf (rig, "make it louder");
    const auto flag = content.find ("  [ANTI-PATTERN] Brick-walled stem on Snare");
    ASSERT_NE (flag, std::string::npos) << content;
    // Also fails if the warning is absent, because npos is larger than any position the flag can
    // have.
    EXPECT_LT (content.find ("  [!] CLIPPING DETECTED\n\n"), flag);
    EXPECT_NE (content.find ("\n\nQuestion: make it louder", flag), std::string::npos) << "the flags, then a line feed";
}

TEST (ChannelQuestion, ASilentChannelNoAnalyzeMeasuredHasOnlyTheStatusQuestionAndReferences)
{
    QuestionRig rig;
    // A loudness of exactly -60 already counts as silent, so no measurements appear and the
    // question follows the status block directly.
    rig.processor.live (3, channelRecord ("Snare", -60.0f, ValidLoudness | ValidLevel));
    // The one enabled reference adds the REF text after the question, and it does so even for a
    // silent channel.
    rig.processor.references = { true, false, false };

    EXPECT_EQ (contentOf (rig, "Why so quiet?"), snareStatus + "Question: Why so quiet?\n\nREF@-14.0");

    // A chip no slot has: a silent default record shown by its number.
    const auto outside = contentOf (rig, "q", 40);
    EXPECT_EQ (outside.rfind ("MEASUREMENT STATUS: Ch 41 has NOT been analysed yet.", 0), 0u) << outside;

    // Silent with previous advice: that section stays, nothing live follows.
    rig.state.stemAdviceEntries.push_back ({ "Snare", "Cut 2 dB at 200 Hz.", 3 });
    // Makes the channel count as analysed, which removes the status block. At -65 the record is
    // silent too, so the question about the sub gets no spectral snapshot.
    rig.state.lastFullMixChannels[3] = channelRecord ("Snare", -65.0f, ValidLoudness);
    EXPECT_EQ (contentOf (rig, "how is the sub"),
               "Previous analysis of Snare:\nCut 2 dB at 200 Hz.\n\nQuestion: how is the sub\n\nREF@-14.0");
}

TEST (ChannelQuestion, AQuietLiveChannelReadsTheRecordOfItsLastAnalyze)
{
    QuestionRig rig;
    // One decibel below the -60 limit, which is what makes the stored record take over.
    auto live = channelRecord ("Snare", -61.0f, ValidLoudness | ValidLevel);
    live.samplePeakDb = -50.0f;
    rig.processor.live (3, live);

    // The two stored records differ in loudness and peak, so the printed numbers reveal which was
    // read: -14 and -3 for the Stem Analyze record, -16 and -5 for the Full Mix one. The former
    // wins when both exist.
    auto stemStored = channelRecord ("Snare", -14.0f, ValidLoudness | ValidLevel);
    stemStored.samplePeakDb = -3.0f;
    auto fullMixStored = channelRecord ("Snare", -16.0f, ValidLoudness | ValidLevel);
    fullMixStored.samplePeakDb = -5.0f;
    rig.state.frozenChannels[3] = stemStored;
    rig.state.lastFullMixChannels[3] = fullMixStored;

    // The stored record has signal, so the live measurements follow its loudness.
    const auto content = contentOf (rig, "make it louder");
    EXPECT_TRUE (has (content, "Live measurements for Snare (no prior full-mix analysis available):\n"
                               "  LUFS: -14.0 dBFS\n  RMS: -70.0 dBFS\n  Peak: -3.0 dBFS\n")) << content;
    EXPECT_FALSE (has (content, "MEASUREMENT STATUS")) << "analysed before";

    // At -60 LUFS exactly the live record stays, and has no signal.
    rig.processor.channels[3].displayLufs = -60.0f;
    EXPECT_EQ (contentOf (rig, "make it louder"), "Question: make it louder");

    // Without a Stem Analyze record, the Full Mix one.
    rig.processor.channels[3].displayLufs = -61.0f;
    rig.state.frozenChannels.clear();
    EXPECT_TRUE (has (contentOf (rig, "make it louder"), "  LUFS: -16.0 dBFS\n  RMS: -70.0 dBFS\n  Peak: -5.0 dBFS\n"));
}

TEST (ChannelQuestion, TheStoredPeakReplacesTheLiveOneWhenItIsARealPeak)
{
    struct Case { float stemPeak, stemLufs, fullMixPeak; const char* shown; };

    // A stored peak is accepted when it is not below the loudness of its own record. In the third
    // row -80 is under -14, so the Full Mix peak of -5 is tried and passes against -16. In the
    // fourth row -90 fails that test as well, leaving the live -20.
    const Case cases[] {
        { -3.0f, -14.0f, -5.0f, "  Peak: -3.0 dBFS\n" },      // even while the live record has signal
        { -14.0f, -14.0f, -5.0f, "  Peak: -14.0 dBFS\n" },    // at its loudness is still a peak
        { -80.0f, -14.0f, -5.0f, "  Peak: -5.0 dBFS\n" },     // below its loudness: the Full Mix one
        { -80.0f, -14.0f, -90.0f, "  Peak: -20.0 dBFS\n" },   // neither: the live one
    };

    for (const auto& c : cases)
    {
        QuestionRig rig;
        // At -10 the live channel has signal, so its loudness is expected in each row and the
        // stored records can influence nothing but the peak.
        auto live = channelRecord ("Snare", -10.0f, ValidLoudness | ValidLevel);
        live.samplePeakDb = -20.0f;
        rig.processor.live (3, live);

        // Carries the level bit without the loudness bit: the peak is still compared with the
        // record's loudness value and accepted.
        auto stem = channelRecord ("Snare", c.stemLufs, ValidLevel);
        stem.samplePeakDb = c.stemPeak;
        auto fullMix = channelRecord ("Snare", -16.0f, ValidLevel);
        fullMix.samplePeakDb = c.fullMixPeak;
        rig.state.frozenChannels[3] = stem;
        rig.state.lastFullMixChannels[3] = fullMix;

        const auto content = contentOf (rig, "make it louder");
        EXPECT_TRUE (has (content, std::string ("  LUFS: -10.0 dBFS\n  RMS: -70.0 dBFS\n") + c.shown)) << content;
    }
}

TEST (ChannelQuestion, PercussiveSourcesByStemTypeAndHandPercussionName)
{
    struct Case { const char* stemType; const char* name; bool percussive; };

    // Types such as kick, hihat and mallets decide by themselves, even with an empty name. For
    // "percussion" the name must also look like hand percussion, ignoring case. Some words must be
    // the whole name, so "BELL" passes and "Bells" does not, while others may be followed by more,
    // as in "Conga Hi". Without a type, even "Tambourine" is rejected.
    const Case cases[] {
        { "percussion", "Tamb", true },
        { "percussion", "Claps Bus", false },
        { "vocal", "Shaker", false },
        { "percussion", "Hand Clap", true },
        { "percussion", "Tamb Loop", true },        // "tamb " with its space
        { "percussion", "Tamborim", false },        // "tamb" only as the whole name
        { "percussion", "BELL", true },
        { "percussion", "Bells", false },
        { "percussion", "Conga Hi", true },
        { "percussion", "Perc 1", false },
        { "kick", "Anything", true },
        { "hihat", "", true },
        { "mallets", "Marimba", true },
        { "", "Tambourine", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isPercussiveSource (c.stemType, c.name), c.percussive) << c.stemType << " " << c.name;

    // Tabs are trimmed like spaces, and the space inside the name survives.
    EXPECT_EQ (normaliseName ("  Hand CLAP\t"), "hand clap");
}

TEST (ChannelQuestion, BodyHasOneMessageAndTheAdviceStemNameAndLanguageSlots)
{
    auto rig = snareRig();
    rig.state.language = "Deutsch";
    // Points at the single transcript entry set on the next line, whose text becomes the advice
    // slot with a line feed added.
    rig.state.lastAnalyzeMessageIndex = 0;
    rig.transcript = { { "- Cut 2 dB at 200 Hz", false } };
    // The quotation marks must survive being written to JSON and parsed again, which the stem_name
    // check below confirms.
    rig.processor.channels[3].channelName = "Snare \"Top\"";

    const auto body = buildChannelQuestion (3, "Zu laut?", rig.context());
    EXPECT_EQ (messageCount (body), 1);
    EXPECT_EQ (juce::JSON::parse (body)["messages"][0]["role"].toString(), "user");

    // Skips the nine characters of the leading comma, the quoted key and the colon, so that what
    // remains is a complete JSON object.
    const auto block = juce::JSON::parse (juce::String (tonvoBlock (body).substr (9)));
    EXPECT_EQ (block["kind"].toString(), "followup");
    auto* slots = block["slots"].getDynamicObject();
    ASSERT_NE (slots, nullptr);
    const auto& members = slots->getProperties();
    // The members are then read by position, so both their number and their order are part of the
    // expected result.
    ASSERT_EQ (members.size(), 4);
    EXPECT_EQ (members.getName (0).toString(), "advice");
    EXPECT_EQ (members.getValueAt (0).toString(), "- Cut 2 dB at 200 Hz\n");
    EXPECT_EQ (members.getName (1).toString(), "stem_name");
    EXPECT_EQ (members.getValueAt (1).toString(), "Snare \"Top\"");
    EXPECT_EQ (members.getName (2).toString(), "lang_directive");
    EXPECT_EQ (members.getValueAt (2).toString(), buildLanguageDirective ("Deutsch"));
    EXPECT_EQ (members.getName (3).toString(), "lang_block");

    // Drops the language and the message index along with the rest of the state. The advice and
    // language slots must then be left out entirely, not sent empty, and the unnamed channel falls
    // back to its number.
    rig.state = {};
    rig.transcript.clear();
    rig.processor.channels[3].channelName = {};
    EXPECT_EQ (tonvoBlock (buildChannelQuestion (3, "q", rig.context())),
               ",\"tonvo\":{\"kind\":\"followup\",\"slots\":{\"stem_name\":\"Ch 4\"}}");
}
