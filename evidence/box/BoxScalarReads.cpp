/*
 * Decides whether one scalar of the master, a chip or a reference may be quoted, and returns
 * either the number or a refusal with its reason. Each read tests the source's conditions from the
 * most basic to the most specific, and the first failure supplies the reason. Only a source that
 * passes them reaches readSourceScalar, which handles the slot itself. Master and chip reads are
 * tied to the capture generation, while reference reads are not.
 */
#include "evidence/box/EvidenceBox.h"

#include "evidence/box/BoxTexts.h"
#include "evidence/box/GenerationText.h"

#include <string>

namespace tonvo::evidence
{

using namespace tonvo::evidence;

bool EvidenceBox::chipGatedIn (int chipNumber) const noexcept
{
    if (! chipPresent (chipNumber))
        return false;

    // chipPresent has to run first: chip 1 is element 0, and a number of 0 would wrap to a huge
    // index here.
    const auto& chip = chips[(std::size_t) chipNumber - 1];
    // Both flags are needed because generation 0 means none was recorded; without them, two unset
    // generations would compare equal and pass.
    return chip.transport.leaseFresh && chip.hasGeneration && capture.hasGeneration
        && chip.generation == capture.generation;
}

bool EvidenceBox::masterCurrent() const noexcept
{
    return master.provenance != Provenance::none && capture.hasGeneration && master.hasGeneration
        && master.generation == capture.generation;
}

bool EvidenceBox::relationshipsCurrent() const noexcept
{
    return relationships.hasGeneration && capture.hasGeneration && relationships.generation == capture.generation;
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

    // chipGatedIn repeats this test, but checking it here first lets the refusal name the lease,
    // so what fails below is a generation problem: a mismatch such as 5 against 7, or one not
    // recorded.
    if (! source.transport.leaseFresh)
        return makeScalarRefusal (slot, key, chip + texts::chipLeaseNotFreshScalar);

    if (! chipGatedIn (chipNumber))
        return makeScalarRefusal (slot, key, chip + texts::chipGenerationWord + generationText (source.generation)
                                                 + texts::doesNotMatchCaptureGeneration + generationText (capture.generation));

    return readSourceScalar (source, slot, key);
}

ScalarRead EvidenceBox::referenceScalar (int referenceNumber, BoxSlot slot) const
{
    const auto number = std::to_string (referenceNumber);
    const auto key = texts::referenceKeyPrefix + number;

    if (! referenceLoaded (referenceNumber))
        return makeScalarRefusal (slot, key, texts::referenceWord + number + texts::referenceNotLoaded);

    const auto& ref = reference (referenceNumber);

    if (! ref.measured)
        return makeScalarRefusal (slot, key, texts::referenceWord + number + texts::referenceNotMeasuredWithReason
                                                 + ref.source.unmeasuredReason);

    return readSourceScalar (ref.source, slot, key);
}

ScalarRead EvidenceBox::chipScalarWithDiagnostics (int chipNumber, BoxSlot slot) const
{
    auto read = chipScalar (chipNumber, slot);

    // The slot range test guards the array access below, and the gate test keeps a stale chip's
    // refusal from being overturned.
    if (read.ok || ! chipGatedIn (chipNumber) || slot < 0 || slot >= boxSlotCount)
        return read;

    const auto& scalar = chip (chipNumber).scalars[(std::size_t) slot];

    if (scalar.present && scalar.valid && scalar.tier == Tier::diagnostic && scalar.basis == Basis::captureWindow)
    {
        // Only these three fields change; the rest of the read stays as chipScalar filled it.
        read.ok = true;
        read.value = scalar.value;
        read.reason.clear();
    }

    return read;
}

} // namespace tonvo::evidence
