/*
 * Decides whether the master, a chip, a reference or the relationships in an evidence box may be
 * used, and puts the reason for each refusal into words. The gates are const, read the box's
 * current members and cache nothing, so a result describes the box only as it stood at the call.
 * They build on one another: gateFullMix counts chips through gateChip and then consults
 * gateMasking and gateBuildup, while gateChipMasking narrows the result of gateMasking to one
 * chip. Both relationship gates leave the wording of a missing or outdated family to
 * relationshipGenerationProblem.
 */
#include "evidence/box/EvidenceBox.h"

#include "evidence/box/BoxTexts.h"
#include "evidence/box/GenerationText.h"

#include <string>

namespace tonvo::evidence
{

using namespace tonvo::evidence;

namespace
{
    // Chip and reference numbers start at 1 while the arrays start at 0, so these range checks
    // must come before each subtraction of 1.
    bool isChipNumber (int n) noexcept      { return n >= 1 && n <= EvidenceBox::chipCount; }
    bool isReferenceNumber (int n) noexcept { return n >= 1 && n <= EvidenceBox::referenceCount; }

    std::string chipText (int n)      { return texts::chipWord + std::to_string (n); }
    std::string referenceText (int n) { return texts::referenceWord + std::to_string (n); }
}

//==============================================================================
std::vector<int> EvidenceBox::presentChips() const
{
    std::vector<int> numbers;

    // Counting upwards fixes the result's order: ascending numbers, each at most once.
    for (int n = 1; n <= chipCount; ++n)
        if (chipPresent (n))
            numbers.push_back (n);

    return numbers;
}

const BoxSource& EvidenceBox::chip (int chipNumber) const noexcept
{
    // The function returns a reference, so the fallback needs static lifetime; a local object
    // would dangle. Chip 0 or chipCount + 1 yields this default-constructed source.
    static const BoxSource empty;
    return isChipNumber (chipNumber) ? chips[(std::size_t) chipNumber - 1] : empty;
}

const BoxReference& EvidenceBox::reference (int referenceNumber) const noexcept
{
    static const BoxReference empty;
    return isReferenceNumber (referenceNumber) ? references[(std::size_t) referenceNumber - 1] : empty;
}

bool EvidenceBox::referenceLoaded (int referenceNumber) const noexcept
{
    // The range check must stay on the left of &&: for number 0 the unsigned subtraction would
    // wrap to a huge index.
    return isReferenceNumber (referenceNumber) && references[(std::size_t) referenceNumber - 1].loaded;
}

bool EvidenceBox::referenceMeasured (int referenceNumber) const noexcept
{
    return isReferenceNumber (referenceNumber) && references[(std::size_t) referenceNumber - 1].measured;
}

bool EvidenceBox::referenceReady (int referenceNumber) const noexcept
{
    return referenceLoaded (referenceNumber) && referenceMeasured (referenceNumber);
}

//==============================================================================
GateResult EvidenceBox::gateMaster() const
{
    GateResult result;

    // The chain reports only the first cause, from the most basic on, so an absent master is not
    // also called outdated or empty.
    if (master.provenance == Provenance::none)
        result.refuse (texts::noMasterIngested);
    else if (! masterCurrent())
        result.refuse (texts::masterNotCurrent + generationText (capture.generation));
    else if (master.countCaptureMeasurements() == 0)
        result.refuse (texts::masterNoCaptureFinal);

    return result;
}

GateResult EvidenceBox::gateChip (int chipNumber) const
{
    GateResult result;
    const auto name = chipText (chipNumber);

    if (! chipPresent (chipNumber))
    {
        // Returns early because the remaining tests would describe a source that is not in the
        // box.
        result.refuse (name + texts::chipNotInBox);
        return result;
    }

    const auto& source = chip (chipNumber);

    // A stale lease says enough about the gating; the generation line would only repeat it.
    if (! source.transport.leaseFresh)
        result.refuse (name + texts::chipLeaseNotFresh);
    else if (! chipGatedIn (chipNumber))
        result.refuse (name + texts::chipNotGatedIn);

    // Deliberately not part of the chain above: a chip with a stale lease and no capture
    // measurements gets both reasons, the second quoting its own generation and the capture's.
    if (source.countCaptureMeasurements() == 0)
        result.refuse (name + texts::chipNoCaptureFinal + generationText (source.generation)
                       + texts::againstCaptureGeneration + generationText (capture.generation));

    return result;
}

GateResult EvidenceBox::gateReference (int referenceNumber) const
{
    GateResult result;
    const auto name = referenceText (referenceNumber);

    if (! referenceLoaded (referenceNumber))
        result.refuse (name + texts::referenceNotLoaded);
    else if (! referenceMeasured (referenceNumber))
        result.refuse (name + texts::referenceNotMeasuredWithReason + reference (referenceNumber).source.unmeasuredReason);

    return result;
}

GateResult EvidenceBox::gateFullMix() const
{
    GateResult result;
    int captureFinalChips = 0;

    // Presence alone does not count. With three chips present and one passing gateChip, the count
    // is 1 and the refusal below quotes it.
    for (const auto n : presentChips())
        if (gateChip (n).ok)
            ++captureFinalChips;

    if (captureFinalChips < 2)
        result.refuse (texts::fullMixTooFewChips + std::to_string (captureFinalChips));

    // One usable family is enough: the full mix is relational, not both-or-nothing.
    const auto masking = gateMasking();
    const auto buildup = gateBuildup();

    // If only one family fails, its reason is dropped here; both reasons are passed on only when
    // neither family is usable.
    if (! masking.usable && ! buildup.usable)
    {
        result.refuse (texts::fullMixNoRelationships);
        result.refuse (texts::maskingLinePrefix + masking.reason);
        result.refuse (texts::buildupLinePrefix + buildup.reason);
    }

    return result;
}

GateResult EvidenceBox::gateErbSpectra() const
{
    GateResult result;

    // The master and the chips are tested independently, so one call can report both as lacking a
    // spectrum.
    if (const auto masterRead = masterErbBandDb(); ! masterRead.ok)
        result.refuse (masterRead.reason);

    int usableChips = 0;

    for (const auto n : presentChips())
        if (chipErbBandDb (n).ok)
            ++usableChips;

    // One readable chip is enough here, whereas gateFullMix asks for two.
    if (usableChips == 0)
        result.refuse (texts::noChipErbSpectrum);

    return result;
}

//==============================================================================
MaskingGate EvidenceBox::gateMasking() const
{
    MaskingGate gate;
    // Set before any return, so a refused gate carries the calibration too.
    gate.calibration = relationships.maskingCalibration;

    if (relationships.maskingPresent && relationshipsCurrent())
    {
        // An empty list means nothing was compared, which is not the same as clean.
        if (relationships.maskingEvents.empty())
        {
            gate.reason = texts::maskingNotComparable;
            return gate;
        }

        gate.events.assign (relationships.maskingEvents.begin(), relationships.maskingEvents.end());
        gate.usable = true;
        return gate;
    }

    // Reached when the family is absent or relationshipsCurrent() is false; the helper works out
    // which cause to name.
    gate.reason = relationshipGenerationProblem (relationships, capture, relationships.maskingPresent, texts::maskingFamily);
    return gate;
}

MaskingGate EvidenceBox::gateChipMasking (int chipNumber) const
{
    // Starting from the box-wide gate keeps its calibration and hands its refusal through
    // unchanged.
    auto gate = gateMasking();

    if (! gate.usable)
        return gate;

    if (! chipGatedIn (chipNumber))
    {
        gate.usable = false;
        // gateMasking has already filled in the events of the whole box, so they must be cleared
        // or a refused gate would still carry them.
        gate.events.clear();
        gate.reason = chipText (chipNumber) + texts::chipNotGatedIn;
        return gate;
    }

    // Replaces the box-wide list with this chip's share. The box can therefore be usable while the
    // chip is not: if three events exist and the filter returns none for chip 4, chip 4 is refused
    // as not comparable.
    gate.events = maskingEventsForChip (relationships.maskingEvents, chipNumber);

    if (gate.events.empty())
    {
        gate.usable = false;
        gate.reason = texts::chipMaskingNotComparableHead + std::to_string (chipNumber)
                    + texts::chipMaskingNotComparableTail;
    }

    return gate;
}

BuildupGate EvidenceBox::gateBuildup() const
{
    BuildupGate gate;
    // These three are copied before any check, so callers see them even on refusal;
    // envelopeRecorded tells whether the envelope was present at all.
    gate.calibration = relationships.buildupCalibration;
    gate.genreUpperEnvelope = relationships.genreUpperDb;
    gate.envelopeRecorded = relationships.genreUpperPresent;

    if (relationships.buildupPresent && relationshipsCurrent())
    {
        // A verdict on buildup has to be able to quote the boundary it was measured against.
        if (! relationships.genreUpperPresent)
        {
            gate.reason = texts::buildupEnvelopeMissingGate;
            return gate;
        }

        // Unlike in gateMasking, an empty list stays usable here.
        gate.events.assign (relationships.buildupEvents.begin(), relationships.buildupEvents.end());
        gate.usable = true;
        return gate;
    }

    gate.reason = relationshipGenerationProblem (relationships, capture, relationships.buildupPresent, texts::buildupFamily);
    return gate;
}

//==============================================================================

std::string relationshipGenerationProblem (const BoxRelationships& relationships, const BoxCapture& capture,
                                           bool familyIngested, std::string_view familyName)
{
    // An owning copy, since the texts below are built by appending to it.
    const std::string family (familyName);

    // The order matters: each test rules out a cause that would make the later texts misleading,
    // and the final text quotes two generations that must both exist.
    if (! familyIngested)
        return family + texts::familyNeverIngested;

    if (! relationships.hasGeneration)
        return family + texts::familyHasNoGeneration;

    // The family name is left out because the gap lies in the box's capture, not in the family.
    if (! capture.hasGeneration)
        return texts::boxHasNoCaptureGeneration;

    // The generations are quoted, not compared, so call this only after the currency check has
    // failed. For a family of generation 7 and a capture of generation 9, the text names 7 first,
    // then 9.
    return family + texts::familyComputedFor + generationText (relationships.generation) + texts::notGeneration
         + generationText (capture.generation);
}

} // namespace tonvo::evidence
