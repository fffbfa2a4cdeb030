#pragma once

#include <cstdint>

/** The editor's tabs, in their order on screen. */
enum class EditorTab : std::int32_t
{
    stems = 0,
    fullMix = 1,
    mastering = 2
};
