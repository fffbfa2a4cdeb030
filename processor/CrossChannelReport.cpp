/*
 * Writes the masking and buildup findings as plain text. The blocks of each kind are built first
 * and counted, because the counts decide which heading or closing sentence goes around them.
 * Events are taken in the order of their lists, so the limits keep the first ones that qualify.
 * Headings and labels come from the texts tables and are picked by position.
 */
#include "processor/CrossChannelReport.h"

#include "processor/ReportNumbers.h"
#include "processor/ReportTexts.h"

#include <algorithm>

using tonvo::analyzer::BuildupEvent;
using tonvo::analyzer::BuildupState;
using tonvo::analyzer::buildupStateName;
using tonvo::analyzer::MaskingEvent;
using tonvo::analyzer::MaskingState;
using tonvo::analyzer::maskingStateName;

namespace tonvo::processor
{

namespace
{
    using namespace reports;

    /** Events beyond these are left out, so the report stays a readable part of a prompt. */
    constexpr int maxMaskingBlocks = 6;
    constexpr int maxBuildupBlocks = 4;
    constexpr size_t maxContributorLines = 4;

    /** Every field line: four spaces and the label, padded to this width, then the value. */
    constexpr size_t fieldValueColumn = 31;

    // A label of 10 characters makes 14 with the indent and gets 17 spaces, so the value starts
    // after 31. The maximum keeps resize from cutting a longer label; its value then follows
    // without a gap.
    void field (std::string& text, const char* label, const std::string& value)
    {
        std::string line = std::string ("    ") + label;
        line.resize (std::max (line.size(), fieldValueColumn), ' ');
        text += line + value + "\n";
    }

    // Takes a fraction, not a percentage: 0.5 is written as 50%.
    std::string percent (float fraction)        { return general ((double) fraction * 100.0) + "%"; }
    std::string decibels (float level)          { return fixed (level, 1) + " dB"; }

    std::string region (float startHz, float endHz)
    {
        return general (startHz) + "-" + general (endHz) + " Hz";
    }

    // Both comparisons are strict, so 0.5 gives the second word, and so does exactly 0.66f;
    // exactly 0.33f gives the third.
    const char* confidenceWord (float confidence) noexcept
    {
        return confidence > 0.66f ? texts::confidenceWords[0]
             : confidence > 0.33f ? texts::confidenceWords[1]
                                  : texts::confidenceWords[2];
    }

    void appendMaskingBlock (std::string& text, const MaskingEvent& event,
                             const std::function<juce::String (int)>& channelName)
    {
        // The index ties each value to its label, so the table's order and the lines below must
        // change together. The target comes before the masker here, the reverse of the order in
        // summariseMaskingByBand.
        const auto& label = texts::maskingEventLabels;
        text += texts::maskingEventHeading;
        field (text, label[0], utf8 (channelName (event.targetSlot)));
        field (text, label[1], utf8 (channelName (event.maskerSlot)));
        field (text, label[2], region (event.bandStartHz, event.bandEndHz));
        field (text, label[3], percent (event.targetActiveFraction));
        field (text, label[4], percent (event.maskedFraction));
        field (text, label[5], decibels (event.targetExcitationDb));
        field (text, label[6], decibels (event.maskingThresholdDb));
        field (text, label[7], decibels (event.audibilityMarginDb));
        field (text, label[8], confidenceWord (event.confidence));
        field (text, label[9], maskingStateName (event.state));
    }

    void appendBuildupBlock (std::string& text, const BuildupEvent& event,
                             const std::function<juce::String (int)>& channelName)
    {
        const auto& label = texts::buildupEventLabels;
        text += texts::buildupEventHeading;
        field (text, label[0], region (event.bandStartHz, event.bandEndHz));
        field (text, label[1], decibels (event.measuredLevelDb));
        field (text, label[2], decibels (event.genreUpperDb));
        field (text, label[3], decibels (event.excessDb));
        field (text, label[4], percent (event.activeFraction));
        field (text, label[5], percent (event.excessFraction));
        // Two independent flags make one value, such as "sustained / narrow".
        field (text, label[6], std::string (event.transientDominated ? "transient" : "sustained")
                                   + (event.broadBand ? " / broad" : " / narrow"));

        // All contributor lines share label 7. An event without contributors gets none, and one
        // with six shows its first four.
        for (size_t i = 0; i < std::min (event.contributors.size(), maxContributorLines); ++i)
        {
            const auto& contributor = event.contributors[i];
            field (text, label[7], utf8 (channelName (contributor.slot)) + "  " + percent (contributor.share)
                                       + " of region, " + decibels (contributor.levelDb)
                                       + ", present " + percent (contributor.overlap) + " of over frames");
        }

        field (text, label[8], confidenceWord (event.confidence));
        field (text, label[9], buildupStateName (event.state));
    }
}

// channelName is called for the slots of each written event, so it must hold a function whenever
// an event qualifies; calling an empty std::function throws.
juce::String crossChannelMaskingReport (const std::vector<MaskingEvent>& maskingEvents,
                                        const std::vector<BuildupEvent>& buildupEvents,
                                        const std::function<juce::String (int slot)>& channelName)
{
    std::string maskingBlocks;
    int maskingWritten = 0, presentMasking = 0;

    // Counted in a pass of its own, because the loop below skips mild events and may stop early.
    // The total tells "not assessed" from "assessed, nothing found".
    for (const auto& event : maskingEvents)
        presentMasking += event.present ? 1 : 0;

    for (const auto& event : maskingEvents)
    {
        // The comparison relies on the enumerators rising with severity.
        if (! event.present || event.state < (std::int32_t) MaskingState::MASKING_RISK)
            continue;

        // Tested after the filter, so events that do not qualify use up none of the six places.
        if (maskingWritten == maxMaskingBlocks)
            break;

        appendMaskingBlock (maskingBlocks, event, channelName);
        ++maskingWritten;
    }

    std::string buildupBlocks;
    int buildupWritten = 0;

    for (const auto& event : buildupEvents)
    {
        // Only NONE is left out, so DENSE_IN_SPEC and HOT_SINGLE_SOURCE are reported here although
        // buildupStatesByBand gives them 0.
        if (! event.present || event.state == (std::int32_t) BuildupState::NONE)
            continue;

        if (buildupWritten == maxBuildupBlocks)
            break;

        appendBuildupBlock (buildupBlocks, event, channelName);
        ++buildupWritten;
    }

    std::string report = texts::crossChannelTitle;

    // Three present events that all stay below MASKING_RISK lead to the last branch, which names
    // the 3. With no present event, the report says that masking was not assessed.
    if (presentMasking == 0)
        report += texts::maskingNotAssessed;
    else if (maskingWritten > 0)
        report += texts::maskingFindingsHeading + maskingBlocks + texts::maskingFindingsClosing;
    else
        report += texts::maskingNoneDetectedOpening + std::to_string (presentMasking) + texts::maskingNoneDetectedClosing;

    // Buildup has no such third case: an empty list reads the same as one with nothing to report.
    if (buildupWritten > 0)
        report += texts::buildupFindingsHeading + buildupBlocks + texts::buildupFindingsClosing;
    else
        report += texts::buildupNoneDetected;

    return toText (report);
}

} // namespace tonvo::processor
