#pragma once

#include "analyzer/MeasurementRecords.h"
#include "evidence/box/BoxFieldCatalogue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** One stored scalar of a box source. Cleared: value 0, flags false, tier evidence,
    basis unknown, provenance none. */
struct BoxScalar
{
    /** The number; integers and flags are stored converted (flags as 1.0 or 0.0). */
    float value = 0.0f;
    /** The transport carried the value. */
    bool present = false;
    /** The producer asserted the value (its validity bit was set, or it needs none). */
    bool valid = false;
    /** Diagnostic values are never evidence. */
    Tier tier = Tier::evidence;
    /** Time scope of the value. */
    Basis basis = Basis::unknown;
    /** Copy of the source's provenance. */
    Provenance provenance = Provenance::none;
    /** slotHasOwnValidity of the slot, so that valid is a real assertion. */
    bool ownValidity = false;

    bool operator== (const BoxScalar&) const = default;
};

//==============================================================================
/** One stored vector of N values with the facts that decide whether it is evidence. */
template <std::size_t N>
struct BoxVector
{
    /** Number of values. */
    static constexpr std::size_t size = N;

    /** The values. */
    std::array<float, N> values {};
    /** The transport carried the vector. */
    bool present = false;
    /** The producer asserted it valid. */
    bool valid = false;
    /** Time scope of the values. */
    Basis basis = Basis::unknown;
    /** Where the values came from. */
    Provenance provenance = Provenance::none;

    bool operator== (const BoxVector&) const = default;
};

/** The 34 ERB band levels of a source, in dB. */
struct ErbBandVector : BoxVector<34>
{
    /** Copies 34 levels (which may overlap this vector's own) and sets present, valid,
        basis and provenance; with no levels (nullptr) nothing changes. */
    void store (const std::array<float, 34>* levels, bool isValid, Provenance origin, Basis scope) noexcept;

    bool operator== (const ErbBandVector&) const = default;
};

//==============================================================================
/** The lease state of a Reader slot when its wire was read (chips only). */
struct ReaderTransportStatus
{
    /** The slot's summary is marked valid. */
    bool slotActive = false;
    /** The slot is owned and its heartbeat is at most 3000 ms old. */
    bool leaseFresh = false;
    /** The slot is publishing. */
    bool audioFresh = false;
    /** Milliseconds since the slot's last publication; -1 unknown. */
    double ageMs = -1.0;
    /** The slot's last publication time. */
    std::uint64_t lastPublicationMs = 0;
    /** The slot's publication counter. */
    std::int32_t publicationCount = 0;

    bool operator== (const ReaderTransportStatus&) const = default;
};

//==============================================================================
/**
    One source of an evidence box: the master, a chip (a Reader channel) or a
    reference. It holds the producer's numbers with, per value, whether they were
    carried, asserted, evidence and of which time scope, and never interprets them.
    A default source is what reset leaves: nothing carried, provenance none.
*/
struct BoxSource
{
    /** Kind of producer: the record's for the master and a measured reference, 1 for a chip, 4 for any reference. */
    analyzer::SourceKind sourceKind = analyzer::SourceKind::offlineBuffer;
    /** 1..32 for a chip, else 0. */
    std::int32_t chipNumber = 0;
    /** Reader slot 0..31 of a chip, else -1. */
    std::int32_t readerSlot = -1;
    /** 1..3 for a reference, else 0. */
    std::int32_t refNumber = 0;
    /** refNumber - 1 for a reference, else -1. */
    std::int32_t refIndex = -1;
    /** "master", or "chip:" or "ref:" and the number. */
    std::string sourceId;
    /** "Master", the chip's channel name, or "Reference " and the number. */
    std::string displayName;
    /** Lease owner id of the Reader slot (chips). */
    std::uint64_t readerOwnerId = 0;
    /** 18 for a chip (the shared block's schema), else 0. */
    std::int32_t wireSchemaVersion = 0;
    /** The producer's capture id. */
    std::uint64_t captureId = 0;
    /** The producer's capture generation (the 32 bits of the record; gates print it unsigned). */
    std::int32_t generation = 0;
    /** Host timeline sample where the producer's take began; -1 unknown. */
    std::int64_t transportStartSample = -1;
    /** Host timeline sample where it ended; -1 unknown. */
    std::int64_t transportEndSample = -1;
    /** captureId is not 0. */
    bool hasCaptureId = false;
    /** generation is not 0. */
    bool hasGeneration = false;
    /** Reader slot facts (chips only). */
    ReaderTransportStatus transport;
    /** True for references: measured from a file, not bound to the capture generation. */
    bool captureIndependent = false;
    /** The producer's packed ValidityBit mask. */
    std::uint64_t validityMask = 0;
    /** Where the numbers came from; none means nothing was ingested. */
    Provenance provenance = Provenance::none;
    /** One scalar per BoxSlot. */
    std::array<BoxScalar, boxSlotCount> scalars {};
    /** Energy fractions of the 7 named bands. */
    BoxVector<7> bandFraction;
    /** Levels of the 7 named bands, dBFS. */
    BoxVector<7> bandDb;
    /** Stereo correlation of the 4 correlation bands. */
    BoxVector<4> bandCorrelation;
    /** Levels of the 34 ERB bands, dB. */
    ErbBandVector erbBandDb;
    /** The 16-value signal fingerprint. */
    BoxVector<16> signalFingerprint;
    /** The producer's confidence note (references only). */
    std::string confidenceNote;
    /** ConfidenceReason bits of the take. */
    std::uint32_t confidenceReasonMask = 0;
    /** Attack events used for attack_time_ms; -1 not carried. */
    std::int32_t attackUsableCount = -1;
    /** Attack events limited by the estimator floor; -1 not carried. */
    std::int32_t attackFloorLimitedCount = -1;
    /** confidenceReasonMask was carried. */
    bool hasConfidenceReasons = false;
    /** Exact number of samples analysed (slot 43 holds an f32 copy). */
    std::int64_t sampleCount = 0;
    /** sampleCount was carried. */
    bool hasSampleCount = false;
    /** Why a loaded reference has no numbers. */
    std::string unmeasuredReason;

    //==============================================================================
    /** Number of present slots. */
    int countPresent() const noexcept;
    /** Number of slots present, valid and of tier evidence. */
    int countEvidence() const noexcept;
    /** Number of slots present, valid, tier evidence and basis capture window. */
    int countCaptureStatistics() const noexcept;
    /** countCaptureStatistics without the bookkeeping slots: the capture-final measurements. */
    int countCaptureMeasurements() const noexcept;
    /** Number of slots present, valid and of tier diagnostic. */
    int countDiagnostic() const noexcept;
    /** The slots that are not present, ascending. */
    std::vector<BoxSlot> uncarriedSlots() const;
    /** The slots that are present but not valid, ascending. */
    std::vector<BoxSlot> unassertedSlots() const;

    bool operator== (const BoxSource&) const = default;
};

//==============================================================================
/** One reference track of the box: its source and the state of its slot. */
struct BoxReference
{
    /** The measured reference, or a default source. */
    BoxSource source;
    /** A file is loaded in the reference slot. */
    bool loaded = false;
    /** Its measurement is in the box. */
    bool measured = false;
    /** The user's note on the reference. */
    std::string note;
    /** The reference's file path. */
    std::string path;

    bool operator== (const BoxReference&) const = default;
};

} // namespace tonvo::evidence
