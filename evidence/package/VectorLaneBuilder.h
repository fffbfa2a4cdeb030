#pragma once

#include "analyzer/spectral/ErbBands.h"
#include "evidence/box/SourceVectorRead.h"
#include "evidence/package/EvidencePackage.h"
#include "evidence/tolerances/ToleranceProvider.h"

#include <string>

namespace tonvo::evidence
{

//==============================================================================
/**
    Turns one gated vector read of a subject into one lane of a package, or into one
    blocker "<label>: <read reason>" when the read was refused. Band fractions and band
    correlations are judged per element when the package has a genre and the subject a
    stem type; an element without a range, or a band without a share, is left unjudged
    with a blocker of its own. Band levels, ERB levels and fingerprints are carried.

    A short-lived worker of the package assembly: it owns nothing and holds the package,
    the subject and the tolerance provider for one subject's lanes. Message thread.
*/
class VectorLaneBuilder
{
public:
    /** The lane mode that judges a band lane; any other value carries it. */
    static constexpr int judgedBandLane = 2;

    VectorLaneBuilder (EvidencePackage& packageToFill, const SubjectRef& subjectOfLanes,
                       const IToleranceProvider& tolerances) noexcept
        : package (packageToFill), subject (subjectOfLanes), provider (tolerances)
    {
    }

    /** A 7-band lane, judged per band in mode 2. */
    void addBandLane (const std::string& label, const VectorRead<analyzer::NamedBands::numBands>& read, int mode);

    /** A 4-band correlation lane, judged per band when genre and stem type are known. */
    void addCorrelationLane (const std::string& label, const VectorRead<analyzer::CorrelationBands::numBands>& read);

    /** A carried lane of the 34 ERB band levels. */
    void addErbLane (const std::string& label, const VectorRead<analyzer::ErbBands::numBands>& read);

    /** A carried lane of the 16 fingerprint values. */
    void addFingerprintLane (const std::string& label, const VectorRead<analyzer::FingerprintBands::numBands>& read);

private:
    template <std::size_t N>
    bool startLane (const std::string& label, const VectorRead<N>& read, VectorLane& lane);

    bool canJudge() const noexcept { return ! package.genre.empty() && ! subject.stemType.empty(); }

    EvidencePackage& package;
    const SubjectRef& subject;
    const IToleranceProvider& provider;
};

} // namespace tonvo::evidence
