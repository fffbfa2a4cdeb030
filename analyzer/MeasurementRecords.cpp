/*
 * Converts validity flags between stored bytes and bit masks, and turns mask bits into names and
 * messages. The text tables are indexed by bit position, so their order must follow the
 * enumerators in the header.
 */
#include "analyzer/MeasurementRecords.h"

#include "analyzer/MeasurementTexts.h"

#include <bit>

namespace tonvo::analyzer
{

std::array<std::uint8_t, ValidityFlags::size> ValidityFlags::bytes() const noexcept
{
    // The cast relies on the members being declared in stored order; moving one changes the byte
    // layout.
    return std::bit_cast<std::array<std::uint8_t, size>> (*this);
}

ValidityFlags ValidityFlags::fromBytes (const std::array<std::uint8_t, size>& bytes) noexcept
{
    return std::bit_cast<ValidityFlags> (bytes);
}

std::uint64_t packValidityMask (const ValidityFlags& flags) noexcept
{
    const auto bytes = flags.bytes();
    std::uint64_t mask = 0;

    for (std::size_t i = 0; i < 18; ++i)
        if (bytes[i] != 0)
            mask |= 1ull << i;

    // The stored order swaps the last two positions.
    if (bytes[18] != 0)
        mask |= ValidResonance2;

    if (bytes[19] != 0)
        mask |= ValidPerBandCorrelation;

    return mask;
}

const char* validityBitName (std::uint64_t bit) noexcept
{
    // Rejects 0 and combined bits, and keeps the table index at 19 or below; ValidLra, value 8,
    // gives index 3.
    if (! std::has_single_bit (bit) || bit > ValidResonance2)
        return "";

    return tonvo::analyzer::texts::validityBitNames[(std::size_t) std::countr_zero (bit)];
}

const char* confidenceReasonMessage (ConfidenceReason reason) noexcept
{
    const auto bit = reasonBit (reason);

    if (! std::has_single_bit (bit) || bit > reasonBit (ConfidenceReason::fewFrames))
        return "";

    return tonvo::analyzer::texts::confidenceMessages[(std::size_t) std::countr_zero (bit)];
}

std::string makeConfidenceNote (std::uint32_t confidenceReasonMask)
{
    namespace texts = tonvo::analyzer::texts;
    std::string note;

    // Mask 5 yields messages 0 and 2 with one separator between them; bits beyond the table are
    // ignored.
    for (std::size_t i = 0; i < texts::confidenceMessages.size(); ++i)
    {
        if ((confidenceReasonMask & (1u << i)) == 0)
            continue;

        if (! note.empty())
            note += texts::confidenceSeparator;

        note += texts::confidenceMessages[i];
    }

    return note;
}

} // namespace tonvo::analyzer
