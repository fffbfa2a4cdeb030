#pragma once

#include <cstddef>
#include <cstdint>

namespace tonvo::evidence
{

/** The built-in tolerance document in its stored form, generated at build time from
    evidence/tolerances/tolerances.json by tonvo_pack_tolerances. */
extern const std::uint8_t builtInToleranceDocument[];

/** Its size in bytes. */
extern const std::size_t builtInToleranceDocumentSize;

} // namespace tonvo::evidence
