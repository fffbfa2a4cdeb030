/*
 * Builds the package for a subject that is captured again and states what changed since its
 * previous package. The fresh package is assembled first, then both packages are reduced to
 * snapshots and handed to compareCaptures. Only when that finds them comparable are the verdicts
 * paired slot by slot into changes. A refused comparison still returns the fresh measurements,
 * with the reason and a blocker added.
 */
#include "evidence/package/AssemblyTexts.h"
#include "evidence/package/EvidenceAssembler.h"

#include <algorithm>
#include <string>

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::SourceKind;

namespace tonvo::evidence
{

namespace
{
    // Serves the checks that fail before compareCaptures has run, so sameSource, audioChanged and
    // the other comparison results stay as assemble() left them.
    void markNotComparable (EvidencePackage& package, const std::string& reason)
    {
        package.reanalysisComparable = false;
        package.reanalysisReason = reason;
        appendLabelledLine (package.blockers, texts::reanalysisLabel, texts::capturesNotComparable + reason);
    }
}

// Unlike assembleReanalysis, this leaves reanalysisRequested alone and adds no blocker.
EvidencePackage EvidenceAssembler::assembleUncompared (const AssemblyRequest& request, const std::string& reason) const
{
    // Nothing was compared, so the package is the plain one; only the reason says why
    // the comparison the question asked for is missing.
    auto package = assemble (request);
    package.reanalysisReason = reason;
    package.sealed = true;
    return package;
}

// Both sides of a comparison pass through here, so they are rebuilt by the same rules. Snapshot
// fields not set below keep their defaults.
MeasurementCoreV2::Snapshot reanalysisSideOf (const EvidencePackage& package)
{
    MeasurementCoreV2::Snapshot side;

    // front() needs at least one subject; without one, the default snapshot is returned.
    if (package.subjects.empty())
        return side;

    const auto& subject = package.subjects.front();
    const auto& key = subject.key;

    // The master flag wins over the chip number. A subject that is not the master and has chip 0
    // counts as an offline buffer.
    side.identity.sourceKind = (std::uint8_t) (subject.isMaster ? SourceKind::masterBus
                                               : subject.chip > 0 ? SourceKind::readerSlot
                                                                  : SourceKind::offlineBuffer);
    side.identity.sourceId = key;

    // A measurement the package lacks leaves the snapshot's default in place; the same holds for
    // the three below.
    if (const auto* m = package.findMeasurement (slotSampleRate, key))
        side.sampleRate = (double) m->value;

    if (const auto* m = package.findMeasurement (slotDurationSec, key))
        side.durationSec = m->value;

    if (const auto* m = package.findMeasurement (slotActiveRmsDb, key))
        side.activeRmsDb = m->value;

    if (const auto* m = package.findMeasurement (slotStereoWidth, key))
        side.stereoWidth = m->value;

    // The copy stops at the shorter of the two sizes: a short lane leaves the remaining elements
    // at their defaults, and a long one is cut off.
    if (const auto* lane = package.findVectorLane (key, texts::signalFingerprintLabel))
        std::copy_n (lane->values.begin(), std::min (lane->values.size(), side.signalFingerprint.size()),
                     side.signalFingerprint.begin());

    return side;
}

EvidencePackage EvidenceAssembler::assembleReanalysis (const AssemblyRequest& request,
                                                       const EvidencePackage& previous) const
{
    auto package = assemble (request);
    package.reanalysisRequested = true;

    if (package.family != RouteFamily::STEM && package.family != RouteFamily::MASTERING)
    {
        markNotComparable (package, texts::reanalysisFamilyHead + std::string (routeFamilyDisplayName (package.family))
                                        + texts::reanalysisFamilyTail);
    }
    else if (previous.subjects.size() != 1 || package.subjects.size() != 1)
    {
        // The code below relies on one subject per side, both for front() and for pairing
        // measurements by slot alone. With 1 previous and 2 current subjects, the reason quotes 1
        // and then 2.
        markNotComparable (package, texts::expectedOneSubjectHead + std::to_string (previous.subjects.size())
                                        + texts::expectedOneSubjectMiddle + std::to_string (package.subjects.size()));
    }
    else
    {
        const auto comparison = compareCaptures (reanalysisSideOf (previous), reanalysisSideOf (package));
        package.reanalysisComparable = comparison.comparable;
        package.reanalysisReason = comparison.reason;
        package.sameSource = comparison.sameSource;
        package.sameSection = comparison.sameSection;
        package.audioChanged = comparison.audioChanged;
        package.fingerprintDistance = comparison.fingerprintDistance;

        if (comparison.comparable)
        {
            // Earlier measurements are looked up under the earlier package's own subject key, not
            // the current one.
            const auto& previousKey = previous.subjects.front().key;

            // Threshold 0: only an identical rounded value in the same position is unchanged.
            for (const auto& current : package.measurements)
            {
                if (! current.hasVerdict)
                    continue;

                // A change needs a verdict on both sides. A slot that is new, or was not judged
                // last time, adds no change and no blocker.
                const auto* before = previous.findMeasurement (current.slot, previousKey);

                if (before != nullptr && before->hasVerdict)
                    package.changes.push_back (metricChange (before->verdict, current.verdict, 0.0));
            }
        }
        else
        {
            // The reason was already copied from the comparison above, so only the blocker is
            // still to be added.
            appendLabelledLine (package.blockers, texts::reanalysisLabel, texts::capturesNotComparable + comparison.reason);
        }
    }

    package.sealed = true;
    return package;
}

} // namespace tonvo::evidence
