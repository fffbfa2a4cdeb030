/*
 * Holds the process-wide palette and the tables it is filled from. The colour variables start with
 * the Dark column, and setThemeColours later overwrites them in place from another column,
 * reaching them by index through entry. Painting code that reads the variables sees the change at
 * its next paint, while a copy taken earlier keeps the old colour. The table columns, the
 * variables' initialisers and the pointer list in entry must therefore all keep one order.
 */
#include "ui/ThemeColours.h"

namespace tonvo::ui
{

namespace
{
    using Column = std::array<juce::uint32, ThemeColours::numEntries>;

    // One column per scheme, entries in the palette's order. Color-blind keeps the Dark
    // base and swaps the red family for blues and the green family for orange.
    constexpr std::array<Column, 4> schemeColumns {{
        // Dark
        { 0xff10121a, 0xff0b0c10, 0xff3fb058, 0xffc01e36, 0x22388bfd, 0xffc01e36, 0xff252a3a, 0xff14161f, 0xff0d0f18,
          0xff1e2130, 0xffd92a3f, 0xffdde0ec, 0xff4a0f18, 0xff3fb058, 0xff14161f, 0xffe8c84a, 0xff6a728a, 0xff388bfd },
        // High Contrast
        { 0xff0a0a0a, 0xff000000, 0xff00ee55, 0xffff2040, 0x3344aaff, 0xffff2040, 0xff888888, 0xff141414, 0xff000000,
          0xff555555, 0xffff4060, 0xffffffff, 0xff660010, 0xff00ee55, 0xff222222, 0xffffdd00, 0xffcccccc, 0xff44aaff },
        // Light
        { 0xfff0f0f0, 0xffffffff, 0xff006620, 0xffbb0020, 0x220055bb, 0xffbb0020, 0xff888888, 0xffe4e4e4, 0xfff8f8f8,
          0xffaaaaaa, 0xffdd0030, 0xff000000, 0xffffcccc, 0xff006620, 0xffcccccc, 0xff885500, 0xff333333, 0xff0055bb },
        // Color-blind
        { 0xff10121a, 0xff0b0c10, 0xffe87c3a, 0xff1e60c0, 0x22388bfd, 0xff1e60c0, 0xff252a3a, 0xff14161f, 0xff0d0f18,
          0xff1e2130, 0xff2a6fd9, 0xffdde0ec, 0xff0f254a, 0xffe87c3a, 0xff14161f, 0xff8888ff, 0xff6a728a, 0xff388bfd },
    }};

    // A compile-time constant, so its values are ready before any of the colour variables below
    // are initialised from it.
    constexpr const Column& darkColumn = schemeColumns[0];
}

const std::array<const char*, 4> colourSchemeNames { "Dark", "High Contrast", "Light", "Color-blind" };

namespace ThemeColours
{
    juce::Colour panel        { darkColumn[0] };
    juce::Colour background   { darkColumn[1] };
    juce::Colour good         { darkColumn[2] };
    juce::Colour bad          { darkColumn[3] };
    juce::Colour infoWash     { darkColumn[4] };
    juce::Colour accent       { darkColumn[5] };
    juce::Colour border       { darkColumn[6] };
    juce::Colour surface      { darkColumn[7] };
    juce::Colour inset        { darkColumn[8] };
    juce::Colour divider      { darkColumn[9] };
    juce::Colour accentBright { darkColumn[10] };
    juce::Colour text         { darkColumn[11] };
    juce::Colour accentDeep   { darkColumn[12] };
    juce::Colour signal       { darkColumn[13] };
    juce::Colour card         { darkColumn[14] };
    juce::Colour warn         { darkColumn[15] };
    juce::Colour textDim      { darkColumn[16] };
    juce::Colour info         { darkColumn[17] };

    juce::Colour& entry (int index)
    {
        // Holds pointers and not colours, so a caller can write through the returned reference. A
        // wrong order here would not show at start-up, where the variables read darkColumn by
        // number, but only once a scheme is set.
        static const std::array<juce::Colour*, numEntries> entries {
            &panel, &background, &good, &bad, &infoWash, &accent, &border, &surface, &inset,
            &divider, &accentBright, &text, &accentDeep, &signal, &card, &warn, &textDim, &info
        };

        // The assertion acts in debug builds only; elsewhere the index is limited, so -1 gives
        // panel and 18 gives info.
        jassert (index >= 0 && index < numEntries);
        return *entries[(size_t) juce::jlimit (0, numEntries - 1, index)];
    }
}

std::int32_t currentColourScheme = 0;

float chatTextScale = 1.0f;

const std::array<juce::Colour, 16> channelColours {
    juce::Colour (0xff4a8fe7), juce::Colour (0xff3fb058), juce::Colour (0xffe87c3a), juce::Colour (0xff9b5fe0),
    juce::Colour (0xff3ab8c5), juce::Colour (0xffe05fa0), juce::Colour (0xffd4c44f), juce::Colour (0xffc04040),
    juce::Colour (0xff5bc8af), juce::Colour (0xffb07040), juce::Colour (0xff7090d0), juce::Colour (0xffd0609a),
    juce::Colour (0xff88b840), juce::Colour (0xff50a8e0), juce::Colour (0xffe0a040), juce::Colour (0xff9060c0),
};

juce::Colour channelColourFor (int chipIndex) noexcept
{
    // The remainder takes the sign of chipIndex in C++: -1 % 16 is -1, which becomes 15, while 17
    // gives 1.
    const int remainder = chipIndex % 16;
    return channelColours[(size_t) (remainder < 0 ? remainder + 16 : remainder)];
}

void setThemeColours (int scheme)
{
    // Stored before the range check, so after a call with 7 this reads 7 while the colours are
    // still those of the previous scheme.
    currentColourScheme = scheme;

    if (scheme < 0 || scheme >= (int) schemeColumns.size())
        return;

    const auto& column = schemeColumns[(size_t) scheme];

    // Assigns to the existing objects, so references to them stay valid.
    for (int i = 0; i < ThemeColours::numEntries; ++i)
        ThemeColours::entry (i) = juce::Colour (column[(size_t) i]);
}

} // namespace tonvo::ui
