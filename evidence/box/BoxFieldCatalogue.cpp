/*
 * Answers questions about measurement fields and slots from constant tables, with a fallback for
 * numbers outside them. The link from catalogue fields to slots and the lists of slots per group
 * are built at compile time, and static assertions stop the build when the tables disagree. The
 * lookups at run time only check a range and index, so they keep no changing state and need no
 * set-up call. The rules on validity and transport name their slots directly and must be kept in
 * step with the slot list by hand.
 */
#include "evidence/box/BoxFieldCatalogue.h"

#include "evidence/box/BoxTexts.h"


namespace tonvo::evidence
{

namespace
{
    // The three unknown rows are what the lookups return for a bad index. Since they are static
    // objects, a caller always gets a valid reference and need not test for null.
    constexpr ScalarFieldInfo unknownScalarField { 50, texts::unknownField, texts::unknownUnit,
                                                   FieldType::f32, 0, FieldKind::bookkeeping };

    constexpr VectorFieldInfo unknownVectorField { 5, texts::unknownField, 0, 0, false };

    constexpr SlotInfo unknownSlot { 51, texts::unknownField, texts::unknownUnit, 0, MetricGroup::outOfTable };

    // Compares the characters; comparing the pointers would only tell whether both names share one
    // address.
    constexpr bool sameName (const char* a, const char* b)
    {
        return std::string_view (a) == std::string_view (b);
    }

    // The lookups below use a number as a position in its table. A row inserted or moved without
    // renumbering would make them return the wrong entry, so each row's own number must equal its
    // position.
    constexpr bool rowsAreNumbered()
    {
        for (std::size_t i = 0; i < BoxScalarFieldCatalogue.size(); ++i)
            if (BoxScalarFieldCatalogue[i].index != i)
                return false;

        for (std::size_t i = 0; i < BoxVectorFieldCatalogue.size(); ++i)
            if (BoxVectorFieldCatalogue[i].index != i)
                return false;

        for (std::size_t i = 0; i < BoxSlotTable.size(); ++i)
            if (BoxSlotTable[i].slot != i)
                return false;

        return true;
    }

    static_assert (rowsAreNumbered());

    // A catalogue field and a slot meet by name, so the mapping is derived, not typed twice.
    constexpr std::array<BoxSlot, scalarFieldCount> makeCatalogueSlots()
    {
        std::array<BoxSlot, scalarFieldCount> slots {};

        for (std::size_t field = 0; field < slots.size(); ++field)
        {
            // boxSlotCount stands for "no slot" and stays if no name matches. slotInfo treats it
            // as out of range and returns the unknown row.
            slots[field] = boxSlotCount;

            // The search does not stop at a hit, so if two slots had the same name the later one
            // would win.
            for (std::size_t slot = 0; slot < BoxSlotTable.size(); ++slot)
                if (sameName (BoxScalarFieldCatalogue[field].name, BoxSlotTable[slot].name))
                    slots[field] = (BoxSlot) slot;
        }

        return slots;
    }

    constexpr auto catalogueSlots = makeCatalogueSlots();

    constexpr int countFieldsWithoutSlot()
    {
        int count = 0;

        for (auto slot : catalogueSlots)
            if (slot == boxSlotCount)
                ++count;

        return count;
    }

    // Three catalogue fields live in members of their own; every other one has a slot.
    static_assert (countFieldsWithoutSlot() == 3);
    // The count alone would still pass if one field lost its slot and another gained one, so the
    // three positions are fixed as well. A field inserted before them needs these numbers changed.
    static_assert (catalogueSlots[22] == boxSlotCount && catalogueSlots[23] == boxSlotCount
                   && catalogueSlots[49] == boxSlotCount);

    //==============================================================================
    constexpr std::size_t groupCount = 12;

    struct GroupIndex
    {
        // Each group has room for every slot, as the sizes are not known beforehand. Only the
        // first sizes[group] entries count; the rest are 0, which looks like a real slot number.
        std::array<std::array<BoxSlot, boxSlotCount>, groupCount> slots {};
        std::array<std::size_t, groupCount> sizes {};
    };

    constexpr GroupIndex makeGroupIndex()
    {
        GroupIndex index;

        for (const auto& row : BoxSlotTable)
        {
            const auto group = (std::size_t) row.group;

            // Appends to the group's list, so slots keep their table order. A row whose group is
            // 12 or higher is left out of the index.
            if (group < groupCount)
                index.slots[group][index.sizes[group]++] = (BoxSlot) row.slot;
        }

        return index;
    }

    constexpr GroupIndex groupIndex = makeGroupIndex();

    // The array length comes from the table itself, so an enumerator without a name yields
    // texts::unknown instead of a read past the end.
    template <std::size_t N>
    const char* nameOf (const std::array<const char*, N>& names, std::uint8_t value) noexcept
    {
        return value < N ? names[value] : texts::unknown;
    }
}

//==============================================================================
const ScalarFieldInfo& scalarFieldInfo (int index) noexcept
{
    return index >= 0 && index < scalarFieldCount ? BoxScalarFieldCatalogue[(std::size_t) index] : unknownScalarField;
}

// The test for negative numbers comes before the cast, which would turn -1 into a huge index. The
// other lookups by number follow the same pattern.
const VectorFieldInfo& vectorFieldInfo (int index) noexcept
{
    return index >= 0 && index < vectorFieldCount ? BoxVectorFieldCatalogue[(std::size_t) index] : unknownVectorField;
}

const SlotInfo& slotInfo (int slot) noexcept
{
    return slot >= 0 && slot < boxSlotCount ? BoxSlotTable[(std::size_t) slot] : unknownSlot;
}

const char* slotName (int slot) noexcept      { return slotInfo (slot).name; }
const char* slotUnit (int slot) noexcept      { return slotInfo (slot).unit; }
MetricGroup slotGroup (int slot) noexcept     { return slotInfo (slot).group; }

// The span points into the static index, so it stays valid for the whole run and nothing is
// copied. An unknown group gives an empty span.
std::span<const BoxSlot> slotsInGroup (std::uint8_t group) noexcept
{
    if (group >= groupCount)
        return {};

    return { groupIndex.slots[group].data(), groupIndex.sizes[group] };
}

// A bad index and a field without a slot both give boxSlotCount, so the result alone does not tell
// them apart.
BoxSlot slotForCatalogueField (int index) noexcept
{
    return index >= 0 && index < scalarFieldCount ? catalogueSlots[(std::size_t) index] : boxSlotCount;
}

// Two of these, the delay slots, are also left out by the V2 transports in transportCarriesField;
// slotTransientIndexDb is carried there.
bool isDiagnosticSlot (int slot) noexcept
{
    return slot == slotTransientIndexDb || slot == slotDelayTimeMs || slot == slotDelayWetDry;
}

bool isInstantaneousSlot (int slot) noexcept
{
    return slot == slotMomentaryLufs || slot == slotShortTermLufs;
}

bool slotHasOwnValidity (int slot) noexcept
{
    // The ranges rely on the numeric order of the slots: a new slot placed inside one joins it
    // without any change here.
    const bool ownBitSlot = (slot >= slotSamplePeakDb && slot <= slotWholeRmsDb)
                         || (slot >= slotIntegratedLufs && slot <= slotPitchHz)
                         || slot == slotPitchStabilityCents
                         || (slot >= slotThdPercent && slot <= slotWetnessTailDb)
                         || slot == slotClipping
                         || slot == slotTruePeakClip;

    // Being listed is not enough: the slot's row must also name a consumer bit, otherwise the
    // answer is false.
    return ownBitSlot && slotInfo (slot).consumerBit != 0;
}

bool transportCarriesField (Provenance provenance, int slot) noexcept
{
    if (slot < 0 || slot >= boxSlotCount)
        return false;

    switch (provenance)
    {
        case Provenance::readerWire:
            return true;

        case Provenance::masterCoreV2:
        case Provenance::referenceFileV2:
        case Provenance::stemFileV2:
            // The V2 sources carry every slot but these three, so slotDelayTimeMs is true for
            // readerWire and false for stemFileV2.
            return slot != slotDelayTimeMs && slot != slotDelayWetDry && slot != slotSecondsAccumulated;

        case Provenance::none:
        case Provenance::referenceUnmeasured:
        // Also catches a value cast from a raw number that matches no enumerator: an unknown
        // source carries nothing.
        default:
            return false;
    }
}

//==============================================================================
const char* fieldKindName (FieldKind kind) noexcept           { return nameOf (texts::fieldKindNames, (std::uint8_t) kind); }
const char* fieldTypeName (FieldType type) noexcept           { return nameOf (texts::fieldTypeNames, (std::uint8_t) type); }
const char* tierName (Tier tier) noexcept                     { return nameOf (texts::tierNames, (std::uint8_t) tier); }
// Basis and Provenance each have two name tables read with the same value. A new enumerator needs
// its entry at the same position in both, or the shorter table answers texts::unknown.
const char* basisWireName (Basis basis) noexcept              { return nameOf (texts::basisWireNames, (std::uint8_t) basis); }
const char* basisProseName (Basis basis) noexcept             { return nameOf (texts::basisProseNames, (std::uint8_t) basis); }
const char* provenanceWireName (Provenance provenance) noexcept  { return nameOf (texts::provenanceWireNames, (std::uint8_t) provenance); }
const char* provenanceProseName (Provenance provenance) noexcept { return nameOf (texts::provenanceProseNames, (std::uint8_t) provenance); }

const char* validityBitName (std::uint64_t bit) noexcept
{
    // The analyzer prefix is needed: without it the call would find this function and recurse
    // without end. The next line reads the first character, so the result must not be null.
    const char* name = analyzer::validityBitName (bit);
    return name[0] != 0 ? name : texts::noValidityBit;
}

const char* boolWord (bool value) noexcept
{
    return value ? "true" : "false";
}

} // namespace tonvo::evidence
