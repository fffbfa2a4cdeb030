/*
 * Answers questions about the Reader slots by asking ReaderLink, with the current monotonic time
 * wherever freshness matters. The methods that are not const first try to map the shared block,
 * while the const ones use the view as it stands. Only getChannelMeasurement draws on the master
 * meters, as a fallback for slot 0.
 */
#include "processor/ReaderChannels.h"

#include "analyzer/MeasurementTexts.h"
#include "platform/MonotonicClock.h"

using tonvo::reader::ChannelSlotBlock;

using tonvo::analyzer::ReaderWireSnapshot;

namespace tonvo::processor
{

namespace
{
    double now() noexcept   { return platform::MonotonicClock::nowMsPrecise(); }
}

ReaderChannels::ReaderChannels (std::string sharedBlockName, const MasterMeters& masterMeters)
    : readerLink (std::move (sharedBlockName)), meters (masterMeters)
{
}

// Opening is tried again on each call while the block is closed, so one created later is picked up
// without a restart.
bool ReaderChannels::openIfClosed()
{
    return readerLink.isOpen() || readerLink.open();
}

//==============================================================================
ChannelMeasurement ReaderChannels::getChannelMeasurement (int slot)
{
    // The result is not needed: without a block the code goes on, and slot 0 can still show the
    // master bus.
    openIfClosed();
    ReaderWireSnapshot summary;
    tonvo::analyzer::NonFiniteRefusal refused;

    // A live slot can still fail to give a consistent summary. It is then treated like an
    // unoccupied one and falls through to the code below.
    if (readerLink.state (slot, now()) == ChannelSlotState::live && readerLink.readSummary (slot, summary, nullptr, &refused))
    {
        auto measurement = makeChannelMeasurement (summary, readerLink.currentName (slot));

        // Refused values do not discard the measurement; it is returned with the reason attached.
        if (refused.any())
            measurement.refusal = tonvo::analyzer::texts::readerValuesNotFinite;

        return measurement;
    }

    ChannelMeasurement measurement;
    MasterBusReading bus;

    // Channel 1 shows the master bus while no Reader occupies it. The name is set here,
    // on the reading side: the audio thread publishes plain values only.
    if (slot != 0 || ! meters.readMasterBus (bus) || ! bus.present)
        return measurement;

    // Reached only for slot 0 with a master bus reading that is present. Fields not assigned below
    // keep their defaults.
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

int ReaderChannels::countLiveChannels()
{
    openIfClosed();
    // Taken once, so that every slot is judged against the same moment.
    const double time = now();
    int live = 0;

    for (int slot = 0; slot < ChannelSlotBlock::slotCount; ++slot)
        live += readerLink.state (slot, time) == ChannelSlotState::live ? 1 : 0;

    return live;
}

bool ReaderChannels::isChannelLive (int slot)
{
    openIfClosed();
    return readerLink.state (slot, now()) == ChannelSlotState::live;
}

bool ReaderChannels::isChannelPublishing (int slot) const
{
    // Does not map the block, being const; a caller that needs it mapped must have used one of the
    // opening methods before.
    return readerLink.isPublishing (slot, now());
}

juce::String ReaderChannels::getChannelName (int slot) const
{
    return readerLink.isSummaryValid (slot) ? readerLink.currentName (slot) : juce::String();
}

// Takes the name from the copied summary and not from currentName, and does not ask whether the
// slot is live. Without a usable name, slot 4 becomes "Ch 5".
juce::String ReaderChannels::getChannelDisplayName (int slot) const
{
    ReaderWireSnapshot summary;

    if (readerLink.readSummary (slot, summary))
        if (auto name = ReaderLink::nameOf (summary); name.isNotEmpty())
            return name;

    return "Ch " + juce::String (slot + 1);
}

ChannelSlotState ReaderChannels::getChannelState (int slot)
{
    openIfClosed();
    return readerLink.state (slot, now());
}

ReaderSlotStatus ReaderChannels::getReaderSlotStatus (int slot)
{
    openIfClosed();
    return readerLink.status (slot, now());
}

bool ReaderChannels::readReaderSlotSummary (int slot, ReaderWireSnapshot& destination, std::uint32_t* sequence)
{
    openIfClosed();
    // A false result means no consistent copy was obtained, so destination must not be used then.
    return readerLink.readSummary (slot, destination, sequence);
}

} // namespace tonvo::processor
