#pragma once

namespace tonvo::evidence::texts
{

//==============================================================================
// The evidence session's and the answer renderer's own lines, side by side.

/** Before each seal violation of the request's box. */
inline constexpr const char* boxSealViolationPrefix = "box seal violation: ";

/** After the key of a declared chip the box holds nothing of. */
inline constexpr const char* declaredButAbsent =
    ": declared by this request, but the box holds no snapshot for it. This is not recorded as a refusal -- an expected "
    "producer that did not reach its consumer is the defect, not an explanation for one.";

/** The renderer's refusals. */
inline constexpr const char* rendererUnidentifiedAnswer =
    "RendererV2 refused an unidentified response. The binding carries no subject, and there is deliberately no path "
    "here that recovers one from the response text -- reading a channel name out of prose, or falling back to 'the "
    "next unused active slot', is how a section binds to the wrong Reader.";
inline constexpr const char* rendererUnidentifiedBlocked =
    "RendererV2 refused to file a blocked response with no subject identity.";

} // namespace tonvo::evidence::texts
