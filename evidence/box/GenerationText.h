#pragma once

#include <cstdint>
#include <string>

namespace tonvo::evidence
{

/** A capture generation as refusal and warning lines print it: the unsigned 32 bits it
    is on the shared block (the box keeps it signed), so -1 reads 4294967295. */
inline std::string generationText (std::int32_t generation)
{
    return std::to_string ((std::uint32_t) generation);
}

} // namespace tonvo::evidence
