/*
 * Turns the measurements held in the box into an evidence package for one request. The assemble
 * method copies the capture's identity, lets one route per family add its subjects, measurements
 * and lanes, then adds references and, with a genre, conventions. That order matters: judging
 * needs the genre copied first, and conventions walk the subjects the route has added. A read that
 * fails leaves a blocker or refusal with its reason instead of a value. The methods are const and
 * pass their results on through the package they are given.
 */
#include "evidence/package/EvidenceAssembler.h"

#include "evidence/box/BoxTexts.h"
#include "evidence/box/SourceWords.h"
#include "evidence/package/AssemblyTexts.h"
#include "evidence/package/VectorLaneBuilder.h"
#include "evidence/verdicts/Vocabulary.h"

#include <string>

using tonvo::analyzer::BuildupEvent;
using tonvo::analyzer::MaskingEvent;

namespace tonvo::evidence
{

namespace
{
    // Also used for numbers outside the valid range, so that a blocker can name the chip exactly
    // as it was requested.
    std::string chipKey (int chipNumber)
    {
        return texts::chipKeyPrefix + std::to_string (chipNumber);
    }

    std::string referenceKey (int referenceNumber)
    {
        return texts::referenceKeyPrefix + std::to_string (referenceNumber);
    }

    // Chip numbers start at 1, so 0 fails, as does a negative number. Callers test this before
    // they ask the box about the chip.
    bool isChipNumber (int chipNumber) noexcept
    {
        return chipNumber >= 1 && chipNumber <= EvidenceBox::chipCount;
    }

    // Copies a vector read into the package without judging it. The lane label is the same for
    // each chip, so the separate blocker label has to say which chip a failed read belongs to.
    template <std::size_t N>
    void addCarriedLane (EvidencePackage& package, const std::string& label, const VectorRead<N>& read,
                         const std::string& blockerLabel)
    {
        if (! read.ok)
        {
            appendLabelledLine (package.blockers, blockerLabel, read.reason);
            return;
        }

        VectorLane lane;
        lane.label = label;
        lane.unit = read.unit;
        lane.source = read.source;
        lane.provenance = read.provenance;
        lane.basis = read.basis;
        lane.values.assign (read.values.begin(), read.values.end());
        package.vectors.push_back (std::move (lane));
    }
}

//==============================================================================
EvidencePackage EvidenceAssembler::assemble (const AssemblyRequest& request) const
{
    // The genre is stored before anything else runs because the helpers read it from the package,
    // not from the request.
    EvidencePackage package;
    package.family = request.family;
    package.intent = request.intent;
    package.genre = request.genre;
    package.captureId = box.capture.captureId;
    package.captureGeneration = (std::uint32_t) box.capture.generation;

    // A missing genre does not stop the assembly: values are still carried, but without verdicts,
    // and the conventions are left out.
    if (package.genre.empty())
        appendLabelledLine (package.blockers, texts::genreLabel, texts::noGenreSelected);

    // This only reports the chips. They are ignored without further code, since assembleMastering
    // is the one route that reads the list.
    if (! request.supportingChips.empty() && request.family != RouteFamily::MASTERING)
        appendLabelledLine (package.blockers, texts::supportingChipsLabel,
                            std::string (texts::supportingChipsOutsideMasteringHead)
                                + routeFamilyDisplayName (request.family) + texts::supportingChipsOutsideMasteringTail);

    // Only the Stem route sets this. The other routes skip a missing chip or work from the chips
    // the box reports as present.
    bool chipAbsent = false;

    switch (request.family)
    {
        case RouteFamily::STEM:      assembleStem (package, request, chipAbsent); break;
        case RouteFamily::FULL_MIX:  assembleFullMix (package, request); break;
        case RouteFamily::MASTERING: assembleMastering (package, request); break;
        case RouteFamily::SPECTRUM:  assembleSpectrum (package, request); break;
        default:                     break; // no subject: the wire refuses the package
    }

    // A Stem request about a chip the capture does not hold is about nothing: it gets
    // neither references nor conventions.
    if (chipAbsent)
        return package;

    addReferences (package, request);

    // Runs last because it reads the package's stem type and its subjects, both filled in by the
    // route above.
    if (! package.genre.empty())
        addConventions (package);

    return package;
}

EvidencePackage EvidenceAssembler::assembleSealed (const AssemblyRequest& request) const
{
    // The seal is a flag on an otherwise identical package, and it is also set when assemble
    // returns early for a missing chip.
    auto package = assemble (request);
    package.sealed = true;
    return package;
}

//==============================================================================
void EvidenceAssembler::assembleStem (EvidencePackage& package, const AssemblyRequest& request, bool& chipAbsent) const
{
    // The readiness gate is asked before the chip is checked, so a package about a missing chip
    // still carries a readiness result.
    const int n = request.chip;
    package.readiness = box.gateChip (n);

    // The range test comes first and short-circuits, so chipPresent is not called with a number
    // outside the range.
    if (! isChipNumber (n) || ! box.chipPresent (n))
    {
        appendLabelledLine (package.blockers, chipKey (n), texts::noSuchChip);
        chipAbsent = true;
        return;
    }

    // The stem type starts empty because resolveStemType needs the subject's kind and chip number
    // before it can fill it.
    SubjectRef subject { SubjectSourceKind::chip, n, 0, {} };
    subject.stemType = resolveStemType (subject, request);
    package.stemType = subject.stemType;

    // An unresolved type is no reason to return: the measurements below are still added, each with
    // a refusal in place of a verdict where a tolerance key exists.
    if (subject.stemType.empty())
        appendLabelledLine (package.blockers, texts::stemTypeLabel,
                            texts::stemTypeUnresolvedHead + box.chip (n).displayName + texts::stemTypeUnresolvedTail);

    addSubject (package, subject, false);
    addSubjectMeasurements (package, subject, request);
    addVectorLanes (package, subject);

    if (request.includeRelationships)
        addChipMasking (package, n, texts::maskingLabel);
}

void EvidenceAssembler::assembleFullMix (EvidencePackage& package, const AssemblyRequest& request) const
{
    package.readiness = box.gateFullMix();
    const auto chips = box.presentChips();

    // With no chips the loop below does nothing, but the relationships are still tried, so the
    // package can hold further blockers besides this one.
    if (chips.empty())
        appendLabelledLine (package.blockers, texts::fullMixLabel, texts::noActiveChips);

    // This route leaves the package's own stem type unset, since the chips may differ. As a result
    // addConventions asks for no genre conventions and works per subject instead.
    for (const int n : chips)
    {
        SubjectRef subject { SubjectSourceKind::chip, n, 0, {} };
        subject.stemType = resolveStemType (subject, request);
        addSubject (package, subject, false);
        addSubjectMeasurements (package, subject, request);
        addVectorLanes (package, subject);
    }

    addRelationships (package, request);
}

void EvidenceAssembler::assembleMastering (EvidencePackage& package, const AssemblyRequest& request) const
{
    // The master's key doubles as its stem type, which is what lets the tolerance lookup treat it
    // like any other subject.
    const SubjectRef master { SubjectSourceKind::master, 0, 0, texts::masterKey };
    package.stemType = texts::masterKey;
    package.readiness = box.gateMaster();

    // The two states exclude each other, and neither ends the route. The master is still added as
    // a subject, and what cannot be read from it is refused slot by slot.
    if (box.master.provenance == Provenance::none)
        appendLabelledLine (package.blockers, texts::masterLabel, texts::masterNotIngested);
    else if (! box.masterCurrent())
        appendLabelledLine (package.blockers, texts::masterLabel, texts::masterNotCurrentForCapture);

    addSubject (package, master, false);
    addSubjectMeasurements (package, master, request);
    addVectorLanes (package, master);

    if (request.includeRelationships)
        addBuildup (package);

    // From here on the code deals with supporting chips alone, so work for the master belongs
    // above this return.
    if (request.supportingChips.empty())
        return;

    // One blocker covers the whole list, and none of the chips is looked up.
    if (request.intent != Intent::FOLLOW_UP)
    {
        appendLabelledLine (package.blockers, texts::supportingChipsLabel, texts::supportingChipsOnMasteringAnalyze);
        return;
    }

    // A missing chip costs only its own entry: with chips 2 and 5 requested and 2 absent, the
    // package gets a blocker for 2 and the full evidence for 5.
    for (const int n : request.supportingChips)
    {
        if (! isChipNumber (n) || ! box.chipPresent (n))
        {
            appendLabelledLine (package.blockers, chipKey (n), texts::supportingChipAbsent);
            continue;
        }

        SubjectRef subject { SubjectSourceKind::chip, n, 0, {} };
        subject.stemType = resolveStemType (subject, request);
        // The last argument marks the chip as supporting, which tells it apart from the master in
        // the same subject list.
        addSubject (package, subject, true);
        addSubjectMeasurements (package, subject, request);
        addVectorLanes (package, subject);

        // The number in the label shows which chip's masking was unusable when several chips are
        // requested.
        if (request.includeRelationships)
            addChipMasking (package, n, texts::maskingChipLabel + std::to_string (n));
    }
}

// Gives the master its full set of lanes but just five scalars, and gives each present chip two
// carried lanes and no scalars. No masking or buildup is added, whatever the request says about
// relationships.
void EvidenceAssembler::assembleSpectrum (EvidencePackage& package, const AssemblyRequest& request) const
{
    package.readiness = box.gateErbSpectra();

    const SubjectRef master { SubjectSourceKind::master, 0, 0, texts::masterKey };
    addSubject (package, master, false);
    addVectorLanes (package, master);

    // The stereo picture only; the master's other scalars belong to Mastering.
    for (const auto slot : { slotStereoCorrelation, slotStereoWidth, slotMonoFoldLossDb, slotLrImbalanceDb, slotDcOffset })
    {
        const auto read = box.masterScalar (slot);

        if (read.ok)
            package.measurements.push_back (judgeMeasurement (read, slot, master, package.genre, false, package));
        else
            package.refuse (texts::masterKey, slotName (slot), read.reason);
    }

    for (const int n : box.presentChips())
    {
        SubjectRef subject { SubjectSourceKind::chip, n, 0, {} };
        subject.stemType = resolveStemType (subject, request);
        addSubject (package, subject, false);

        // The space separates the chip's key from the lane label, so that each failed read names
        // both the chip and the lane.
        const auto prefix = chipKey (n) + " ";
        addCarriedLane (package, texts::erbBandDbLabel, box.chipErbBandDb (n), prefix + texts::erbBandDbLabel);
        addCarriedLane (package, texts::bandCorrelationLabel, box.chipBandCorrelation (n),
                        prefix + texts::bandCorrelationLabel);
    }
}

//==============================================================================
const BoxSource& EvidenceAssembler::sourceOf (const SubjectRef& subject) const noexcept
{
    // Returns a reference into the box, not a copy, so it must not be kept longer than the box
    // itself.
    switch (subject.kind)
    {
        case SubjectSourceKind::master:    return box.master;
        case SubjectSourceKind::chip:      return box.chip (subject.chip);
        case SubjectSourceKind::reference: return box.reference (subject.ref).source;
    }

    return box.chip (0); // the shared empty source
}

// Adds one entry to the subject list with its identity, readiness and attack counts. The scalar
// values and lanes are added by separate calls, so a source that fails its gate is still listed.
void EvidenceAssembler::addSubject (EvidencePackage& package, const SubjectRef& subject, bool supporting) const
{
    const auto& source = sourceOf (subject);

    PackageSubject entry;
    entry.supporting = supporting;

    GateResult gate;

    switch (subject.kind)
    {
        case SubjectSourceKind::master:
            entry.isMaster = true;
            entry.key = texts::masterKey;
            entry.provenance = source.provenance;
            entry.displayName = texts::masterDisplayName;
            gate = box.gateMaster();
            break;

        case SubjectSourceKind::chip:
            entry.chip = subject.chip;
            entry.key = source.sourceId;
            entry.provenance = source.provenance;
            entry.displayName = source.displayName;
            gate = box.gateChip (subject.chip);
            break;

        case SubjectSourceKind::reference:
        default:
            // No route makes a reference a subject; kept whole for completeness.
            entry.key = subjectKeyOf (subject);
            entry.provenance = source.provenance;
            entry.displayName = source.displayName;
            gate = box.gateReference (subject.ref);
            break;
    }

    // The gate's reasons go into the subject's own blockers and not into the package's list. They
    // are moved, so gate must not be read for them afterwards.
    entry.ready = gate.ok;
    entry.blockers = std::move (gate.reasons);

    // The mask is expanded into words here, so a reader of the package does not need to know its
    // bits.
    for (const char* word : confidenceReasonNames (source.confidenceReasonMask))
        entry.confidenceReasons.emplace_back (word);

    entry.attackProvenance = attackProvenanceName (source);
    entry.attackEventsUsable = source.attackUsableCount;
    entry.attackEventsFloorLimited = source.attackFloorLimitedCount;
    package.subjects.push_back (std::move (entry));
}

// Walks the slots in table order and turns each into either a measurement or a refusal. Diagnostic
// slots that were not asked for are the exception: they are skipped and leave no trace.
void EvidenceAssembler::addSubjectMeasurements (EvidencePackage& package, const SubjectRef& subject,
                                                const AssemblyRequest& request) const
{
    const bool isChip = subject.kind == SubjectSourceKind::chip;

    for (int s = 0; s < boxSlotCount; ++s)
    {
        const auto slot = (BoxSlot) s;
        const bool diagnostic = isDiagnosticSlot (s);

        // Diagnostic values are transported for inspection, never evidence: they are
        // looked at only when asked for, and only on a Reader channel.
        if (diagnostic && ! (request.includeDiagnostics && isChip))
            continue;

        ScalarRead read;

        // Must be tested before the kind of subject: a diagnostic slot of a chip also satisfies
        // isChip and would otherwise go to the ordinary read. Only chips get here with a
        // diagnostic slot, because of the continue above.
        if (diagnostic)
            read = box.chipScalarWithDiagnostics (subject.chip, slot);
        else if (subject.kind == SubjectSourceKind::master)
            read = box.masterScalar (slot);
        else if (isChip)
            read = box.chipScalar (subject.chip, slot);
        else
            read = box.referenceScalar (subject.ref, slot);

        // A failed read is refused without a value. This differs from the refusals inside
        // judgeMeasurement, where the value exists and only the verdict is missing.
        if (read.ok)
            package.measurements.push_back (judgeMeasurement (read, slot, subject, package.genre, diagnostic, package));
        else
            package.refuse (subjectKeyOf (subject), slotName (s), read.reason);
    }
}

// Returns the measurement with its value on each path and adds a verdict when it can. The exits
// come in a fixed order: diagnostic, no tolerance key, no genre or stem type, no calibrated range,
// judged. The three in the middle also write a refusal to the package, so such a value appears
// both among the measurements and among the refusals.
PackageMeasurement EvidenceAssembler::judgeMeasurement (const ScalarRead& read, BoxSlot slot, const SubjectRef& subject,
                                                        const std::string& genre, bool diagnosticOnly,
                                                        EvidencePackage& package) const
{
    PackageMeasurement m;
    m.slot = (std::uint32_t) slot;
    m.metric = slotName (slot);
    m.unit = read.unit;
    m.value = read.value;
    m.source = read.source;
    m.provenance = read.provenance;
    m.diagnosticOnly = diagnosticOnly;

    // Guards the index into the scalar table below. A slot outside it keeps the default basis and
    // gets no tolerance key, so it ends in the first refusal.
    const bool inTable = slot >= 0 && slot < boxSlotCount;

    if (inTable)
    {
        const auto& scalar = sourceOf (subject).scalars[(std::size_t) slot];
        m.basis = scalar.basis;
        // All four conditions are needed: a valid value of a lower tier, or one not taken over the
        // capture window, is still carried but not marked as final.
        m.captureFinal = scalar.present && scalar.valid && scalar.tier == Tier::evidence
                      && scalar.basis == Basis::captureWindow;
    }

    // Leaves before the refusals on purpose of order: a diagnostic value is not meant to have a
    // verdict, so the absence of one is not reported.
    if (diagnosticOnly)
        return m;

    const auto sourceKey = subjectKeyOf (subject);
    const double value = (double) m.value;
    // The slot number is reused as a metric id, so both enumerations must give the same number to
    // the same metric. The kind matters too: a metric may have a key on one kind of source and
    // none on another.
    const char* key = inTable ? toleranceKeyForMetric ((PackageMetricId) slot, subject.kind) : nullptr;

    if (key == nullptr)
    {
        package.refuseWithValue (sourceKey, m.metric,
                                 subject.kind == SubjectSourceKind::master ? texts::noKeyOnMaster : texts::noKeyOnThisSource,
                                 value, m.unit);
        return m;
    }

    // Either gap makes a lookup pointless. The genre is checked first when the text is chosen, so
    // with both missing the line blames the genre.
    if (genre.empty() || subject.stemType.empty())
    {
        package.refuseWithValue (sourceKey, m.metric, genre.empty() ? texts::noRangeNoGenre : texts::noRangeNoStemType,
                                 value, m.unit);
        return m;
    }

    const ToleranceQuery query { genre, subject.stemType, key };
    const auto answer = provider.tolerance (query);

    // The answer is copied before it is known to be usable, so the package shows what the provider
    // returned even when no calibrated range was found.
    auto& t = m.tolerance;
    t.calibrated = answer.found;
    t.lo = answer.min;
    t.hi = answer.max;
    t.ideal = answer.ideal;
    t.rung = answer.rung;
    t.donor = answer.donor;
    t.donorDisplay = answer.donorDisplay;
    t.guardrail = answer.guardrail;
    t.confidence = answer.confidence;
    t.characterPolicy = answer.policy;

    if (! t.calibrated)
    {
        package.refuseWithValue (sourceKey, m.metric,
                                 texts::noRangeHead + genre + texts::noRangeStemType + subject.stemType + texts::noRangeKey
                                     + key + texts::noRangeTail,
                                 value, m.unit);
        return m;
    }

    // The same query supplies the number of decimals, so the range and the precision used for
    // judging belong to the same genre, stem type and key.
    m.verdict = judgeMetric (m.metric, value, true, { t.lo, t.hi, true, t.characterPolicy }, provider.decimals (query));
    m.hasVerdict = true;
    // These two flags are not opposites: a position other than inside, below or above leaves both
    // false, so a false inSpec alone does not mean the value is out of range.
    m.inSpec = m.verdict.position == MetricVerdict::Position::inside;
    m.outOfSpec = m.verdict.position == MetricVerdict::Position::below || m.verdict.position == MetricVerdict::Position::above;
    m.distanceToRange = m.verdict.distanceToRange;
    m.rangePosition = m.verdict.rangePosition;
    m.creativeOpportunity = m.verdict.creativeOpportunity;
    m.stopPushing = m.verdict.stopPushing;
    return m;
}

// Tries three sources in order: the fixed key for the master, the type named in the request, then
// the type the provider derives from the chip's display name. An empty result means unresolved,
// and the callers carry on with it.
std::string EvidenceAssembler::resolveStemType (const SubjectRef& subject, const AssemblyRequest& request) const
{
    if (subject.kind == SubjectSourceKind::master)
        return texts::masterKey;

    // Taken as it is, without canonicalStemType. In a route with several chips it applies to each
    // of them, whatever their names say.
    if (! request.stemType.empty())
        return request.stemType;

    const std::string name = subject.kind == SubjectSourceKind::chip ? box.chip (subject.chip).displayName : std::string();
    return provider.canonicalStemType (name);
}

//==============================================================================
void EvidenceAssembler::addVectorLanes (EvidencePackage& package, const SubjectRef& subject) const
{
    // The builder is given the package itself, so the calls below add their lanes there and
    // nothing has to be collected at the end.
    VectorLaneBuilder lanes (package, subject, provider);

    // The three cases differ in which box readers they call. A change to the set of lanes has to
    // be made in each case; references have no ERB lane.
    switch (subject.kind)
    {
        case SubjectSourceKind::master:
            lanes.addBandLane (texts::bandFractionLabel, box.masterBandFraction(), VectorLaneBuilder::judgedBandLane);
            lanes.addBandLane (texts::bandDbLabel, box.masterBandDb(), 0);
            lanes.addCorrelationLane (texts::bandCorrelationLabel, box.masterBandCorrelation());
            lanes.addErbLane (texts::erbBandDbLabel, box.masterErbBandDb());
            lanes.addFingerprintLane (texts::signalFingerprintLabel, box.masterSignalFingerprint());
            break;

        case SubjectSourceKind::chip:
            lanes.addBandLane (texts::bandFractionLabel, box.chipBandFraction (subject.chip),
                               VectorLaneBuilder::judgedBandLane);
            lanes.addBandLane (texts::bandDbLabel, box.chipBandDb (subject.chip), 0);
            lanes.addCorrelationLane (texts::bandCorrelationLabel, box.chipBandCorrelation (subject.chip));
            lanes.addErbLane (texts::erbBandDbLabel, box.chipErbBandDb (subject.chip));
            lanes.addFingerprintLane (texts::signalFingerprintLabel, box.chipSignalFingerprint (subject.chip));
            break;

        case SubjectSourceKind::reference:
            lanes.addBandLane (texts::bandFractionLabel, box.referenceBandFraction (subject.ref),
                               VectorLaneBuilder::judgedBandLane);
            lanes.addBandLane (texts::bandDbLabel, box.referenceBandDb (subject.ref), 0);
            lanes.addCorrelationLane (texts::bandCorrelationLabel, box.referenceBandCorrelation (subject.ref));
            lanes.addFingerprintLane (texts::signalFingerprintLabel, box.referenceSignalFingerprint (subject.ref));
            break;
    }

    // Depends on the genre alone, not on whether the band curve could be read. Without a genre
    // nothing is judged, so there is nothing to explain.
    if (! package.genre.empty())
        appendLabelledLine (package.blockers, texts::bandDbLabel, texts::bandDbIsRelative);
}

// The caller supplies the label because a Stem package has one chip, while a Mastering follow-up
// may report several.
void EvidenceAssembler::addChipMasking (EvidencePackage& package, int chipNumber, const std::string& label) const
{
    const auto gate = box.gateChipMasking (chipNumber);

    if (! gate.usable)
    {
        appendLabelledLine (package.blockers, label, gate.reason);
        return;
    }

    // A usable gate with no events adds neither a lane nor a blocker, so an empty list is a result
    // and not a failure.
    for (const MaskingEvent& event : gate.events)
        package.masking.push_back (makeMaskingLane (event));
}

void EvidenceAssembler::addBuildup (EvidencePackage& package) const
{
    const auto gate = box.gateBuildup();

    // An unusable gate leaves one blocker and no events, so a reader can tell an unusable result
    // from one without any buildup.
    if (! gate.usable)
    {
        appendLabelledLine (package.blockers, texts::buildupLabel, gate.reason);
        return;
    }

    for (const BuildupEvent& event : gate.events)
        package.buildup.push_back (copyRelationshipSummary (event));
}

void EvidenceAssembler::addRelationships (EvidencePackage& package, const AssemblyRequest& request) const
{
    if (! request.includeRelationships)
        return;

    // Masking and buildup have separate gates. An unusable masking result adds its blocker, and
    // the buildup is still tried.
    const auto masking = box.gateMasking();

    if (masking.usable)
        for (const MaskingEvent& event : masking.events)
            package.masking.push_back (makeMaskingLane (event));
    else
        appendLabelledLine (package.blockers, texts::maskingLabel, masking.reason);

    addBuildup (package);
}

void EvidenceAssembler::addReferences (EvidencePackage& package, const AssemblyRequest& request) const
{
    package.referenceComparisonRequested = ! request.references.empty();
    package.requestedRefs = request.references;

    // The slots are handled independently: a failure in one adds its blocker and moves on. A slot
    // listed twice is processed twice.
    for (const int n : request.references)
    {
        const auto label = referenceKey (n);

        // A slot with nothing loaded gets a blocker but no entry in the reference list, while a
        // loaded one without measurements gets both.
        if (! box.referenceLoaded (n))
        {
            appendLabelledLine (package.blockers, label, texts::requestedReferenceNotLoaded);
            continue;
        }

        const auto& slot = box.reference (n);
        PackageReference reference;
        reference.ref = n;
        reference.fileName = slot.path;

        if (! box.referenceMeasured (n))
        {
            reference.unmeasuredReason = slot.source.unmeasuredReason.empty() ? texts::referenceCarriesNoMeasurements
                                                                              : slot.source.unmeasuredReason;
            // The reason has to be read before the next line moves the reference into the package.
            appendLabelledLine (package.blockers, label, texts::referenceLoadedNotMeasured + reference.unmeasuredReason);
            package.references.push_back (std::move (reference));
            continue;
        }

        // A reference is judged as a finished master, into its own section only: it is
        // never a subject, and its lines say which reference they are about.
        EvidencePackage scratch;
        // Without the genre the scratch package would refuse each value that has a tolerance key
        // for want of a genre, and no reference could be judged.
        scratch.genre = package.genre;
        // The stem type is the master's, so ranges are looked up as for a master, but the kind
        // stays reference, which decides the box readers and the tolerance key.
        const SubjectRef subject { SubjectSourceKind::reference, 0, n, texts::masterKey };
        // A default request is enough: the method reads only its diagnostics option, and that has
        // no effect on a subject that is not a chip.
        addSubjectMeasurements (scratch, subject, AssemblyRequest {});
        addVectorLanes (scratch, subject);

        package.usableRefs.push_back (n);
        reference.measured = true;
        // Measurements and lanes move into the reference's own section, while blockers and
        // refusals below join the package's shared lists.
        reference.measurements = std::move (scratch.measurements);
        reference.vectors = std::move (scratch.vectors);

        // For reference 2 a line "bandDb: ..." becomes "ref:2 bandDb: ...", so it cannot be
        // mistaken for a line about a subject.
        for (const auto& line : scratch.blockers)
            package.blockers.push_back (label + " " + line);

        // Refusals need no such prefix, since each was created with the key of the reference as
        // its source.
        for (auto& refusal : scratch.refusals)
            package.refusals.push_back (std::move (refusal));

        package.references.push_back (std::move (reference));
    }
}

void EvidenceAssembler::addConventions (EvidencePackage& package) const
{
    // The Stem and Mastering routes set this type. Where it is empty, the package goes without
    // genre conventions, but the subjects below are still served.
    if (! package.stemType.empty())
        package.genreConventions = provider.genreConventions (package.genre, package.stemType);

    for (auto& subject : package.subjects)
    {
        // For a chip the type is derived again from its display name, not from a type named in the
        // request. A nameless chip gives an empty type without asking the provider.
        const std::string stemType = subject.isMaster ? std::string (texts::masterKey)
                                   : ! subject.displayName.empty() ? provider.canonicalStemType (subject.displayName)
                                                                   : std::string();

        // A subject whose type stays empty keeps its conventions at their default.
        if (! stemType.empty())
            subject.productionConventions = provider.productionConventions (package.genre, stemType);
    }

    package.mixingRules = provider.mixingRules (package.genre);
}

} // namespace tonvo::evidence
