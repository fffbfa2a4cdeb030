/*
 * Turns a sealed evidence package and its request context into one JSON text. The write method
 * first checks whether the package may go out at all and returns a reason if not; otherwise a
 * DocumentWriter appends section after section to a single writer. Along the way it raises the
 * tallies in the result and gathers notes about values that could not be written as numbers. The
 * order of sections therefore matters: measurements and vectors come before the blockers and
 * counts that report on them. Vector lanes and relationships have their own writers, and the
 * finished text is moved into the result at the end.
 */
#include "evidence/wire/EvidenceWireV1.h"

#include "evidence/box/BoxFieldCatalogue.h"
#include "evidence/box/BoxTexts.h"
#include "evidence/package/ConventionPrefixes.h"
#include "evidence/tolerances/ToleranceLookups.h"
#include "evidence/wire/WireTexts.h"
#include "evidence/wire/WireWords.h"
#include "platform/trace/TraceRing.h"
#include "platform/trace/TracedMetrics.h"

#include <cmath>
#include <string>

using tonvo::platform::isTracedMetric;
using tonvo::platform::TraceRing;
using tonvo::platform::traceRing;

namespace tonvo::evidence
{

namespace
{
    bool isFinite (double value) noexcept { return std::isfinite (value); }

    // A range is taken or dropped as a whole: one NaN or infinite number among the three is enough
    // for the callers to skip the item, since the other two would not describe a range.
    bool finiteItem (double min, double max, double typical) noexcept
    {
        return isFinite (min) && isFinite (max) && isFinite (typical);
    }

    /** {"key","min","max","typical",["unit"]}, as an array element. */
    void writeConventionItem (WireJsonWriter& w, const ConventionItem& item)
    {
        w.beginElementObject();
        w.keyString ("key", item.key);
        w.keyFiniteNumber ("min", item.min);
        w.keyFiniteNumber ("max", item.max);
        w.keyFiniteNumber ("typical", item.typical);

        if (! item.unit.empty())
            w.keyString ("unit", item.unit);

        w.endObject();
    }

    // An empty list still gives an empty array, so a reader finds the key either way.
    void writeStrings (WireJsonWriter& w, const char* name, const std::vector<std::string>& lines)
    {
        w.beginArray (name);

        for (const auto& line : lines)
            w.stringElement (line);

        w.endArray();
    }

    /** The decimals a measurement is shown with: its verdict's, else one. */
    std::int32_t displayDecimalsOf (const PackageMeasurement& m) noexcept
    {
        return m.hasVerdict ? m.verdict.decimals : 1;
    }

    // A verdict counts only together with a calibrated range. Without one the status is asked for
    // as not judged, though the decimals of the verdict still shape the display text.
    bool verdictUsable (const PackageMeasurement& m) noexcept
    {
        return m.tolerance.calibrated && m.hasVerdict;
    }

    //==============================================================================
    struct DocumentWriter
    {
        // The package, the context and the ring are borrowed and must outlive the writer, which
        // lives as a local in write for a single document.
        const EvidencePackage& package;
        const WireContext& context;
        TraceRing& ring;
        // Every section appends to this one text, so the order of calls is the order of keys in
        // the document.
        WireJsonWriter w;
        // The tallies grow while the sections are written; ok and the text are filled in by write
        // afterwards.
        WireResult result;
        // Filled by writeMeasurements, printed by writeBlockers and counted by writeCounts, so the
        // last two must run after the first.
        std::vector<std::string> notes;

        void writeAll()
        {
            // The root has no key, so it is opened in the same way as an element of an array.
            w.beginElementObject();
            w.keyText ("schema", texts::evidenceSchema);
            w.keyInteger ("schema_version", texts::evidenceSchemaVersion);
            w.keyText ("context", routeFamilyName (package.family));
            w.keyText ("intent", intentName (package.intent));
            w.keyText ("skill", skillLevelName (context.skill));
            w.keyString ("language", context.language);
            w.keyString ("route", context.route);
            w.keyString ("client_version", context.clientVersion);
            w.keyString ("session_id", context.sessionId);
            w.keyString ("genre", package.genre);
            w.keyString ("stem_type", package.stemType);
            // This is true in each document, because write turns an unsealed package away before a
            // DocumentWriter exists.
            w.keyBool ("sealed", package.sealed);

            // A request without a question leaves the key out, while the other context texts are
            // written without such a test.
            if (! context.question.empty())
                w.keyString ("question", context.question);

            writeCapture();
            writeSubjects();
            writeMixingRules();
            writeMeasurements();
            writeVectors();
            writeRelationships();
            writeReferences();
            writeReferenceComparison();
            writeReanalysis();
            writeMasteringReadiness();
            writeReadiness();
            writeBlockers();
            writeRefusals();
            writeGenreConventions();

            w.beginArray ("supporting_chips");

            for (const auto chip : context.supportingChips)
                w.integerElement (chip);

            w.endArray();
            writeCounts();
            w.endObject();
        }

        void writeCapture()
        {
            w.beginObject ("capture");
            // The id travels as text, so a reader that keeps numbers as doubles cannot round a
            // large one; such a reader loses exact integers above 2^53.
            w.keyString ("id", std::to_string (package.captureId));
            w.keyInteger ("generation", (std::int64_t) package.captureGeneration);
            // Zero stands for not set. Id and generation are written in either case, and the two
            // flags tell a reader whether they mean something.
            w.keyBool ("has_id", package.captureId != 0);
            w.keyBool ("has_generation", package.captureGeneration != 0);
            w.endObject();
        }

        void writeSubjects()
        {
            w.beginArray ("subjects");

            for (const auto& s : package.subjects)
            {
                w.beginElementObject();
                w.keyString ("key", s.key);
                w.keyText ("provenance", provenanceProseName (s.provenance));
                w.keyString ("display_name", s.displayName);
                w.keyInteger ("chip", s.chip);
                w.keyBool ("is_master", s.isMaster);
                w.keyBool ("supporting", s.supporting);
                w.keyBool ("ready", s.ready);
                writeStrings (w, "blockers", s.blockers);
                writeStrings (w, "confidence_reasons", s.confidenceReasons);
                w.keyString ("attack_provenance", s.attackProvenance);
                w.keyInteger ("attack_events_usable", s.attackEventsUsable);
                w.keyInteger ("attack_events_floor_limited", s.attackEventsFloorLimited);

                // The unfiltered list decides. If writeProductionConventions then drops every
                // value, the object still goes out with an empty array.
                if (! s.productionConventions.values.empty())
                    writeProductionConventions (s.productionConventions);

                w.endObject();
            }

            w.endArray();
        }

        void writeProductionConventions (const ProductionConventions& conventions)
        {
            w.beginObject ("production_conventions");
            w.keyString ("genre", conventions.genre);
            w.keyString ("stem_type", conventions.stemType);

            if (! conventions.donorStemType.empty())
                w.keyString ("donor_stem_type", conventions.donorStemType);

            w.keyText ("category", texts::processConventionCategory);
            w.keyText ("provenance", texts::processConventionProvenance);
            w.keyText ("_rule", texts::processConventionRule);

            // Settings the instrument has no use for are never offered.
            const auto excluded = excludedConventionPrefixes (conventions.stemType);
            w.beginArray ("values");

            for (const auto& item : conventions.values)
            {
                // Both tests drop the item without a note, and conventionValuesWritten counts just
                // those that went out. The prefixes follow the stem type of the conventions, not
                // that of a donor.
                if (startsWithAny (item.key, excluded) || ! finiteItem (item.min, item.max, item.typical))
                    continue;

                writeConventionItem (w, item);
                ++result.conventionValuesWritten;
            }

            w.endArray();
            w.endObject();
        }

        void writeMixingRules()
        {
            const auto& rules = package.mixingRules;

            // A genre or a unit alone does not open the section. The lists are tested before the
            // finite filter, so entries that all fail it leave empty arrays behind.
            if (rules.relations.empty() && rules.stemHierarchy.empty())
                return;

            w.beginObject ("mixing_rules");
            w.keyString ("genre", rules.genre);
            w.keyText ("category", texts::relationalConventionCategory);
            w.keyText ("provenance", texts::relationalConventionProvenance);
            w.keyText ("_rule", texts::relationalConventionRule);
            w.beginArray ("relations");

            for (const auto& relation : rules.relations)
            {
                if (! finiteItem (relation.min, relation.max, relation.typical))
                    continue;

                writeConventionItem (w, relation);
                ++result.relationsWritten;
            }

            w.endArray();
            w.beginArray ("stem_hierarchy_db");

            for (const auto& entry : rules.stemHierarchy)
            {
                if (! finiteItem (entry.min, entry.max, entry.typical))
                    continue;

                w.beginElementObject();
                w.keyString ("stem_type", entry.stemType);
                w.keyFiniteNumber ("min", entry.min);
                w.keyFiniteNumber ("max", entry.max);
                w.keyFiniteNumber ("typical", entry.typical);
                w.endObject();
                ++result.hierarchyEntriesWritten;
            }

            w.endArray();

            if (! rules.stemHierarchyUnit.empty())
                w.keyString ("stem_hierarchy_unit", rules.stemHierarchyUnit);

            w.endObject();
        }

        void writeTolerance (const PackageTolerance& t)
        {
            w.beginObject ("tolerance");
            w.keyBool ("calibrated", t.calibrated);

            // Without calibration the three numbers are left out entirely, so that default edges
            // such as 0 to 0 are not read as a range.
            if (t.calibrated)
            {
                w.keyNumberOrNull ("lo", t.lo);
                w.keyNumberOrNull ("hi", t.hi);
                w.keyNumberOrNull ("ideal", t.ideal);
            }

            w.keyText ("rung", toleranceRungName (t.rung));
            w.keyString ("donor", t.donor);
            w.keyString ("donor_display", t.donorDisplay);
            w.keyString ("guardrail", t.guardrail);
            w.keyNumberOrNull ("confidence", (double) t.confidence);
            // Any rung but EXACT means the range was found for something other than the exact
            // case. An uncalibrated tolerance has no range, so it does not count as borrowed.
            w.keyBool ("borrowed", t.calibrated && t.rung != ToleranceRung::EXACT);
            w.keyText ("character_policy", characterPolicyName (t.characterPolicy));
            // Written as true whatever the tolerance holds: it tells the reader to take lo and hi
            // as limits and not as a goal to aim for.
            w.keyBool ("is_envelope_not_target", true);
            w.endObject();
        }

        void writeMeasurements()
        {
            w.beginArray ("measurements");

            for (const auto& m : package.measurements)
            {
                // Converted once, so that the finite test, the value, the display text and the
                // trace record all work on the same number.
                const double v = (double) m.value;
                w.beginElementObject();
                w.keyString ("metric", m.metric);
                w.keyString ("unit", m.unit);

                if (! isFinite (v))
                {
                    // Travels as null with a note; a substitute would read as a measurement.
                    w.keyNull ("value");
                    w.keyString ("source", m.source);
                    w.keyBool ("reportable", false);
                    // Passes false instead of asking verdictUsable, so a verdict attached to a
                    // value that is not finite cannot give it a status.
                    w.keyText ("technical_status", technicalStatusName (m.verdict, false));
                    w.endObject();
                    notes.push_back (m.metric + " (" + m.source + texts::nonFiniteValueNote);
                    // Leaves out the tally and the trace but not the element, which is already in
                    // the array. Three measurements with one NaN among them give three elements
                    // and a count of 2.
                    continue;
                }

                // The decimals of the verdict make the text show the number that was judged. With
                // 2 decimals, 0.456 is judged and displayed as 0.46, while "value" carries the
                // unrounded number.
                const auto decimals = displayDecimalsOf (m);
                const auto display = formatFixed (v, decimals);

                // The dereference relies on the finite test above, so this line must stay behind
                // it. Seventeen significant digits are enough to bring a double back exactly.
                w.keyNumber ("value", *formatNumber17g (v));
                w.keyString ("display", display);
                w.keyInteger ("decimals", decimals);
                w.keyText ("decimals_from", m.hasVerdict ? texts::decimalsFromVerdict : texts::decimalsFromWireDefault);
                w.keyString ("source", m.source);
                w.keyText ("provenance", provenanceProseName (m.provenance));
                w.keyText ("basis", basisName (m.basis));
                w.keyBool ("capture_final", m.captureFinal);
                w.keyBool ("diagnostic_only", m.diagnosticOnly);
                // A measurement may be reported once its capture is final, unless it serves
                // diagnosis only. Both flags are written just before, so a reader can see which of
                // them ruled it out.
                w.keyBool ("reportable", m.captureFinal && ! m.diagnosticOnly);
                writeTolerance (m.tolerance);
                // Only the status depends on a calibrated range. Direction and zone come straight
                // from the verdict, which holds none and NONE until a judgement sets them.
                w.keyText ("technical_status", technicalStatusName (m.verdict, verdictUsable (m)));
                w.keyText ("direction", directionName (m.verdict.position));
                w.keyText ("zone", zoneName (m.verdict.zone));
                w.keyFiniteNumber ("distance_to_range", m.distanceToRange);
                w.keyFiniteNumber ("range_position", m.rangePosition);
                // This is the rounded number the range was compared with, not "value" over again.
                // A verdict that was not filled in holds 0 here.
                w.keyFiniteNumber ("displayed_value", m.verdict.value);
                w.keyBool ("creative_opportunity", m.creativeOpportunity);
                w.keyBool ("stop_pushing", m.stopPushing);
                w.endObject();
                ++result.measurementsWritten;

                // The tests run from left to right, so logPayload is called only for a traced
                // metric while the ring is enabled, and a record counts only if the call reports
                // success. It gets the same number, text and decimals as the document.
                if (ring.isEnabled() && isTracedMetric (m.metric.c_str())
                    && ring.logPayload (package.captureGeneration, package.captureId, m.source.c_str(),
                                        m.metric.c_str(), m.unit.c_str(), v, display.c_str(), decimals))
                    ++result.payloadRecordsWritten;
            }

            w.endArray();
        }

        void writeVectors()
        {
            w.beginArray ("vectors");

            for (const auto& lane : package.vectors)
            {
                EvidenceWireV1::writeVectorLane (w, lane);
                ++result.vectorsWritten;
            }

            w.endArray();
        }

        void writeRelationships()
        {
            w.beginObject ("relationships");
            // The flag picks the set of fields: true writes the masker and target fields, false
            // the level and contributor fields. It has to match the list that is passed.
            EvidenceWireV1::writeRelationship (w, "masking", package.masking, true);
            EvidenceWireV1::writeRelationship (w, "buildup", package.buildup, false);
            w.endObject();
        }

        void writeReferences()
        {
            w.beginArray ("references");

            for (const auto& reference : package.references)
            {
                w.beginElementObject();
                w.keyInteger ("ref", reference.ref);
                w.keyString ("file", reference.fileName);
                w.keyBool ("measured", reference.measured);

                // The reason belongs to an unmeasured reference alone, but the two arrays below
                // are written in both cases, so the element keeps its shape.
                if (! reference.measured)
                    w.keyString ("unmeasured_reason", reference.unmeasuredReason);

                w.beginArray ("measurements");

                for (const auto& m : reference.measurements)
                {
                    const double v = (double) m.value;

                    // Unlike a measurement of the package itself, a reference value that is not
                    // finite is dropped without a null or a note. Reference measurements do not
                    // enter measurementsWritten either.
                    if (! isFinite (v))
                        continue;

                    const auto decimals = displayDecimalsOf (m);
                    w.beginElementObject();
                    w.keyString ("metric", m.metric);
                    w.keyString ("unit", m.unit);
                    w.keyNumber ("value", *formatNumber17g (v));
                    w.keyString ("display", formatFixed (v, decimals));
                    w.keyInteger ("decimals", decimals);
                    w.keyText ("technical_status", technicalStatusName (m.verdict, verdictUsable (m)));
                    w.endObject();
                }

                w.endArray();
                w.beginArray ("vectors");

                for (const auto& lane : reference.vectors)
                {
                    EvidenceWireV1::writeVectorLane (w, lane);
                    // Lanes of references share the tally of the package's own. With 3 lanes there
                    // and 2 references of 4 lanes each, the count is 11.
                    ++result.vectorsWritten;
                }

                w.endArray();
                w.endObject();
            }

            w.endArray();
        }

        void writeReferenceComparison()
        {
            w.beginObject ("reference_comparison");
            // Requested and usable references are listed apart, so a reader can tell which fell
            // out. If 1, 2 and 3 were requested and 1 and 3 are usable, it was 2.
            w.keyBool ("requested", package.referenceComparisonRequested);
            w.beginArray ("requested_refs");

            for (const auto ref : package.requestedRefs)
                w.integerElement (ref);

            w.endArray();
            w.beginArray ("usable_refs");

            for (const auto ref : package.usableRefs)
                w.integerElement (ref);

            w.endArray();
            w.endObject();
        }

        void writeReanalysis()
        {
            // The object goes out even when no reanalysis was requested, and the first flag tells
            // a reader so.
            w.beginObject ("reanalysis");
            w.keyBool ("requested", package.reanalysisRequested);
            w.keyBool ("comparable", package.reanalysisComparable);
            w.keyString ("reason", package.reanalysisReason);
            w.keyFiniteNumber ("fingerprint_distance", (double) package.fingerprintDistance);
            w.keyBool ("same_source", package.sameSource);
            w.keyBool ("same_section", package.sameSection);
            w.keyBool ("audio_changed", package.audioChanged);
            // A fixed statement like the one in writeTolerance: a metric that moved does not show
            // what moved it.
            w.keyBool ("movement_is_not_attribution", true);
            w.beginArray ("changes");

            for (const auto& change : package.changes)
            {
                w.beginElementObject();
                w.keyString ("metric", change.metric);
                // Both words are derived from the one status of the change, so the class and the
                // detail describe the same outcome.
                w.keyText ("change_status", changeClassName (change.status));
                w.keyText ("detail", changeStatusName (change.status));
                w.keyFiniteNumber ("delta", change.delta);
                w.endObject();
            }

            w.endArray();
            w.endObject();
        }

        void writeMasteringReadiness()
        {
            // For any other family the defaults stay, so the object goes out with assessed false
            // and zero counts instead of being absent.
            ReadinessSummary summary;

            // Readiness is a statement about a master: only Mastering packages make it.
            if (package.family == RouteFamily::MASTERING)
            {
                std::vector<MetricVerdict> verdicts;

                // Only judged values of the master itself take part. A chip outside its range, or
                // a value kept for diagnosis, must not alter what is said about the master.
                for (const auto& m : package.measurements)
                    if (m.source == texts::masterKey && m.hasVerdict && ! m.diagnosticOnly)
                        verdicts.push_back (m.verdict);

                // With no verdict collected the count is 0, which summariseReadiness takes as an
                // empty set, so the data pointer may be null here.
                summary = summariseReadiness (verdicts.data(), (std::int32_t) verdicts.size());
            }

            w.beginObject ("mastering_readiness");
            w.keyBool ("assessed", summary.assessed);
            // The default readiness is NOT_READY, so the word is taken from the summary only when
            // something was judged. Otherwise a lack of data would read as a master that failed.
            w.keyText ("readiness", summary.assessed ? readinessName (summary.readiness) : texts::notAssessed);
            w.keyInteger ("calibrated_metrics", summary.calibratedMetrics);
            w.keyInteger ("out_of_spec", summary.outOfSpec);
            w.keyInteger ("creative_opportunities", summary.creativeOpportunities);
            w.endObject();
        }

        void writeReadiness()
        {
            // Not to be confused with mastering_readiness: this is the package's own flag with its
            // reasons, and it is written for every route family.
            w.beginObject ("readiness");
            w.keyBool ("ready", package.readiness.ok);
            writeStrings (w, "blockers", package.readiness.reasons);
            w.endObject();
        }

        void writeBlockers()
        {
            w.beginArray ("blockers");

            for (const auto& line : package.blockers)
                w.stringElement (line);

            // One line for each package measurement that went out as null, placed after the
            // package's own blockers.
            for (const auto& line : notes)
                w.stringElement (line);

            w.endArray();
        }

        void writeRefusals()
        {
            w.beginArray ("refusals");

            for (const auto& r : package.refusals)
            {
                w.beginElementObject();
                w.keyString ("source", r.source);
                w.keyString ("metric", r.metric);
                w.keyText ("kind", refusalKindName (r.kind));
                w.keyString ("reason", r.reason);

                // Both branches write value and display, so each refusal has the same keys.
                // Without a value the number is null, because a leftover 0 would look like
                // something that was measured.
                if (r.hasValue)
                {
                    w.keyNumberOrNull ("value", r.value);
                    w.keyString ("display", r.display);
                }
                else
                {
                    w.keyNull ("value");
                    w.keyString ("display", {});
                }

                w.keyString ("unit", r.unit);
                w.endObject();
            }

            w.endArray();
        }

        void writeGenreConventions()
        {
            const auto& conventions = package.genreConventions;

            // A rung or a family alone does not open the section; it takes notes or at least one
            // item. As in writeMixingRules, the list is tested before the finite filter.
            if (conventions.notes.empty() && conventions.items.empty())
                return;

            w.beginObject ("genre_conventions");
            w.keyText ("rung", genreConventionRungName (conventions.rung));

            if (! conventions.family.empty())
                w.keyString ("family", conventions.family);

            w.keyString ("genre", package.genre);
            w.keyString ("stem_type", package.stemType);
            // Fixed at false, so that the ranges below are not taken for findings about the audio.
            w.keyBool ("measured", false);
            w.keyText ("authority", texts::conventionAuthority);
            w.keyText ("precedence", texts::conventionPrecedence);

            if (! conventions.notes.empty())
                w.keyString ("notes", conventions.notes);

            w.beginArray ("items");

            // Items that are not finite disappear silently, and unlike the other convention
            // writers this one keeps no tally.
            for (const auto& item : conventions.items)
                if (finiteItem (item.min, item.max, item.typical))
                    writeConventionItem (w, item);

            w.endArray();
            w.endObject();
        }

        void writeCounts()
        {
            w.beginObject ("counts");
            w.keyInteger ("subjects", (std::int64_t) package.subjects.size());
            // This and the next number are tallies of what was written, while the others are taken
            // from the package or its lists. They can differ: of ten measurements with one NaN, 9
            // are reported here.
            w.keyInteger ("measurements", result.measurementsWritten);
            w.keyInteger ("vectors", result.vectorsWritten);
            w.keyInteger ("with_verdict", package.countWithVerdict());
            w.keyInteger ("out_of_spec", package.countOutOfSpec());
            w.keyInteger ("masking", (std::int64_t) package.masking.size());
            w.keyInteger ("buildup", (std::int64_t) package.buildup.size());
            w.keyInteger ("references", (std::int64_t) package.references.size());
            // Equals the length of the array from writeBlockers: 2 lines of the package and 1 note
            // give 3.
            w.keyInteger ("blockers", (std::int64_t) (package.blockers.size() + notes.size()));
            w.endObject();
        }
    };

    /** A first guess at the document's size, so that it grows once or not at all. */
    std::size_t expectedSize (const EvidencePackage& package)
    {
        std::size_t lanes = package.vectors.size();

        // Four reference measurements are weighed as one lane, with the remainder cut off. A
        // reference with 2 lanes and 10 measurements adds 2 + 10 / 4 = 4.
        for (const auto& reference : package.references)
            lanes += reference.vectors.size() + reference.measurements.size() / 4;

        // Ten measurements and two lanes with nothing else give 4096 + 6400 + 1536 = 12032.
        // Subjects, conventions and notes have no term of their own and draw on the fixed base. A
        // guess that is too low costs a reallocation, not a wrong document.
        return 4096 + package.measurements.size() * 640 + lanes * 768 + package.refusals.size() * 320
             + package.blockers.size() * 160 + (package.masking.size() + package.buildup.size()) * 512;
    }
}

//==============================================================================
WireResult EvidenceWireV1::write (const EvidencePackage& package, const WireContext& context) const
{
    // Uses the ring that traceRing returns; the other overload lets a caller hand in its own.
    return write (package, context, traceRing());
}

WireResult EvidenceWireV1::write (const EvidencePackage& package, const WireContext& context, TraceRing& ring) const
{
    WireResult refused;

    // The tests form one chain, so at most one reason is given. An unsealed package without
    // subjects is told only about the seal.
    if (! package.sealed)
        refused.refusals.emplace_back (texts::wireRefusedUnsealed);
    else if (package.subjects.empty())
        refused.refusals.emplace_back (texts::wireRefusedNoSubject);
    else if (package.intent == Intent::COMPARE_REFERENCE && package.requestedRefs.empty())
        refused.refusals.emplace_back (texts::wireRefusedNoReference);

    // Leaves before any section is written, so a refused package yields neither partial text nor
    // trace records.
    if (! refused.refusals.empty())
        return refused;

    DocumentWriter document { package, context, ring, {}, {}, {} };
    document.w.text.reserve (expectedSize (package));
    document.writeAll();
    document.result.ok = true;
    document.result.text = std::move (document.w.text);
    // A member of a local object is not moved on return by itself. Without std::move the result
    // would be copied, together with the whole text.
    return std::move (document.result);
}

//==============================================================================
void EvidenceWireV1::writeVectorLane (WireJsonWriter& w, const VectorLane& lane)
{
    // A lane goes out as arrays side by side, matched by index. The values and the judged flags
    // are written for each lane, the others only when their lists have entries.
    w.beginElementObject();
    w.keyString ("label", lane.label);
    w.keyString ("unit", lane.unit);
    w.keyString ("source", lane.source);
    w.keyText ("provenance", provenanceProseName (lane.provenance));
    w.keyText ("basis", basisName (lane.basis));

    if (! lane.normalization.empty())
        w.keyString ("normalization", lane.normalization);

    w.beginArray ("values");

    // A null holds the place of a value that cannot be written as a number. Skipping it would
    // shift the later values against the other arrays.
    for (const auto value : lane.values)
        w.numberElementOrNull ((double) value);

    w.endArray();
    w.beginArray ("lane_judged");

    // Written raw because these are JSON literals; stringElement would turn them into texts.
    for (const bool judged : lane.judged)
        w.rawElement (judged ? "true" : "false");

    w.endArray();

    // The condition list decides for both arrays, so relative levels without conditions are not
    // written.
    if (! lane.conditions.empty())
    {
        w.beginArray ("lane_condition");

        for (const auto condition : lane.conditions)
            w.stringElement (laneConditionName (condition));

        w.endArray();
        w.beginArray ("lane_relative_db");

        for (const auto db : lane.relativeDb)
            w.numberElementOrNull (db);

        w.endArray();
    }

    if (! lane.verdicts.empty())
    {
        w.beginArray ("lane_status");

        for (std::size_t i = 0; i < lane.verdicts.size(); ++i)
        {
            // The length is tested first, so no flag is read past the end. With 7 verdicts and 4
            // flags, the verdicts at index 4 to 6 are passed on as not judged.
            const bool judged = i < lane.judged.size() && lane.judged[i];
            w.stringElement (technicalStatusName (lane.verdicts[i].verdict, judged));
        }

        w.endArray();
    }

    if (! lane.tolerances.empty())
    {
        w.beginArray ("lane_tolerance");

        // A tolerance that was not found still takes its place in the array, with its rung but
        // without edges, so the entries after it keep their index.
        for (const auto& t : lane.tolerances)
        {
            w.beginElementObject();
            w.keyBool ("calibrated", t.found);

            if (t.found)
            {
                w.keyFiniteNumber ("lo", t.min);
                w.keyFiniteNumber ("hi", t.max);
            }

            w.keyText ("rung", toleranceRungName (t.rung));
            w.endObject();
        }

        w.endArray();
    }

    w.endObject();
}

void EvidenceWireV1::writeRelationship (WireJsonWriter& w, const char* name, const std::vector<RelationshipLane>& lanes,
                                        bool masking)
{
    // Opened before the loop, so an empty list gives an empty array and the key is still there.
    w.beginArray (name);

    for (const auto& lane : lanes)
    {
        w.beginElementObject();
        w.keyString ("state", lane.state);
        w.keyFiniteNumber ("band_start_hz", (double) lane.bandStartHz);
        w.keyFiniteNumber ("band_end_hz", (double) lane.bandEndHz);

        // One lane type carries the fields of both kinds. Only the half that belongs to this kind
        // is written, so unused defaults are not mistaken for results.
        if (masking)
        {
            w.keyInteger ("masker_chip", lane.maskerChip);
            w.keyInteger ("target_chip", lane.targetChip);
            w.keyFiniteNumber ("target_excitation_db", (double) lane.targetExcitationDb);
            w.keyFiniteNumber ("masking_threshold_db", (double) lane.maskingThresholdDb);
            w.keyFiniteNumber ("audibility_margin_db", (double) lane.audibilityMarginDb);
            w.keyFiniteNumber ("target_active_fraction", (double) lane.targetActiveFraction);
            w.keyFiniteNumber ("masked_fraction", (double) lane.maskedFraction);
            w.keyFiniteNumber ("required_reduction_db", (double) lane.requiredReductionDb);
            w.keyFiniteNumber ("unfixable_fraction", (double) lane.unfixableFraction);
            w.keyBool ("single_source_fix_possible", lane.singleSourceFixPossible);
            w.keyInteger ("severity", lane.severity);
        }
        else
        {
            w.keyFiniteNumber ("measured_level_db", (double) lane.measuredLevelDb);
            w.keyFiniteNumber ("genre_upper_db", (double) lane.genreUpperDb);
            w.keyFiniteNumber ("excess_db", (double) lane.excessDb);
            w.keyFiniteNumber ("median_excess_db", (double) lane.medianExcessDb);
            w.keyFiniteNumber ("peak_excess_db", (double) lane.peakExcessDb);
            w.keyFiniteNumber ("active_fraction", (double) lane.activeFraction);
            w.keyFiniteNumber ("excess_fraction", (double) lane.excessFraction);
            w.keyBool ("broad_band", lane.broadBand);
            w.keyBool ("transient_dominated", lane.transientDominated);
            w.keyFiniteNumber ("coexist_fraction", (double) lane.coexistFraction);
            w.beginArray ("contributor_chips");

            for (const auto chip : lane.contributorChips)
                w.integerElement (chip);

            w.endArray();
            w.beginArray ("contributor_overlap");

            // An overlap that cannot be written as a number stays in the array as null, so the
            // later entries do not move up.
            for (const auto overlap : lane.contributorOverlap)
                w.numberElementOrNull ((double) overlap);

            w.endArray();
        }

        // Common to both kinds, like the state and the band edges at the top, so it stands outside
        // the branch.
        w.keyFiniteNumber ("confidence", (double) lane.confidence);
        w.endObject();
    }

    w.endArray();
}

} // namespace tonvo::evidence
