#pragma once

#include "evidence/box/EvidenceBox.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/*  Evidence boxes for tests, filled through the box's own ingest operations so that
    every slot gets the tier, basis and provenance a real ingest gives it. A builder is
    stamped with its capture at construction (chips take their basis from the stamp),
    then sources are added in any order; box() hands out the box for last touches,
    sealed() a sealed copy.

    Values are distinct per source so that a read can tell which one it got: the
    master's integrated loudness is -11.25 LUFS, chip n's is -18 - n LUFS.
*/

/** The validity bits the builder's sources assert unless told otherwise: levels, true
    peak, loudness, loudness range, bands, dynamics, transients, stereo and per-band
    correlation. */
inline constexpr std::uint64_t measuredBits = analyzer::ValidLevel | analyzer::ValidTruePeak | analyzer::ValidLoudness | analyzer::ValidLra | analyzer::ValidBands
                                              | analyzer::ValidDynamics | analyzer::ValidTransient | analyzer::ValidStereo | analyzer::ValidPerBandCorrelation;

/** The flag bytes of a packed validity mask (bytes 18 and 19 hold bits 19 and 18). */
inline analyzer::ValidityFlags validityFlagsOf (std::uint64_t mask)
{
    std::array<std::uint8_t, analyzer::ValidityFlags::size> bytes {};

    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        const auto bit = i == 18 ? 19u : (i == 19 ? 18u : (unsigned) i);
        bytes[i] = (mask >> bit) & 1u ? 1 : 0;
    }

    return analyzer::ValidityFlags::fromBytes (bytes);
}

/** A master record of the generation asserting `validity` (0: only bookkeeping). */
inline analyzer::RealtimeSnapshot masterRecord (std::uint32_t generation, std::uint64_t validity = measuredBits)
{
    analyzer::RealtimeSnapshot r;
    r.validityFlags = validityFlagsOf (validity);
    r.captureId = 70;
    r.generation = generation;
    r.sourceKind = (std::uint8_t) analyzer::SourceKind::masterBus;
    r.sampleRate = 48000.0;
    r.numChannels = 2;
    r.sampleCount = 480000;
    r.durationSec = 10.0f;
    r.spectralFrames = 100;
    r.samplePeakDb = -1.5f;
    r.truePeakDb = -1.25f;
    r.activeRmsDb = -12.0f;
    r.wholeRmsDb = -13.0f;
    r.momentaryLufs = -10.0f;
    r.shortTermLufs = -10.5f;
    r.integratedLufs = -11.25f;
    r.lra = 6.5f;
    r.crestFactorDb = 10.5f;
    r.transientIndexDb = 12.0f;
    r.silenceRatio = 0.05f;
    r.stereoCorrelation = 0.8f;
    r.stereoWidth = 0.6f;
    r.attackUsableCount = 4;
    r.attackFloorLimitedCount = 0;
    r.bandFraction = { 0.2f, 0.2f, 0.1f, 0.2f, 0.15f, 0.1f, 0.05f };
    r.bandDb = { -18.0f, -19.0f, -22.0f, -20.0f, -24.0f, -27.0f, -30.0f };
    r.bandCorrelation = { 0.95f, 0.9f, 0.8f, 0.7f };
    r.signalFingerprint.fill (1.0f / 16.0f);
    return r;
}

/** A Reader wire of chip n (Reader slot n - 1) and the generation, asserting `validity`
    (0: only bookkeeping), its ERB bands measured when `erbValid`. */
inline analyzer::ReaderWireSnapshot chipWire (int chipNumber, std::uint32_t generation, std::uint64_t validity = measuredBits,
                                              bool erbValid = true)
{
    const auto n = (float) chipNumber;
    analyzer::ReaderWireSnapshot w;
    w.owner_id = 0x1000 + (std::uint64_t) chipNumber;
    w.analysis_generation = generation;
    w.validity_mask = validity;
    w.summary_valid = 1;
    w.sample_rate = 48000;
    w.num_channels = 2;
    w.sample_count = 480000;
    w.duration_sec = 10.0f;
    w.capture_seconds = 10.0f;
    w.spectral_frames = 100;
    w.integrated_lufs = -18.0f - n;
    w.momentary_lufs = -17.0f - n;
    w.short_term_lufs = -17.5f - n;
    w.sample_peak_db = -6.0f - n;
    w.true_peak_db = -5.75f - n;
    w.active_rms_db = -20.0f - n;
    w.transient_index_db = 9.0f;
    w.stereo_correlation = 0.5f;
    w.stereo_width = 0.4f;
    w.band_fraction = { 0.3f, 0.2f, 0.1f, 0.2f, 0.1f, 0.05f, 0.05f };
    w.band_db = { -20.0f, -22.0f, -25.0f, -23.0f, -26.0f, -30.0f, -33.0f };
    w.band_correlation = { 0.9f, 0.85f, 0.75f, 0.6f };
    w.signal_fingerprint.fill (1.0f / 16.0f);

    for (std::size_t band = 0; band < w.erb_band_db.size(); ++band)
        w.erb_band_db[band] = -30.0f - (float) band - n;

    w.erb_valid = erbValid ? 1 : 0;
    w.attack_usable_count = 3;
    w.attack_floor_limited_count = 1;
    w.wire_schema_version = 18;   // stamped from the block header by the Reader link
    return w;
}

/** A Reader slot's lease: fresh, or stale (its heartbeat too old). */
inline evidence::ReaderTransportStatus readerLease (bool fresh)
{
    evidence::ReaderTransportStatus t;
    t.slotActive = true;
    t.leaseFresh = fresh;
    t.audioFresh = fresh;
    t.ageMs = fresh ? 66.0 : 4000.0;
    t.lastPublicationMs = 1000;
    t.publicationCount = 40;
    return t;
}

/** A masking finding of chip `masker` over chip `target` (chip numbers, 1-based). */
inline analyzer::MaskingEvent maskingBetween (int maskerChip, int targetChip, std::int32_t state = 3, std::int32_t severity = 2)
{
    analyzer::MaskingEvent e;
    e.maskerSlot = maskerChip - 1;
    e.targetSlot = targetChip - 1;
    e.bandStartHz = 80.0f;
    e.bandEndHz = 120.0f;
    e.targetExcitationDb = -30.0f;
    e.maskingThresholdDb = -26.0f;
    e.audibilityMarginDb = -4.0f;
    e.targetActiveFraction = 0.8f;
    e.maskedFraction = 0.5f;
    e.state = state;
    e.severity = severity;
    e.confidence = 0.9f;
    e.present = true;
    return e;
}

/** A buildup finding in 80-300 Hz with one contributing chip. */
inline analyzer::BuildupEvent buildupIn (int contributorChip, std::int32_t state = 3)
{
    analyzer::BuildupEvent e;
    e.bandStartHz = 80.0f;
    e.bandEndHz = 300.0f;
    e.measuredLevelDb = -4.0f;
    e.genreUpperDb = -6.0f;
    e.excessDb = 2.0f;
    e.activeFraction = 0.7f;
    e.excessFraction = 0.5f;
    e.medianExcessDb = 2.0f;
    e.peakExcessDb = 5.0f;
    e.broadBand = true;
    e.coexistFraction = 0.25f;
    e.state = state;
    e.confidence = 0.8f;
    e.contributors.push_back ({ contributorChip - 1, 0.75f, -9.0f, 0.5f });
    e.present = true;
    return e;
}

/** The master as builders file it. */
struct MasterSpec
{
    /** Its capture generation; the box's when not given. */
    std::optional<std::uint32_t> generation;
    /** The validity bits it asserts; 0 leaves only bookkeeping values. */
    std::uint64_t validity = measuredBits;
};

/** A chip as builders file it. */
struct ChipSpec
{
    /** Its channel name; "Chip n" when empty. */
    std::string name;
    /** The lease was fresh when the wire was read. */
    bool leaseFresh = true;
    /** The generation the Reader measured; the box's when not given. */
    std::optional<std::uint32_t> generation;
    /** The Reader's ERB bands hold measured levels. */
    bool erbValid = true;
    /** The validity bits it asserts; 0 leaves only bookkeeping values. */
    std::uint64_t validity = measuredBits;
};

//==============================================================================
/** Builds one box, source by source; see the top of this file. */
class BoxBuilder
{
public:
    /** A reset box stamped with the capture (generation 0 leaves it without one). */
    explicit BoxBuilder (std::int32_t generation = 7, std::uint64_t captureId = 70)
    {
        box_.setCapture (captureId, generation);
    }

    /** The capture generation the box was stamped with. */
    std::uint32_t generation() const noexcept { return (std::uint32_t) box_.capture.generation; }

    /** Files the master from masterRecord. */
    BoxBuilder& master (const MasterSpec& spec = {})
    {
        return masterFrom (masterRecord (spec.generation.value_or (generation()), spec.validity));
    }

    /** Files the master from a record of the caller's. */
    BoxBuilder& masterFrom (const analyzer::RealtimeSnapshot& record)
    {
        box_.ingestMasterRealtime (record);
        return *this;
    }

    /** Files the master ERB spectrum (-20 - band dB) of the generation (the box's when
        not given), valid or not. */
    BoxBuilder& masterErb (bool valid = true, std::optional<std::int32_t> erbGeneration = {})
    {
        std::array<float, 34> levels;

        for (std::size_t band = 0; band < levels.size(); ++band)
            levels[band] = -20.0f - (float) band;

        box_.ingestMasterErb (&levels, valid, -12.0f, true, erbGeneration.value_or (box_.capture.generation));
        return *this;
    }

    /** Files chip n from chipWire. */
    BoxBuilder& chip (int chipNumber, const ChipSpec& spec = {})
    {
        const auto name = spec.name.empty() ? "Chip " + std::to_string (chipNumber) : spec.name;
        return chipFrom (chipNumber, chipWire (chipNumber, spec.generation.value_or (generation()), spec.validity, spec.erbValid),
                         name, readerLease (spec.leaseFresh));
    }

    /** Files chip n from a wire of the caller's. */
    BoxBuilder& chipFrom (int chipNumber, const analyzer::ReaderWireSnapshot& wire, const std::string& name,
                          const evidence::ReaderTransportStatus& lease = readerLease (true))
    {
        box_.ingestReaderWire (chipNumber - 1, wire, name, lease);
        return *this;
    }

    /** Files reference n measured from "ref<n>.wav" (integrated loudness -9 - n LUFS),
        asserting `validity`. */
    BoxBuilder& reference (int referenceNumber, std::uint64_t validity = measuredBits)
    {
        analyzer::MeasurementCoreV2::Snapshot s;
        s.identity.sourceId = "ref" + std::to_string (referenceNumber) + ".wav";
        s.validityFlags = validityFlagsOf (validity);
        s.sampleRate = 44100.0;
        s.integratedLufs = -9.0f - (float) referenceNumber;
        s.activeRmsDb = -11.0f;
        s.bandFraction = { 0.2f, 0.2f, 0.1f, 0.2f, 0.15f, 0.1f, 0.05f };
        s.bandCorrelation = { 0.9f, 0.9f, 0.9f, 0.9f };
        s.signalFingerprint.fill (1.0f / 16.0f);
        box_.ingestReference (referenceNumber, s, s.identity.sourceId, "");
        return *this;
    }

    /** Files reference n as loaded but not measured, with the reason. */
    BoxBuilder& unmeasuredReference (int referenceNumber, const std::string& reason = "")
    {
        box_.ingestReferenceUnmeasured (referenceNumber, "ref" + std::to_string (referenceNumber) + ".wav", "", reason);
        return *this;
    }

    /** Files the masking family with the default calibration, of the generation (the
        box's when not given). */
    BoxBuilder& masking (std::vector<analyzer::MaskingEvent> events, std::optional<std::int32_t> familyGeneration = {})
    {
        box_.ingestMasking (std::move (events), analyzer::MaskingParams {}, familyGeneration.value_or (box_.capture.generation));
        return *this;
    }

    /** Files the buildup family with the default calibration, the genre envelope (-6 dB
        in every band) when `withEnvelope`, of the generation (the box's when not given). */
    BoxBuilder& buildup (std::vector<analyzer::BuildupEvent> events, bool withEnvelope = true,
                         std::optional<std::int32_t> familyGeneration = {})
    {
        std::array<float, 34> envelope;
        envelope.fill (-6.0f);
        box_.ingestBuildup (std::move (events), analyzer::BuildupParams {}, withEnvelope ? &envelope : nullptr,
                            familyGeneration.value_or (box_.capture.generation));
        return *this;
    }

    /** A current master with its ERB spectrum, gated-in chips 1 and 2 with valid ERB
        bands, masking of chip 1 over chip 2 and an empty buildup list with its envelope:
        a box every gate and every warning passes once it is sealed. */
    BoxBuilder& fullMix()
    {
        return master().masterErb().chip (1, { .name = "Kick" }).chip (2, { .name = "Bass" })
                   .masking ({ maskingBetween (1, 2) }).buildup ({});
    }

    /** The box, unsealed, for last touches. */
    evidence::EvidenceBox& box() noexcept { return box_; }

    /** A sealed copy of the box. */
    evidence::EvidenceBox sealed() const
    {
        auto copy = box_;
        copy.seal();
        return copy;
    }

private:
    evidence::EvidenceBox box_;
};

} // namespace tonvo::test
