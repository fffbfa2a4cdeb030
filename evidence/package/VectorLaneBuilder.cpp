/*
 * Fills a package with the vector lanes of one subject, in the order the add methods are called.
 * Each method opens its lane through startLane, which either copies the read or records why it was
 * refused. Judging then appends to lists that run parallel to the values, so entry i of each list
 * belongs to value i. The finished lane is moved into the package, while blockers go there
 * directly along the way.
 */
#include "evidence/package/VectorLaneBuilder.h"

#include "evidence/package/AssemblyTexts.h"
#include "evidence/verdicts/Vocabulary.h"

namespace tonvo::evidence
{

// On false the blocker is already recorded and the lane untouched, so the caller just returns
// without adding it.
template <std::size_t N>
bool VectorLaneBuilder::startLane (const std::string& label, const VectorRead<N>& read, VectorLane& lane)
{
    if (! read.ok)
    {
        appendLabelledLine (package.blockers, label, read.reason);
        return false;
    }

    lane.label = label;
    lane.unit = read.unit;
    lane.source = read.source;
    lane.provenance = read.provenance;
    lane.basis = read.basis;
    lane.values.assign (read.values.begin(), read.values.end());
    return true;
}

void VectorLaneBuilder::addBandLane (const std::string& label, const VectorRead<analyzer::NamedBands::numBands>& read, int mode)
{
    VectorLane lane;

    if (! startLane (label, read, lane))
        return;

    // When this does not hold, the lane is still added, but with empty tolerances, judged and
    // verdicts lists. Readers must not index those by the number of values.
    if (mode == judgedBandLane && canJudge())
    {
        lane.normalization = texts::bandRelativeNormalization;

        // The null check comes before the key becomes a std::string, which cannot be built from a
        // null pointer. The first index without a key ends judging.
        for (int i = 0; i < (int) lane.values.size() && bandKey (i) != nullptr; ++i)
        {
            const std::string key = bandKey (i);
            const ToleranceQuery query { package.genre, subject.stemType, key };
            const auto answer = provider.tolerance (query);
            lane.tolerances.push_back (answer);

            // The band is passed on even when no range was found, with found telling judgeBandLane
            // so. The verdict's relativeDb is therefore stored for unjudged elements too.
            const ToleranceBand band { answer.min, answer.max, answer.found, answer.policy };
            const auto decimals = provider.decimals (query);
            auto verdict = judgeBandLane (key, (double) lane.values[(std::size_t) i], band, decimals, bandRegionOf (i));
            const bool judged = answer.found && verdict.verdict.measured;

            // An element gets at most one blocker here. Without a range, only the missing range is
            // reported, even if the share could not be measured either.
            if (answer.found && ! verdict.relativeDbValid)
                appendLabelledLine (package.blockers, key, texts::bandNoMeasurableShare);
            else if (! answer.found)
                appendLabelledLine (package.blockers, key, texts::bandNoCalibratedRange);

            lane.judged.push_back (judged);
            lane.conditions.push_back (judged ? verdict.condition : LaneCondition::NONE);
            lane.relativeDb.push_back (verdict.relativeDb);
            // Moved last, because the pushes above still read the verdict.
            lane.verdicts.push_back (std::move (verdict));
        }
    }

    package.vectors.push_back (std::move (lane));
}

void VectorLaneBuilder::addCorrelationLane (const std::string& label, const VectorRead<analyzer::CorrelationBands::numBands>& read)
{
    VectorLane lane;

    if (! startLane (label, read, lane))
        return;

    if (canJudge())
    {
        for (int i = 0; i < (int) lane.values.size() && correlationBandKey (i) != nullptr; ++i)
        {
            const std::string key = correlationBandKey (i);
            const ToleranceQuery query { package.genre, subject.stemType, key };
            const auto answer = provider.tolerance (query);
            lane.tolerances.push_back (answer);

            // Without a range this element is stored with only its band name set, which keeps the
            // lists aligned.
            BandVerdict element;
            element.band = key;
            bool judged = false;

            if (answer.found)
            {
                element.verdict = judgeMetric (key, (double) lane.values[(std::size_t) i], true,
                                               { answer.min, answer.max, true, answer.policy }, provider.decimals (query));
                // A correlation that is not a number (a Reader can publish one) has no
                // position: it is carried, never reported as judged.
                judged = element.verdict.measured;
            }
            else
            {
                appendLabelledLine (package.blockers, key, texts::correlationNoCalibratedRange);
            }

            lane.verdicts.push_back (std::move (element));
            lane.judged.push_back (judged);
        }
    }

    package.vectors.push_back (std::move (lane));
}

void VectorLaneBuilder::addErbLane (const std::string& label, const VectorRead<analyzer::ErbBands::numBands>& read)
{
    VectorLane lane;

    if (startLane (label, read, lane))
        package.vectors.push_back (std::move (lane));
}

// reanalysisSideOf finds the fingerprint by its lane label, so a later comparison sees these
// values only if the label passed here is the one it looks up.
void VectorLaneBuilder::addFingerprintLane (const std::string& label, const VectorRead<analyzer::FingerprintBands::numBands>& read)
{
    VectorLane lane;

    if (startLane (label, read, lane))
        package.vectors.push_back (std::move (lane));
}

} // namespace tonvo::evidence
