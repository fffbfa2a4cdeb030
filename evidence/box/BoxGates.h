#pragma once

#include "evidence/box/BoxRelationships.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** The verdict of a source or route gate: ok exactly when no check failed, otherwise
    one fixed line per failed check, in the order the checks ran. */
struct GateResult
{
    /** No check failed. */
    bool ok = true;
    /** One line per failed check. */
    std::vector<std::string> reasons;

    /** Adds a failed check. */
    void refuse (std::string reason)
    {
        reasons.push_back (std::move (reason));
        ok = false;
    }
};

/** Whether the box's masking events may be evidence. The event references point into
    the box: valid only while that box lives unchanged, so callers copy out at once. */
struct MaskingGate
{
    /** The events may be used as evidence. */
    bool usable = false;
    /** The box's events in box order (a chip's only, for a chip gate); empty when not usable. */
    std::vector<std::reference_wrapper<const analyzer::MaskingEvent>> events;
    /** The calibration the events were computed with, in every outcome. */
    analyzer::MaskingParams calibration;
    /** The refusal line; empty when usable. */
    std::string reason;
};

/** Whether the box's buildup events may be evidence. The event references point into
    the box, as for MaskingGate. */
struct BuildupGate
{
    /** The events may be used as evidence (an empty list included: it is a finding). */
    bool usable = false;
    /** The box's events in box order; empty when not usable. */
    std::vector<std::reference_wrapper<const analyzer::BuildupEvent>> events;
    /** The calibration the events were computed with, in every outcome. */
    analyzer::BuildupParams calibration;
    /** The genre's upper limit per ERB band, in every outcome. */
    std::array<float, 34> genreUpperEnvelope {};
    /** The envelope was recorded. */
    bool envelopeRecorded = false;
    /** The refusal line; empty when usable. */
    std::string reason;
};

/** The box's own account of what must not be taken as evidence, for the payload. */
struct BoxWarnings
{
    /** The warning lines, in audit order. */
    std::vector<std::string> warnings;
    /** A copy of the box's seal violations. */
    std::vector<std::string> sealViolations;
};

/** How one audited source is labelled and whether its generation is the box's. */
struct BoxSourceSummary
{
    /** The source key, or "(unnamed)". */
    std::string label;
    /** The source's generation could be compared with the box's. */
    bool generationCompared = false;
    /** The comparison held; true whenever none was made. */
    bool generationMatches = true;
};

} // namespace tonvo::evidence
