#pragma once

#include "evidence/package/EvidencePackage.h"
#include "evidence/wire/EvidenceWireV1.h"

#include <string>

namespace tonvo::test
{

//==============================================================================
// Packages written by hand for the evidence document's tests: exactly the fields a
// case needs, so a golden text can be read off the fixture.

/** A measurement of the master read as evidence, without a tolerance or verdict. */
inline evidence::PackageMeasurement masterMeasurement (evidence::BoxSlot slot, const std::string& metric, const std::string& unit, float value)
{
    evidence::PackageMeasurement m;
    m.slot = (std::uint32_t) slot;
    m.metric = metric;
    m.unit = unit;
    m.value = value;
    m.source = "master";
    m.provenance = evidence::Provenance::masterCoreV2;
    m.basis = evidence::Basis::captureWindow;
    m.captureFinal = true;
    return m;
}

/** The measurement judged as the assembler judges it: range, verdict and copied fields. */
inline evidence::PackageMeasurement judged (evidence::PackageMeasurement m, double lo, double hi, double ideal, int decimals,
                                            evidence::CharacterPolicy policy = evidence::CharacterPolicy::ENVELOPE_ONLY)
{
    m.tolerance.calibrated = true;
    m.tolerance.lo = lo;
    m.tolerance.hi = hi;
    m.tolerance.ideal = ideal;
    m.tolerance.rung = evidence::ToleranceRung::EXACT;
    m.tolerance.confidence = 1.0f;
    m.tolerance.characterPolicy = policy;
    m.verdict = evidence::judgeMetric (m.metric, (double) m.value, true, { lo, hi, true, policy }, decimals);
    m.hasVerdict = true;
    m.inSpec = m.verdict.position == evidence::MetricVerdict::Position::inside;
    m.outOfSpec = m.verdict.position == evidence::MetricVerdict::Position::below || m.verdict.position == evidence::MetricVerdict::Position::above;
    m.distanceToRange = m.verdict.distanceToRange;
    m.rangePosition = m.verdict.rangePosition;
    m.creativeOpportunity = m.verdict.creativeOpportunity;
    m.stopPushing = m.verdict.stopPushing;
    return m;
}

/** A sealed Mastering package of capture 70, generation 7, with the master as its subject. */
inline evidence::EvidencePackage masterPackage()
{
    evidence::EvidencePackage p;
    p.family = evidence::RouteFamily::MASTERING;
    p.intent = evidence::Intent::ANALYZE;
    p.genre = "Pop";
    p.stemType = "master";
    p.captureId = 70;
    p.captureGeneration = 7;

    evidence::PackageSubject master;
    master.key = "master";
    master.provenance = evidence::Provenance::masterCoreV2;
    master.displayName = "Master";
    master.isMaster = true;
    master.ready = true;
    p.subjects.push_back (master);
    p.readiness = { true, {} };
    p.sealed = true;
    return p;
}

/** The text between the first occurrence of `head` and the matching end of the JSON
    value that starts right after it (brackets counted outside strings). */
inline std::string jsonValueAfter (const std::string& json, const std::string& head)
{
    const auto start = json.find (head);

    if (start == std::string::npos)
        return {};

    const auto from = start + head.size();
    int depth = 0;
    bool inString = false;

    for (auto i = from; i < json.size(); ++i)
    {
        const char c = json[i];

        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '{' || c == '[')
        {
            ++depth;
        }
        else if (c == '}' || c == ']')
        {
            if (--depth == 0)
                return json.substr (from, i + 1 - from);
        }
    }

    return {};
}

} // namespace tonvo::test
