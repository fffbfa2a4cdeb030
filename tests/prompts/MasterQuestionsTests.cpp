/*
 * Checks the chat requests built for questions asked in the Mastering and Full Mix modes. Each
 * test fills a QuestionRig, hands its context to a builder, and reads back a message or the
 * trailing tonvo block. Both builders first pick a master analysis; without one they send a system
 * note and the question, with no tonvo block. With one, the message runs from readings and flags
 * through masking report, per-stem lines, references and tolerances to the question. Each mode has
 * its own stored analysis, and unreadable masters keep the readings to one known paragraph.
 */
#include "prompts/LanguageTexts.h"
#include "prompts/MasterQuestions.h"
#include "tests/prompts/QuestionRig.h"

#include <gtest/gtest.h>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::ChannelMeasurement;

using tonvo::analyzer::ValidDynamics;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidLra;
using tonvo::analyzer::ValidPitch;
using tonvo::analyzer::ValidTruePeak;

using namespace tonvo::prompts;
using tonvo::test::channelRecord;
using tonvo::test::messageContent;
using tonvo::test::messageCount;
using tonvo::test::QuestionRig;
using tonvo::test::tonvoBlock;

namespace
{
    const std::string unavailableMaster =
        "MASTER MEASUREMENT UNAVAILABLE.\n"
        "The master-bus measurement could not be read consistently for this capture, so there are no master numbers "
        "to report. Do not describe the master bus, do not estimate its level or its balance, and do not infer them "
        "from the stems. Say that the master measurement was not available for this capture and ask the engineer to "
        "run Analyze again.\n";

    // Expected in place of an empty masking report, so that silence is not taken for a clean mix.
    // It ends with its own blank line, and the next section follows directly.
    const std::string notAvailableReport =
        "CROSS-CHANNEL MASKING & BUILDUP REPORT: NOT AVAILABLE THIS PASS. The masking and buildup report could not "
        "be produced. This is an absence of evidence, NOT a finding that the mix is clean. Do not characterise "
        "masking or buildup at all.\n\n";

    // There is no line feed at the end, because the sentence about loaded references brings its
    // own blank line when it is added.
    const std::string fullMixNote =
        "SYSTEM NOTE: No Full Mix analysis data is available yet for the engineer's own mix. They have not pressed "
        "Analyze in this session, so Tonvo has not measured their bands, loudness, dynamics, or stereo state.\n"
        "\n"
        "MANDATORY RESPONSE FORMAT (keep it short -- under 80 words):\n"
        "1. Tell the engineer they need to press the Analyze button while their full mix plays so Tonvo can measure "
        "their track.  Without that, you cannot do a real comparison.\n"
        "2. Acknowledge any reference they have loaded by name and confirm Tonvo has the reference's measurements "
        "ready to compare against the moment Analyze runs.\n"
        "3. STOP.  Do NOT write a textbook 'how to compare tracks' guide.  Do NOT recommend a spectrum analyzer, "
        "loudness meter, A/B plugin or any other external tool.  Do NOT list general principles of tonal balance / "
        "punch / width.  The engineer already knows all of that -- they want Tonvo to measure THEIR track and compare "
        "it to the reference.";

    /** A master that could not be read: its readings are one known paragraph. */
    AudioAnalysis unreadable (const char* genre)
    {
        // An unreadable master still counts as an analysis: the builders do not fall back to the
        // system note. Its genre is still used, which lets a test tell from the tolerance tag
        // which master was picked.
        AudioAnalysis master;
        master.snapshotUnavailable = true;
        master.genre = genre;
        return master;
    }

    /** Ends with the tail? */
    bool endsWith (const std::string& text, const std::string& tail)
    {
        // The size check must come first. With a tail longer than the text, the unsigned
        // subtraction would wrap and compare would throw.
        return text.size() >= tail.size() && text.compare (text.size() - tail.size(), tail.size(), tail) == 0;
    }

    /** A Reader whose only reading is a harmonic tier. */
    ChannelMeasurement saturatedBass (float lufs)
    {
        // The loudness still decides whether the Reader is active, but without ValidLoudness it
        // prints as NOT_MEASURED. At 30 percent the harmonics fall in the high tier, and the line
        // shows that word instead of the number.
        auto r = channelRecord ("Bass", lufs, ValidPitch);
        r.thdPercent = 30.0f;
        return r;
    }

    // The tags are printed even for unmeasured width and correlation, with the raw field values 0
    // and 1. They carry the genre Stored, so this line fits only tests whose chosen master has
    // that genre.
    const std::string saturatedBassLine =
        "Bass:  LUFS NOT_MEASURED  Peak NOT_MEASURED dBFS  DynRange NOT_MEASURED dB (VERY LOW DR (<4 dB -- heavy "
        "limiting on a full bus, but normal transient behaviour for a lone kick/snare/clap; not automatically a "
        "defect))  DynVar NOT_MEASURED dB  TransIdx NOT_MEASURED dB  BodyDecay NOT_MEASURED ms"
        "  Width NOT_MEASURED <Stored||stereo_width|0|2>  Corr NOT_MEASURED <Stored||stereo_correlation|1|2>"
        "  DelayEcho NOT_MEASURED (requires validated delay detector; legacy autocorrelation proxy is not "
        "authoritative)  Harmonic high  OddEven NOT_MEASURED\n"
        "  Freq: Sub 0.0% (-70.0 dBFS) Mud 0.0% (-70.0 dBFS) Box 0.0% (-70.0 dBFS) Mid 0.0% (-70.0 dBFS)"
        " Pres 0.0% (-70.0 dBFS) Harsh 0.0% (-70.0 dBFS) Air 0.0% (-70.0 dBFS)\n";

    /** A Reader the brick-wall flag fires on. */
    ChannelMeasurement clippingKeys (float lufs)
    {
        // The peak is not set, which is why the expected flag reports -70.0 dBFS next to CLIPPING.
        auto r = channelRecord ("Keys", lufs, ValidLevel | ValidDynamics);
        r.clipping = true;
        return r;
    }
}

//==============================================================================
TEST (MasteringQuestion, WithoutAnyMasterMeasurementItIsTheSystemNoteAlone)
{
    // A live Reader does not replace a master measurement. The question contains quotes to show
    // that they are escaped in the body.
    QuestionRig rig;
    rig.processor.live (3, "Bass");
    rig.processor.fullMix = unreadable ("Pop");   // another mode's snapshot does not count

    EXPECT_EQ (buildMasteringQuestion ("Is it \"loud\"?", rig.context()),
               "{\"model\":\"gpt-4o\",\"temperature\":0,\"seed\":42,\"messages\":[{\"role\":\"system\",\"content\":"
               "\"SYSTEM NOTE: No Mastering analysis data is available yet. The engineer has not run a Mastering "
               "analysis in this session. Tell them to switch to the Mastering tab, start full-track playback, and "
               "press Analyze, then you will be able to answer their question.\"},{\"role\":\"user\",\"content\":"
               "\"Question: Is it \\\"loud\\\"?\"}]}");
}

TEST (MasteringQuestion, PlayingTransportPrefersTheLiveMasterOverTheStoredOne)
{
    struct Case { bool playing; bool stored; const char* genre; };
    // The live master is set in every case but is used only during playback, where it wins even
    // over a stored one. Both masters give the same readings paragraph, so the genre in the
    // tolerance tag is what tells them apart.
    const Case cases[] { { true, false, "Live" }, { true, true, "Live" }, { false, true, "Stored" } };

    for (const auto& c : cases)
    {
        QuestionRig rig;
        rig.processor.playing = c.playing;
        rig.processor.master = unreadable ("Live");

        if (c.stored)
            rig.processor.mastering = unreadable ("Stored");

        const auto content = messageContent (buildMasteringQuestion ("q", rig.context()), 0);
        EXPECT_TRUE (endsWith (content, std::string ("\n<master tolerances ") + c.genre + ">\n\nQuestion: q")) << content;
    }
}

TEST (MasteringQuestion, MessageIsReadingsMaskingPerStemReferencesTolerancesThenTheQuestion)
{
    QuestionRig rig;
    rig.processor.mastering = unreadable ("Stored");
    rig.processor.references = { true, false, false };
    // The blank name in slot 2 becomes "Ch 3", the index plus one. At -60 LUFS that channel is
    // inactive and gets a single line ahead of the per-stem heading, while the bass at -20 gets
    // full readings.
    rig.processor.live (2, channelRecord ("", -60.0f, ValidLoudness)).live (5, saturatedBass (-20.0f));

    // The reference text follows the harmonic tier note without a heading of its own, unlike in
    // the Full Mix message. The tolerances use the genre of the stored master and come without
    // mixing rules.
    EXPECT_EQ (messageContent (buildMasteringQuestion ("How do I set the LIMITER ceiling?", rig.context()), 0),
               unavailableMaster + "\n\n"
               + "<masking report>\n"
                 "Ch 3: [INACTIVE THIS PASS -- no signal this session; not measured, exclude from judgment]\n"
                 "Per-stem readings:\n"
               + saturatedBassLine
               + "\n"
                 "(Harmonic tier above is QUALITATIVE ONLY -- never cite a THD percentage or call this distortion.)\n"
                 "REF@-14.0\n\n"
                 "\n<master tolerances Stored>\n\n"
                 "Question: How do I set the LIMITER ceiling?");

    // Without Readers and references, and with an empty masking report.
    QuestionRig bare;
    // With no Readers or references, their sections and the harmonic tier note vanish entirely.
    // The masking report and the tolerances are different: when missing, each leaves a paragraph
    // saying so.
    bare.processor.mastering = unreadable ("Stored");
    bare.processor.maskingReport = {};
    bare.tolerances.withMasterProfile = false;

    EXPECT_EQ (messageContent (buildMasteringQuestion ("q", bare.context()), 0),
               unavailableMaster + "\n\n" + notAvailableReport
               + "\nGENRE TOLERANCES: NOT_AVAILABLE for the selected genre. Do not invent genre-specific numeric "
                 "targets; disclose that calibrated data is unavailable.\n\nQuestion: q");
}

TEST (MasteringQuestion, MasterFlagsStandBetweenTheReadingsAndTheMaskingReport)
{
    QuestionRig rig;
    AudioAnalysis master;
    master.validityMask = ValidTruePeak;
    // At -0.5 the peak lies above the -1 dBTP limit, which raises the flag.
    master.truePeakDb = -0.5f;
    rig.processor.mastering = master;

    const auto content = messageContent (buildMasteringQuestion ("q", rig.context()), 0);
    const auto flag = content.find ("  [ANTI-PATTERN] True peak above -1 dBTP -- measured -0.5 dBTP.");
    // This has to stop the test, because any position found would be less than npos and the order
    // check below would then pass without a flag.
    ASSERT_NE (flag, std::string::npos) << content;
    EXPECT_LT (content.find ("Master bus readings"), flag);
    // Searching from the flag onwards proves the order as well as the presence of the report.
    EXPECT_NE (content.find ("2x oversampling.\n\n<masking report>\n", flag), std::string::npos) << content;
}

TEST (MasteringQuestion, TargetedIsATopicKeywordWithoutABroadOne)
{
    struct Case { const char* question; bool targeted; };

    // Keywords match as substrings, and a broad one outweighs any topic: "overall" contains "all",
    // so the question about lufs is not targeted.
    const Case cases[] {
        { "how do i set the limiter ceiling", true },
        { "HOW DO I SET THE LIMITER CEILING", true },   // lower-cased first
        { "explain everything", false },                // a broad keyword
        { "how do i fix the small hiss", false },       // "all" inside "small"
        { "is the stereo image ok", true },
        { "does it sound good", false },                // no topic keyword
        { "what is the overall lufs", false },
        { "Oversampling on?", true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isTargetedMasteringQuestion (c.question), c.targeted) << c.question;

        QuestionRig rig;
        // Playback makes the live master available. Without it the builder would stop at the
        // system note, which has no tonvo block to look into.
        rig.processor.playing = true;
        const auto block = tonvoBlock (buildMasteringQuestion (c.question, rig.context()));
        // The slot is left out, not written as false, when the question is not targeted.
        EXPECT_EQ (block.find (",\"targeted_question\":true") != std::string::npos, c.targeted) << block;
    }
}

TEST (MasteringQuestion, SlotsCarryTheReaderCountBetweenTheContextAndTheLanguage)
{
    QuestionRig rig;
    rig.processor.playing = true;
    rig.processor.live (0, "Kick").live (7, "Bass");
    rig.processor.masterBusInSlotZero();   // slot 0 is no Reader now
    // Three Readers were made live, but slot 0 now holds the master bus, so the expected count is
    // 2.
    rig.processor.live (9, "Pad");

    // Advice, crosstab and language have nothing to say yet, and their slots are omitted instead
    // of being sent empty.
    EXPECT_EQ (tonvoBlock (buildMasteringQuestion ("does it sound good", rig.context())),
               ",\"tonvo\":{\"kind\":\"followup\",\"slots\":{\"reader_count\":2}}");

    // These settings fill the missing slots: the earlier Full Mix answer feeds the crosstab, and
    // the transcript together with the analyze index feeds the advice.
    rig.state.language = "Espanol";
    rig.state.previousFullMixAnswer = "- Cut the mud on the bass";
    rig.transcript = { { "- Lower the ceiling to -1 dBTP", false } };
    rig.state.lastAnalyzeMessageIndex = 0;

    // The block starts with a comma, the quoted name tonvo and a colon, nine characters in all.
    // Cutting them off leaves a plain JSON object that can be parsed.
    const auto block = juce::JSON::parse (juce::String (tonvoBlock (buildMasteringQuestion ("limiter?", rig.context())).substr (9)));
    auto* slots = block["slots"].getDynamicObject();
    ASSERT_NE (slots, nullptr);
    const auto& members = slots->getProperties();
    // The checks below index six members, so a different count must end the test here.
    ASSERT_EQ (members.size(), 6);

    const char* names[] { "advice", "crosstab", "reader_count", "targeted_question", "lang_directive", "lang_block" };

    // The parsed properties keep the order of the JSON text, so comparing by index also fixes the
    // order in which the slots are written.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (members.getName (i).toString(), names[i]);

    EXPECT_EQ (members.getValueAt (0).toString(), "- Lower the ceiling to -1 dBTP\n");
    EXPECT_TRUE (members.getValueAt (1).toString().startsWith ("\n\nWHAT WAS ALREADY ADDRESSED IN THE FULL MIX TAB"));
    EXPECT_EQ ((int) members.getValueAt (2), 2);
    EXPECT_TRUE ((bool) members.getValueAt (3));
    EXPECT_EQ (members.getValueAt (4).toString(), buildLanguageDirective ("Espanol"));
    EXPECT_EQ (members.getValueAt (5).toString(), buildOutputLanguageLine ("Espanol"));
}

//==============================================================================
TEST (FullMixQuestion, WithoutAFullMixMeasurementTheNoteCountsTheLoadedReferences)
{
    struct Case { std::array<bool, 3> references; std::string ending; };

    // Starts with the full stop that closes the sentence before it, so the singular and plural
    // forms can share the rest.
    const std::string loaded = ".  Once the engineer presses Analyze, Tonvo will give per-band deltas (Sub / Mud / Box / "
                               "Mid / Presence / Harsh / Air in dBFS) plus loudness, stereo, and dynamics deltas vs the "
                               "reference.";
    const Case cases[] {
        { { false, false, false }, "" },
        { { false, true, false }, "\n\nREFERENCES LOADED: 1 reference track" + loaded },
        { { true, true, true }, "\n\nREFERENCES LOADED: 3 reference tracks" + loaded },
    };

    for (const auto& c : cases)
    {
        QuestionRig rig;
        rig.processor.references = c.references;
        rig.processor.mastering = unreadable ("Pop");   // the Mastering snapshot does not count here

        const auto body = buildFullMixQuestion ("How does mine compare?", rig.context());
        EXPECT_EQ (messageCount (body), 2);
        EXPECT_EQ (tonvoBlock (body), "");
        // The body closes right after the question, which confirms that no tonvo block follows the
        // messages.
        EXPECT_TRUE (body.endsWith ("\"},{\"role\":\"user\",\"content\":\"Question: How does mine compare?\"}]}")) << body;
        EXPECT_EQ (juce::JSON::parse (body)["messages"][0]["role"].toString(), "system");
        EXPECT_EQ (messageContent (body, 0), fullMixNote + c.ending);
    }
}

TEST (FullMixQuestion, TheCachedLoudnessRangeReplacesTheAnalysisOwnUnlessNegative)
{
    struct Case { float cached; const char* shown; bool crushedFlag; };
    // Zero is a real cached value and is shown, while a negative one means the analysis keeps its
    // own 7.5. The crushed flag follows the value shown: with 0.0 cached it fires despite the
    // stored 7.5. The tie 3.25 prints as 3.2.
    const Case cases[] { { 0.0f, "0.0", true }, { -1.0f, "7.5", false }, { 3.25f, "3.2", false } };

    for (const auto& c : cases)
    {
        QuestionRig rig;
        AudioAnalysis stored;
        stored.validityMask = ValidLra | ValidLevel;
        stored.lra = 7.5f;
        stored.activeRmsDb = -12.0f;
        rig.processor.fullMix = stored;
        rig.processor.lraForPrompts = c.cached;

        const auto content = messageContent (buildFullMixQuestion ("q", rig.context()), 0);
        EXPECT_NE (content.find (std::string ("  LRA:                     ") + c.shown + " LU\n"), std::string::npos)
            << content;
        EXPECT_EQ (content.find ("Macro dynamics are crushed") != std::string::npos, c.crushedFlag) << c.cached;
    }
}

TEST (FullMixQuestion, OnlyActiveChannelsGetStemFlagsAndEveryLiveOneAPerStemLine)
{
    // The limit is exclusive: at exactly -55 LUFS a channel is inactive, and one dB more makes it
    // active. The clipping flag is set in both rounds, so only the loudness can hold the stem flag
    // back.
    for (const float lufs : { -55.0f, -54.0f })
    {
        QuestionRig rig;
        rig.processor.fullMix = unreadable ("Stored");
        rig.processor.live (4, clippingKeys (lufs));

        const auto content = messageContent (buildFullMixQuestion ("q", rig.context()), 0);
        const auto flag = content.find ("  [ANTI-PATTERN] Brick-walled stem on Keys -- peak -70.0 dBFS (CLIPPING)");
        const bool active = lufs > -55.0f;

        EXPECT_EQ (flag != std::string::npos, active) << content;
        EXPECT_EQ (content.find ("Keys: [INACTIVE THIS PASS") != std::string::npos, ! active) << content;
        EXPECT_EQ (content.find ("Per-stem readings:\nKeys:  LUFS") != std::string::npos, active) << content;

        if (active)
        {
            // Looking for the report from the flag's position shows that the stem flags come
            // first.
            EXPECT_NE (content.find ("\n\n<masking report>\n", flag), std::string::npos)
                << "the stem flags and a line feed come before the report";
        }
    }
}

TEST (FullMixQuestion, TolerancesFollowTheCurrentGenreAndReadingsTheStoredOne)
{
    QuestionRig rig;
    // The two genres differ on purpose. The per-stem tags must name Stored, while the tolerances
    // and mixing rules must name Current; a Mastering question takes its tolerances from the
    // stored master instead.
    rig.processor.genre = "Current";
    rig.processor.fullMix = unreadable ("Stored");
    rig.processor.live (5, saturatedBass (-20.0f));

    const auto tail = "<masking report>\n"
                      "Per-stem readings:\n"
                    + saturatedBassLine
                    + "\n(Harmonic tier above is QUALITATIVE ONLY -- never cite a THD percentage or call this "
                      "distortion.)\n"
                      "\n<master tolerances Current>\n<mixing rules Current>\n\n"
                      "Question: Too much low end?";

    const auto withoutReferences = messageContent (buildFullMixQuestion ("Too much low end?", rig.context()), 0);
    EXPECT_EQ (withoutReferences, unavailableMaster + "\n\n" + tail);

    // Any of the three reference places will do, here the last. The heading "Reference tracks:"
    // appears only with a loaded reference, and the missing masking report leaves the per-stem
    // readings in place.
    rig.processor.references = { false, false, true };
    rig.processor.maskingReport = {};
    EXPECT_EQ (messageContent (buildFullMixQuestion ("q", rig.context()), 0),
               unavailableMaster + "\n\n" + notAvailableReport + "Per-stem readings:\n" + saturatedBassLine
               + "\n(Harmonic tier above is QUALITATIVE ONLY -- never cite a THD percentage or call this distortion.)\n"
                 "Reference tracks:\nREF@-14.0\n\n"
                 "\n<master tolerances Current>\n<mixing rules Current>\n\n"
                 "Question: q");
}

TEST (FullMixQuestion, SlotsAreAdviceCrosstabAndTheLanguageWithoutAReaderCount)
{
    QuestionRig rig;
    rig.processor.playing = true;
    rig.processor.live (1, "Kick");
    // The same question would be targeted in Mastering, and a Reader is live, yet neither slot
    // appears here.
    EXPECT_EQ (tonvoBlock (buildFullMixQuestion ("limiter?", rig.context())), ",\"tonvo\":{\"kind\":\"followup\",\"slots\":{}}");

    // In this mode the crosstab is drawn from advice given on stems, where Mastering draws it from
    // the Full Mix answer.
    rig.state.stemAdviceEntries.push_back ({ "Kick", "- Cut 3 dB at 60 Hz", 1 });
    rig.state.language = "Nederlands";
    const auto block = tonvoBlock (buildFullMixQuestion ("limiter?", rig.context()));
    // A reverse search limited to position 0 is a starts-with test. It also shows that the
    // crosstab is the first slot when there is no advice.
    EXPECT_EQ (block.rfind (",\"tonvo\":{\"kind\":\"followup\",\"slots\":{\"crosstab\":\"\\n\\nWHAT WAS ALREADY ADDRESSED "
                            "IN THE STEMS TAB", 0), 0u) << block;
    // The leading quote and comma close an earlier text slot, so the language slots cannot come
    // first.
    EXPECT_NE (block.find ("\",\"lang_directive\":\""), std::string::npos);
    EXPECT_NE (block.find ("\",\"lang_block\":\""), std::string::npos);
}
