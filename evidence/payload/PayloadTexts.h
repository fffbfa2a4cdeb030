#pragma once

namespace tonvo::evidence::texts
{

//==============================================================================
// The fixed words and lines of the box payload snapshot, side by side.

/** The side of the payload and of each of its sources. */
inline constexpr const char* boxSide = "box";

/** Readiness blockers; "reference " and "chip " + n come first where a number leads. */
inline constexpr const char* referenceNotReady = " is not loaded and measured";
inline constexpr const char* masterNotReady =
    "the master is not present, or its capture is not the one this box is answering for";
inline constexpr const char* chipNotReady =
    " is absent, its ownership lease is stale, or it belongs to a different analysis run";

/** Refusals of the seal, in the order they are tested. */
inline constexpr const char* sealNoAnalysisRun =
    "the box carries no analysis run, so this is not a snapshot of a capture and must not be sent";
inline constexpr const char* sealViolationsHead = "the box recorded ";
inline constexpr const char* sealViolationsTail =
    " ingest attempt(s) after it was sealed; the payload would look complete and would not be";
inline constexpr const char* sealNoSource = "the box holds no source for this analysis run";
inline constexpr const char* sealCompletenessMismatch =
    "the snapshot's completeness declaration does not match what it contains; refusing rather than sending a "
    "payload that misdescribes itself";

} // namespace tonvo::evidence::texts
