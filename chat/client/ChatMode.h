#pragma once

namespace tonvo::chat
{

//==============================================================================
/** What the chat panel is talking about; the default is the stems overview. */
enum class ChatMode : int
{
    stem = 0,
    fullMix = 1,
    mastering = 2,
    spectrum = 3,
    stereoPhase = 4,
    stemsOverview = 5
};

/** The mode's name as the advice service is told it; nullptr for a value outside the six. */
inline const char* chatModeName (int mode) noexcept
{
    constexpr const char* names[] = { "stem", "full_mix", "mastering", "spectrum", "stereo_phase", "stems_overview" };
    return mode >= 0 && mode < 6 ? names[mode] : nullptr;
}

} // namespace tonvo::chat
