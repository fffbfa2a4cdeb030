#include "processor/MasterAudioPath.h"

#include <algorithm>
#include <array>
#include <cmath>

using tonvo::analyzer::CaptureIdentity;
using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::pushMasterErbRecord;
using tonvo::analyzer::RealtimeSnapshot;
using tonvo::analyzer::SourceKind;
using tonvo::analyzer::toRealtimeSnapshot;

namespace tonvo::processor
{

MasterAudioPath::MasterAudioPath (TransportSource source) : transportSource (source)
{
    erbFeed.ring = &erbRing;
}

CaptureIdentity MasterAudioPath::masterIdentity (std::uint64_t captureId, std::int32_t generation, std::int64_t startSample)
{
    CaptureIdentity identity;
    identity.captureId = captureId;
    identity.generation = (std::uint32_t) generation;
    identity.sourceKind = (std::uint8_t) SourceKind::masterBus;
    identity.sourceId = "master";
    identity.transportStartSample = startSample;
    identity.transportEndSample = -1;
    return identity;
}

//==============================================================================
void MasterAudioPath::prepare (double newSampleRate, std::int32_t captureGeneration)
{
    sampleRate.store (newSampleRate);

    // The product's one configuration: every Reader cuts the same frames with the same
    // hop, so that the aligner can put their frames side by side.
    masterAnalyzer.prepare (newSampleRate, 2, MeasurementCoreV2::Config::shared());
    masterAnalyzer.reset (masterIdentity (0, captureGeneration, transportPosition.load()));

    masterAnalyzer.setErbFrameCallback (pushMasterErbRecord, &erbFeed);
    erbRing.setIdentity (masterAnalyzer.liveSnapshot().identity.captureId, captureGeneration, 0);
    playHead.restart();

    realtimeSnapshots.reset (RealtimeSnapshot {});
    publishSpectrumAccumulation (true);

    displayFft.prepare();
    masterMeters.prepare (newSampleRate);
}

//==============================================================================
void MasterAudioPath::process (const juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* hostPlayHead,
                               std::int32_t captureGeneration) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // Without a transport there is nothing to follow: the play head a wrapper hands over
    // then would only stop the measurement for good.
    if (transportSource == TransportSource::none)
        hostPlayHead = nullptr;

    // Without a play head or a position the block counts as playing, so that a host
    // that gives no transport is still measured; where it sits is then unknown.
    tonvo::analyzer::PlayHeadReading reading;
    const tonvo::analyzer::PlayHeadReading* readingGiven = nullptr;

    if (hostPlayHead != nullptr)
    {
        readingGiven = &reading;

        if (const auto position = hostPlayHead->getPosition())
        {
            reading.hasPosition = true;
            reading.isPlaying = position->getIsPlaying();

            if (const auto samples = position->getTimeInSamples())
                reading.timeInSamples = *samples;

            // The transport position follows every position the host gives (0 without
            // a sample time); without one it keeps its value.
            const auto samples = position->getTimeInSamples().orFallback (0);
            transportPosition.store (samples, std::memory_order_relaxed);

            // Playback that starts within the first two seconds starts the meters afresh.
            if (reading.isPlaying && ! transportPlaying.load (std::memory_order_relaxed)
                && samples < (std::int64_t) std::floor (2.0 * sampleRate.load (std::memory_order_relaxed)))
            {
                masterMeters.resetForRestart();
                displayFft.reset();
            }
        }
    }

    const bool playing = readingGiven != nullptr && reading.hasPosition ? reading.isPlaying : true;
    transportPlaying.exchange (playing);
    applyPendingCaptureRestart();

    const auto block = playHead.update (readingGiven, numSamples);

    const auto& live = masterAnalyzer.liveSnapshot();
    erbRing.setIdentity (live.identity.captureId, captureGeneration, (std::int32_t) playHead.epoch());
    erbFeed.blockTimelinePosition = block.position;
    erbFeed.samplesAtBlockStart = (std::int64_t) live.sampleCount;
    erbFeed.enabled = block.playing && block.position >= 0;

    if (block.playing)
    {
        const float* channels[2] = { numChannels > 0 ? buffer.getReadPointer (0) : nullptr,
                                     numChannels > 1 ? buffer.getReadPointer (1) : nullptr };
        masterAnalyzer.process (channels, std::min (2, numChannels), numSamples);
    }

    // Published for every block, playing or not, so that readers always see the take.
    realtimeSnapshots.publish (toRealtimeSnapshot (masterAnalyzer.liveSnapshot()));
    publishSpectrumAccumulation (false);

    // One display FFT for the block, which both the Master Bus channel and the display
    // spectrum read.
    displayFft.push (buffer);
    masterMeters.process (buffer, displayFft);
    displaySpectrum.publish (displayFft);
}

void MasterAudioPath::armCaptureRestart (std::int32_t generation) noexcept
{
    captureStartPosition.store (transportPosition.load());
    pendingGeneration.store (generation);
    captureRestartPending.store (true, std::memory_order_release);
}

void MasterAudioPath::applyPendingCaptureRestart() noexcept
{
    if (! captureRestartPending.exchange (false, std::memory_order_acq_rel))
        return;

    const auto generation = pendingGeneration.load (std::memory_order_relaxed);
    masterAnalyzer.reset (masterIdentity ((std::uint64_t) (std::uint32_t) generation, generation,
                                          captureStartPosition.load (std::memory_order_relaxed)));
    playHead.restart();

    // The counters keep rising through the reset, so a reader halfway through a copy
    // of the old take sees it change and discards it.
    realtimeSnapshots.reset (RealtimeSnapshot {});
    publishSpectrumAccumulation (true);
}

void MasterAudioPath::publishSpectrumAccumulation (bool restart) noexcept
{
    // The accumulated spectrum only changes with an accepted frame; publish it then, so
    // the message thread never reads the engine's accumulators while they grow. A
    // restart rewrites both buffers with the emptied take.
    const auto frames = masterAnalyzer.getAcceptedSpectralFrames();

    if (! restart && frames == lastPublishedErbFrames)
        return;

    accumulationScratch.takeFrom (masterAnalyzer);

    if (restart)
        spectrumAccumulation.reset (accumulationScratch);
    else
        spectrumAccumulation.publish (accumulationScratch);

    lastPublishedErbFrames = frames;
}

//==============================================================================
bool MasterAudioPath::readRealtimeSnapshot (RealtimeSnapshot& destination) const noexcept
{
    return realtimeSnapshots.read (destination);
}

bool MasterAudioPath::readMasterSpectrumAccumulation (MasterSpectrumAccumulation& destination) const noexcept
{
    return spectrumAccumulation.read (destination);
}

float MasterAudioPath::getMasterLevelReading (bool& valid) const noexcept
{
    RealtimeSnapshot snapshot;
    valid = false;

    if (! realtimeSnapshots.read (snapshot))
        return 0.0f;

    valid = snapshot.validityFlags.validLevel != 0;
    return snapshot.activeRmsDb;
}

bool MasterAudioPath::getMasterErbSpectrum (float* destination) const noexcept
{
    if (destination == nullptr)
        return false;

    // Message thread: the copy is too large for an audio thread's stack, not for this one.
    MasterSpectrumAccumulation accumulation;
    std::array<float, MeasurementCoreV2::numErbBands> levels;

    if (! spectrumAccumulation.read (accumulation) || ! accumulation.erbBandLevels (levels))
        return false;

    std::copy (levels.begin(), levels.end(), destination);
    return true;
}

void MasterAudioPath::copyMasterSpectrum (float* destination) const noexcept
{
    displaySpectrum.copyTo (destination);
}

} // namespace tonvo::processor
