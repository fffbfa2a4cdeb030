/*
 * Stores ERB band levels and sorts a source's scalar slots by how far each can be relied on. The
 * counts and lists share two slot walkers that differ only in the predicate they are given, and
 * they are recomputed from the flags on every call, so no tally can go stale.
 */
#include "evidence/box/BoxSource.h"

#include <cstring>

namespace tonvo::evidence
{

void ErbBandVector::store (const std::array<float, 34>* levels, bool isValid, Provenance origin, Basis scope) noexcept
{
    // Returning early keeps the earlier levels and flags, so a call without levels does not clear
    // the vector.
    if (levels == nullptr)
        return;

    // memmove: a caller may hand in this vector's own values.
    std::memmove (values.data(), levels->data(), sizeof (values));
    // Levels the producer did not assert are stored too, as present but not valid, which keeps
    // them distinct from levels that never arrived.
    present = true;
    valid = isValid;
    basis = scope;
    provenance = origin;
}

//==============================================================================
namespace
{
    bool isEvidence (const BoxScalar& s) noexcept
    {
        return s.present && s.valid && s.tier == Tier::evidence;
    }

    bool isCaptureStatistic (const BoxScalar& s) noexcept
    {
        // Narrows isEvidence by time scope, so an instantaneous value can be evidence without
        // counting here.
        return isEvidence (s) && s.basis == Basis::captureWindow;
    }

    template <typename Predicate>
    int countSlots (const BoxSource& source, Predicate&& predicate) noexcept
    {
        int count = 0;

        for (int slot = 0; slot < boxSlotCount; ++slot)
            if (predicate (source.scalars[(std::size_t) slot], slot))
                ++count;

        return count;
    }

    template <typename Predicate>
    std::vector<BoxSlot> listSlots (const BoxSource& source, Predicate&& predicate)
    {
        std::vector<BoxSlot> slots;

        // Walking upwards gives the ascending order that the slot lists promise.
        for (int slot = 0; slot < boxSlotCount; ++slot)
            if (predicate (source.scalars[(std::size_t) slot]))
                slots.push_back ((BoxSlot) slot);

        return slots;
    }
}

int BoxSource::countPresent() const noexcept
{
    return countSlots (*this, [] (const BoxScalar& s, int) { return s.present; });
}

int BoxSource::countEvidence() const noexcept
{
    return countSlots (*this, [] (const BoxScalar& s, int) { return isEvidence (s); });
}

int BoxSource::countCaptureStatistics() const noexcept
{
    return countSlots (*this, [] (const BoxScalar& s, int) { return isCaptureStatistic (s); });
}

int BoxSource::countCaptureMeasurements() const noexcept
{
    return countSlots (*this, [] (const BoxScalar& s, int slot)
    {
        // With 10 capture statistics of which 3 are bookkeeping, this counts 7; a source holding
        // bookkeeping alone counts 0.
        return isCaptureStatistic (s) && tonvo::evidence::slotGroup (slot) != MetricGroup::bookkeeping;
    });
}

int BoxSource::countDiagnostic() const noexcept
{
    return countSlots (*this, [] (const BoxScalar& s, int)
    {
        return s.present && s.valid && s.tier == Tier::diagnostic;
    });
}

std::vector<BoxSlot> BoxSource::uncarriedSlots() const
{
    return listSlots (*this, [] (const BoxScalar& s) { return ! s.present; });
}

std::vector<BoxSlot> BoxSource::unassertedSlots() const
{
    // Disjoint from uncarriedSlots: a slot that is absent appears there, whatever its valid flag
    // says.
    return listSlots (*this, [] (const BoxScalar& s) { return s.present && ! s.valid; });
}

} // namespace tonvo::evidence
