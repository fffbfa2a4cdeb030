/*
 * Fills an evidence box from the processor's parts and reports what could not be read as note
 * lines. ingest reads the session's capture generation once, then runs five steps: master, master
 * ERB spectrum, chips, relationships, references. Each step copies from its part and files the
 * copy straight away, so a failed read costs only its own source. The trace helpers share one
 * table that ties a metric to its validity bit, box slot and record fields, and they log both what
 * was read and what the box then gives back. The listing methods ask the same parts directly,
 * without a box.
 */
#include "product/ProductDataSourceV2.h"

#include "evidence/box/SaturatingCast.h"
#include "product/MasterConfidenceProbe.h"
#include "product/ProductTexts.h"
#include "platform/trace/TraceRing.h"
#include "platform/trace/TracedMetrics.h"
#include "processor/TonvoAudioProcessor.h"

#include <array>

using tonvo::processor::ReaderSlotStatus;

using tonvo::evidence::BoxSlot;
using tonvo::evidence::ChannelListEntry;
using tonvo::evidence::EvidenceBox;
using tonvo::evidence::ReaderTransportStatus;
using tonvo::evidence::slotActiveRmsDb;
using tonvo::evidence::slotAttackTimeMs;
using tonvo::evidence::slotIntegratedLufs;
using tonvo::evidence::slotNoiseFloorDb;
using tonvo::evidence::slotSamplePeakDb;
using tonvo::evidence::slotSpectralSlopeDbPerOct;
using tonvo::evidence::slotStereoCorrelation;
using tonvo::evidence::slotTruePeakDb;

using tonvo::analyzer::BuildupParams;
using tonvo::analyzer::MaskingParams;
using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::packValidityMask;
using tonvo::analyzer::ReaderWireSnapshot;
using tonvo::analyzer::RealtimeSnapshot;
using tonvo::analyzer::ValidAttack;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidNoiseFloor;
using tonvo::analyzer::ValidSpectralSlope;
using tonvo::analyzer::ValidStereo;
using tonvo::analyzer::ValidTruePeak;

using tonvo::platform::tracedMetrics;
using tonvo::platform::TraceHop;
using tonvo::platform::TraceRing;
using tonvo::platform::traceRing;

namespace tonvo::product
{

namespace
{
    //==============================================================================
    /** Where each traced metric lives: the validity bit that admits it, its box slot and
        its field in the master record and on the Reader wire. In tracedMetrics order. */
    struct TracedSource
    {
        // Tested against the packed master flags and against the wire's validity_mask alike, so
        // both masks must use the same bit layout.
        std::uint64_t bit;
        BoxSlot slot;
        float RealtimeSnapshot::* master;
        float ReaderWireSnapshot::* wire;
    };

    // Row i here and entry i of tracedMetrics describe the same metric, and the loggers index both
    // with one i. The array size follows tracedMetrics, but the compiler does not check the order:
    // a row moved in only one of the two tables would log values under another metric's name and
    // unit. Sample peak and active RMS share ValidLevel, so they are logged or left out together.
    constexpr std::array<TracedSource, tracedMetrics.size()> tracedSources { {
        { ValidLoudness,      slotIntegratedLufs,        &RealtimeSnapshot::integratedLufs,        &ReaderWireSnapshot::integrated_lufs },
        { ValidLevel,         slotSamplePeakDb,          &RealtimeSnapshot::samplePeakDb,          &ReaderWireSnapshot::sample_peak_db },
        { ValidLevel,         slotActiveRmsDb,           &RealtimeSnapshot::activeRmsDb,           &ReaderWireSnapshot::active_rms_db },
        { ValidTruePeak,      slotTruePeakDb,            &RealtimeSnapshot::truePeakDb,            &ReaderWireSnapshot::true_peak_db },
        { ValidNoiseFloor,    slotNoiseFloorDb,          &RealtimeSnapshot::noiseFloorDb,          &ReaderWireSnapshot::noise_floor_db },
        { ValidSpectralSlope, slotSpectralSlopeDbPerOct, &RealtimeSnapshot::spectralSlopeDbPerOct, &ReaderWireSnapshot::spectral_slope_db_per_oct },
        { ValidAttack,        slotAttackTimeMs,          &RealtimeSnapshot::attackTimeMs,          &ReaderWireSnapshot::attack_time_ms },
        { ValidStereo,        slotStereoCorrelation,     &RealtimeSnapshot::stereoCorrelation,     &ReaderWireSnapshot::stereo_correlation },
    } };

    /** The master's producer stage logs true peak second. */
    constexpr std::array<std::size_t, tracedMetrics.size()> producerOrder { 0, 3, 1, 2, 4, 5, 6, 7 };

    // Trace source and note prefix of a slot, counted from 1: slot 0 gives "chip:1".
    std::string chipKey (int slot)
    {
        return texts::chipNotePrefix + std::to_string (slot + 1);
    }

    void logProducer (TraceRing& ring, const RealtimeSnapshot& master)
    {
        // The master record carries its validity as separate flags; packing them lets the same
        // table bits serve here as for the wire mask.
        const auto mask = packValidityMask (master.validityFlags);

        // The order array changes only the sequence of the records, not the pairing: index 3 comes
        // second, so true peak follows integrated loudness while still using row 3 of both tables.
        for (const auto i : producerOrder)
            if ((mask & tracedSources[i].bit) != 0)
                ring.logMetric (TraceHop::PRODUCER, master.generation, master.captureId, "master", tracedMetrics[i].metric,
                                tracedMetrics[i].unit, (double) (master.*tracedSources[i].master), 0);
    }

    // Logs the wire values as they were read, before the box has seen them. The sequence is the
    // one returned with the summary copy, which ties the record to that publication; the master's
    // records carry 0 there.
    void logTransportRead (TraceRing& ring, const ReaderWireSnapshot& wire, const std::string& source, std::uint32_t sequence)
    {
        for (std::size_t i = 0; i < tracedSources.size(); ++i)
            if ((wire.validity_mask & tracedSources[i].bit) != 0)
                ring.logMetric (TraceHop::TRANSPORT_READ, wire.analysis_generation, wire.capture_id, source.c_str(),
                                tracedMetrics[i].metric, tracedMetrics[i].unit, (double) (wire.*tracedSources[i].wire), sequence);
    }

    /** What the box holds of a source, read back through its gated reads: only values
        that may serve as evidence are logged. chipNumber 0 is the master. */
    void logBox (TraceRing& ring, const EvidenceBox& box, int chipNumber, const std::string& source)
    {
        for (std::size_t i = 0; i < tracedSources.size(); ++i)
        {
            // The box counts chips from 1, so 0 is free to select the master's own read.
            const auto read = chipNumber == 0 ? box.masterScalar (tracedSources[i].slot)
                                              : box.chipScalar (chipNumber, tracedSources[i].slot);
            // Generation, capture id and unit come from the box and not from the source record, so
            // a difference between this hop and the earlier one shows up in the trace.
            if (read.ok)
                ring.logMetric (TraceHop::BOX, (std::uint32_t) box.capture.generation, box.capture.captureId, source.c_str(),
                                tracedMetrics[i].metric, read.unit.c_str(), (double) read.value, 0);
        }
    }

    // Translates the slot's status words into the box's lease terms: summaryValid becomes
    // slotActive, fresh becomes leaseFresh and publishing becomes audioFresh.
    ReaderTransportStatus leaseStatusOf (const ReaderSlotStatus& status)
    {
        ReaderTransportStatus lease;
        lease.slotActive = status.summaryValid;
        lease.leaseFresh = status.fresh;
        lease.audioFresh = status.publishing;
        lease.ageMs = status.ageMs;
        lease.lastPublicationMs = status.lastPublicationMs;
        // A count beyond the 32-bit range is held at the limit instead of wrapping to a negative
        // number.
        lease.publicationCount = tonvo::evidence::saturatingConvert<std::int32_t> (status.publicationCount);
        return lease;
    }
}

//==============================================================================
ProductDataSourceV2::ProductDataSourceV2 (TonvoAudioProcessor& owner)
    : ProductDataSourceV2 (Parts { owner.session(), owner.master(), owner.channels(), owner.crossChannel(), owner.sources() })
{
}

// Both constructors end here. Only the references inside Parts are copied, so the parts must stay
// alive as long as this object.
ProductDataSourceV2::ProductDataSourceV2 (const Parts& processorParts)
    : parts (processorParts)
{
    // Done at construction because toleranceProvider hands the adapter out as it is, with no check
    // that it has been initialised.
    adapter.initialise();
}

ProductDataSourceV2::~ProductDataSourceV2() = default;

std::int32_t ProductDataSourceV2::captureGeneration() const
{
    return parts.session.getCaptureGeneration();
}

std::uint64_t ProductDataSourceV2::captureId() const
{
    RealtimeSnapshot master;
    // A failed copy may leave the record unusable, so its captureId is read only on success.
    return parts.master.readRealtimeSnapshot (master) ? master.captureId : 0;
}

std::vector<ChannelListEntry> ProductDataSourceV2::listChannels() const
{
    std::vector<ChannelListEntry> channels;

    for (int slot = 0; slot < EvidenceBox::chipCount; ++slot)
    {
        // The same liveness test as in ingestChips, but a live slot without a name is left out of
        // this list while ingestChips still files it.
        if (! parts.channels.isChannelLive (slot))
            continue;

        // Chip numbers start at 1: a channel in slot 4 is listed as chip 5.
        if (const auto name = parts.channels.getChannelName (slot); name.isNotEmpty())
            channels.push_back ({ slot + 1, name.toStdString() });
    }

    return channels;
}

std::vector<int> ProductDataSourceV2::listReferences() const
{
    std::vector<int> numbers;
    juce::String path, note;

    // References are numbered from 1 to referenceCount inclusive. Path and note are required by
    // the call but not used here; only its result decides.
    for (int n = 1; n <= EvidenceBox::referenceCount; ++n)
        if (parts.sources.getReferenceInfo (n, path, note))
            numbers.push_back (n);

    return numbers;
}

const tonvo::evidence::IToleranceProvider& ProductDataSourceV2::toleranceProvider() const
{
    // A reference to a member, valid only while this data source exists.
    return adapter;
}

//==============================================================================
void ProductDataSourceV2::ingest (EvidenceBox& box, std::vector<std::string>& notes)
{
    // Taken once, so that masking and buildup are filed under the same generation even if a new
    // capture begins during the steps below. The master spectrum starts with it too, but replaces
    // it with its own when its copy succeeds.
    const auto generation = parts.session.getCaptureGeneration();

    ingestMaster (box, notes);
    ingestMasterErb (box, notes, generation);
    ingestChips (box, notes);
    ingestRelationships (box, generation);
    ingestReferences (box);
}

void ProductDataSourceV2::ingestMaster (EvidenceBox& box, std::vector<std::string>& notes)
{
    RealtimeSnapshot master;

    if (! parts.master.readRealtimeSnapshot (master))
    {
        // The master stays as reset: absent, never a default record.
        notes.push_back (texts::masterTornNote);
        MasterConfidenceProbe::append (MasterConfidenceProbe::tornLine (MasterConfidenceProbe::nowUtcMs()));
        return;
    }

    // The probe line is written before the box receives the record, so it shows the values as
    // produced. A failed read appends its own line above, which keeps one line per ingest.
    MasterConfidenceProbe::append (MasterConfidenceProbe::captureLine (MasterConfidenceProbe::nowUtcMs(), master));
    box.ingestMasterRealtime (master);

    // Runs after the box was filled, because logBox reads the values back from it. Producer
    // records come first to keep the hops in order.
    if (auto& ring = traceRing(); ring.isEnabled())
    {
        logProducer (ring, master);
        logBox (ring, box, 0, "master");
    }
}

void ProductDataSourceV2::ingestMasterErb (EvidenceBox& box, std::vector<std::string>& notes, std::int32_t generation)
{
    tonvo::processor::MasterSpectrumAccumulation accumulation;
    // Not initialised: the contents count only once erbBandLevels has returned true, and the box
    // gets a null pointer otherwise.
    std::array<float, MeasurementCoreV2::numErbBands> levels;
    bool available = false;

    // Until the audio thread applies a new capture's restart, the published spectrum is
    // the previous take's: it is filed under the generation it was measured in, so that
    // it never passes for the new capture.
    if (parts.master.readMasterSpectrumAccumulation (accumulation))
    {
        // Overwrites the by-value parameter, so only this spectrum's filing changes. If the
        // session is at 8 and the accumulation still says 7, the spectrum is filed under 7. After
        // a torn read the session's generation stays.
        generation = (std::int32_t) accumulation.generation;
        available = accumulation.erbBandLevels (levels);

        if (! available)
            notes.push_back (texts::masterErbMissingNote);
    }
    else
    {
        notes.push_back (texts::masterErbTornNote);
    }

    // The level the spectrum sits at comes from a second, independent master copy.
    bool activeRmsValid = false;
    const float activeRmsDb = parts.master.getMasterLevelReading (activeRmsValid);

    // Called in all three cases: spectrum present, nothing accumulated, or torn read. The box is
    // thus told of the absence through the null pointer, and still receives the level with its own
    // validity flag.
    box.ingestMasterErb (available ? &levels : nullptr, true, activeRmsDb, activeRmsValid, generation);
}

void ProductDataSourceV2::ingestChips (EvidenceBox& box, std::vector<std::string>& notes)
{
    int filed = 0;

    for (int slot = 0; slot < EvidenceBox::chipCount; ++slot)
    {
        if (! parts.channels.isChannelLive (slot))
            continue;

        const auto source = chipKey (slot);
        ReaderWireSnapshot wire;
        std::uint32_t sequence = 0;

        // A torn slot gets a note and is skipped; the remaining slots are still read.
        if (! parts.channels.readReaderSlotSummary (slot, wire, &sequence))
        {
            notes.push_back (source + texts::chipTornNote);
            continue;
        }

        auto& ring = traceRing();

        // Logged before filing, so the transport record precedes the box record of the same chip.
        if (ring.isEnabled())
            logTransportRead (ring, wire, source, sequence);

        // The lease words are read outside the summary's sequence lock and may be a
        // moment newer than the summary.
        const auto lease = leaseStatusOf (parts.channels.getReaderSlotStatus (slot));
        // This call takes the slot counted from 0, while the box's chip reads take slot + 1, as in
        // logBox below. Mixing the two would attribute values to the neighbouring chip.
        box.ingestReaderWire (slot, wire, parts.channels.getChannelName (slot).toStdString(), lease);
        ++filed;

        if (ring.isEnabled())
            logBox (ring, box, slot + 1, source);
    }

    if (filed == 0)
        notes.push_back (texts::noReaderNote);
}

void ProductDataSourceV2::ingestRelationships (EvidenceBox& box, std::int32_t generation)
{
    // Each copy is taken on its own, inside its part.
    box.ingestMasking (parts.crossChannel.getCumulativeMaskingEvents(), MaskingParams {}, generation);

    // A local copy, so it can be moved into the box below without touching the part's own events.
    auto buildup = parts.crossChannel.getBuildupEvents();
    std::array<float, MeasurementCoreV2::numErbBands> genreUpper;
    // Only a bare pointer is passed, so the array must have room for every band the function
    // writes. The limits follow the session's genre at this moment.
    TonvoAudioProcessor::genreBandLimitsForErbBands (parts.session.getGenre(), genreUpper.data());
    box.ingestBuildup (std::move (buildup), BuildupParams {}, &genreUpper, generation);
}

void ProductDataSourceV2::ingestReferences (EvidenceBox& box)
{
    for (int n = 1; n <= EvidenceBox::referenceCount; ++n)
    {
        // Declared inside the loop so that no measurement, path or note of one reference can carry
        // over to the next. The retained result is tried first; a reference that has only file
        // information is filed as unmeasured with the reason, and a number with neither is not
        // filed.
        MeasurementCoreV2::Snapshot snapshot;
        juce::String path, note;

        // Each copy is taken on its own, inside the source library.
        if (parts.sources.getReferenceRetainedResult (n, snapshot, path, note))
            box.ingestReference (n, snapshot, path.toStdString(), note.toStdString());
        else if (parts.sources.getReferenceInfo (n, path, note))
            box.ingestReferenceUnmeasured (n, path.toStdString(), note.toStdString(), texts::referenceUnmeasuredReason);
    }
}

} // namespace tonvo::product
