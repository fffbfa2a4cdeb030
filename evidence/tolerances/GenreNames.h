#pragma once

#include <array>

namespace tonvo::evidence
{

/** The 18 genres the user can choose, in the order of the genre menu; the exact
    spellings are also the keys of the tolerance document's `genres` object. */
inline constexpr std::array<const char*, 18> genreNames {
    "Tech House", "Afro House", "EDM", "Drum & Bass", "Dubstep", "Trap", "Hip-Hop", "Pop", "Jazz",
    "Lo-Fi", "Minimal", "Techno", "Melodic", "Club", "Rock", "R&B", "Classical", "Ambient",
};

} // namespace tonvo::evidence
