#pragma once

#include "analyzer/spectral/ErbBands.h"
#include "reader/SlotName.h"
#include "reader/SlotRing.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/reader/support/HandPublication.h"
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
    HandWrittenSlot (reader::ChannelSlotMemory& memory, int index) : slot (*memory.writableSlot (index)) {}

    void claim (std::uint64_t owner, double heartbeatMs)
    {
        slot.owner_id.store (owner);
        slot.heartbeat_ms.store ((std::uint64_t) heartbeatMs);
    }

    void heartbeat (double nowMs)           { slot.heartbeat_ms.store ((std::uint64_t) nowMs); }

    /** A block of a Reader whose transport is stopped: the summary rewritten under the
        sequence lock with no new measurement (its count and time stay). */
    void rewriteSummary()
    {
        slot.summary_seq.fetchAdd (1);
        slot.summary_seq.fetchAdd (1);
    }

    /** One publication as a Reader makes it; `publishedMs` 0 leaves "never analysed". */
    void publish (const char* name, float integrated, float momentary, double publishedMs,
                  float thd = 0.0f, std::uint32_t generation = 0, std::uint32_t epoch = 0)
    {
        publishByHand (slot, name, publishedMs, [&] (reader::ChannelSlot& s)
        {
            s.integrated_lufs.store (integrated);
            s.momentary_lufs.store (momentary);
            s.thd_percent.store (thd);
            s.validity_mask.store (analyzer::ValidLoudness | analyzer::ValidThd);
            s.analysis_generation.store (generation);
            s.transport_epoch.store (epoch);
            s.take_start_sample.store (9600);
        });
    }

    /** `count` records numbered from 0, record i at timeline 4096 i with every band at -i dB. */
    void writeRecords (int count, const tonvo::analyzer::ErbRingIdentity& identity)
    {
        float levels[tonvo::reader::ErbRingRecord::bandCount];

        for (int i = 0; i < count; ++i)
        {
            std::fill (std::begin (levels), std::end (levels), (float) -i);
            tonvo::reader::writeRingRecord (slot, identity, (std::uint32_t) i, 4096 * (std::int64_t) i, levels);
        }
    }

    reader::ChannelSlot& slot;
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
    reader::ChannelSlotMemory readers { rig.blockName.get() };
    TonvoAudioProcessor& processor = *rig.processor;
};

//==============================================================================
/** A Reader playing a fixed spectrum, as its engine would publish it: a claimed slot
    with a live summary, and one ring record per hop of 4096 samples, each stamped with
    the host timeline at the end of its 8192-sample frame. */
struct SpectrumReader
{
    SpectrumReader (reader::ChannelSlotMemory& memory, int slotIndex, const char* channelName, std::uint64_t owner)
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
        for (int band = 0; band < tonvo::analyzer::ErbBands::numBands; ++band)
            levels[(std::size_t) band] = band >= first && band <= last ? levelDb : -120.0f;
    }

    /** The frames that end up to `timeline`, and a heartbeat and publication at `nowMs`. */
    void playTo (std::int64_t timeline, double nowMs)
    {
        for (; nextFrameEnd <= timeline; nextFrameEnd += 4096)
            tonvo::reader::writeRingRecord (slot.slot, identity, frameIndex++, nextFrameEnd, levels.data());

        slot.heartbeat (nowMs);
        slot.rewriteSummary();
        slot.slot.last_publication_ms.store ((std::uint64_t) nowMs);
    }

    /** Keeps the Reader live without new frames (the transport stopped: its blocks
        still rewrite the summary). */
    void stayLive (double nowMs)
    {
        slot.heartbeat (nowMs);
        slot.rewriteSummary();
    }

    /** A new take: a new generation in the summary and on the records that follow. */
    void restartTake (std::uint32_t generation, double nowMs)
    {
        identity.generation = generation;
        start (nowMs);
    }

    HandWrittenSlot slot;
    const char* name;
    tonvo::analyzer::ErbRingIdentity identity;
    std::array<float, analyzer::ErbBands::numBands> levels {};
    std::int64_t nextFrameEnd = 8192;
    std::uint32_t frameIndex = 0;
};

//==============================================================================
/** Two Readers on one timeline and the processor's pump, the clock moving 66 ms a
    tick: a loud low "kick" in slot 3 and a quieter "bass" under it in slot 5, which
    the kick masks in the low bands. */
struct TwoReadersRig
{
    /** Samples of the timeline per tick: 66 ms at 48 kHz. */
    static constexpr std::int64_t samplesPerTick = 3168;

    TwoReadersRig()
    {
        kick.setBands (0, 6, -10.0f);
        bass.setBands (0, 6, -20.0f);
        kick.start (link.clock.nowMs());
        bass.start (link.clock.nowMs());
    }

    /** `count` ticks with both Readers playing, the timeline moving by `samples` a tick. */
    void play (int count, std::int64_t samples = samplesPerTick)     { run (count, samples, true, true); }

    /** `count` ticks with only the kick playing: the bass's process is gone. */
    void playKickAlone (int count)                                   { run (count, samplesPerTick, true, false); }

    /** `count` ticks with both Readers live but the transport stopped. */
    void stop (int count)                                            { run (count, 0, false, false); }

    LinkRig link;
    TonvoAudioProcessor& processor = link.processor;
    SpectrumReader kick { link.readers, 3, "Kick", 31 };
    SpectrumReader bass { link.readers, 5, "Bass", 51 };
    std::int64_t timeline = 0;

private:
    void run (int count, std::int64_t samples, bool kickPlays, bool bassPlays)
    {
        for (int i = 0; i < count; ++i)
        {
            timeline += samples;
            link.clock.advanceMs (66.0);
            const auto now = link.clock.nowMs();

            if (kickPlays)
                kick.playTo (timeline, now);
            else
                kick.stayLive (now);

            if (bassPlays)
                bass.playTo (timeline, now);
            else if (! kickPlays)
                bass.stayLive (now);

            processor.pumpCrossChannelAnalysis();
        }
    }
};

} // namespace tonvo::test
