#include "evidence/box/SourceScalarRead.h"

#include "evidence/box/BoxFieldCatalogue.h"

namespace tonvo::evidence
{

ScalarRead makeScalarRefusal (BoxSlot slot, const std::string& sourceKey, const std::string& reason)
{
    ScalarRead read;
    read.field = slot;
    read.unit = slotUnit (slot);
    read.source = sourceKey;
    read.reason = reason;
    return read;
}

ScalarRead readSourceScalar (const BoxSource& source, BoxSlot slot, const std::string& sourceKey)
{
    // A slot number outside the table has no stored scalar: refused, never read past it.
    if (slot < 0 || slot >= boxSlotCount)
        return makeScalarRefusal (slot, sourceKey, std::string (slotName (slot)) + texts::scalarNotCarriedBy
                                                       + provenanceProseName (source.provenance));

    const auto& scalar = source.scalars[(std::size_t) slot];
    const std::string name = slotName (slot);

    ScalarRead read;
    read.field = slot;
    read.unit = slotUnit (slot);
    read.source = sourceKey;
    read.provenance = scalar.provenance;

    // Not carried names the source's origin: a cleared slot has none of its own.
    if (! scalar.present)
        read.reason = name + texts::scalarNotCarriedBy + provenanceProseName (source.provenance);
    else if (! scalar.valid)
        read.reason = name + texts::scalarNotAsserted;
    else if (scalar.tier == Tier::diagnostic)
        read.reason = name + texts::scalarDiagnostic;
    else if (scalar.basis != Basis::captureWindow)
        read.reason = name + texts::scopeIs + basisProseName (scalar.basis) + texts::notACaptureStatistic;
    else
    {
        read.ok = true;
        read.value = scalar.value;
    }

    return read;
}

} // namespace tonvo::evidence
