#include "prompts/LanguageTexts.h"
#include "prompts/OverviewQuestions.h"
#include "tests/prompts/QuestionRig.h"

#include <gtest/gtest.h>

using tonvo::processor::ChannelMeasurement;

using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidTransient;

using namespace tonvo::prompts;
using tonvo::test::channelRecord;
using tonvo::test::messageContent;
using tonvo::test::QuestionRig;
using tonvo::test::tonvoBlock;

namespace
{
    using Builder = juce::String (*) (const juce::String&, const QuestionContext&);

    // Expected at the very start of the content as long as neither frozenChannels nor
    // lastFullMixChannels has an entry.
    const std::string sessionStatus =
        "MEASUREMENT STATUS: no Analyze pass has run in this session. TONVO holds NO measurements for any channel. "
        "Anything below is live-meter context only and is NOT evidence.\n"
        "HOW TO ANSWER, in this order:\n"
        "  1. OPEN by saying you have not analysed yet and asking the engineer to click Analyze so you can tell them "
        "what THIS mix needs. One short sentence.\n"
        "  2. THEN still answer usefully from general knowledge, labelled 'General knowledge:'. Genre-typical "
        "practice is welcome and expected. Do not refuse and do not send them away empty.\n"
        "  3. NEVER phrase general knowledge as a finding about THIS audio. Banned: \"here\", \"your mix is\", "
        "\"the measurements show\", and any verdict stamp. Say what is generally true, not what these channels are.\n"
        "  4. Any anti-hedge requirement does NOT apply while there are no measurements: a conditional answer is the "
        "HONEST answer, and a direct verdict would be invented.\n"
        "\n";

    /** The master without stereo bits: the stereo block says so and nothing else. */
    const std::string noStereoMaster =
        "STEREO & PHASE (master bus):\n"
        "  NOT_MEASURED -- no validated stereo evidence in this capture.\n"
        "  Do not describe width, correlation, mono compatibility or phase.\n\n";

    // Replaces the <masking report> marker when the processor's report is empty. It brings its own
    // blank line, so together with the newline before the tolerances two blank lines follow it.
    const std::string notAvailableReport =
        "CROSS-CHANNEL MASKING & BUILDUP REPORT: NOT AVAILABLE THIS PASS. The masking and buildup report could not "
        "be produced. This is an absence of evidence, NOT a finding that the mix is clean. Do not characterise "
        "masking or buildup at all.\n\n";

    // Both arrays run in the order Sub, Mud, Box, Mid, Pres, Harsh, Air. Shares are fractions of
    // 1, levels are in dBFS.
    ChannelMeasurement banded (const char* name, std::array<float, tonvo::analyzer::NamedBands::numBands> shares, std::array<float, tonvo::analyzer::NamedBands::numBands> levels)
    {
        // ValidBands is what makes the two arrays count; without that bit the bands print as
        // NOT_MEASURED whatever they hold.
        auto r = channelRecord (name, -14.0f, ValidBands | ValidLoudness | ValidLevel | ValidTransient);
        r.bandFraction = shares;
        r.bandDb = levels;
        return r;
    }

    // Decoding through JSON means the expected strings can hold real newlines and quotes instead
    // of their escapes.
    std::string contentOf (Builder build, const QuestionRig& rig, const char* question = "What now?")
    {
        return messageContent (build (question, rig.context()), 0);
    }
}

TEST (StemsOverviewQuestion, TableOfTheLiveChannelsBetweenTheMasterAndTheClosing)
{
    QuestionRig rig;
    rig.processor.genre = "Pop";
    // The master takes slot 0 but must get no row in the table of stems.
    rig.processor.masterBusInSlotZero();

    // With an empty name the row is labelled by its slot number plus one, so slot 2 becomes "Ch
    // 3".
    auto ch3 = banded ("", { 0.05f, 0.125f, 0.1f, 0.3f, 0.2f, 0.125f, 0.1f },
                       { -30.0f, -20.0f, -22.0f, -15.0f, -18.0f, -25.0f, -28.0f });
    ch3.samplePeakDb = -1.5f;
    ch3.transientIndexDb = 6.5f;
    // No validity bits: the -20.0 LUFS in the record must not be printed, and all columns read
    // NOT_MEASURED. The clip flag does not depend on the bits, so [CLIP] still appears.
    auto bass = channelRecord ("Bass", -20.0f, 0);
    bass.clipping = true;
    rig.processor.live (2, ch3).live (4, bass);

    const auto body = buildStemsOverviewQuestion ("What now?", rig.context());

    // Looks at the raw body, because the order of the members and the model settings in front of
    // the messages are lost to a check on the decoded content.
    EXPECT_TRUE (body.startsWith ("{\"model\":\"gpt-4o\",\"temperature\":0,\"seed\":42,\"messages\":[{\"role\":\"user\","
                                  "\"content\":\"MEASUREMENT STATUS: "));
    EXPECT_EQ (tonvo::test::messageCount (body), 1) << "no history";
    EXPECT_EQ (messageContent (body, 0),
               sessionStatus + noStereoMaster
               + "Active stems:\n"
                 "Ch 3:  Sub 5.0% (-30.0 dBFS)  Mud 12.5% (-20.0 dBFS)  Box 10.0% (-22.0 dBFS)  Mid 30.0% (-15.0 dBFS)  "
                 "Pres 20.0% (-18.0 dBFS)  Harsh 12.5% (-25.0 dBFS)  Air 10.0% (-28.0 dBFS)   LUFS -14.0 | Peak -1.5 dBFS"
                 " | Transient 6.5  (envelope duty-cycle descriptor -- NOT CALIBRATED, and not a measure of attack or "
                 "punch)\n"
                 "Bass:  Sub NOT_MEASURED  Mud NOT_MEASURED  Box NOT_MEASURED  Mid NOT_MEASURED  Pres NOT_MEASURED  "
                 "Harsh NOT_MEASURED  Air NOT_MEASURED   LUFS NOT_MEASURED | Peak NOT_MEASURED | Transient NOT_MEASURED"
                 "  [CLIP]\n"
                 "\n"
                 "<masking report>\n"
                 "\n<master tolerances Pop>\n<mixing rules Pop>\n\n"
                 "Question: What now?");
    // With the default language and no Analyze message the slots object is still written, but
    // empty.
    EXPECT_EQ (tonvoBlock (body), ",\"tonvo\":{\"kind\":\"followup\",\"slots\":{}}");
}

TEST (SpectrumQuestion, ClashesAreBandsWhereTwoValidChannelsEachHoldMoreThanThirtyPercent)
{
    QuestionRig rig;
    rig.processor.genre = "Pop";
    // A default entry is enough to count as a stored measurement, so the status text drops out and
    // the content starts with the stereo block.
    rig.state.frozenChannels[1] = {};
    // Percentages are shorter here than in the stems table: 0.125 prints as 12% instead of 12.5%,
    // while 0.05 keeps its decimal as 5.0%.
    rig.processor.live (1, banded ("Kick", { 0.05f, 0.35f, 0.125f, 0, 0, 0, 0 }, { -30.0f, -12.0f, -20.0f, -70, -70, -70, -70 }));
    rig.processor.live (3, banded ("Bass", { 0, 0.42f, 0, 0, 0, 0, 0 }, { -70, -10.0f, -70, -70, -70, -70, -70 }));

    // The 0.9 in Mud is far above the limit, so Pad would join the clash of Kick and Bass if its
    // missing bit were ignored.
    auto pad = channelRecord ("Pad", -20.0f, ValidLoudness);    // no ValidBands: never in a clash
    pad.bandFraction = { 0, 0.9f, 0, 0, 0, 0, 0.9f };
    rig.processor.live (5, pad);

    // In "Bass / Mud (80-300Hz)" Bass is part of the band's name; the channel called Bass comes
    // after the plus sign. The band columns end in two spaces, the last one included.
    EXPECT_EQ (contentOf (buildSpectrumQuestion, rig),
               noStereoMaster
               + "FREQUENCY CLASHES (channels competing in the same band):\n"
                 "  Bass / Mud (80-300Hz): Kick (35%, -12.0 dBFS) + Bass (42%, -10.0 dBFS) -- CLASH\n"
                 "\n"
                 "Active channel frequency breakdown (proportion + absolute dBFS):\n"
                 "Kick: Sub 5.0% (-30.0 dBFS)  Mud 35% (-12.0 dBFS)  Box 12% (-20.0 dBFS)  Mid 0.0% (-70.0 dBFS)  "
                 "Pres 0.0% (-70.0 dBFS)  Harsh 0.0% (-70.0 dBFS)  Air 0.0% (-70.0 dBFS)  \n"
                 "Bass: Sub 0.0% (-70.0 dBFS)  Mud 42% (-10.0 dBFS)  Box 0.0% (-70.0 dBFS)  Mid 0.0% (-70.0 dBFS)  "
                 "Pres 0.0% (-70.0 dBFS)  Harsh 0.0% (-70.0 dBFS)  Air 0.0% (-70.0 dBFS)  \n"
                 "Pad: Sub NOT_MEASURED  Mud NOT_MEASURED  Box NOT_MEASURED  Mid NOT_MEASURED  Pres NOT_MEASURED  "
                 "Harsh NOT_MEASURED  Air NOT_MEASURED  \n"
                 "\n"
                 "<masking report>\n"
                 "\n<master tolerances Pop>\n<mixing rules Pop>\n\n"
                 "Question: What now?");

    // 0.30 is not above 0.3.
    rig.processor.channels[3].bandFraction[1] = 0.30f;
    // Slot 3 is Bass, now down from 0.42 to 0.30, which leaves Kick alone above the limit, and one
    // channel is no clash. The comparison has to stay in float: 0.30f widened to double is
    // slightly more than 0.3 and would count as above it.
    const auto unclashed = contentOf (buildSpectrumQuestion, rig);
    EXPECT_NE (unclashed.find (noStereoMaster + "No major frequency clashes detected across channels.\n\nActive channel"),
               std::string::npos) << unclashed;
    // The search is case-sensitive, so it finds neither "clashes" in the sentence above nor
    // anything but the upper-case heading or verdict.
    EXPECT_EQ (unclashed.find ("CLASH"), std::string::npos);
}

TEST (OverviewQuestions, WithoutALiveReaderThereIsNoChannelSection)
{
    QuestionRig rig;
    rig.processor.masterBusInSlotZero();   // present, but no Reader

    const auto overview = contentOf (buildStemsOverviewQuestion, rig);
    // Searching for the two blocks joined together proves that nothing stands between them, not
    // even an empty heading.
    EXPECT_NE (overview.find (noStereoMaster + "<masking report>\n"), std::string::npos) << overview;
    EXPECT_EQ (overview.find ("Active stems:"), std::string::npos);

    const auto spectrum = contentOf (buildSpectrumQuestion, rig);
    // The spectrum question still states that there is no clash, even with no channel to compare.
    EXPECT_NE (spectrum.find (noStereoMaster + "No major frequency clashes detected across channels.\n\n<masking report>\n"),
               std::string::npos) << spectrum;
    EXPECT_EQ (spectrum.find ("Active channel frequency breakdown"), std::string::npos);
}

TEST (OverviewQuestions, MeasurementStatusOpensBothUntilAnAnalyzeStoredAMeasurement)
{
    struct Case { bool stem, fullMix, status; };
    // Either store alone is enough to remove the status text.
    const Case cases[] { { false, false, true }, { true, false, false }, { false, true, false } };

    for (const auto& c : cases)
    {
        // A new rig for each case keeps a stored measurement from leaking into the next one.
        QuestionRig rig;

        if (c.stem)
            rig.state.frozenChannels[4] = {};

        if (c.fullMix)
            rig.state.lastFullMixChannels[0] = {};

        for (auto build : { buildStemsOverviewQuestion, buildSpectrumQuestion })
        {
            const auto content = contentOf (build, rig);
            // rfind from position 0 tests only the start of the text. The two checks exclude each
            // other: the content opens either with the status and then the stereo block, or with
            // the stereo block itself.
            EXPECT_EQ (content.rfind (sessionStatus + noStereoMaster, 0) == 0, c.status) << content;
            EXPECT_EQ (content.rfind (noStereoMaster, 0) == 0, ! c.status) << content;
        }
    }
}

TEST (OverviewQuestions, ClosingHasTheNotAvailableReportAndTheReferencesAfterTheQuestion)
{
    QuestionRig rig;
    rig.processor.genre = "Techno";
    rig.processor.maskingReport = {};
    // One loaded reference, here the second, is enough for the reference block to follow the
    // question.
    rig.processor.references = { false, true, false };
    // Without mixing rules their line disappears together with its newline, so one blank line
    // still separates the tolerances from the question.
    rig.tolerances.withMixingRules = false;

    for (auto build : { buildStemsOverviewQuestion, buildSpectrumQuestion })
    {
        const auto content = contentOf (build, rig, "Is the kick too loud?");
        const auto closing = notAvailableReport + "\n<master tolerances Techno>\n\nQuestion: Is the kick too loud?"
                           + "\n\nREF@-14.0";
        // Must stop the test here: the subtraction below is unsigned and would wrap on a shorter
        // text, making substr throw.
        ASSERT_GE (content.size(), closing.size());
        EXPECT_EQ (content.substr (content.size() - closing.size()), closing);
    }
}

TEST (OverviewQuestions, SlotsAreTheAdviceAndTheLanguageTexts)
{
    QuestionRig rig;
    rig.state.language = "Deutsch";
    // The advice is taken from the message at index 1; the bullet at index 0 comes before it and
    // must not appear in the slot.
    rig.state.lastAnalyzeMessageIndex = 1;
    rig.transcript = { { "- Before the Analyze", false }, { "- Cut 2 dB at 250 Hz", false } };

    for (auto build : { buildStemsOverviewQuestion, buildSpectrumQuestion })
    {
        // Nine is the length of the leading ,"tonvo": so that only the object itself is parsed. If
        // the member were absent, substr would throw on the empty string and fail the test.
        const auto block = juce::JSON::parse (juce::String (tonvoBlock (build ("Was nun?", rig.context())).substr (9)));
        ASSERT_TRUE (block.isObject());
        EXPECT_EQ (block["kind"].toString(), "followup");

        auto* slots = block["slots"].getDynamicObject();
        ASSERT_NE (slots, nullptr);
        const auto& members = slots->getProperties();
        // Members are read by position, since their order in the body is checked as well as their
        // values.
        ASSERT_EQ (members.size(), 3);
        EXPECT_EQ (members.getName (0).toString(), "advice");
        // The bullet gains a newline that the chat message does not have.
        EXPECT_EQ (members.getValueAt (0).toString(), "- Cut 2 dB at 250 Hz\n");
        EXPECT_EQ (members.getName (1).toString(), "lang_directive");
        // The expected text comes from the language function itself, so this checks that it lands
        // in the right slot, not how it is worded.
        EXPECT_EQ (members.getValueAt (1).toString(), buildLanguageDirective ("Deutsch"));
        EXPECT_EQ (members.getName (2).toString(), "lang_block");
        EXPECT_EQ (members.getValueAt (2).toString(), buildOutputLanguageLine ("Deutsch"));
    }
}
