#pragma once

#include "analyzer/ReaderWireSnapshot.h"
#include "analyzer/MeasurementCoreV2.h"
#include "evidence/box/BoxGates.h"
#include "evidence/box/BoxRelationships.h"
#include "evidence/box/BoxSource.h"
#include "evidence/box/SourceScalarRead.h"
#include "evidence/box/SourceVectorRead.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** The master's ERB spectrum over the capture, with the level it was taken at. */
struct BoxMasterErb
{
    /** The 34 band levels. */
    ErbBandVector spectrum;
    /** The master's active RMS level when the spectrum was taken, dBFS. */
    float masterActiveRmsDb = 0.0f;
    /** That level was valid (ValidLevel). */
    bool masterActiveRmsValid = false;
    /** Capture generation of the spectrum. */
    std::int32_t generation = 0;
    /** generation is not 0. */
    bool hasGeneration = false;
};

/** The capture a box answers for. */
struct BoxCapture
{
    /** The capture id. */
    std::uint64_t captureId = 0;
    /** Its generation (the 32 bits of the shared counter). */
    std::int32_t generation = 0;
    /** captureId was stamped and is not 0. */
    bool hasCaptureId = false;
    /** generation was stamped and is not 0. */
    bool hasGeneration = false;
};

//==============================================================================
/**
    One capture's evidence in one place: the master, up to 32 chips (chip n is Reader
    slot n - 1), up to 3 references, the masking and buildup findings, the master ERB
    spectrum and the identity of the capture.

    A box is reset, stamped with setCapture, filled by the ingest operations, sealed
    and from then on only read. Every value keeps its producer's validity, time scope
    and provenance; the box interprets nothing and repairs nothing. Each write names
    itself, and after seal() every write is refused and leaves one line in
    sealViolations, so that evidence built from the box can tell that something tried
    to change it.

    Message thread only; no lock. The box is a large value that owners copy whole.
*/
struct EvidenceBox
{
    /** Number of chips. */
    static constexpr int chipCount = 32;
    /** Number of references. */
    static constexpr int referenceCount = 3;

    /** The master bus. */
    BoxSource master;
    /** Chip n (1..32) at position n - 1. */
    std::array<BoxSource, chipCount> chips;
    /** Chip n holds a completely ingested Reader wire (read through chipPresent). */
    std::array<bool, chipCount> chipPresentFlags {};
    /** Reference n (1..3) at position n - 1. */
    std::array<BoxReference, referenceCount> references;
    /** Masking and buildup between channels. */
    BoxRelationships relationships;
    /** The master's ERB spectrum. */
    BoxMasterErb masterErb;
    /** The capture the box answers for. */
    BoxCapture capture;
    /** No write is accepted any more. */
    bool sealed = false;
    /** One line per write refused after sealing. */
    std::vector<std::string> sealViolations;

    //==============================================================================
    /** An empty, unsealed box without capture stamp. */
    EvidenceBox();

    /** Empties and unseals the box: master with sourceKind master bus and key "master",
        every chip default and absent, default references and relationships, no master
        ERB spectrum, no capture stamp, no violations. */
    void reset();

    /** Stamps the capture: hasCaptureId and hasGeneration are set for non-zero values. */
    void setCapture (std::uint64_t captureId, std::int32_t generation);

    /** When sealed: records "<operation> was called on a sealed box -- the write was
        refused" and returns true; otherwise returns false. */
    bool refuseIfSealed (std::string_view operation);

    /** Refuses every later write. */
    void seal() noexcept { sealed = true; }

    //==============================================================================
    /** Fills the master from its engine record (provenance master core V2, key
        "master", display name "Master"); the master ERB vector is empty again. */
    void ingestMasterRealtime (const analyzer::RealtimeSnapshot& record);

    /** Stores the master's capture ERB spectrum (levels may be nullptr: none) into
        masterErb and the master's erbBandDb, of basis capture window only when the
        generation is the box's; records the active RMS level and the generation. */
    void ingestMasterErb (const std::array<float, 34>* levels, bool valid, float activeRmsDb,
                          bool activeRmsValid, std::int32_t generation);

    /** Takes over the masking events with their calibration and generation; a refused
        call drops them. */
    void ingestMasking (std::vector<analyzer::MaskingEvent> events, const analyzer::MaskingParams& calibration, std::int32_t generation);

    /** Takes over the buildup events with their calibration, the genre's 34 upper
        limits (nullptr: leave the recorded ones) and the generation; a refused call
        drops them. */
    void ingestBuildup (std::vector<analyzer::BuildupEvent> events, const analyzer::BuildupParams& calibration,
                        const std::array<float, 34>* genreUpperDb, std::int32_t generation);

    /** Files reference n (1..3) measured from its file (provenance reference file V2,
        not bound to the capture generation). Other numbers are ignored. */
    void ingestReference (int referenceNumber, const analyzer::MeasurementCoreV2::Snapshot& snapshot,
                          const std::string& path, const std::string& note);

    /** Files reference n (1..3) as loaded but holding no measurement, with the reason.
        Other numbers are ignored. */
    void ingestReferenceUnmeasured (int referenceNumber, const std::string& path,
                                    const std::string& note, const std::string& reason);

    /** Files Reader slot 0..31 into chip slot + 1 from its wire copy, value by value with
        the wire's validity, the Reader's basis and provenance Reader wire. Other slot
        numbers are ignored. */
    void ingestReaderWire (int slot, const analyzer::ReaderWireSnapshot& wire, const std::string& channelName,
                           const ReaderTransportStatus& transport);

    //==============================================================================
    // Reads. None of them changes the box or looks at `sealed`; every refusal is a fixed
    // English line.

    /** The present flag of chip n for n in 1..32; false otherwise. */
    bool chipPresent (int chipNumber) const noexcept;

    /** The numbers of the present chips, ascending. */
    std::vector<int> presentChips() const;

    /** Chip n (1..32); for any other n one shared empty source that never changes. */
    const BoxSource& chip (int chipNumber) const noexcept;

    /** Reference n (1..3); for any other n one shared empty reference that never changes. */
    const BoxReference& reference (int referenceNumber) const noexcept;

    /** A file is loaded in reference slot n; false outside 1..3. */
    bool referenceLoaded (int referenceNumber) const noexcept;

    /** Reference n's measurement is in the box; false outside 1..3. */
    bool referenceMeasured (int referenceNumber) const noexcept;

    /** Reference n (1..3) is loaded and measured. */
    bool referenceReady (int referenceNumber) const noexcept;

    /** Chip n (1..32) is present, its lease was fresh, and it measured the capture
        generation the box answers for (both not 0). */
    bool chipGatedIn (int chipNumber) const noexcept;

    /** The master was ingested and measured the capture generation the box answers for
        (both not 0). */
    bool masterCurrent() const noexcept;

    /** The relationship findings carry the capture generation the box answers for (both not 0). */
    bool relationshipsCurrent() const noexcept;

    //==============================================================================
    /** The master is ingested, current and carries a capture-final measurement; at most
        one reason. */
    GateResult gateMaster() const;

    /** Chip n is in the box, gated in and carries a capture-final measurement; a chip
        outside the box gets one reason, any other every failed check. */
    GateResult gateChip (int chipNumber) const;

    /** Reference n is loaded and measured; at most one reason. */
    GateResult gateReference (int referenceNumber) const;

    /** At least two capture-final chips and at least one usable relationship family. */
    GateResult gateFullMix() const;

    /** A current master ERB spectrum and at least one chip with a usable one. */
    GateResult gateErbSpectra() const;

    /** The masking events, when ingested for this capture and not empty. */
    MaskingGate gateMasking() const;

    /** The masking events that involve chip n, when the capture's are usable, the chip
        is gated in and at least one involves it. */
    MaskingGate gateChipMasking (int chipNumber) const;

    /** The buildup events (an empty list included), when ingested for this capture with
        the genre envelope they were measured against. */
    BuildupGate gateBuildup() const;

    //==============================================================================
    /** A slot of the master, when the master is current and the value may be evidence;
        else the refusal. */
    ScalarRead masterScalar (BoxSlot slot) const;

    /** A slot of chip n, when the chip is in the box, its lease was fresh, it is gated in
        and the value may be evidence; else the refusal. */
    ScalarRead chipScalar (int chipNumber, BoxSlot slot) const;

    /** A slot of reference n, when it is loaded and measured and the value may be
        evidence; else the refusal. */
    ScalarRead referenceScalar (int referenceNumber, BoxSlot slot) const;

    /** chipScalar, except that a valid diagnostic value over the capture window of a
        gated-in chip is accepted. */
    ScalarRead chipScalarWithDiagnostics (int chipNumber, BoxSlot slot) const;

    //==============================================================================
    // Vector reads: the source conditions of the scalar reads (the chip lease line
    // without "-- possible zombie slot", the reference line without its reason), then
    // readSourceVector. A refusal keeps the member's unit and field name.

    VectorRead<16> referenceSignalFingerprint (int referenceNumber) const;   ///< "signalFingerprint", "-"
    VectorRead<4>  referenceBandCorrelation (int referenceNumber) const;     ///< "bandCorrelation", "-1..1"
    VectorRead<7>  referenceBandDb (int referenceNumber) const;              ///< "bandDb", "dBFS"
    VectorRead<7>  referenceBandFraction (int referenceNumber) const;        ///< "bandFraction", "0..1"

    VectorRead<16> chipSignalFingerprint (int chipNumber) const;             ///< "signalFingerprint", "-"
    VectorRead<34> chipErbBandDb (int chipNumber) const;                     ///< "erbBandDb", "dB"
    VectorRead<4>  chipBandCorrelation (int chipNumber) const;               ///< "bandCorrelation", "-1..1"
    VectorRead<7>  chipBandDb (int chipNumber) const;                        ///< "bandDb", "dBFS"
    VectorRead<7>  chipBandFraction (int chipNumber) const;                  ///< "bandFraction", "0..1"

    /** The box's master ERB spectrum ("masterErbBandDb", "dB"): gated by its own
        generation, not by the master source. */
    VectorRead<34> masterErbBandDb() const;
    VectorRead<16> masterSignalFingerprint() const;                          ///< "signalFingerprint", "-"
    VectorRead<4>  masterBandCorrelation() const;                            ///< "bandCorrelation", "-1..1"
    VectorRead<7>  masterBandDb() const;                                     ///< "bandDb", "dBFS"
    VectorRead<7>  masterBandFraction() const;                               ///< "bandFraction", "0..1"

    //==============================================================================
    /** Every condition of the box under which a source or relationship family must not
        be taken as evidence, then its seal state and violations, as fixed lines. */
    BoxWarnings warnings() const;

    /** The source a payload key names: "master" once ingested, "chip:N" when chip N is
        present, "ref:N" when reference N is measured; else nullptr. isReferenceKey (when
        given) is set for every key of the "ref:" form. */
    const BoxSource* sourceForKey (std::string_view key, bool* isReferenceKey = nullptr) const;
};

/** A source's label for the warnings and whether its generation is the box's: compared
    only for a capture-bound source with a generation, in a box with one. */
BoxSourceSummary summariseBoxSource (const BoxSource& source, std::int32_t captureGeneration, bool captureHasGeneration);

/** Why a relationship family (named "masking events" or "buildup events") is not
    current: never ingested, no box generation, another generation, or none of its own. */
std::string relationshipGenerationProblem (const BoxRelationships& relationships, const BoxCapture& capture,
                                           bool familyIngested, std::string_view familyName);

} // namespace tonvo::evidence
