#include "evidence/box/EvidenceBox.h"

#include "evidence/box/BoxTexts.h"

#include <string>

using namespace tonvo::evidence;

namespace
{
    /** Generations print as the unsigned 32 bits they are on the wire. */
    std::string generationText (std::int32_t generation)
    {
        return std::to_string ((std::uint32_t) generation);
    }
}

bool EvidenceBox::chipGatedIn (int chipNumber) const noexcept
{
    if (! chipPresent (chipNumber))
        return false;

    const auto& chip = chips[(std::size_t) chipNumber - 1];
    return chip.transport.leaseFresh && chip.hasGeneration && capture.hasGeneration
        && chip.generation == capture.generation;
}

bool EvidenceBox::masterCurrent() const noexcept
{
    return master.provenance != Provenance::none && capture.hasGeneration && master.hasGeneration
        && master.generation == capture.generation;
}

ScalarRead EvidenceBox::masterScalar (BoxSlot slot) const
{
    const std::string key = texts::masterKey;

    if (master.provenance == Provenance::none)
        return makeScalarRefusal (slot, key, texts::noMasterIngested);

    if (! masterCurrent())
        return makeScalarRefusal (slot, key, texts::masterNotCurrent + generationText (capture.generation));

    return readSourceScalar (master, slot, key);
}

ScalarRead EvidenceBox::chipScalar (int chipNumber, BoxSlot slot) const
{
    const auto number = std::to_string (chipNumber);
    const auto key = texts::chipKeyPrefix + number;
    const auto chip = texts::chipWord + number;

    if (! chipPresent (chipNumber))
        return makeScalarRefusal (slot, key, chip + texts::chipNotInBox);

    const auto& source = chips[(std::size_t) chipNumber - 1];

    if (! source.transport.leaseFresh)
        return makeScalarRefusal (slot, key, chip + texts::chipLeaseNotFreshScalar);

    if (! chipGatedIn (chipNumber))
        return makeScalarRefusal (slot, key, chip + texts::chipGenerationWord + generationText (source.generation)
                                                 + texts::doesNotMatchCaptureGeneration + generationText (capture.generation));

    return readSourceScalar (source, slot, key);
}
