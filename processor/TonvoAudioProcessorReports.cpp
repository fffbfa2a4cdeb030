// TonvoAudioProcessor: the plain-text analysis reports. Each report's text is built in
// a file of its own; these entry points copy what a report reads out of the processor
// (slots under the source lock, events under the analysis lock) and store back what a
// report measured.

#include "processor/TonvoAudioProcessor.h"

#include "processor/CrossChannelReport.h"
#include "processor/CrossStemReport.h"
#include "processor/MixAndStemsReports.h"
#include "processor/ReferenceReports.h"

//==============================================================================
void TonvoAudioProcessor::setReportTolerances (const tonvo::processor::ReportTolerances* tolerances) noexcept
{
    reportTolerances.store (tolerances);
}

const tonvo::processor::ReportTolerances& TonvoAudioProcessor::reportTolerancesInUse() const noexcept
{
    const auto* chosen = reportTolerances.load();
    return chosen != nullptr ? *chosen : tonvo::processor::ReportTolerances::processWide();
}

//==============================================================================
juce::String TonvoAudioProcessor::buildCrossStemMaskingReport()
{
    std::vector<StemBandRow> rows;

    {
        const juce::ScopedLock lock (sourceLock);

        for (const auto& stem : stemSlots)
            if (stem.loaded && stem.analysed && stem.analysis.hasValidity (ValidBands))
                rows.push_back ({ stem.displayName, stem.analysis.bandDb });
    }

    return tonvo::processor::crossStemMaskingReport (rows);
}

juce::String TonvoAudioProcessor::buildCrossChannelMaskingReport()
{
    // Both copies take the analysis lock themselves, only while copying.
    const auto masking = getCumulativeMaskingEvents();
    const auto buildup = getBuildupEvents();

    return tonvo::processor::crossChannelMaskingReport (masking, buildup,
                                                        [this] (int slot) { return getChannelDisplayName (slot); });
}

//==============================================================================
juce::String TonvoAudioProcessor::analyzeReference (int index)
{
    return tonvo::processor::ReferenceReports::analyzeReference (*this, index, reportTolerancesInUse());
}

juce::String TonvoAudioProcessor::buildReferenceTracksSection (float loudnessAnchor)
{
    return tonvo::processor::ReferenceReports::buildReferenceTracksSection (*this, loudnessAnchor, reportTolerancesInUse());
}

//==============================================================================
juce::String TonvoAudioProcessor::buildFullMixAnalysisText()
{
    return tonvo::processor::MixAndStemsReports::buildFullMixAnalysisText (*this, reportTolerancesInUse());
}

juce::String TonvoAudioProcessor::buildStemsAnalysisText()
{
    return tonvo::processor::MixAndStemsReports::buildStemsAnalysisText (*this, reportTolerancesInUse());
}
