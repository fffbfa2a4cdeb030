#pragma once

#include "processor/MasterMeters.h"
#include "processor/ReaderLink.h"
#include "processor/state/AnalysisRecords.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace tonvo::processor
{

//==============================================================================
/**
    The Reader channels as the main plug-in's editor, chat, prompts and evidence see
    them: the reading side of the shared block (ReaderLink) with its liveness rules,
    and channel 1 standing in as the locally measured "Master Bus" while no Reader
    occupies slot 0.

    The accessors that say they open the view first try to map the block while it is
    closed (no Reader may have created it yet). No lock is involved: consistency comes
    from the block's own sequence words. Message thread.
*/
class ReaderChannels
{
public:
    /** Channels read through the named block, with the Master Bus from the meters
        (which must outlive this object). */
    ReaderChannels (std::string sharedBlockName, const MasterMeters& masterMeters);

    //==============================================================================
    /** The record of Reader slot 0..31 while its Reader is live and its summary could
        be read; else, for slot 0, the "Master Bus" channel measured here, and for any
        other slot a default record (not present). Opens the view. */
    ChannelMeasurement getChannelMeasurement (int slot);
    /** Number of live slots (see ChannelSlotState). Opens the view. */
    int countLiveChannels();
    /** Slot 0..31 is live: a valid summary, a fresh heartbeat and its audio running.
        Opens the view. */
    bool isChannelLive (int slot);
    /** Slot 0..31 is fresh and published within the last 2000 ms (whatever its summary
        says). */
    bool isChannelPublishing (int slot) const;
    /** The current channel name of a slot with a valid summary; else empty. */
    juce::String getChannelName (int slot) const;
    /** The channel name of a consistent summary copy when not empty, else "Ch " and the
        slot's number (slot + 1). */
    juce::String getChannelDisplayName (int slot) const;
    /** Live, stale or gone (see ChannelSlotState). Opens the view. */
    ChannelSlotState getChannelState (int slot);
    /** The slot's diagnostic status; the defaults without a block or for slot > 31.
        Opens the view. */
    ReaderSlotStatus getReaderSlotStatus (int slot);
    /** A consistent copy of the slot's summary and the sequence word it was taken at.
        Opens the view. */
    bool readReaderSlotSummary (int slot, analyzer::ReaderWireSnapshot& destination, std::uint32_t* sequence = nullptr);

    //==============================================================================
    /** The reading side of the shared block. */
    ReaderLink& link() noexcept                   { return readerLink; }
    /** The reading side of the shared block. */
    const ReaderLink& link() const noexcept       { return readerLink; }

    /** Maps the block when it is not mapped yet; true while mapped. */
    bool openIfClosed();

private:
    ReaderLink readerLink;
    const MasterMeters& meters;
};

} // namespace tonvo::processor
