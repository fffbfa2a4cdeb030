#pragma once

#include "evidence/box/BoxSource.h"

#include <cstdint>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
// The words with which the payload describes a source's confidence and attack.

/** One word per set ConfidenceReason bit, lowest bit first: "capture_truncated",
    "lra_partial_capture", "capture_under_2_seconds", "mostly_silent",
    "too_few_spectral_frames". Other bits give no word. */
std::vector<const char*> confidenceReasonNames (std::uint32_t reasonMask);

/** How the source's attack time came about, from its two attack counts and its
    ValidAttack bit: "not_carried", "below_estimator_floor", "usable_only",
    "mixed_usable_and_floor_limited", "all_events_floor_limited" or "no_events_detected". */
const char* attackProvenanceName (const BoxSource& source) noexcept;

} // namespace tonvo::evidence
