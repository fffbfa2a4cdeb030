/*
 * Gates a stored vector before it may serve as evidence. readSourceVector tests present, valid and
 * basis in that order, and the first test that fails supplies the one refusal line. The values are
 * copied only when all three pass, so a refused read leaves them at 0.
 */
#include "evidence/box/SourceVectorRead.h"

#include "evidence/box/BoxFieldCatalogue.h"

namespace tonvo::evidence
{

template <std::size_t N>
VectorRead<N> readSourceVector (const BoxVector<N>& vector, const std::string& sourceKey,
                                const std::string& fieldName, const std::string& unit)
{
    VectorRead<N> read;
    read.source = sourceKey;
    read.field = fieldName;
    read.unit = unit;
    read.provenance = vector.provenance;
    read.basis = vector.basis;

    // Presence comes first because an absent vector may also be marked invalid, and would then be
    // reported as not asserted instead of not carried.
    if (! vector.present)
        read.reason = fieldName + texts::vectorNotCarried;
    else if (! vector.valid)
        read.reason = fieldName + texts::vectorNotAsserted;
    else if (vector.basis != Basis::captureWindow)
        read.reason = fieldName + texts::scopeIs + basisProseName (vector.basis) + texts::notACaptureStatistic;
    else
    {
        read.ok = true;
        read.values = vector.values;
    }

    return read;
}

// The template's body is visible only here, so a vector of another size needs its own
// instantiation in this list, or its callers will not link.
template VectorRead<analyzer::CorrelationBands::numBands> readSourceVector (const BoxVector<analyzer::CorrelationBands::numBands>&, const std::string&, const std::string&, const std::string&);
template VectorRead<analyzer::NamedBands::numBands> readSourceVector (const BoxVector<analyzer::NamedBands::numBands>&, const std::string&, const std::string&, const std::string&);
template VectorRead<analyzer::FingerprintBands::numBands> readSourceVector (const BoxVector<analyzer::FingerprintBands::numBands>&, const std::string&, const std::string&, const std::string&);
template VectorRead<analyzer::ErbBands::numBands> readSourceVector (const BoxVector<analyzer::ErbBands::numBands>&, const std::string&, const std::string&, const std::string&);

} // namespace tonvo::evidence
