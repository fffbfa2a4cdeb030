#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace tonvo::ui
{

//==============================================================================
/** The four colour schemes, stored as their value in "colour_scheme". */
enum class TonvoColourScheme : std::int32_t
{
    dark = 0,          ///< the default
    highContrast = 1,
    light = 2,
    colourBlind = 3
};

/** The schemes' display names, indexed by value: "Dark", "High Contrast", "Light",
    "Color-blind". */
extern const std::array<const char*, 4> colourSchemeNames;

//==============================================================================
/**
    The process-wide palette every own component of the main plug-in paints from.

    Painting code reads these when it paints, so a scheme change shows at the next
    repaint of every open window of the process. Before any scheme is applied they hold
    the Dark values. Message thread only: they are plain values without a lock.
*/
namespace ThemeColours
{
    extern juce::Colour panel;         ///< panels and popup menus
    extern juce::Colour background;    ///< window backgrounds
    extern juce::Colour good;          ///< in-range results
    extern juce::Colour bad;           ///< problems
    extern juce::Colour infoWash;      ///< the one translucent entry: a tint behind information
    extern juce::Colour accent;        ///< the product's accent (switched-on buttons, highlights)
    extern juce::Colour border;        ///< borders and scroll bar thumbs
    extern juce::Colour surface;       ///< raised surfaces: buttons, cards, editors
    extern juce::Colour inset;         ///< sunken areas: the transcript, the visual view
    extern juce::Colour divider;       ///< thin lines and outlines
    extern juce::Colour accentBright;  ///< the accent's bright edge
    extern juce::Colour text;          ///< ordinary text
    extern juce::Colour accentDeep;    ///< the accent's deep fill
    extern juce::Colour signal;        ///< live signal traces
    extern juce::Colour card;          ///< cards
    extern juce::Colour warn;          ///< warnings
    extern juce::Colour textDim;       ///< secondary text
    extern juce::Colour info;          ///< information

    /** The number of entries. */
    inline constexpr int numEntries = 18;

    /** Entry `index` in the order above (panel is 0, info 17); `index` must be in
        0..17. */
    juce::Colour& entry (int index);
}

/** The scheme last given to setThemeColours, 0 at load (also values outside 0..3). */
extern std::int32_t currentColourScheme;

/** The chat text size factor: 1.0 ("Normal"), 1.25 ("Large") or 1.5 ("XL"); 1.0 at
    load. Every chat font size and line height scales with it. Message thread only. */
extern float chatTextScale;

/** The 16 colours that tint the channel chips. */
extern const std::array<juce::Colour, 16> channelColours;

/** The tint of chip `chipIndex`: entry chipIndex mod 16, the remainder taken
    non-negative. */
juce::Colour channelColourFor (int chipIndex) noexcept;

/** Records `scheme` in currentColourScheme and, for 0 to 3, fills every ThemeColours
    entry from that scheme; any other value leaves the colours as they are. */
void setThemeColours (int scheme);

} // namespace tonvo::ui
