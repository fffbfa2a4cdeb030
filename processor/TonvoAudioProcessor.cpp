#include "processor/TonvoAudioProcessor.h"

#include "evidence/tolerances/GenreToleranceStore.h"
#include "platform/MonotonicClock.h"
#include "processor/GenreBandLimits.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{
    /** The master engine's settings: the same frames and hop as every Reader's, so that
        the aligner can put their frames side by side. */
    MeasurementCoreV2::Config masterEngineConfig()
    {
        MeasurementCoreV2::Config config;
        config.fftSize = 8192;
        config.hopSize = 4096;
        config.silenceThresholdDb = -60.0f;
        config.maxFrequencyHz = 20000.0f;
        config.pitchMinHz = 45.0f;
        config.pitchMaxHz = 2000.0f;
        config.capacitySeconds = 1200;
        return config;
    }

    /** Jumps below this many samples (beyond the block itself while playing) are the
        host's own jitter, not a locate. */
    constexpr std::int64_t jumpToleranceSamples = 64;

    /** The cross-channel pump's period: about one 15 Hz cell per tick. */
    constexpr int spectralClockIntervalMs = 66;
}

//==============================================================================
TonvoAudioProcessor::TonvoAudioProcessor (std::string sharedBlockName)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      readerLink (std::move (sharedBlockName))
{
    for (size_t i = 0; i < stemSlots.size(); ++i)
        stemSlots[i].displayName = "Stem " + juce::String ((int) i + 1);

    for (size_t i = 0; i < referenceSlots.size(); ++i)
        referenceSlots[i].slotNumber = (int) i + 1;

    // The state's reload jobs take weak references on whichever thread the host
    // restores on; the shared master is made here, before any two threads could race.
    masterReference.getSharedPointer (this);

    // No Reader may have created the block yet; every accessor that needs it tries again.
    readerLink.open();

    spectralClock.startTimer (spectralClockIntervalMs);
}

TonvoAudioProcessor::~TonvoAudioProcessor()
{
    {
        // A host destroying the processor on its own thread holds the message thread
        // still, so that no pump tick is half-way through this object.
        const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        std::optional<juce::MessageManagerLock> messageThreadHeld;

        if (messages != nullptr && ! messages->isThisTheMessageThread())
            messageThreadHeld.emplace();

        spectralClock.stopTimer();
    }

    masterReference.clear();
}

//==============================================================================
const juce::String TonvoAudioProcessor::getName() const          { return "TONVO"; }

bool TonvoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    return input == output
        && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

void TonvoAudioProcessor::releaseResources()                     {}
double TonvoAudioProcessor::getTailLengthSeconds() const         { return 0.0; }
bool TonvoAudioProcessor::acceptsMidi() const                    { return false; }
bool TonvoAudioProcessor::producesMidi() const                   { return false; }
bool TonvoAudioProcessor::isMidiEffect() const                   { return false; }
juce::AudioProcessorEditor* TonvoAudioProcessor::createEditor()  { return nullptr; }
bool TonvoAudioProcessor::hasEditor() const                      { return false; }
int TonvoAudioProcessor::getNumPrograms()                        { return 1; }
int TonvoAudioProcessor::getCurrentProgram()                     { return 0; }
void TonvoAudioProcessor::setCurrentProgram (int)                {}
const juce::String TonvoAudioProcessor::getProgramName (int)     { return {}; }
void TonvoAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
CaptureIdentity TonvoAudioProcessor::masterIdentity (std::uint64_t captureId, std::int32_t generation, std::int64_t startSample)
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

void TonvoAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    hostSampleRate.store (newSampleRate);

    masterAnalyzer.prepare (newSampleRate, 2, masterEngineConfig());
    masterAnalyzer.reset (masterIdentity (0, captureGeneration.load(), transportPosition.load()));

    masterErbFeed.ring = &masterErbRing;
    masterAnalyzer.setErbFrameCallback (pushMasterErbRecord, &masterErbFeed);
    masterErbRing.setIdentity (masterAnalyzer.liveSnapshot().identity.captureId, captureGeneration.load(), 0);
    lastBlockPosition = -1;
    lastBlockPlaying = false;

    {
        const juce::ScopedLock lock (analysisLock);
        crossChannel.probe().startIfRequested();
        crossChannelAligner.setLengths (8192, 4096, CrossChannelAligner::cellLengthForRate (newSampleRate));
        crossChannelAligner.reset();
    }

    realtimeSnapshots.reset (RealtimeSnapshot {});
    publishMasterSpectrumAccumulation (true);

    hannWindow = tonvo::processor::DisplaySpectrum::makeHannWindow();

    meters.prepare (newSampleRate, hannWindow.data());
    displaySpectrum.prepare (hannWindow.data());
}

//==============================================================================
void TonvoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // Without a play head or a position the block counts as playing, so that a host
    // that gives no transport is still measured.
    bool playing = true;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            playing = position->getIsPlaying();
            const auto samples = position->getTimeInSamples().orFallback (0);
            transportPosition.store (samples, std::memory_order_relaxed);

            // Playback that starts within the first two seconds starts the meters afresh.
            if (playing && ! transportPlaying.load (std::memory_order_relaxed)
                && samples < (std::int64_t) std::floor (2.0 * sampleRate))
                meters.resetForRestart();
        }
    }

    transportPlaying.exchange (playing);
    applyPendingCaptureRestart();

    const auto blockPosition = transportPosition.load (std::memory_order_relaxed);
    trackPlayHeadJumps (blockPosition, numSamples);

    const auto& live = masterAnalyzer.liveSnapshot();
    masterErbRing.setIdentity (live.identity.captureId, captureGeneration.load (std::memory_order_relaxed),
                               masterTransportEpoch.load (std::memory_order_relaxed));
    masterErbFeed.blockTimelinePosition = blockPosition;
    masterErbFeed.samplesAtBlockStart = (std::int64_t) live.sampleCount;
    masterErbFeed.enabled = playing && blockPosition >= 0;

    if (playing)
    {
        const float* channels[2] = { numChannels > 0 ? buffer.getReadPointer (0) : nullptr,
                                     numChannels > 1 ? buffer.getReadPointer (1) : nullptr };
        masterAnalyzer.process (channels, juce::jmin (2, numChannels), numSamples);
    }

    // Published for every block, playing or not, so that readers always see the take.
    realtimeSnapshots.publish (toRealtimeSnapshot (masterAnalyzer.liveSnapshot()));
    publishMasterSpectrumAccumulation (false);

    meters.process (buffer);
    displaySpectrum.push (buffer);
}

void TonvoAudioProcessor::applyPendingCaptureRestart() noexcept
{
    if (! captureRestartPending.exchange (false, std::memory_order_acq_rel))
        return;

    const auto generation = pendingGeneration.load (std::memory_order_relaxed);
    masterAnalyzer.reset (masterIdentity ((std::uint64_t) (std::uint32_t) generation, generation,
                                          captureStartPosition.load (std::memory_order_relaxed)));
    lastBlockPosition = -1;
    lastBlockPlaying = false;

    // The counters keep rising through the reset, so a reader halfway through a copy
    // of the old take sees it change and discards it.
    realtimeSnapshots.reset (RealtimeSnapshot {});
    publishMasterSpectrumAccumulation (true);
}

void TonvoAudioProcessor::trackPlayHeadJumps (std::int64_t position, int numSamples) noexcept
{
    if (position < 0)
    {
        lastBlockPlaying = false;
        return;
    }

    if (lastBlockPosition >= 0)
    {
        const std::int64_t expected = lastBlockPlaying ? lastBlockPosition + numSamples : lastBlockPosition;
        const std::int64_t tolerance = lastBlockPlaying ? numSamples + jumpToleranceSamples : jumpToleranceSamples;
        const std::int64_t drift = position - expected;

        if (drift > tolerance || drift < -tolerance)
            masterTransportEpoch.store (masterTransportEpoch.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    lastBlockPosition = position;
    lastBlockPlaying = transportPlaying.load (std::memory_order_relaxed);
}

void TonvoAudioProcessor::publishMasterSpectrumAccumulation (bool restart) noexcept
{
    // The accumulated spectrum only changes with an accepted frame; publish it then, so
    // the message thread never reads the engine's accumulators while they grow. A
    // restart rewrites both buffers with the emptied take.
    const auto frames = masterAnalyzer.getAcceptedSpectralFrames();

    if (! restart && frames == lastPublishedErbFrames)
        return;

    accumulationScratch.takeFrom (masterAnalyzer);

    if (restart)
        masterSpectrumAccumulation.reset (accumulationScratch);
    else
        masterSpectrumAccumulation.publish (accumulationScratch);

    lastPublishedErbFrames = frames;
}

//==============================================================================
juce::String TonvoAudioProcessor::getGenre() const
{
    const juce::ScopedLock lock (sessionLock);
    return genre;
}

void TonvoAudioProcessor::setGenre (const juce::String& newGenre)
{
    const juce::ScopedLock lock (sessionLock);
    genre = newGenre;
}

juce::StringArray TonvoAudioProcessor::getDismissedAdvice() const
{
    const juce::ScopedLock lock (sessionLock);
    return dismissedAdvice;
}

std::pair<juce::String, juce::String> TonvoAudioProcessor::copyGenreAndSkill() const
{
    juce::String skill, selectedGenre;

    {
        const juce::ScopedLock lock (sessionLock);
        skill = skillLevel;
    }

    {
        const juce::ScopedLock lock (sessionLock);
        selectedGenre = genre;
    }

    return { selectedGenre, skill };
}

juce::String TonvoAudioProcessor::getStemTypeOverride (int slot) const
{
    return juce::isPositiveAndBelow (slot, (int) stemTypeOverrides.size()) ? stemTypeOverrides[(size_t) slot]
                                                                          : juce::String();
}

void TonvoAudioProcessor::setStemTypeOverride (int slot, const juce::String& stemType)
{
    if (! juce::isPositiveAndBelow (slot, (int) stemTypeOverrides.size()))
        return;

    stemTypeOverrides[(size_t) slot] = stemType;
    const auto channelName = getChannelMeasurement (slot).channelName;

    if (channelName.isNotEmpty() && stemTypeMemory != nullptr)
        stemTypeMemory->rememberStemType (channelName, stemType);
}

void TonvoAudioProcessor::setStemTypeMemory (tonvo::processor::StemTypeMemory* memory) noexcept
{
    stemTypeMemory = memory;
}

//==============================================================================
std::int32_t TonvoAudioProcessor::getCaptureGeneration() const noexcept
{
    return captureGeneration.load();
}

void TonvoAudioProcessor::beginCaptureGeneration()
{
    auto generation = captureGeneration.fetch_add (1) + 1;

    // The Readers adopt the header's value at their next block. Our own view is
    // read-only, so the increment goes through a view held only for it.
    ChannelSlotMemory::incrementCaptureGeneration (readerLink.blockName());

    if (readerLink.isOpen())
        if (const auto shared = readerLink.headerCaptureGeneration(); shared != 0)
            generation = (std::int32_t) shared;

    captureGeneration.store (generation);
    captureStartPosition.store (transportPosition.load());
    pendingGeneration.store (generation);
    captureRestartPending.store (true, std::memory_order_release);

    resetCrossChannelAnalysis();
}

bool TonvoAudioProcessor::readRealtimeSnapshot (RealtimeSnapshot& destination) const noexcept
{
    return realtimeSnapshots.read (destination);
}

AudioAnalysis TonvoAudioProcessor::getMasterAnalysis() const
{
    RealtimeSnapshot snapshot;

    if (! realtimeSnapshots.read (snapshot))
    {
        snapshotReadFailures.fetch_add (1);
        AudioAnalysis unavailable;
        unavailable.snapshotUnavailable = true;
        unavailable.validityMask = 0;
        return unavailable;
    }

    const auto [selectedGenre, skill] = copyGenreAndSkill();
    return makeAudioAnalysisFromRealtime (snapshot, selectedGenre, skill);
}

AudioAnalysis TonvoAudioProcessor::getCurrentMasterAnalysis() const
{
    return getMasterAnalysis();
}

AudioAnalysis TonvoAudioProcessor::getLiveAnalysis() const
{
    AudioAnalysis analysis;
    tonvo::processor::LiveMeterReading live;

    if (meters.readLiveAnalysis (live))
    {
        analysis.activeRmsDb = live.activeRmsDb;
        analysis.transientIndexDb = live.transientIndexDb;
        analysis.stereoCorrelation = live.stereoCorrelation;
        analysis.stereoWidth = live.stereoWidth;
        analysis.clipping = live.clipping;
    }

    return analysis;
}

void TonvoAudioProcessor::storeMasterSnapshot (AudioAnalysis& target, bool& stored)
{
    // The snapshot lock, then the session lock inside getMasterAnalysis: the lock order.
    const juce::ScopedLock lock (snapshotLock);
    target = getMasterAnalysis();
    lastSnapshot = target;
    stored = true;
}

void TonvoAudioProcessor::storeFullMixSnapshot()     { storeMasterSnapshot (fullMixSnapshot, hasFullMixSnapshot); }
void TonvoAudioProcessor::storeMasteringSnapshot()   { storeMasterSnapshot (masteringSnapshot, hasMasteringSnapshot); }

void TonvoAudioProcessor::cacheMasterLoudnessRange()
{
    meters.cacheLoudnessRange (getMasterAnalysis().lra);
}

float TonvoAudioProcessor::getMasterLevelReading (bool& valid) const noexcept
{
    RealtimeSnapshot snapshot;
    valid = false;

    if (! realtimeSnapshots.read (snapshot))
        return 0.0f;

    valid = snapshot.validityFlags.validLevel != 0;
    return snapshot.activeRmsDb;
}

bool TonvoAudioProcessor::getMasterErbSpectrum (float* destination) const noexcept
{
    if (destination == nullptr)
        return false;

    // Message thread: the copy is too large for an audio thread's stack, not for this one.
    tonvo::processor::MasterSpectrumAccumulation accumulation;
    std::array<float, MeasurementCoreV2::numErbBands> levels;

    if (! masterSpectrumAccumulation.read (accumulation) || ! accumulation.erbBandLevels (levels))
        return false;

    std::copy (levels.begin(), levels.end(), destination);
    return true;
}

bool TonvoAudioProcessor::readMasterSpectrumAccumulation (tonvo::processor::MasterSpectrumAccumulation& destination) const noexcept
{
    return masterSpectrumAccumulation.read (destination);
}

void TonvoAudioProcessor::copyMasterSpectrum (float* destination) const noexcept
{
    displaySpectrum.copyTo (destination);
}

std::int32_t TonvoAudioProcessor::getMasterTransportEpoch() const noexcept
{
    return masterTransportEpoch.load (std::memory_order_relaxed);
}

tonvo::processor::SequencedDoubleBuffer<RealtimeSnapshot>& TonvoAudioProcessor::masterSnapshotStoreForTesting() noexcept
{
    return realtimeSnapshots;
}

tonvo::processor::SequencedDoubleBuffer<tonvo::processor::MasterSpectrumAccumulation>&
TonvoAudioProcessor::masterSpectrumStoreForTesting() noexcept
{
    return masterSpectrumAccumulation;
}

//==============================================================================
bool TonvoAudioProcessor::openReaderLinkIfClosed()
{
    return readerLink.isOpen() || readerLink.open();
}

ChannelMeasurement TonvoAudioProcessor::getChannelMeasurement (int slot)
{
    openReaderLinkIfClosed();
    const double now = tonvo::platform::MonotonicClock::nowMsPrecise();
    ReaderWireSnapshot summary;

    if (readerLink.isSummaryValid (slot) && readerLink.isFresh (slot, now) && readerLink.readSummary (slot, summary))
        return tonvo::analyzer::makeChannelMeasurement (summary, readerLink.currentName (slot));

    ChannelMeasurement measurement;
    tonvo::processor::MasterBusReading bus;

    // Channel 1 shows the master bus while no Reader occupies it. The name is set here,
    // on the reading side: the audio thread publishes plain values only.
    if (slot != 0 || ! meters.readMasterBus (bus) || ! bus.present)
        return measurement;

    measurement.present = true;
    measurement.channelName = "Master Bus";
    measurement.displayLufs = bus.displayLufs;
    measurement.momentaryLufs = bus.momentaryLufs;
    measurement.samplePeakDb = bus.samplePeakDb;
    measurement.activeRmsDb = bus.activeRmsDb;
    measurement.crestFactorDb = bus.crestFactorDb;
    measurement.bandFraction = bus.bandFraction;
    measurement.bandDb = bus.bandDb;
    measurement.stereoCorrelation = bus.stereoCorrelation;
    measurement.stereoWidth = bus.stereoWidth;
    measurement.transientIndexDb = bus.transientIndexDb;
    measurement.decayTimeMs = bus.decayTimeMs;
    measurement.pitchConfidence = bus.pitchConfidence;
    measurement.dynamicRangeVariance = bus.dynamicRangeVariance;
    measurement.spectralFlatness = bus.spectralFlatness;
    measurement.lra = bus.lra;
    measurement.captureSeconds = bus.captureSeconds;
    measurement.clipping = bus.clipping;
    return measurement;
}

int TonvoAudioProcessor::countLiveChannels()
{
    openReaderLinkIfClosed();
    const double now = tonvo::platform::MonotonicClock::nowMsPrecise();
    int live = 0;

    for (int slot = 0; slot < ChannelSlotBlock::slotCount; ++slot)
        live += readerLink.isSummaryValid (slot) && readerLink.isFresh (slot, now) ? 1 : 0;

    return live;
}

bool TonvoAudioProcessor::isChannelLive (int slot)
{
    openReaderLinkIfClosed();
    return readerLink.isSummaryValid (slot) && readerLink.isFresh (slot, tonvo::platform::MonotonicClock::nowMsPrecise());
}

bool TonvoAudioProcessor::isChannelConnected (int slot)
{
    return isChannelLive (slot);
}

bool TonvoAudioProcessor::isChannelPublishing (int slot) const
{
    return readerLink.isPublishing (slot, tonvo::platform::MonotonicClock::nowMsPrecise());
}

juce::String TonvoAudioProcessor::getChannelName (int slot) const
{
    return readerLink.isSummaryValid (slot) ? readerLink.currentName (slot) : juce::String();
}

juce::String TonvoAudioProcessor::getChannelDisplayName (int slot) const
{
    ReaderWireSnapshot summary;

    if (readerLink.readSummary (slot, summary))
        if (auto name = tonvo::processor::ReaderLink::nameOf (summary); name.isNotEmpty())
            return name;

    return "Ch " + juce::String (slot + 1);
}

ChannelSlotState TonvoAudioProcessor::getChannelState (int slot)
{
    openReaderLinkIfClosed();
    return readerLink.state (slot, tonvo::platform::MonotonicClock::nowMsPrecise());
}

ReaderSlotStatus TonvoAudioProcessor::getReaderSlotStatus (int slot)
{
    openReaderLinkIfClosed();
    return readerLink.status (slot, tonvo::platform::MonotonicClock::nowMsPrecise());
}

bool TonvoAudioProcessor::readReaderSlotSummary (int slot, ReaderWireSnapshot& destination, std::uint32_t* sequence)
{
    openReaderLinkIfClosed();
    return readerLink.readSummary (slot, destination, sequence);
}

const tonvo::processor::ReaderLink& TonvoAudioProcessor::getReaderLink() const noexcept
{
    return readerLink;
}

//==============================================================================
void TonvoAudioProcessor::pumpCrossChannelAnalysis()
{
    const juce::ScopedLock lock (analysisLock);
    const auto currentGenre = getGenre();   // the session lock, inside the analysis lock

    if (! crossChannel.isConfiguredFor (currentGenre))
    {
        std::array<float, 34> limits;
        genreBandLimitsForErbBands (currentGenre, limits.data());
        crossChannel.configureForGenre (currentGenre, limits);
    }

    crossChannel.tick ({ crossChannelAligner, masterErbRing, readerLink, captureGeneration.load(), transportPlaying.load() });
}

void TonvoAudioProcessor::resetCrossChannelAnalysis()
{
    const juce::ScopedLock lock (analysisLock);
    const auto currentGenre = getGenre();
    std::array<float, 34> limits;
    genreBandLimitsForErbBands (currentGenre, limits.data());
    crossChannel.restartForCapture (currentGenre, limits);
}

std::vector<MaskingEvent> TonvoAudioProcessor::getWindowedMaskingEvents() const
{
    const juce::ScopedLock lock (analysisLock);
    return crossChannel.getWindowedMaskingEvents();
}

std::vector<MaskingEvent> TonvoAudioProcessor::getCumulativeMaskingEvents() const
{
    const juce::ScopedLock lock (analysisLock);
    return crossChannel.getCumulativeMaskingEvents();
}

std::vector<BuildupEvent> TonvoAudioProcessor::getBuildupEvents() const
{
    const juce::ScopedLock lock (analysisLock);
    return crossChannel.getBuildupEvents();
}

bool TonvoAudioProcessor::isWindowedMaskingFresh() const
{
    const juce::ScopedLock lock (analysisLock);
    return crossChannel.isWindowedMaskingFresh();
}

void TonvoAudioProcessor::getBandMaskingSummary (std::array<std::int32_t, 7>& states,
                                                 std::array<std::vector<std::int32_t>, 7>& slots,
                                                 std::array<float, 7>* severity) const
{
    // The lock only for the copy: the summary is worked out on it.
    tonvo::processor::CrossChannelAnalysis::summariseMaskingByBand (getWindowedMaskingEvents(), states, slots, severity);
}

void TonvoAudioProcessor::getBandBuildupStates (std::array<std::int32_t, 7>& states) const
{
    states = tonvo::processor::CrossChannelAnalysis::buildupStatesByBand (getBuildupEvents());
}

bool TonvoAudioProcessor::getGenreMasterBandLimits (float* destination) const
{
    if (destination == nullptr)
        return false;

    genreBandLimitsForErbBands (getGenre(), destination);
    return true;
}

void TonvoAudioProcessor::genreBandLimitsForErbBands (const juce::String& selectedGenre, float* destination)
{
    if (destination == nullptr)
        return;

    const auto limits = tonvo::processor::genreUpperLimitsForErbBands (
        GenreToleranceStore::instance().bandTolerances (selectedGenre, "master"));
    std::copy (limits.begin(), limits.end(), destination);
}

void TonvoAudioProcessor::publishCrossChannelEventsForTesting (std::vector<MaskingEvent> cumulativeMasking,
                                                               std::vector<BuildupEvent> buildup)
{
    const juce::ScopedLock lock (analysisLock);
    crossChannel.publishForTesting (std::move (cumulativeMasking), std::move (buildup));
}

const tonvo::processor::CrossChannelAnalysis& TonvoAudioProcessor::getCrossChannelAnalysis() const noexcept
{
    return crossChannel;
}

//==============================================================================
bool TonvoAudioProcessor::getReferenceInfo (int number, juce::String& path, juce::String& note) const
{
    if (! juce::isPositiveAndBelow (number - 1, (int) referenceSlots.size()))
        return false;

    const juce::ScopedLock lock (sourceLock);
    const auto& reference = referenceSlots[(size_t) number - 1];

    if (reference.filePath.isEmpty())
        return false;

    path = reference.filePath;
    note = reference.note;
    return true;
}

bool TonvoAudioProcessor::getReferenceRetainedResult (int number, MeasurementCoreV2::Snapshot& snapshot,
                                                      juce::String& path, juce::String& note) const
{
    if (! juce::isPositiveAndBelow (number - 1, (int) referenceSlots.size()))
        return false;

    const juce::ScopedLock lock (sourceLock);
    const auto& reference = referenceSlots[(size_t) number - 1];

    if (! reference.retainedResultValid)
        return false;

    snapshot = reference.retainedResult;
    path = reference.filePath;
    note = reference.note;
    return true;
}

bool TonvoAudioProcessor::copyReferenceSpectrum (int index, float* destination) const
{
    if (destination == nullptr || ! juce::isPositiveAndBelow (index, (int) referenceSlots.size()))
        return false;

    const juce::ScopedLock lock (sourceLock);
    const auto& reference = referenceSlots[(size_t) index];

    if (! reference.spectrumValid)
        return false;

    std::copy (reference.spectrum.begin(), reference.spectrum.end(), destination);
    return true;
}
