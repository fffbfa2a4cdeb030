#pragma once

#include "evidence/box/BoxFieldCatalogue.h"
#include "evidence/box/BoxGates.h"
#include "evidence/box/BoxTexts.h"
#include "evidence/routing/EvidenceRoute.h"
#include "evidence/tolerances/ToleranceProvider.h"
#include "evidence/verdicts/VerdictArithmetic.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** Why a metric was left out of a package or left unjudged. */
enum class RefusalKind : std::uint8_t
{
    UNSPECIFIED = 0,
    NOT_SUPPLIED = 1,     ///< the box could not supply it as evidence
    NOT_CALIBRATED = 2,   ///< supplied, but no range judges it
    NOT_COMPARABLE = 3
};

/** One source an answer is about. */
struct PackageSubject
{
    /** "master", or the chip's key "chip:<N>". */
    std::string key;
    /** Provenance of the box source. */
    Provenance provenance = Provenance::none;
    /** "Master", or the channel name. */
    std::string displayName;
    /** Chip number 1..32; 0 for the master. */
    std::int32_t chip = 0;
    bool isMaster = false;
    /** The subject's own gate result. */
    bool ready = false;
    std::vector<std::string> blockers;
    /** The chip entered as supporting evidence of a Mastering follow-up. */
    bool supporting = false;
    /** The source's confidence reason words. */
    std::vector<std::string> confidenceReasons;
    /** The source's attack provenance word. */
    std::string attackProvenance = tonvo::evidence::texts::attackNotCarried;
    std::int32_t attackEventsUsable = -1;
    std::int32_t attackEventsFloorLimited = -1;
    /** Production conventions of the subject's own stem type. */
    ProductionConventions productionConventions;
};

/** The range a measurement was judged against, as the provider answered. */
struct PackageTolerance
{
    bool calibrated = false;
    double lo = 0.0;
    double hi = 0.0;
    double ideal = 0.0;
    ToleranceRung rung = ToleranceRung::NONE;
    std::string donor;
    std::string donorDisplay;
    std::string guardrail;
    float confidence = 0.0f;
    CharacterPolicy characterPolicy = CharacterPolicy::ENVELOPE_ONLY;
};

/** One scalar of a package, as read through the gates and judged. */
struct PackageMeasurement
{
    /** The slot of the value; 51 (no slot) by default. */
    std::uint32_t slot = (std::uint32_t) boxSlotCount;
    /** slotName of the slot. */
    std::string metric;
    std::string unit;
    float value = 0.0f;
    /** "master", "chip:<N>" or "ref:<N>". */
    std::string source;
    Provenance provenance = Provenance::none;
    Basis basis = Basis::unknown;
    /** Present, valid, tier evidence and basis capture window. */
    bool captureFinal = false;
    PackageTolerance tolerance;
    /** The judgement; its decimals start at 1. */
    MetricVerdict verdict;
    bool inSpec = false;
    bool outOfSpec = false;
    bool hasVerdict = false;
    double distanceToRange = 0.0;
    double rangePosition = 0.0;
    bool creativeOpportunity = false;
    bool stopPushing = false;
    /** Read under includeDiagnostics; never judged. */
    bool diagnosticOnly = false;
};

/** One vector of a subject, judged per band where its builder judges it. */
struct VectorLane
{
    /** "bandFraction", "bandDb", "bandCorrelation", "erbBandDb" or "signalFingerprint". */
    std::string label;
    std::string unit;
    std::vector<float> values;
    std::string source;
    Provenance provenance = Provenance::none;
    Basis basis = Basis::unknown;
    /** Per band, as far as the lane was judged. */
    std::vector<ToleranceAnswer> tolerances;
    std::vector<BandVerdict> verdicts;
    std::vector<bool> judged;
    std::vector<LaneCondition> conditions;
    std::vector<double> relativeDb;
    /** How the values were normalised before judging; empty when they were not. */
    std::string normalization;
};

/** One masking or buildup finding of a package. */
struct RelationshipLane
{
    bool isBuildup = false;
    /** Masking: the masker and target chips (slot + 1); 0 for buildup. */
    std::int32_t maskerChip = 0;
    std::int32_t targetChip = 0;
    float bandStartHz = 0.0f;
    float bandEndHz = 0.0f;
    /** Masking only. */
    float targetExcitationDb = 0.0f;
    float maskingThresholdDb = 0.0f;
    float audibilityMarginDb = 0.0f;
    float targetActiveFraction = 0.0f;
    float maskedFraction = 0.0f;
    float requiredReductionDb = 0.0f;
    float unfixableFraction = 0.0f;
    bool singleSourceFixPossible = true;
    /** Buildup only. */
    float measuredLevelDb = 0.0f;
    float genreUpperDb = 0.0f;
    float excessDb = 0.0f;
    float medianExcessDb = 0.0f;
    float peakExcessDb = 0.0f;
    float activeFraction = 0.0f;
    float excessFraction = 0.0f;
    bool broadBand = false;
    bool transientDominated = false;
    /** Each contributor's slot + 1, and its overlap. */
    std::vector<std::int32_t> contributorChips;
    float coexistFraction = 0.0f;
    std::vector<float> contributorOverlap;
    /** Masking severity 0..3; 0 for buildup. */
    std::int32_t severity = 0;
    float confidence = 0.0f;
    /** maskingStateName or buildupStateName of the event's state. */
    std::string state;
};

/** One requested reference. */
struct PackageReference
{
    /** 1..3. */
    std::int32_t ref = 0;
    /** The reference slot's file path. */
    std::string fileName;
    bool measured = false;
    std::string unmeasuredReason;
    std::vector<PackageMeasurement> measurements;
    std::vector<VectorLane> vectors;
};

/** A metric refused or left unjudged, with the value it had when it had one. */
struct PackageRefusal
{
    std::string source;
    std::string metric;
    std::string reason;
    RefusalKind kind = RefusalKind::UNSPECIFIED;
    bool hasValue = false;
    double value = 0.0;
    std::string unit;
    /** "%.*f" of the value; empty when it is not finite. */
    std::string display;
};

/** What the assembler passes per subject. */
struct SubjectRef
{
    SubjectSourceKind kind = SubjectSourceKind::master;
    std::int32_t chip = 0;
    std::int32_t ref = 0;
    /** The stem type its measurements are judged as. */
    std::string stemType;
};

//==============================================================================
/**
    One request's evidence for its route and subject, taken from one sealed box and
    judged against the genre tolerances. Everything left out leaves a line saying why:
    a labelled blocker, a refusal beside its blocker, or a gate's lines. The package
    owns everything by value and refers to nothing in the box. Once sealed nothing
    changes it; the wire and the store refuse an unsealed one.
*/
struct EvidencePackage
{
    RouteFamily family = RouteFamily::STEM;
    Intent intent = Intent::ANALYZE;
    /** Empty when no genre is selected. */
    std::string genre;
    /** The chip's stem type on Stem routes, "master" on Mastering routes, else empty. */
    std::string stemType;
    std::vector<PackageSubject> subjects;
    std::vector<PackageMeasurement> measurements;
    std::vector<VectorLane> vectors;
    std::vector<RelationshipLane> masking;
    std::vector<RelationshipLane> buildup;
    std::vector<PackageReference> references;
    MixingRules mixingRules;
    bool referenceComparisonRequested = false;
    std::vector<int> requestedRefs;
    std::vector<int> usableRefs;
    /** Set only by a reanalysis. */
    bool reanalysisRequested = false;
    bool reanalysisComparable = false;
    std::string reanalysisReason;
    float fingerprintDistance = 0.0f;
    bool sameSource = false;
    bool sameSection = false;
    bool audioChanged = false;
    std::vector<MetricChange> changes;
    /** The route's gate result; not ready until a gate has spoken. */
    GateResult readiness { false, {} };
    /** Labelled lines: a label, ": " and a text. */
    std::vector<std::string> blockers;
    std::vector<PackageRefusal> refusals;
    GenreConventions genreConventions;
    std::uint64_t captureId = 0;
    std::uint32_t captureGeneration = 0;
    /** The package is complete. */
    bool sealed = false;

    /** Leaves the metric out: the blocker "<metric>: <reason>" and a NOT_SUPPLIED refusal. */
    void refuse (const std::string& source, const std::string& metric, const std::string& reason);

    /** Leaves the metric unjudged: the same blocker and a NOT_CALIBRATED refusal with the
        value, its unit and its display at the metric's tolerance-key decimals (1 for a
        metric that is no tolerance key); a value that is not finite displays empty. */
    void refuseWithValue (const std::string& source, const std::string& metric, const std::string& reason,
                          double value, const std::string& unit);

    /** The first measurement of the slot from the source; nullptr when none. */
    const PackageMeasurement* findMeasurement (std::uint32_t slot, std::string_view source) const noexcept;

    /** The lane of the source with the label; nullptr when none. */
    const VectorLane* findVectorLane (std::string_view source, std::string_view label) const noexcept;

    /** Measurements flagged out of spec. */
    int countOutOfSpec() const noexcept;

    /** Measurements with a verdict. */
    int countWithVerdict() const noexcept;
};

/** "master", "chip:<N>" or "ref:<N>" of a subject reference; empty for another kind. */
std::string subjectKeyOf (const SubjectRef& subject);

/** The buildup lane of an event: contributors as chips with their overlaps. */
RelationshipLane copyRelationshipSummary (const analyzer::BuildupEvent& event);

/** The masking lane of an event: masker and target as chips (slot + 1). */
RelationshipLane makeMaskingLane (const analyzer::MaskingEvent& event);

/** Appends "<label>: <text>". */
void appendLabelledLine (std::vector<std::string>& lines, std::string_view label, std::string_view text);

} // namespace tonvo::evidence
