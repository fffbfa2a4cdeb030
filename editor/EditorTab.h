#pragma once

#include <cstdint>

namespace tonvo::editor
{

/** The editor's tabs, in their order on screen. */
enum class EditorTab : std::int32_t
{
    stems = 0,
    fullMix = 1,
    mastering = 2
};

} // namespace tonvo::editor
