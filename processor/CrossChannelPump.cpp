/*
 * Puts one lock around the aligner and the analysis, which share the frame histories and must
 * change together. Preparing, ticking and restarting hold it for their whole length, and the
 * getters hold it while they copy, so a reader never meets a half-finished tick.
 */
#include "processor/CrossChannelPump.h"

#include "analyzer/MeasurementCoreV2.h"

using tonvo::analyzer::BuildupEvent;
using tonvo::analyzer::CrossChannelAligner;
using tonvo::analyzer::MaskingEvent;
using tonvo::analyzer::MeasurementCoreV2;

namespace tonvo::processor
{

void CrossChannelPump::prepare (double sampleRate)
{
    // The aligner puts frames side by side that every engine cut with the product's one
    // configuration.
    constexpr auto engine = MeasurementCoreV2::Config::shared();

    const juce::ScopedLock lock (analysisLock);
    analysis.probe().startIfRequested();
    // The lengths are set before the reset, so the aligner starts again with the new cell length
    // already in place.
    aligner.setLengths (engine.fftSize, engine.hopSize, CrossChannelAligner::cellLengthForRate (sampleRate));
    aligner.reset();
}

void CrossChannelPump::tick (const TickInputs& inputs)
{
    const juce::ScopedLock lock (analysisLock);

    // The check runs under the same lock as the tick, so no reader sees the lists emptied in
    // between. limitsForGenre is called with the lock held and must therefore be quick.
    if (! analysis.isConfiguredFor (inputs.genre))
        analysis.configureForGenre (inputs.genre, inputs.limitsForGenre (inputs.genre));

    // The braces fill Sources by position, so a change to the order of its members has to be
    // repeated here.
    analysis.tick ({ aligner, inputs.masterRing, inputs.readerLink, inputs.captureGeneration, inputs.transportPlaying });
}

void CrossChannelPump::restartForCapture (const juce::String& genre, const GenreLimits& genreUpperLimits)
{
    const juce::ScopedLock lock (analysisLock);
    analysis.restartForCapture (genre, genreUpperLimits);
}

//==============================================================================
std::vector<MaskingEvent> CrossChannelPump::getWindowedMaskingEvents() const
{
    const juce::ScopedLock lock (analysisLock);
    // The copy is complete before the lock is released. Each getter locks for itself, so two calls
    // in a row may see different ticks; inspect gives one consistent view.
    return analysis.getWindowedMaskingEvents();
}

std::vector<MaskingEvent> CrossChannelPump::getCumulativeMaskingEvents() const
{
    const juce::ScopedLock lock (analysisLock);
    return analysis.getCumulativeMaskingEvents();
}

std::vector<BuildupEvent> CrossChannelPump::getBuildupEvents() const
{
    const juce::ScopedLock lock (analysisLock);
    return analysis.getBuildupEvents();
}

bool CrossChannelPump::isWindowedMaskingFresh() const
{
    const juce::ScopedLock lock (analysisLock);
    return analysis.isWindowedMaskingFresh();
}

void CrossChannelPump::publishEvents (std::vector<MaskingEvent> cumulativeMasking, std::vector<BuildupEvent> buildup)
{
    const juce::ScopedLock lock (analysisLock);
    analysis.publishForTesting (std::move (cumulativeMasking), std::move (buildup));
}

} // namespace tonvo::processor
