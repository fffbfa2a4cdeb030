#pragma once

#include "analyzer/MeasurementCoreV2.h"
#include "evidence/box/EvidenceBox.h"
#include "evidence/package/EvidencePackage.h"
#include "evidence/routing/SubjectRouter.h"
#include "evidence/tolerances/ToleranceProvider.h"

#include <string>

namespace tonvo::evidence
{

//==============================================================================
/**
    Builds the evidence package of one request from one sealed box: the subjects of the
    route with their measurements judged against the genre tolerances, their vector
    lanes, the masking and buildup lanes, the requested references and the genre's
    conventions. Nothing the box cannot show as current, capture-final evidence becomes
    a judged value, and everything left out leaves a line saying why (a blocker, a
    refusal beside its blocker, or a gate's lines).

    A reanalysis builds the same package and then sets it beside the subject's previous
    package: what moved between the two captures, or why they cannot be compared.

    Created per request over the request's box and tolerance provider, which must
    outlive it; it keeps no other state and caches nothing. Message thread.
*/
class EvidenceAssembler
{
public:
    EvidenceAssembler (const EvidenceBox& boxToRead, const IToleranceProvider& tolerances) noexcept
        : box (boxToRead), provider (tolerances)
    {
    }

    //==============================================================================
    /** The package of the request, not sealed. */
    EvidencePackage assemble (const AssemblyRequest& request) const;

    /** The package of the request, sealed. */
    EvidencePackage assembleSealed (const AssemblyRequest& request) const;

    /** The package of the request compared with the subject's previous package; sealed. */
    EvidencePackage assembleReanalysis (const AssemblyRequest& request, const EvidencePackage& previous) const;

    /** The package of a request that asked what changed when the subject has no
        previous package: the plain package, not compared, with the reason as its
        reanalysis reason; sealed. */
    EvidencePackage assembleUncompared (const AssemblyRequest& request, const std::string& reason) const;

    //==============================================================================
    /** Appends the subject of a master or chip reference with its own gate result. */
    void addSubject (EvidencePackage& package, const SubjectRef& subject, bool supporting) const;

    /** Reads every slot of the subject through its gated read: each leaves a judged
        measurement or a NOT_SUPPLIED refusal. The diagnostic slots are visited only for
        a chip under includeDiagnostics. */
    void addSubjectMeasurements (EvidencePackage& package, const SubjectRef& subject,
                                 const AssemblyRequest& request) const;

    /** The subject's five lanes (four for a reference), then the relative-shape blocker
        while a genre is selected. */
    void addVectorLanes (EvidencePackage& package, const SubjectRef& subject) const;

    /** Full Mix: the masking and buildup lanes, or their gates' refusals. */
    void addRelationships (EvidencePackage& package, const AssemblyRequest& request) const;

    /** The requested references: measured ones are judged as a master into their own
        section, others leave a blocker. */
    void addReferences (EvidencePackage& package, const AssemblyRequest& request) const;

    /** One read value as a measurement, judged when its slot has a tolerance key for the
        subject's kind, a genre is selected, the subject has a stem type and the provider
        has a range; otherwise the value stays, with a NOT_CALIBRATED refusal saying why. */
    PackageMeasurement judgeMeasurement (const ScalarRead& read, BoxSlot slot, const SubjectRef& subject,
                                         const std::string& genre, bool diagnosticOnly, EvidencePackage& package) const;

    /** "master" for the master; else the request's explicit stem type, or the provider's
        stem type of the chip's channel name (empty for a reference). */
    std::string resolveStemType (const SubjectRef& subject, const AssemblyRequest& request) const;

private:
    const BoxSource& sourceOf (const SubjectRef& subject) const noexcept;

    void assembleStem (EvidencePackage& package, const AssemblyRequest& request, bool& chipAbsent) const;
    void assembleFullMix (EvidencePackage& package, const AssemblyRequest& request) const;
    void assembleMastering (EvidencePackage& package, const AssemblyRequest& request) const;
    void assembleSpectrum (EvidencePackage& package, const AssemblyRequest& request) const;
    void addConventions (EvidencePackage& package) const;
    void addChipMasking (EvidencePackage& package, int chipNumber, const std::string& label) const;
    void addBuildup (EvidencePackage& package) const;

    const EvidenceBox& box;
    const IToleranceProvider& provider;
};

/** The side of a reanalysis: a measurement record holding only the source kind and id
    of the package's first subject, its sample rate, duration, active RMS level and
    stereo width measurements and its fingerprint lane; everything else stays at the
    record's defaults (a package without subjects gives a default record). */
analyzer::MeasurementCoreV2::Snapshot reanalysisSideOf (const EvidencePackage& package);

} // namespace tonvo::evidence
