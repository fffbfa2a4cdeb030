#pragma once

#include "reader/SlotName.h"
#include "reader/SlotRing.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace tonvo::test
{

//==============================================================================
/** A Reader's slot written by hand: the lease words, a publication and ring records. */
struct HandWrittenSlot
{
    HandWrittenSlot (ChannelSlotMemory& memory, int index) : slot (*memory.writableSlot (index)) {}

    void claim (std::uint64_t owner, double heartbeatMs)
    {
        slot.owner_id.store (owner);
        slot.heartbeat_ms.store ((std::uint64_t) heartbeatMs);
    }

    void heartbeat (double nowMs)           { slot.heartbeat_ms.store ((std::uint64_t) nowMs); }

    /** One publication as a Reader makes it; `publishedMs` 0 leaves "never analysed". */
    void publish (const char* name, float integrated, float momentary, double publishedMs,
                  float thd = 0.0f, std::uint32_t generation = 0, std::uint32_t epoch = 0)
    {
        slot.summary_seq.fetchAdd (1);
        tonvo::reader::writeSlotName (slot, tonvo::reader::SlotName::from (name));
        slot.integrated_lufs.store (integrated);
        slot.momentary_lufs.store (momentary);
        slot.thd_percent.store (thd);
        slot.validity_mask.store (ValidLoudness | ValidThd);
        slot.analysis_generation.store (generation);
        slot.transport_epoch.store (epoch);
        slot.take_start_sample.store (9600);
        slot.publication_count.store (slot.publication_count.load() + 1);
        slot.last_publication_ms.store ((std::uint64_t) publishedMs);
        slot.summary_valid.store (1);
        slot.summary_seq.fetchAdd (1);
    }

    /** `count` records numbered from 0, record i at timeline 4096 i with every band at -i dB. */
    void writeRecords (int count, const tonvo::ErbRingIdentity& identity)
    {
        float levels[34];

        for (int i = 0; i < count; ++i)
        {
            std::fill (std::begin (levels), std::end (levels), (float) -i);
            tonvo::reader::writeRingRecord (slot, identity, (std::uint32_t) i, 4096 * (std::int64_t) i, levels);
        }
    }

    ChannelSlot& slot;
};

/** A rig with the Readers' side of its block: created, and opened by the processor. */
struct LinkRig
{
    LinkRig()
    {
        EXPECT_TRUE (readers.openForWriting());
        rig.processor->countLiveChannels();
    }

    FakeClock clock { 1000000.0 };
    ProcessorRig rig;
    ChannelSlotMemory readers { rig.blockName.get() };
    TonvoAudioProcessor& processor = *rig.processor;
};

//==============================================================================
/** A Reader playing a fixed spectrum, as its engine would publish it: a claimed slot
    with a live summary, and one ring record per hop of 4096 samples, each stamped with
    the host timeline at the end of its 8192-sample frame. */
struct SpectrumReader
{
    SpectrumReader (ChannelSlotMemory& memory, int slotIndex, const char* channelName, std::uint64_t owner)
        : slot (memory, slotIndex), name (channelName), identity { owner, 0, 0, 0 }
    {
        levels.fill (-120.0f);
    }

    /** Claims the slot and publishes the summary of the current take at `nowMs`. */
    void start (double nowMs)
    {
        slot.claim (identity.ownerId, nowMs);
        slot.publish (name, -14.0f, -14.0f, nowMs, 0.0f, identity.generation, identity.epoch);
    }

    /** Bands first..last at `levelDb`, every other band silent. */
    void setBands (int first, int last, float levelDb)
    {
        for (int band = 0; band < 34; ++band)
            levels[(std::size_t) band] = band >= first && band <= last ? levelDb : -120.0f;
    }

    /** The frames that end up to `timeline`, and a heartbeat and publication at `nowMs`. */
    void playTo (std::int64_t timeline, double nowMs)
    {
        for (; nextFrameEnd <= timeline; nextFrameEnd += 4096)
            tonvo::reader::writeRingRecord (slot.slot, identity, frameIndex++, nextFrameEnd, levels.data());

        slot.heartbeat (nowMs);
        slot.slot.last_publication_ms.store ((std::uint64_t) nowMs);
    }

    /** Keeps the Reader live without new frames (the transport stopped). */
    void stayLive (double nowMs)                       { slot.heartbeat (nowMs); }

    /** A new take: a new generation in the summary and on the records that follow. */
    void restartTake (std::uint32_t generation, double nowMs)
    {
        identity.generation = generation;
        start (nowMs);
    }

    HandWrittenSlot slot;
    const char* name;
    tonvo::ErbRingIdentity identity;
    std::array<float, 34> levels {};
    std::int64_t nextFrameEnd = 8192;
    std::uint32_t frameIndex = 0;
};

} // namespace tonvo::test
