#pragma once

#include "processor/TonvoAudioProcessor.h"

#include <utility>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/** What tests reach inside the processor's parts for, and the product never does:
    holding a master publication open to see its readers give up, planting events as a
    pump tick would, and planting slot contents that no file produced. */
struct ProcessorTestAccess
{
    /** The master audio path as the audio thread holds it. */
    static processor::MasterAudioPath& masterPath (TonvoAudioProcessor& processor)
    {
        return const_cast<processor::MasterAudioPath&> (processor.master());
    }

    /** Puts the host timeline position where a block with a play head would leave it. */
    static void setTransportPosition (TonvoAudioProcessor& processor, std::int64_t samples)
    {
        masterPath (processor).transportPosition.store (samples);
    }

    /** Sets the transport flag as the audio thread's last block would have left it. */
    static void setTransportPlaying (TonvoAudioProcessor& processor, bool playing)
    {
        masterPath (processor).transportPlaying.store (playing);
    }

    /** Sets the master's last block sample peak (dBFS) as the meters would have left it. */
    static void setMasterSamplePeak (TonvoAudioProcessor& processor, float peakDb)
    {
        const_cast<processor::MasterMeters&> (processor.master().meters()).samplePeakDb.store (peakDb);
    }

    /** The display FFT that the master's meters and display spectrum both read. */
    static const processor::DisplayFft& displayFft (const processor::MasterAudioPath& path)
    {
        return path.displayFft;
    }

    /** The store the master measurement is published through. */
    static platform::SequencedDoubleBuffer<analyzer::RealtimeSnapshot>& masterSnapshotStore (TonvoAudioProcessor& processor)
    {
        return masterPath (processor).realtimeSnapshots;
    }

    /** The store the master's accumulated spectrum is published through. */
    static platform::SequencedDoubleBuffer<processor::MasterSpectrumAccumulation>& masterSpectrumStore (TonvoAudioProcessor& processor)
    {
        return masterPath (processor).spectrumAccumulation;
    }

    /** Replaces the published whole-capture masking and buildup events, as a tick of the
        cross-channel analysis does. */
    static void publishCrossChannelEvents (TonvoAudioProcessor& processor, std::vector<analyzer::MaskingEvent> cumulativeMasking,
                                           std::vector<analyzer::BuildupEvent> buildup)
    {
        const_cast<processor::CrossChannelPump&> (processor.crossChannel())
            .publishEvents (std::move (cumulativeMasking), std::move (buildup));
    }

    /** Makes every later launchSourceJob fail, as on a system that refuses threads. */
    static void refuseSourceJobs (TonvoAudioProcessor& processor)
    {
        processor.sourceJobs.stop();
    }

    /** Runs `edit` on the stem slots and the reference slots under the source lock. */
    template <typename Edit>
    static void editSlots (processor::SourceLibrary& sources, Edit&& edit)
    {
        sources.editSlots (std::forward<Edit> (edit));
    }

    /** Runs `edit` on stem slot 0..31 under the source lock. */
    template <typename Edit>
    static void editStem (processor::SourceLibrary& sources, int slot, Edit&& edit)
    {
        sources.editSlots ([&] (auto& stems, auto&) { edit (stems[(std::size_t) slot]); });
    }

    /** Runs `edit` on reference slot 0..2 under the source lock. */
    template <typename Edit>
    static void editReference (processor::SourceLibrary& sources, int slot, Edit&& edit)
    {
        sources.editSlots ([&] (auto&, auto& references) { edit (references[(std::size_t) slot]); });
    }

    /** Runs `edit` on a copy of the session's record (everything it holds) and restores the result. */
    template <typename Edit>
    static void editSession (processor::SessionState& session, Edit&& edit)
    {
        auto record = session.getRecord();
        edit (record);
        session.restore (record);
    }
};

} // namespace tonvo::test
