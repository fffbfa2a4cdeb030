/*
 * Pins the palette, the scheme names and the channel colours against values written out here,
 * independent of the tables they check. setThemeColours() fills the global ThemeColours entries
 * from one of four columns and records the number in currentColourScheme. expectColumn() then
 * reads the entries back by index, and a few are read by name to tie the two ways of access
 * together.
 */
#include "ui/ThemeColours.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

namespace
{
    // The palette's four columns, entries in order panel .. info, written out by hand.
    constexpr juce::uint32 columns[4][18] = {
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
    };

    // Labels for failure messages, in the same order as the columns above and as
    // ThemeColours::entry() counts; a change to one order has to be made in all three.
    const char* const entryNames[18] = { "panel", "background", "good", "bad", "infoWash", "accent", "border", "surface",
                                         "inset", "divider", "accentBright", "text", "accentDeep", "signal", "card",
                                         "warn", "textDim", "info" };

    // Compares the 18 live entries with one column; `when` tells in a failure which step of the
    // test led there.
    void expectColumn (int scheme, const char* when)
    {
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ (ThemeColours::entry (i).getARGB(), columns[scheme][i]) << when << ": " << entryNames[i];
    }
}

TEST (ThemeColours, HoldTheDarkColumnBeforeAnySchemeIsApplied)
{
    // Each case starts in a fresh process, or after the sandbox put Dark back.
    EXPECT_EQ (currentColourScheme, 0);
    EXPECT_EQ (ThemeColours::panel.getARGB(), 0xff10121au);
    EXPECT_EQ (ThemeColours::background.getARGB(), 0xff0b0c10u);
    EXPECT_EQ (ThemeColours::accent.getARGB(), 0xffc01e36u);
    expectColumn (0, "at load");
    EXPECT_EQ (chatTextScale, 1.0f);
}

TEST (ThemeColours, EachSchemeFillsItsColumnAndTheEntriesAreTheNamedOnes)
{
    // Dark comes last, so that it too is reached by a change from another scheme and is the one
    // left in place afterwards.
    for (int scheme : { 1, 2, 3, 0 })
    {
        setThemeColours (scheme);
        EXPECT_EQ (currentColourScheme, scheme);
        expectColumn (scheme, colourSchemeNames[(size_t) scheme]);
    }

    // The named globals are the entries the index reaches.
    setThemeColours (2);
    // The addresses are compared, not the colours: entry() must hand out the global itself, so
    // that index and name cannot drift apart.
    EXPECT_EQ (&ThemeColours::entry (0), &ThemeColours::panel);
    EXPECT_EQ (ThemeColours::textDim.getARGB(), 0xff333333u);
    EXPECT_EQ (ThemeColours::info.getARGB(), 0xff0055bbu);
    EXPECT_EQ (ThemeColours::accentDeep.getARGB(), 0xffffccccu);
}

TEST (ThemeColours, ASchemeOutsideTheFourChangesOnlyTheNumber)
{
    // Light is applied first because its entries all differ from Dark's. A fall back to Dark for
    // an unknown number would therefore show, where the rule is that the palette stays as it was.
    setThemeColours (2);

    for (int scheme : { 7, -1, 4 })
    {
        setThemeColours (scheme);
        EXPECT_EQ (currentColourScheme, scheme);
        expectColumn (2, "after an unknown scheme");
    }
}

TEST (ThemeColours, DarkLightDarkRestoresEveryEntry)
{
    setThemeColours (0);
    setThemeColours (2);
    setThemeColours (0);
    expectColumn (0, "back to Dark");

    // Color-blind differs from Dark in seven entries, among them good, accent and warn, so this
    // round trip tests those, while the one through Light tests all eighteen.
    setThemeColours (3);
    setThemeColours (0);
    expectColumn (0, "back from Color-blind");
}

TEST (ThemeColours, SchemeNamesAndChannelColours)
{
    EXPECT_STREQ (colourSchemeNames[0], "Dark");
    EXPECT_STREQ (colourSchemeNames[1], "High Contrast");
    EXPECT_STREQ (colourSchemeNames[2], "Light");
    EXPECT_STREQ (colourSchemeNames[3], "Color-blind");

    constexpr juce::uint32 chips[16] = { 0xff4a8fe7, 0xff3fb058, 0xffe87c3a, 0xff9b5fe0, 0xff3ab8c5, 0xffe05fa0,
                                         0xffd4c44f, 0xffc04040, 0xff5bc8af, 0xffb07040, 0xff7090d0, 0xffd0609a,
                                         0xff88b840, 0xff50a8e0, 0xffe0a040, 0xff9060c0 };

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (channelColours[(size_t) i].getARGB(), chips[i]) << i;

    // Chip i takes entry i mod 16, the remainder taken non-negative.
    const std::pair<int, int> chipToEntry[] = { { 0, 0 }, { 15, 15 }, { 16, 0 }, { 33, 1 }, { -1, 15 }, { -16, 0 }, { -17, 15 } };

    // For chip -17 the plain C++ remainder is -1, which would index before the table; made
    // non-negative it is 15. Chip 33 gives 33 - 32 = 1.
    for (const auto& [chip, entry] : chipToEntry)
        EXPECT_EQ (channelColourFor (chip).getARGB(), chips[entry]) << chip;
}
