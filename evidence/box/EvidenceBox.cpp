/*
 * Fills an evidence box for one capture and finds sources in it by key. The ingest methods ask
 * refuseIfSealed first, then replace their part of the box and mark it with provenance, identity
 * or generation. The capture should be stamped before the master ERB spectrum is ingested, because
 * the spectrum's basis is decided at that moment, and the spectrum should follow the master
 * record, which clears the master's copy of it. Chips and references are numbered from 1 but
 * stored from 0, so range checks come before indexing.
 */
#include "evidence/box/EvidenceBox.h"

#include "evidence/box/BoxTexts.h"
#include "evidence/box/SourceFill.h"

#include <climits>

namespace tonvo::evidence
{

using analyzer::BuildupEvent;
using analyzer::BuildupParams;
using analyzer::MaskingEvent;
using analyzer::MaskingParams;
using analyzer::MeasurementCoreV2;
using analyzer::RealtimeSnapshot;
using analyzer::SourceKind;
using analyzer::toRealtimeSnapshot;

using namespace tonvo::evidence;

namespace
{

    /** The number after a key's prefix as atoi reads it (leading white space, a sign,
        digits, anything after ignored), except that it saturates instead of overflowing. */
    long long leadingNumber (std::string_view text) noexcept
    {
        std::size_t i = 0;

        // The C locale's white space, as atoi skips it.
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
            ++i;

        bool negative = false;

        // At most one sign is taken; in "+-3" the second sign ends the number before any digit,
        // which gives 0.
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';

        long long value = 0;

        // The limit leaves room for the largest digit: 922337203685477579 * 10 + 9 still fits.
        // Anything above it becomes LLONG_MAX and stays there for all further digits.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value > (LLONG_MAX - 9) / 10 ? LLONG_MAX : value * 10 + (text[i] - '0');

        // Negation cannot overflow, as value lies between 0 and LLONG_MAX. Text without digits
        // gives 0, which is no valid chip or reference number.
        return negative ? -value : value;
    }

    std::string numbered (const char* prefix, int number)
    {
        // The number is converted first; adding the int to the char pointer would move the pointer
        // instead of joining text.
        return prefix + std::to_string (number);
    }

    // Generation 5 in a box stamped 5 gives captureWindow; 5 against 6 gives unknown, and so does
    // 0 against 0, because 0 means no generation.
    Basis matchingGeneration (std::int32_t generation, const BoxCapture& capture) noexcept
    {
        return generation != 0 && capture.hasGeneration && generation == capture.generation
                   ? Basis::captureWindow : Basis::unknown;
    }

    BoxReference referenceShell (int n, const std::string& path, const std::string& note)
    {
        BoxReference reference;
        reference.loaded = true;
        reference.note = note;
        reference.path = path;

        auto& source = reference.source;
        // Makes summariseBoxSource skip the generation comparison for this source.
        source.captureIndependent = true;
        source.sourceKind = SourceKind::referenceFile;
        source.refNumber = n;
        source.refIndex = n - 1;
        source.sourceId = numbered (texts::referenceKeyPrefix, n);
        source.displayName = numbered (texts::referenceDisplayPrefix, n);
        return reference;
    }

    bool isReferenceNumber (int n) noexcept { return n >= 1 && n <= EvidenceBox::referenceCount; }
}

//==============================================================================
EvidenceBox::EvidenceBox()
{
    // A new box and a reset one go through the same code, so both start in the same state.
    reset();
}

// Works on a sealed box too: it does not ask refuseIfSealed, and it clears both the seal and the
// recorded violations.
void EvidenceBox::reset()
{
    master = {};
    master.sourceKind = SourceKind::masterBus;
    master.sourceId = texts::masterKey;

    chips.fill ({});
    chipPresentFlags.fill (false);
    references.fill ({});
    relationships = {};
    masterErb = {};
    capture = {};
    sealed = false;
    sealViolations.clear();
}

void EvidenceBox::setCapture (std::uint64_t captureId, std::int32_t generation)
{
    if (refuseIfSealed ("setCapture"))
        return;

    // The values follow the declaration order of BoxCapture. Id 9 with generation 0 gives
    // hasCaptureId true and hasGeneration false.
    capture = { captureId, generation, captureId != 0, generation != 0 };
}

bool EvidenceBox::refuseIfSealed (std::string_view operation)
{
    if (! sealed)
        return false;

    // Repeated refusals are not merged: two refused calls leave two lines. The caller must return
    // at once when this gives true.
    sealViolations.push_back (std::string (operation) + texts::sealViolationSuffix);
    return true;
}

//==============================================================================
void EvidenceBox::ingestMasterRealtime (const RealtimeSnapshot& record)
{
    if (refuseIfSealed ("ingestMasterRealtime"))
        return;

    // Starts from an empty source so nothing of an earlier record remains. masterErb is a separate
    // member and keeps its spectrum.
    master = {};
    fillSourceFromRecord (master, record, Provenance::masterCoreV2);
    master.captureIndependent = false;
    master.sourceId = texts::masterKey;
    master.displayName = texts::masterDisplayName;
}

void EvidenceBox::ingestMasterErb (const std::array<float, 34>* levels, bool valid, float activeRmsDb,
                                   bool activeRmsValid, std::int32_t generation)
{
    if (refuseIfSealed ("ingestMasterErb"))
        return;

    masterErb.generation = generation;
    masterErb.hasGeneration = generation != 0;

    // Computed once and stored with both copies; a later setCapture does not revise it.
    const auto basis = matchingGeneration (generation, capture);
    masterErb.spectrum.store (levels, valid, Provenance::masterCoreV2, basis);
    master.erbBandDb.store (levels, valid, Provenance::masterCoreV2, basis);

    masterErb.masterActiveRmsValid = activeRmsValid;
    masterErb.masterActiveRmsDb = activeRmsDb;
}

void EvidenceBox::ingestMasking (std::vector<MaskingEvent> events, const MaskingParams& calibration, std::int32_t generation)
{
    if (refuseIfSealed ("ingestMasking"))
        return;

    relationships.maskingEvents = std::move (events);
    relationships.maskingCalibration = calibration;
    relationships.maskingPresent = true;
    // Shared with the buildup findings: whichever family is ingested last sets the generation for
    // both.
    relationships.generation = generation;
    relationships.hasGeneration = generation != 0;
}

void EvidenceBox::ingestBuildup (std::vector<BuildupEvent> events, const BuildupParams& calibration,
                                 const std::array<float, 34>* genreUpperDb, std::int32_t generation)
{
    if (refuseIfSealed ("ingestBuildup"))
        return;

    relationships.buildupEvents = std::move (events);
    relationships.buildupCalibration = calibration;
    relationships.buildupPresent = true;
    relationships.generation = generation;
    relationships.hasGeneration = generation != 0;

    // Without a new envelope, one from an earlier call stays in force along with its present flag,
    // until reset clears them.
    if (genreUpperDb != nullptr)
    {
        relationships.genreUpperDb = *genreUpperDb;
        relationships.genreUpperPresent = true;
    }
}

void EvidenceBox::ingestReference (int referenceNumber, const MeasurementCoreV2::Snapshot& snapshot,
                                   const std::string& path, const std::string& note)
{
    // The seal is asked first: number 9 on a sealed box leaves a violation, while on an open box
    // it is ignored without a trace.
    if (refuseIfSealed ("ingestReference") || ! isReferenceNumber (referenceNumber))
        return;

    auto reference = referenceShell (referenceNumber, path, note);
    reference.measured = true;

    auto& source = reference.source;
    // Converting the snapshot lets references pass through the same fill as the master record.
    fillSourceFromRecord (source, toRealtimeSnapshot (snapshot), Provenance::referenceFileV2);
    // The record names its own producer kind; a reference is a reference file whatever it says.
    source.sourceKind = SourceKind::referenceFile;
    source.confidenceNote = snapshot.confidenceNote;
    source.confidenceReasonMask = snapshot.confidenceReasonMask;

    // The slot is replaced as a whole, so nothing of a file loaded there earlier survives.
    references[(std::size_t) referenceNumber - 1] = std::move (reference);
}

void EvidenceBox::ingestReferenceUnmeasured (int referenceNumber, const std::string& path,
                                             const std::string& note, const std::string& reason)
{
    if (refuseIfSealed ("ingestReferenceUnmeasured") || ! isReferenceNumber (referenceNumber))
        return;

    auto reference = referenceShell (referenceNumber, path, note);
    // The slot still counts as loaded, so warnings reports it with its reason, while sourceForKey
    // gives nullptr for it.
    reference.measured = false;

    auto& source = reference.source;
    source.provenance = Provenance::referenceUnmeasured;
    source.unmeasuredReason = reason;

    // Nothing carried; only the slots' fixed property is known.
    for (int slot = 0; slot < boxSlotCount; ++slot)
        source.scalars[(std::size_t) slot].ownValidity = slotHasOwnValidity (slot);

    references[(std::size_t) referenceNumber - 1] = std::move (reference);
}

//==============================================================================
bool EvidenceBox::chipPresent (int chipNumber) const noexcept
{
    // The range test must stay in front, since it stops the flag array from being indexed out of
    // bounds.
    return chipNumber >= 1 && chipNumber <= chipCount && chipPresentFlags[(std::size_t) chipNumber - 1];
}

const BoxSource* EvidenceBox::sourceForKey (std::string_view key, bool* isReferenceKey) const
{
    // Cleared before any return, so the caller's flag is defined on every path.
    if (isReferenceKey != nullptr)
        *isReferenceKey = false;

    if (key == texts::masterKey)
        return master.provenance != Provenance::none ? &master : nullptr;

    const std::string_view chipPrefix (texts::chipKeyPrefix);
    const std::string_view referencePrefix (texts::referenceKeyPrefix);

    if (key.size() > 4 && key.starts_with (chipPrefix))
    {
        const auto n = leadingNumber (key.substr (chipPrefix.size()));
        // The range is tested on the long long before the cast to int; otherwise 4294967297 could
        // narrow to 1 and name chip 1. A bare prefix reads as 0 and gives nullptr.
        return n >= 1 && n <= chipCount && chipPresent ((int) n) ? &chips[(std::size_t) n - 1] : nullptr;
    }

    if (key.size() > 3 && key.starts_with (referencePrefix))
    {
        // Set before the lookup, so a reference key that finds no measurement still reports its
        // form to the caller.
        if (isReferenceKey != nullptr)
            *isReferenceKey = true;

        const auto n = leadingNumber (key.substr (referencePrefix.size()));
        // The pointer leads into the box's own storage: it must not outlive the box, and a later
        // ingest or reset changes what it shows.
        return n >= 1 && n <= referenceCount && references[(std::size_t) n - 1].measured
                   ? &references[(std::size_t) n - 1].source : nullptr;
    }

    return nullptr;
}

//==============================================================================

std::vector<std::reference_wrapper<const MaskingEvent>> maskingEventsForChip (const std::vector<MaskingEvent>& events,
                                                                              int chipNumber)
{
    // The result refers to the caller's events without copying them, so that vector must outlive
    // it and must not be reallocated meanwhile.
    std::vector<std::reference_wrapper<const MaskingEvent>> chipEvents;

    // Slots count from 0: an event with masker slot 4 and target slot 9 is found for chip 5 and
    // for chip 10. An event naming the chip on both sides is added once, and the input order is
    // kept.
    for (const auto& event : events)
    {
        // Widened: a slot word near the int limit must not overflow on + 1.
        if ((long long) event.maskerSlot + 1 == chipNumber || (long long) event.targetSlot + 1 == chipNumber)
            chipEvents.push_back (std::cref (event));
    }

    return chipEvents;
}

} // namespace tonvo::evidence
