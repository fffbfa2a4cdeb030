#include "reader/ReaderPublication.h"

#include "reader/ChainTraceDrain.h"
#include "reader/SlotRing.h"
#include "reader/SlotSummary.h"

#include "analyzer/core/LevelMath.h"
#include "platform/Environment.h"
#include "platform/MonotonicClock.h"
#include "platform/NumberText.h"
#include "platform/trace/ChainTraceSwitch.h"
#include "platform/trace/TracedMetrics.h"

#include <algorithm>
#include <cstring>
#include <thread>

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::packValidityMask;
using tonvo::analyzer::SourceKind;
using tonvo::analyzer::ValidAttack;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidNoiseFloor;
using tonvo::analyzer::ValidSpectralSlope;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidTransient;
using tonvo::analyzer::ValidTruePeak;

using tonvo::platform::TracedMetric;
using tonvo::platform::tracedMetrics;
using tonvo::platform::TraceHop;
using tonvo::platform::TraceRing;

namespace tonvo::reader
{

namespace
{
    using Snapshot = MeasurementCoreV2::Snapshot;

    /** One metric the Reader traces: as the engine produced it and as the slot holds it. */
    struct TracedField
    {
        TracedMetric names;
        std::uint64_t bit;
        float Snapshot::* produced;
        MappedWord<float> ChannelSlot::* published;
    };

    // The chain's traced metrics in their order, with the Reader's one extra metric
    // (the transient index) before the attack time.
    const TracedField tracedFields[] = {
        { tracedMetrics[0],                 ValidLoudness,      &Snapshot::integratedLufs,        &ChannelSlot::integrated_lufs },
        { tracedMetrics[1],                 ValidLevel,         &Snapshot::samplePeakDb,          &ChannelSlot::sample_peak_db },
        { tracedMetrics[2],                 ValidLevel,         &Snapshot::activeRmsDb,           &ChannelSlot::active_rms_db },
        { tracedMetrics[3],                 ValidTruePeak,      &Snapshot::truePeakDb,            &ChannelSlot::true_peak_db },
        { tracedMetrics[4],                 ValidNoiseFloor,    &Snapshot::noiseFloorDb,          &ChannelSlot::noise_floor_db },
        { tracedMetrics[5],                 ValidSpectralSlope, &Snapshot::spectralSlopeDbPerOct, &ChannelSlot::spectral_slope_db_per_oct },
        { { "transient_index_db", "dB" },   ValidTransient,     &Snapshot::transientIndexDb,      &ChannelSlot::transient_index_db },
        { tracedMetrics[6],                 ValidAttack,        &Snapshot::attackTimeMs,          &ChannelSlot::attack_time_ms },
        { tracedMetrics[7],                 ValidStereo,        &Snapshot::stereoCorrelation,     &ChannelSlot::stereo_correlation },
    };

    /** prefix followed by a whole number, into a buffer of the caller's, without allocating. */
    template <std::size_t capacity>
    std::size_t writeLabel (char (&buffer)[capacity], const char* prefix, int number) noexcept
    {
        const auto prefixLength = std::strlen (prefix);
        std::memcpy (buffer, prefix, prefixLength);
        const auto digits = platform::NumberText::fixedInto (buffer + prefixLength, capacity - prefixLength,
                                                            (double) number, 0);
        return prefixLength + digits;
    }

    // The sample rate as the slot stores it: truncated toward zero, saturated.
    std::int32_t slotSampleRate (double rate) noexcept
    {
        return (std::int32_t) std::clamp (rate, 0.0, 2147483647.0);
    }

    // How often the probe reader retries a copy the audio thread is rewriting.
    constexpr int probeReadAttempts = 1000;
}

//==============================================================================
void writeErbRingRecord (void* context, const float* bandLevels, int count,
                         std::uint32_t acceptedFrames, std::int64_t samplesAnalysed) noexcept
{
    auto* writer = static_cast<RingWriterContext*> (context);

    if (writer == nullptr)
        return;

    if (! writer->armed)
    {
        ++writer->refusedNotArmed;
        return;
    }

    ChannelSlot* slot = writer->memory != nullptr ? writer->memory->writableSlot (writer->slot) : nullptr;
    std::int64_t timeline = 0;

    // Host positions are the host's own numbers: a frame whose position does not fit
    // is as unusable as a short one.
    if (slot == nullptr || bandLevels == nullptr || count < ErbRingRecord::bandCount
        || __builtin_sub_overflow (writer->blockPosition, writer->samplesBeforeBlock, &timeline)
        || __builtin_add_overflow (timeline, samplesAnalysed, &timeline))
    {
        ++writer->refusedNoSlot;
        return;
    }

    writeRingRecord (*slot, writer->identity, acceptedFrames, timeline, bandLevels);
    ++writer->published;
}

//==============================================================================
MeasurementCoreV2::Config ReaderPublication::engineConfig() noexcept
{
    // The product's one configuration: the master cuts the same frames with the same
    // hop, so that the aligner can put the Readers' frames beside its own.
    return MeasurementCoreV2::Config::shared();
}

ReaderPublication::ReaderPublication (ChannelSlotMemory& memoryToUse, SlotLease& leaseToUse, TraceRing& ringToUse)
    : memory (memoryToUse), lease (leaseToUse), ring (ringToUse)
{
    // Room for the longest source label, so that a new take never allocates.
    takeIdentity.sourceId.reserve (32);
    takeIdentity.sourceKind = (std::uint8_t) SourceKind::readerSlot;
    ringWriter.memory = &memory;

    // The name published while a rename is in flight is the previous one, so there
    // must always be one.
    name.readInto (lastName);
}

void ReaderPublication::prepare (double newSampleRate)
{
    {
        // A host may prepare on a thread of its own while another Reader of this
        // process drains the ring on the message thread.
        const std::scoped_lock lock (ChainTraceDrain::processLock());

        if (platform::ChainTraceSwitch::armReader (ring))
            tracing.store (true, std::memory_order_release);
    }

    sampleRate = newSampleRate;
    measurement.prepare (newSampleRate, 2, engineConfig());

    // The probe only ever switches on, for the rest of the Reader's life.
    if (! probeOn.load (std::memory_order_acquire) && platform::isEnvironmentSwitchOn (probeVariable))
        probeOn.store (true, std::memory_order_release);

    measurement.setErbFrameCallback (&writeErbRingRecord, &ringWriter);
    adoptGeneration (memory.captureGeneration());
    publications = 0;
}

//==============================================================================
void ReaderPublication::publish (const float* const* channels, int numChannels, int numSamples,
                                 const PlayHeadState* hostPlayHead) noexcept
{
    if (! isPrepared())
        return;

    // A clock read is the one system call the audio thread may make.
    lastBlockMs.store (platform::MonotonicClock::nowMs(), std::memory_order_relaxed);

    const auto headerGeneration = memory.captureGeneration();

    if (headerGeneration != generation || newTakeRequested.exchange (false, std::memory_order_acq_rel))
        adoptGeneration (headerGeneration);

    if (! lease.isValid())
    {
        if (! lease.claimFirstFreeSlot())
            return; // neither measured nor published: the status view says why

        // The take starts again under its new slot's label.
        adoptGeneration (headerGeneration);
    }

    const int slotIndex = lease.slot();
    const bool hasPosition = hostPlayHead != nullptr && hostPlayHead->hasPosition;
    const auto block = playHead.update (hostPlayHead, numSamples);
    const bool playing = block.playing;
    const std::int64_t position = block.position;
    const auto epoch = playHead.epoch();

    const auto& live = measurement.liveSnapshot();
    ringWriter.slot = slotIndex;
    ringWriter.identity = { lease.ownerId(), live.identity.captureId, headerGeneration, epoch };
    ringWriter.blockPosition = position;
    ringWriter.samplesBeforeBlock = (std::int64_t) std::min<std::uint64_t> (live.sampleCount, INT64_MAX);
    ringWriter.armed = playing && hasPosition && position >= 0 && lease.ownerId() != 0;

    if (probeOn.load (std::memory_order_relaxed))
        probeCopy.store ({ slotIndex, lease.ownerId(), headerGeneration, epoch, ringWriter.armed, hasPosition, position,
                           ringWriter.published, ringWriter.refusedNotArmed, ringWriter.refusedNoSlot, live.spectralFrames });

    bool fed = false;

    if (playing)
    {
        if (position >= 0 && takeStart < 0)
            takeStart = position;

        const int used = channels != nullptr ? std::clamp (numChannels, 0, 2) : 0;
        const float* pair[2] = { used > 0 ? channels[0] : nullptr, used > 1 ? channels[1] : nullptr };
        measurement.process (pair, used, numSamples);
        fed = used > 0 && numSamples > 0;
    }

    // The engine's floor (-120) stands for no sample or silence: not a reading to show.
    const float loudness = live.validityFlags.validLoudness != 0 ? live.integratedLufs : live.momentaryLufs;
    const bool measuredPeak = live.sampleCount > 0 && live.samplePeakDb > (float) tonvo::analyzer::levelFloorDb;
    levelDb.exchange (loudness > noMeasurementDb ? loudness : noMeasurementDb, std::memory_order_relaxed);
    peakDb.exchange (measuredPeak ? live.samplePeakDb : noMeasurementDb, std::memory_order_relaxed);

    const auto* current = memory.slot (slotIndex);
    const auto sequence = current != nullptr ? nextPublicationSequence (*current) : 0u;

    if (sequence != 0 && ring.isEnabled())
        logTrace (TraceHop::PRODUCER, nullptr, sequence);

    auto* slot = memory.writableSlot (slotIndex);

    if (slot == nullptr)
        return;

    const SummaryPublication publication (*slot, lease.ownerId());

    if (! publication.isOpen())
        return; // a release or reap is at work: this block's summary is skipped

    name.readInto (lastName);
    writeSlotName (*slot, lastName);

    float erbLevels[ErbRingRecord::bandCount];
    const bool erbMeasured = measurement.getErbBandDb (erbLevels);
    writeSummaryFields (*slot, live, { epoch, takeStart, erbMeasured ? erbLevels : nullptr });

    if (ring.isEnabled())
        logTrace (TraceHop::PUBLISH, slot, sequence);

    // A lease lost under the lock leaves the summary unmarked and the counts alone.
    if (! publication.stillOwned())
        return;

    slot->sample_rate.store (slotSampleRate (sampleRate));
    slot->summary_valid.store (1, std::memory_order_release);

    if (fed)
    {
        ++publications;
        slot->publication_count.store (publications, std::memory_order_release);
        slot->last_publication_ms.store (platform::MonotonicClock::nowMs(), std::memory_order_release);
    }
    else if (live.sampleCount == 0)
    {
        slot->publication_count.store (0, std::memory_order_release);
        slot->last_publication_ms.store (0, std::memory_order_release);
    }
}

//==============================================================================
bool ReaderPublication::isRunning (double nowMs) const noexcept
{
    const auto last = lastBlockMs.load (std::memory_order_relaxed);
    return last != 0 && nowMs - (double) last <= summaryRunningLimitMs;
}

//==============================================================================
ReaderPublication::ProbeFields ReaderPublication::probe() const noexcept
{
    ProbeFields fields;

    for (int attempt = 0; attempt < probeReadAttempts && ! probeCopy.load (fields); ++attempt)
        std::this_thread::yield();

    return fields;
}

//==============================================================================
void ReaderPublication::adoptGeneration (std::uint32_t newGeneration) noexcept
{
    generation = newGeneration;
    playHead.restart();
    takeStart = -1;

    if (tracing.load (std::memory_order_acquire))
    {
        ring.setGenerationFilter (true, newGeneration);
        ring.clearDropped();
    }

    char label[32];
    const auto length = writeLabel (label, "reader-slot-", std::max (lease.slot(), 0));

    takeIdentity.captureId = 0;
    takeIdentity.generation = newGeneration;
    takeIdentity.sourceId.assign (label, length);
    takeIdentity.transportStartSample = -1;
    takeIdentity.transportEndSample = -1;
    measurement.reset (takeIdentity);
}

void ReaderPublication::logTrace (TraceHop hop, const ChannelSlot* readBack, std::uint32_t sequence) noexcept
{
    const auto& live = measurement.liveSnapshot();
    const auto mask = packValidityMask (live.validityFlags);
    const int chip = std::clamp (lease.slot() + 1, 0, 99);

    char source[16];
    source[writeLabel (source, "chip:", chip)] = '\0';

    for (const auto& field : tracedFields)
    {
        if ((mask & field.bit) == 0)
            continue;

        const float value = readBack != nullptr ? (readBack->*field.published).load() : live.*field.produced;
        ring.logMetric (hop, live.identity.generation, live.identity.captureId, source,
                        field.names.metric, field.names.unit, (double) value, sequence);
    }
}

} // namespace tonvo::reader
