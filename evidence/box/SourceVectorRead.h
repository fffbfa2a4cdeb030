#pragma once

#include "evidence/box/BoxSource.h"
#include "evidence/box/BoxTexts.h"

#include <array>
#include <cstddef>
#include <string>

namespace tonvo::evidence
{

//==============================================================================
/** The result of a gated vector read of N values: the values when they may serve as
    evidence about the box's capture, else the one line saying why not. */
template <std::size_t N>
struct VectorRead
{
    /** The values may be used as evidence. */
    bool ok = false;
    /** The vector's values when ok; all 0 otherwise. */
    std::array<float, N> values {};
    /** Unit text of the values. */
    std::string unit = tonvo::evidence::texts::unknownUnit;
    /** The vector's provenance once it was read; none when a source condition refused. */
    Provenance provenance = Provenance::none;
    /** The vector's basis once it was read; unknown when a source condition refused. */
    Basis basis = Basis::unknown;
    /** The source key ("master", "chip:" + n, "ref:" + n). */
    std::string source;
    /** The field name. */
    std::string field;
    /** The refusal line; empty when ok. */
    std::string reason;
};

/** Reads one stored vector of a source, after the caller's own source gates: ok only
    when it is present, asserted valid and a statistic over the capture window. Copies
    the key, name, unit, provenance and basis into the result in every case. Checks no
    range of the values and changes nothing. */
template <std::size_t N>
VectorRead<N> readSourceVector (const BoxVector<N>& vector, const std::string& sourceKey,
                                const std::string& fieldName, const std::string& unit);

extern template VectorRead<4>  readSourceVector (const BoxVector<4>&,  const std::string&, const std::string&, const std::string&);
extern template VectorRead<7>  readSourceVector (const BoxVector<7>&,  const std::string&, const std::string&, const std::string&);
extern template VectorRead<16> readSourceVector (const BoxVector<16>&, const std::string&, const std::string&, const std::string&);
extern template VectorRead<34> readSourceVector (const BoxVector<34>&, const std::string&, const std::string&, const std::string&);

} // namespace tonvo::evidence
