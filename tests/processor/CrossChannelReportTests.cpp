/*
 * Checks the text that crossChannelMaskingReport builds from masking and buildup events. Two
 * builders make events with fixed measurements, and a helper passes them to the function with a
 * naming callback; the results are compared whole or searched for fragments. The long fixed
 * paragraphs are constants whose openings and lengths are tested on their own, then joined into
 * the expected reports. The last test goes through the processor instead: events must be published
 * to it before its report is built, and the names then come from the processor.
 */
#include "processor/CrossChannelReport.h"
#include "tests/processor/ProcessorTestAccess.h"
#include "tests/processor/ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <regex>

using tonvo::analyzer::BuildupEvent;
using tonvo::analyzer::BuildupState;
using tonvo::analyzer::MaskingEvent;
using tonvo::analyzer::MaskingState;

using tonvo::processor::crossChannelMaskingReport;

namespace
{
    // Naming callback for the report. Slots 0 to 3 have names; any other slot falls back to its
    // number plus one, so slot 10 reads "Ch 11". Both routes appear in the golden report.
    juce::String channelName (int slot)
    {
        static const char* names[] = { "Kick", "Vocal", "Bass", "Pad" };
        return slot >= 0 && slot < 4 ? juce::String (names[slot]) : "Ch " + juce::String (slot + 1);
    }

    // The measurements agree with each other: -20.5 dB excitation against a -18.5 dB threshold
    // gives the -2.0 dB margin. The fraction 0.456789 has enough digits to show that the
    // percentage prints as 45.6789 and is not rounded to a whole number. Tests vary only the state
    // and the present flag, so a change to any other value here must be carried into the golden
    // report.
    MaskingEvent maskingEvent (MaskingState state, bool present = true)
    {
        MaskingEvent e;
        e.targetSlot = 1;
        e.maskerSlot = 0;
        e.bandStartHz = 150.0f;
        e.bandEndHz = 420.0f;
        e.targetActiveFraction = 0.5f;
        e.maskedFraction = 0.456789f;
        e.targetExcitationDb = -20.5f;
        e.maskingThresholdDb = -18.5f;
        e.audibilityMarginDb = -2.0f;
        e.confidence = 0.8f;
        e.state = (std::int32_t) state;
        e.present = present;
        return e;
    }

    // The excess is the level minus the upper limit: -3.5 - (-6.0) = 2.5 dB. The upper band edge
    // has more digits than the report prints, so 1234.5678 must come out as 1234.57.
    BuildupEvent buildupEvent (BuildupState state, int contributors = 2)
    {
        BuildupEvent e;
        e.bandStartHz = 62.5f;
        e.bandEndHz = 1234.5678f;
        e.measuredLevelDb = -3.5f;
        e.genreUpperDb = -6.0f;
        e.excessDb = 2.5f;
        e.activeFraction = 0.75f;
        e.excessFraction = 0.6f;
        e.transientDominated = false;
        e.broadBand = true;
        e.confidence = 0.5f;
        e.state = (std::int32_t) state;
        e.present = true;

        // The first contributor is slot 2, which the callback names "Bass"; later ones start at
        // slot 10, beyond the named slots. With the default of two, one report covers both a named
        // and a numbered contributor.
        for (int i = 0; i < contributors; ++i)
            e.contributors.push_back ({ i == 0 ? 2 : 9 + i, i == 0 ? 0.625f : 0.125f, i == 0 ? -8.0f : -14.5f, 0.9f });

        return e;
    }

    // Converts to std::string so that the tests can use find, regex iterators and readable failure
    // output.
    std::string report (const std::vector<MaskingEvent>& masking, const std::vector<BuildupEvent>& buildup)
    {
        return crossChannelMaskingReport (masking, buildup, channelName).toStdString();
    }

    // The fixed paragraphs, written out here rather than taken from the product, so that
    // a slip in the product's text fails the golden reports below.
    const std::string notAssessedParagraph =
        "CROSS-CHANNEL MASKING: NOT ASSESSED IN THIS CAPTURE. This is NOT a clean result and must not be reported as one. "
        "No source pair was ever compared: only one source sounded, no two sources were active together long enough, "
        "or no spectral data reached the masking engine. There is therefore no evidence either for or against masking "
        "between these channels. A capture that was assessed and held nothing actionable would still list "
        "SPECTRAL_OVERLAP entries; this one lists none at all. Say that masking was not assessed in this capture, "
        "and nothing more. Do not infer masking or its absence from the band levels or from per-stem percentages.\n";

    // Starts with a space because the report puts the number of assessed cells directly before it,
    // as in "none detected. 12 source-pair/band cells".
    const std::string noneDetectedClosing =
        " source-pair/band cells WERE assessed in this capture and none rose above spectral overlap: "
        "no source is persistently losing audibility where it matters to the listener. "
        "This is a measured negative result, not an absence of data, and may be reported as such. "
        "Two sources holding similar energy in one band proves spectral overlap, not masking; do not describe it as masking.\n";

    const std::string buildupClosingParagraph =
        "  DENSE_IN_SPEC means several sources share the region and the master is still healthy: SAY SO, recommend nothing. "
        "HOT_SINGLE_SOURCE is a level or EQ decision about that one source, not cross-channel buildup. "
        "Only the BUILDUP states warrant corrective advice, and that advice should preferably remove energy from the "
        "sources that do not own the region, not from its owner.\n";

    // Counts matches that do not overlap. The pattern is a regular expression, so brackets or dots
    // meant literally need escaping. The regex must be a named local because the iterators keep a
    // pointer to it while they advance.
    int count (const std::string& text, const std::string& pattern)
    {
        const std::regex re (pattern);
        return (int) std::distance (std::sregex_iterator (text.begin(), text.end(), re), std::sregex_iterator());
    }
}

// These checks guard the constants above, not the report itself. An edit to a paragraph therefore
// has to change its length here on purpose, as well as matching the product's text in the golden
// tests.
TEST (CrossChannelReport, TheReviewedParagraphsKeepTheirOpeningsAndLengths)
{
    const std::string& notAssessed = notAssessedParagraph;
    EXPECT_EQ (notAssessed.size(), 637u);
    // rfind with position 0 can match only at the very start, so a result of 0 means "starts
    // with".
    EXPECT_EQ (notAssessed.rfind ("CROSS-CHANNEL MASKING: NOT ASSESSED IN THIS CAPTURE. This is NOT a clean result and "
                                  "must not be reported as one.", 0), 0u);
    EXPECT_EQ (notAssessed.back(), '\n');
    EXPECT_EQ (notAssessed.find ('\n'), notAssessed.size() - 1) << "one paragraph, one line";

    const std::string& noneDetected = noneDetectedClosing;
    EXPECT_EQ (noneDetected.size(), 375u);
    EXPECT_EQ (noneDetected.rfind (" source-pair/band cells WERE assessed in this capture and none rose above spectral overlap:", 0), 0u);
    EXPECT_EQ (noneDetected.find ('\n'), noneDetected.size() - 1);

    const std::string& buildupClosing = buildupClosingParagraph;
    EXPECT_EQ (buildupClosing.size(), 373u);
    EXPECT_EQ (buildupClosing.rfind ("  DENSE_IN_SPEC means several sources share the region and the master is still healthy: "
                                     "SAY SO, recommend nothing.", 0), 0u);
    EXPECT_EQ (buildupClosing.find ('\n'), buildupClosing.size() - 1);
}

TEST (CrossChannelReport, WithoutEventsMaskingIsNotAssessedAndNoBuildupDetected)
{
    const std::string expected = "CROSS-CHANNEL MASKING & BUILDUP REPORT\n" + notAssessedParagraph
        + "FREQUENCY BUILDUP: none detected. The summed master stays inside the genre envelope. Do NOT infer buildup from "
          "how much energy a band holds -- low frequencies dominate total energy in most music and that is not a fault.\n";

    EXPECT_EQ (report ({}, {}), expected);
    // The event carries the most severe state used in this file, yet with present false the text
    // must equal the one for no events at all. The flag is considered before the state.
    EXPECT_EQ (report ({ maskingEvent (MaskingState::SEVERE_MASKING, false) }, {}), expected)
        << "events that are not present were never assessed";
}

TEST (CrossChannelReport, OnlySpectralOverlapIsAMeasuredNegativeWithTheCountOfAssessedCells)
{
    // Thirteen events go in but only twelve are present, so the printed count must be 12. The
    // absent one has an actionable state, which would open an event block if the flag were
    // ignored.
    std::vector<MaskingEvent> events (12, maskingEvent (MaskingState::SPECTRAL_OVERLAP));
    events.push_back (maskingEvent (MaskingState::ACTIONABLE_MASKING, false));

    const auto text = report (events, {});
    // The leading newline ties the match to the start of a line, and the constant directly after
    // the 12 fixes the spacing between number and sentence.
    EXPECT_NE (text.find ("\nCROSS-CHANNEL MASKING: none detected. 12" + noneDetectedClosing),
               std::string::npos) << text;
    EXPECT_EQ (text.find ("MASKING EVENT"), std::string::npos);
}

TEST (CrossChannelReport, OneMaskingAndOneBuildupEventGiveTheirBlocks)
{
    // The whole text is compared, so column widths, label order and number formats are all fixed.
    // The builders' confidences of 0.8 and 0.5 must read HIGH and MEDIUM, and the slots must have
    // gone through the callback.
    const auto text = report ({ maskingEvent (MaskingState::ACTIONABLE_MASKING) },
                              { buildupEvent (BuildupState::BUILDUP_RISK) });

    const std::string expected = std::string (
        "CROSS-CHANNEL MASKING & BUILDUP REPORT\n"
        "CROSS-CHANNEL MASKING (measured; negative margin = target predicted inaudible there):\n"
        "  MASKING EVENT\n"
        "    Target:                    Vocal\n"
        "    Masker:                    Kick\n"
        "    Region:                    150-420 Hz\n"
        "    Target active:             50%\n"
        "    Masked while target active:45.6789%\n"
        "    Target excitation:         -20.5 dB\n"
        "    Masking threshold:         -18.5 dB\n"
        "    Median audibility margin:  -2.0 dB\n"
        "    Confidence:                HIGH\n"
        "    State:                     ACTIONABLE_MASKING\n"
        "  Masking is DIRECTIONAL: the target is the source losing audibility. Cite the region, the masked percentage "
        "and the margin. Do not describe spectral overlap as masking.\n"
        "FREQUENCY BUILDUP (measured on the MASTER, contributors attributed from the stems):\n"
        "  BUILDUP EVENT\n"
        "    Region:                    62.5-1234.57 Hz\n"
        "    Master normalised level:   -3.5 dB\n"
        "    Genre healthy upper:       -6.0 dB\n"
        "    Excess:                    2.5 dB\n"
        "    Capture occupancy:         75%\n"
        "    Over envelope while active:60%\n"
        "    Character:                 sustained / broad\n"
        "    Contributor:               Bass  62.5% of region, -8.0 dB, present 90% of over frames\n"
        "    Contributor:               Ch 11  12.5% of region, -14.5 dB, present 90% of over frames\n"
        "    Confidence:                MEDIUM\n"
        "    State:                     BUILDUP_RISK\n")
        + buildupClosingParagraph;

    EXPECT_EQ (text, expected);
}

TEST (CrossChannelReport, BlocksStopAtSixMaskingAndFourBuildupEvents)
{
    // Nine reportable events exceed the limit of six. The overlap event is placed first on
    // purpose: if the limit were applied before such events were filtered out, it would use up a
    // place and only five blocks would appear.
    std::vector<MaskingEvent> masking (9, maskingEvent (MaskingState::MASKING_RISK));
    masking.insert (masking.begin(), maskingEvent (MaskingState::SPECTRAL_OVERLAP));
    // The same arrangement for the limit of four, with a NONE event in front. DENSE_IN_SPEC still
    // gets a block, although the closing paragraph recommends no action for it.
    std::vector<BuildupEvent> buildup (8, buildupEvent (BuildupState::DENSE_IN_SPEC));
    buildup.insert (buildup.begin(), buildupEvent (BuildupState::NONE));

    const auto text = report (masking, buildup);
    EXPECT_EQ (count (text, "  MASKING EVENT\n"), 6);
    EXPECT_EQ (count (text, "  BUILDUP EVENT\n"), 4);
}

TEST (CrossChannelReport, AtMostFourContributorsArePrinted)
{
    // Six contributors are cut to four lines, and an empty list prints no contributor line while
    // the report is still built.
    EXPECT_EQ (count (report ({}, { buildupEvent (BuildupState::CRITICAL_BUILDUP, 6) }), "    Contributor: "), 4);
    EXPECT_EQ (count (report ({}, { buildupEvent (BuildupState::CRITICAL_BUILDUP, 0) }), "    Contributor: "), 0);
}

TEST (CrossChannelReport, ConfidenceWordsAndCharacterFollowTheEvent)
{
    // The values sit on both sides of each change of word: HIGH begins above 0.66 and by 0.67,
    // MEDIUM above 0.33 and by 0.34.
    const std::pair<float, const char*> cases[] = {
        { 0.67f, "HIGH" }, { 0.66f, "MEDIUM" }, { 0.34f, "MEDIUM" }, { 0.33f, "LOW" }, { 0.05f, "LOW" },
    };

    for (const auto& [confidence, word] : cases)
    {
        // Both character flags are the reverse of the builder's, giving "transient / narrow" where
        // the golden report has "sustained / broad".
        auto event = buildupEvent (BuildupState::HOT_SINGLE_SOURCE);
        event.confidence = confidence;
        event.transientDominated = true;
        event.broadBand = false;
        const auto text = report ({}, { event });

        EXPECT_NE (text.find (std::string ("    Confidence:                ") + word + "\n"), std::string::npos) << confidence;
        EXPECT_NE (text.find ("    Character:                 transient / narrow\n"), std::string::npos);
    }
}

TEST (CrossChannelReport, TheProcessorReportsItsPublishedEventsAndNamesUnpublishedSlotsByNumber)
{
    // No Reader has published: every channel is named by its slot number plus one.
    tonvo::test::ProcessorRig rig;
    // Slots 0 and 31 become "Ch 1" and "Ch 32". Contributor slot 2 must read "Ch 3"; "Bass" would
    // mean that the test callback's names had been used.
    auto event = maskingEvent (MaskingState::SEVERE_MASKING);
    event.targetSlot = 0;
    event.maskerSlot = 31;
    tonvo::test::ProcessorTestAccess::publishCrossChannelEvents (*rig.processor, { event }, { buildupEvent (BuildupState::ACTIONABLE_BUILDUP) });

    const auto text = rig.processor->buildCrossChannelMaskingReport().toStdString();
    EXPECT_NE (text.find ("    Target:                    Ch 1\n    Masker:                    Ch 32\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("    Contributor:               Ch 3  62.5% of region"), std::string::npos);
    EXPECT_NE (text.find ("    State:                     ACTIONABLE_BUILDUP\n"), std::string::npos);
}
