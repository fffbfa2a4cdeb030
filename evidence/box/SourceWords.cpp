/*
 * Puts a source's confidence mask and attack counts into the fixed words of BoxTexts.
 */
#include "evidence/box/SourceWords.h"

#include "evidence/box/BoxTexts.h"

using tonvo::analyzer::ValidAttack;

namespace tonvo::evidence
{

std::vector<const char*> confidenceReasonNames (std::uint32_t reasonMask)
{
    std::vector<const char*> words;

    // Bits beyond the word table are skipped, so a mask holding only such bits gives an empty
    // list.
    for (std::size_t bit = 0; bit < texts::confidenceReasonWords.size(); ++bit)
        if ((reasonMask & (1u << bit)) != 0)
            words.push_back (texts::confidenceReasonWords[bit]);

    return words;
}

const char* attackProvenanceName (const BoxSource& source) noexcept
{
    const auto usable = source.attackUsableCount;
    const auto floorLimited = source.attackFloorLimitedCount;

    // One negative count is enough to report neither; the Reader's all-ones word arrives as -1.
    if (usable < 0 || floorLimited < 0)
        return texts::attackNotCarried;

    if (usable > 0)
    {
        // With 3 usable and 2 floor-limited events, a clear bit gives below floor, a set bit
        // mixed.
        if ((source.validityMask & ValidAttack) == 0)
            return texts::attackBelowEstimatorFloor;

        return floorLimited == 0 ? texts::attackUsableOnly : texts::attackMixed;
    }

    return floorLimited > 0 ? texts::attackAllFloorLimited : texts::attackNoEvents;
}

} // namespace tonvo::evidence
