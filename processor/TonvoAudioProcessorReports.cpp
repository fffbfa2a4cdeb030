// TonvoAudioProcessor: the plain-text analysis reports. Each report's text is built in
// a file of its own over the parts it reads; these entry points hand it those parts.

#include "processor/TonvoAudioProcessor.h"

#include "processor/CrossChannelReport.h"
#include "processor/MixAndStemsReports.h"
#include "processor/ReferenceReports.h"

//==============================================================================
void TonvoAudioProcessor::setReportTolerances (const tonvo::processor::ReportTolerances* tolerances) noexcept
{
    // Stores the pointer only, so the caller keeps ownership and the object has to outlive every
    // report that may still read it. Passing null goes back to the process-wide tolerances.
    reportTolerances.store (tolerances);
}

const tonvo::processor::ReportTolerances& TonvoAudioProcessor::reportTolerancesInUse() const noexcept
{
    // Loaded once into a local, so the null test and the dereference see the same pointer even if
    // setReportTolerances stores another in between.
    const auto* chosen = reportTolerances.load();
    return chosen != nullptr ? *chosen : tonvo::processor::ReportTolerances::processWide();
}

//==============================================================================
juce::String TonvoAudioProcessor::buildCrossStemMaskingReport()
{
    return tonvo::processor::MixAndStemsReports::crossStemReport (sourceLibrary);
}

juce::String TonvoAudioProcessor::buildCrossChannelMaskingReport()
{
    // Each copy is taken on its own.
    const auto masking = getCumulativeMaskingEvents();
    const auto buildup = getBuildupEvents();

    // Names are looked up through a callback, slot by slot, so the report function needs no access
    // to the processor itself.
    return tonvo::processor::crossChannelMaskingReport (masking, buildup,
                                                        [this] (int slot) { return getChannelDisplayName (slot); });
}

//==============================================================================
juce::String TonvoAudioProcessor::analyzeReference (int index)
{
    return tonvo::processor::ReferenceReports::analyzeReference (sourceLibrary, sessionState, index, reportTolerancesInUse());
}

juce::String TonvoAudioProcessor::buildReferenceTracksSection (float loudnessAnchor)
{
    return tonvo::processor::ReferenceReports::buildReferenceTracksSection (sourceLibrary, sessionState, loudnessAnchor,
                                                                            reportTolerancesInUse());
}

//==============================================================================
juce::String TonvoAudioProcessor::buildFullMixAnalysisText()
{
    // Besides the text, the result carries an optional loudness range. When mixLra is empty, the
    // range cached by an earlier report stays in place instead of being overwritten.
    auto report = tonvo::processor::MixAndStemsReports::buildFullMixAnalysisText (
        { sourceLibrary, sessionState, masterPath.getHostPosition(), reportTolerancesInUse() });

    // The prompts read the cached loudness range from other threads.
    if (report.mixLra)
        masterPath.setLoudnessRangeForPrompts (*report.mixLra);

    return report.text;
}

juce::String TonvoAudioProcessor::buildStemsAnalysisText()
{
    // Takes the same four inputs as the full mix report, but returns the text directly and leaves
    // the cached loudness range alone.
    return tonvo::processor::MixAndStemsReports::buildStemsAnalysisText (
        { sourceLibrary, sessionState, masterPath.getHostPosition(), reportTolerancesInUse() });
}
