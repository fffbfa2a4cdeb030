/*
 * Looks up which convention key prefixes to leave out for a stem type, from a constant table
 * searched row by row. The input is lower-cased first and the first matching name decides the row,
 * so "Pad" becomes "pad" and yields tune_, gate_ and mbcomp_.
 */
#include "evidence/package/ConventionPrefixes.h"

#include "platform/CharacterClasses.h"

#include <array>

namespace tonvo::evidence
{

namespace
{
    /** Stem types and their prefixes, each list ended by a null entry. */
    struct PrefixRow
    {
        // The longest row names nine types. Elements a row does not spell out are null, because
        // aggregate initialization zeroes the rest of the array.
        std::array<const char*, 10> stemTypes;
        std::array<const char*, 5> prefixes;
    };

    constexpr std::array<PrefixRow, 7> prefixRows { {
        { { "kick", "snare", "hihat", "percussion", nullptr }, { "mod_", "microdetune_", "tune_", nullptr } },
        { { "bass", "sub_bass", nullptr }, { "mod_", "microdetune_", "tune_", "gate_", nullptr } },
        { { "lead_vocal", "backing_vocal", nullptr }, { "gate_", nullptr } },
        { { "lead_synth", "fx", nullptr }, { "tune_", "gate_", nullptr } },
        { { "pad", nullptr }, { "tune_", "gate_", "mbcomp_", nullptr } },
        { { "piano", "electric_guitar", "acoustic_guitar", "organ", "strings", "brass", "woodwinds", "mallets", "choir" },
          { "tune_", "gate_", "microdetune_", nullptr } },
        { { "harp", nullptr }, { "tune_", "gate_", "microdetune_", "mod_" } },
    } };
}

std::vector<std::string> excludedConventionPrefixes (std::string_view stemType)
{
    std::string lowered (stemType);

    for (auto& c : lowered)
        c = tonvo::platform::CharacterClasses::toLowerAscii (c);

    for (const auto& row : prefixRows)
    {
        for (const char* type : row.stemTypes)
        {
            // The null test must come first, because comparing a std::string with a null pointer
            // is undefined.
            if (type == nullptr || lowered != type)
                continue;

            std::vector<std::string> prefixes;

            // The row of harp fills four of the five places without writing a null entry; the
            // fifth is null all the same and is skipped here.
            for (const char* prefix : row.prefixes)
                if (prefix != nullptr)
                    prefixes.emplace_back (prefix);

            return prefixes;
        }
    }

    return {};
}

} // namespace tonvo::evidence
