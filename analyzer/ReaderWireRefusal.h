#pragma once

#include "analyzer/ReaderWireSnapshot.h"

#include <cstdint>

namespace tonvo::analyzer
{

//==============================================================================
/** What refuseNonFiniteValues took out of a summary copy. */
struct NonFiniteRefusal
{
    int refusedValues = 0;            ///< floats that were not finite
    std::uint64_t clearedBits = 0;    ///< ValidityBit bits cleared for them

    bool any() const noexcept   { return refusedValues > 0; }
};

/** A summary copied from another process is untrusted: a damaged or hostile writer of
    the shared block can put NaN or infinity in any float. Each such value becomes its
    field's default (the value of a slot that never measured it), the validity bit of
    its measurement is cleared, and the ERB levels are marked not measured, so that no
    record built from the copy carries a value that is not finite. */
NonFiniteRefusal refuseNonFiniteValues (ReaderWireSnapshot& summary) noexcept;

} // namespace tonvo::analyzer
