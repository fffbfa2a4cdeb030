#pragma once

#include "reader/ChannelSlotMemory.h"
#include "reader/PublishName.h"
#include "platform/lockfree/SeqLockedCopy.h"
#include "reader/SlotLease.h"

#include "analyzer/MeasurementCoreV2.h"
#include "analyzer/crosschannel/ErbRing.h"
#include "analyzer/crosschannel/PlayHeadTracker.h"
#include "platform/trace/TraceRing.h"

#include <atomic>
#include <cstdint>

namespace tonvo::reader
{

/** Where the host's play head was for one block: the plug-in fills it from the
    host's play head; a host without one passes none, so that every block is measured
    but none is aligned (see tonvo::analyzer::PlayHeadTracker). */
using PlayHeadState = tonvo::analyzer::PlayHeadReading;

//==============================================================================
/** What the ERB frame callback needs to write ring records during one block, filled
    before the engine runs, with the callback's counts (which only grow). */
struct RingWriterContext
{
    ChannelSlotMemory* memory = nullptr;     ///< the Reader's view of the block
    std::int32_t slot = -1;                  ///< the held slot, or -1
    analyzer::ErbRingIdentity identity;      ///< the take the records belong to
    std::int64_t blockPosition = -1;         ///< host timeline sample of the block's first sample; -1 unknown
    std::int64_t samplesBeforeBlock = 0;     ///< samples of the take analysed before this block
    bool armed = false;                      ///< records are written only while the host plays with a position
    std::uint64_t published = 0;             ///< records written
    std::uint64_t refusedNotArmed = 0;       ///< frames dropped because the gate was closed
    std::uint64_t refusedNoSlot = 0;         ///< frames dropped for no slot, no writable view or a short frame
};

/** The engine's ERB frame callback of a Reader: one ring record per accepted frame
    (`context` is the RingWriterContext). Audio thread, inside the engine's process. */
void writeErbRingRecord (void* context, const float* bandLevels, int count,
                         std::uint32_t acceptedFrames, std::int64_t samplesAnalysed) noexcept;

//==============================================================================
/** The Reader's measurement of its channel and its publication into its slot: once per
    audio block the engine is fed and its live Snapshot written into the slot under the
    sequence lock, and every accepted spectral frame goes into the slot's ring.

    A take restarts whenever the main plug-in raises the capture generation, the Reader
    claims a new slot or moves to its saved one, and at every prepare. The transport
    epoch counts play-head jumps, so that the main plug-in never aligns frames of one
    take with those of another.

    Threads: prepare while no block runs (on the message thread or a host's thread);
    publish on the audio thread, where it allocates nothing, takes no lock and makes
    no system call other than clock reads. The name, the take request, level, peak
    and the probe copy cross between the two through atomics.
*/
class ReaderPublication
{
public:
    /** The environment switch of the runtime probe. */
    static constexpr const char* probeVariable = "TONVO_V14_PROBE";

    /** The settings every Reader engine is prepared with. */
    static analyzer::MeasurementCoreV2::Config engineConfig() noexcept;

    /** A publication through `memory` for the slot `lease` holds, tracing into `ring`. */
    ReaderPublication (ChannelSlotMemory& memory, SlotLease& lease, platform::TraceRing& ring = platform::traceRing());

    ReaderPublication (const ReaderPublication&) = delete;
    ReaderPublication& operator= (const ReaderPublication&) = delete;

    //==============================================================================
    /** Before blocks run (prepareToPlay, which a host may call on a thread of its own):
        reads the tracing and probe switches, prepares the engine for the rate, wires
        its ring writer and starts a take with the block's current generation. */
    void prepare (double sampleRate);

    /** Audio thread: measures one block of `numChannels` channels (only the first two
        are used; the audio is not changed) and publishes it. `playHead` is null when
        the host has no play head. */
    void publish (const float* const* channels, int numChannels, int numSamples,
                  const PlayHeadState* playHead) noexcept;

    /** Any thread: the next block starts a new take (after a move to the saved slot). */
    void requestNewTake() noexcept        { newTakeRequested.store (true, std::memory_order_release); }

    //==============================================================================
    /** The name the publication copies into the slot; set it from the message thread. */
    PublishName& publishName() noexcept   { return name; }

    /** What "nothing measured" reads as in level() and peak(). */
    static constexpr float noMeasurementDb = -70.0f;

    /** Integrated loudness once valid, else momentary loudness, of the last block; -70
        when there is none to show: before any block, before any sample of the take (a
        stopped transport after a prepare) and for silence (below the loudness gate). */
    float level() const noexcept          { return levelDb.load (std::memory_order_relaxed); }

    /** Sample peak of the take so far; -70 before any sample and for digital silence
        (the engine's floor). */
    float peak() const noexcept           { return peakDb.load (std::memory_order_relaxed); }

    /** Message thread: the host ran a block within summaryRunningLimitMs before `nowMs`
        (false before the first). A Reader its host switched off or bypasses gets no
        blocks while its timer, and so its heartbeat, runs on. */
    bool isRunning (double nowMs) const noexcept;

    /** True once a prepare found tracing switched on; it stays on. */
    bool isTracing() const noexcept       { return tracing.load (std::memory_order_acquire); }

    /** True once a prepare found the probe switched on; it stays on. */
    bool isProbeOn() const noexcept       { return probeOn.load (std::memory_order_acquire); }

    //==============================================================================
    /** What the probe line reports, copied by every block while the probe is on. */
    struct ProbeFields
    {
        std::int32_t slot = -1;
        std::uint64_t ownerId = 0;
        std::uint32_t generation = 0;
        std::uint32_t epoch = 0;
        bool armed = false;
        bool hasPosition = false;
        std::int64_t position = -1;
        std::uint64_t published = 0;
        std::uint64_t refusedNotArmed = 0;
        std::uint64_t refusedNoSlot = 0;
        std::uint32_t spectralFrames = 0;
    };

    /** Message thread: the probe copy of a recent block. */
    ProbeFields probe() const noexcept;

    //==============================================================================
    // The audio thread's own state (and the tests').

    /** The engine. */
    const analyzer::MeasurementCoreV2& engine() const noexcept { return measurement; }

    /** The ring writer's context and counts. */
    const RingWriterContext& ringContext() const noexcept  { return ringWriter; }

    /** Play-head jumps seen since construction. */
    std::uint32_t transportEpoch() const noexcept          { return playHead.epoch(); }

    /** The capture generation of the current take. */
    std::uint32_t adoptedGeneration() const noexcept       { return generation; }

    /** Publications of analysed audio since the last prepare. */
    std::uint32_t publicationCounter() const noexcept      { return publications; }

private:
    void adoptGeneration (std::uint32_t newGeneration) noexcept;
    bool isPrepared() const noexcept { return sampleRate > 0.0; }
    void logTrace (platform::TraceHop hop, const ChannelSlot* readBack, std::uint32_t sequence) noexcept;

    ChannelSlotMemory& memory;
    SlotLease& lease;
    platform::TraceRing& ring;
    analyzer::MeasurementCoreV2 measurement;
    PublishName name;
    SlotName lastName;
    analyzer::CaptureIdentity takeIdentity;
    RingWriterContext ringWriter;

    double sampleRate = 0.0;
    std::uint32_t generation = 0;
    tonvo::analyzer::PlayHeadTracker playHead;
    std::int64_t takeStart = -1;
    std::uint32_t publications = 0;

    std::atomic<bool> newTakeRequested { false };
    std::atomic<bool> tracing { false };
    std::atomic<bool> probeOn { false };
    std::atomic<float> levelDb { noMeasurementDb };
    std::atomic<float> peakDb { noMeasurementDb };
    std::atomic<std::uint64_t> lastBlockMs { 0 }; ///< clock at the last block; 0 none

    tonvo::platform::SeqLockedCopy<ProbeFields> probeCopy;
};

} // namespace tonvo::reader
