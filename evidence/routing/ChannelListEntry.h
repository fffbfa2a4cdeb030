#pragma once

#include <cstdint>
#include <string>

namespace tonvo::evidence
{

//==============================================================================
/** One live Reader channel as the evidence path lists it. */
struct ChannelListEntry
{
    std::int32_t chip = 0;  ///< chip number 1..32 (Reader slot + 1)
    std::string name;       ///< the channel's name, UTF-8
};

} // namespace tonvo::evidence
