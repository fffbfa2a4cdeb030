#pragma once

#include "evidence/routing/EvidenceRoute.h"

#include <cstdint>
#include <string>

namespace tonvo::evidence
{

//==============================================================================
/** The identity an answer is bound to: what its request was about, fixed when the
    request was built and carried by the chat until the answer arrives. An answer is
    never bound by anything read out of its text. */
struct ResponseBinding
{
    RouteFamily family = RouteFamily::STEM;
    Intent intent = Intent::ANALYZE;
    /** "master", "chip:<N>", or empty when the request has no subject. */
    std::string subjectKey;
    /** The chip 1..32; 0 for none. */
    std::int32_t chip = 0;
    /** The display name of the package subject the key names. */
    std::string displayName;
    /** The capture answered. */
    std::uint32_t captureGeneration = 0;
    std::uint64_t captureId = 0;
    /** routeName of the planned route. */
    std::string routeName;
};

} // namespace tonvo::evidence
