/*
 * Checks the channel chip by what it paints, what its instrument menu holds and which callbacks
 * its input fires, and checks the instrument catalogue as plain data. A painting test sets the
 * chip's public fields, draws it inside a backdrop and compares pixels or text with fixed boxes
 * and theme colours. Drawing is also a step of the logic: it sets the label's hit area, which the
 * click test needs before it releases the mouse. The menu tests rely on the catalogue's order,
 * since result ids run through it after the automatic entry and the common ids.
 */
#include "editor/ChannelChip.h"
#include "editor/InstrumentCatalogue.h"

#include "tests/editor/ChipRig.h"
#include "tests/editor/TextPixels.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace tonvo::ui;

using tonvo::editor::catalogueWithout;
using tonvo::editor::ChannelChip;
using tonvo::editor::instrumentCatalogue;
using tonvo::editor::prettifyInstrumentId;

using namespace tonvo::test;

namespace
{
    constexpr int chipWidth = 339;
    constexpr int chipHeight = 48;
    // The status text starts at x = 28 and has 339 - 32 = 307 px. The label starts at 44, after
    // the chip's number, and has 339 - 58 = 281 px, so it ends at 325 and leaves room for the
    // chevron.
    const juce::Rectangle<int> statusBox { 28, 22, chipWidth - 32, 14 };
    const juce::Rectangle<int> labelBox { 44, 4, chipWidth - 58, 18 };

    /** A chip in its column, drawn. */
    struct DrawnChip
    {
        explicit DrawnChip (int index) : chip (index) {}

        // Each call renders afresh, so a field set on the chip after one drawing shows in the
        // next.
        juce::Image draw() { return renderComponent (backdrop); }

        // Declared before the backdrop, whose initialiser takes it as a child: members are built
        // in this order and destroyed in reverse, so the backdrop never refers to a chip not yet
        // built or already gone.
        ChannelChip chip;
        ChipBackdrop backdrop { chip, chipWidth, chipHeight };
    };

    // Holds copies of what the tests read from a menu item, usable after the menu has been rebuilt
    // or destroyed.
    struct MenuEntry
    {
        int id;
        juce::String text;
        bool ticked;
        bool separator;
        bool header;
        bool submenu;
    };

    /** The entries of one level of a menu, in order. */
    std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> entries;

        // The iterator does not descend by default, so a submenu counts as one entry here; its own
        // items take a second call on the submenu.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            entries.push_back ({ item.itemID, item.text, item.isTicked, item.isSeparator, item.isSectionHeader,
                                 item.subMenu != nullptr });
        }

        return entries;
    }

    // Gives the submenu of the first item with this text, or null when there is no such item or it
    // has no submenu. The pointer is borrowed and holds only while the menu is neither changed nor
    // destroyed.
    const juce::PopupMenu* submenuNamed (const juce::PopupMenu& menu, const juce::String& name)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == name)
                return it.getItem().subMenu.get();

        return nullptr;
    }
}

//==============================================================================
TEST (InstrumentCatalogue, IdsArePrettifiedOneCharacterAtATimeWithoutTheLocale)
{
    // Only the first character and those straight after an underscore are raised; the others keep
    // their case. Each underscore becomes one space, even when leading or doubled. The last id is
    // split into two literals because a hex escape takes in every hex digit that follows, and the
    // b and e of "ber" would be read as part of it.
    const std::pair<const char*, const char*> cases[] = {
        { "french_horn", "French Horn" }, { "adlib", "Adlib" }, { "double_bass", "Double Bass" },
        { "", "" }, { "_lead", " Lead" }, { "vocal__chop", "Vocal  Chop" }, { "808_kick", "808 Kick" },
        { "Snare", "Snare" }, { "mIxEd_cAsE", "MIxEd CAsE" },
        { "\xc3\xa9lan_\xc3\xbc" "ber", "\xc3\x89lan \xc3\x9c" "ber" },   // élan_über
    };

    // Both sides go through fromUTF8, as juce::String's constructor from a plain char pointer
    // expects ASCII and would not decode the accented letters.
    for (const auto& [id, shown] : cases)
        EXPECT_EQ (prettifyInstrumentId (juce::String::fromUTF8 (id)), juce::String::fromUTF8 (shown)) << id;
}

// The order matters within a category as well as between them: menu result ids count up through
// this table, so moving an entry changes the ids around it.
TEST (InstrumentCatalogue, HoldsTheFixedTableInMenuOrder)
{
    const std::vector<std::pair<juce::String, juce::StringArray>> expected {
        { "Percussion", { "conga", "bongo", "shaker", "tambourine", "cowbell", "timbale", "cabasa", "guiro", "woodblock",
                          "triangle", "djembe", "tabla", "clap", "snap", "rimshot", "tom" } },
        { "Cymbals", { "ride", "crash", "china", "splash" } },
        { "Brass & Winds", { "saxophone", "trumpet", "trombone", "french_horn", "flute", "clarinet", "harmonica", "whistle" } },
        { "Strings", { "violin", "viola", "cello", "double_bass", "banjo", "mandolin", "ukulele", "sitar" } },
        { "Keys", { "electric_piano", "rhodes", "clavinet", "accordion" } },
        { "Mallets & Bells", { "marimba", "xylophone", "vibraphone", "glockenspiel", "kalimba", "steel_drum", "bell",
                               "chimes", "gong" } },
        { "Vocals", { "vocal_chop", "adlib" } },
        { "FX & Transitions", { "noise", "riser", "downlifter", "impact", "foley" } },
    };

    const auto catalogue = instrumentCatalogue();
    // Stops on a wrong size, because the loop indexes the catalogue by the expected table's
    // positions.
    ASSERT_EQ (catalogue.size(), expected.size());

    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (catalogue[i].name, expected[i].first) << i;
        EXPECT_EQ (catalogue[i].instrumentIds, expected[i].second) << expected[i].first;
    }
}

TEST (InstrumentCatalogue, TheMoreInstrumentsMenuLeavesOutTheCommonIdsAndEmptyCategories)
{
    const auto full = instrumentCatalogue();
    size_t ids = 0;

    for (const auto& category : full)
        ids += (size_t) category.instrumentIds.size();

    // 16 + 4 + 8 + 8 + 4 + 9 + 2 + 5 ids make 56, the figure the menu tests use to reach the last
    // result id.
    EXPECT_EQ (full.size(), 8u);
    EXPECT_EQ (ids, 56u);
    EXPECT_EQ (full.front().name, "Percussion");
    EXPECT_EQ (full.back().instrumentIds[4], "foley");

    // The Vocals category holds only common ids and goes; the others lose theirs.
    const auto rest = catalogueWithout ({ "conga", "vocal_chop", "adlib", "ride", "Crash" });
    // "Crash" removes nothing because the table spells it in lower case, so Cymbals loses ride
    // alone. Percussion goes from 16 to 15 without conga, and with Vocals gone FX & Transitions
    // moves from index 7 to 6.
    ASSERT_EQ (rest.size(), 7u);
    EXPECT_EQ (rest[0].instrumentIds[0], "bongo");
    EXPECT_EQ (rest[0].instrumentIds.size(), 15);
    EXPECT_EQ (rest[1].name, "Cymbals");
    EXPECT_EQ (rest[1].instrumentIds, juce::StringArray ({ "crash", "china", "splash" })) << "compared exactly";
    EXPECT_EQ (rest[6].name, "FX & Transitions");
}

//==============================================================================
TEST (ChannelChip, TheStatusLineSaysLevelOrStateInItsColourAndThenTheName)
{
    // Neither is a level, so both must read as no signal rather than be formatted as a number.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        bool live, stale, analysed, inUse;
        float level;
        const char* name;
        const char* text;
        juce::Colour colour;
    };

    // The level rows stand on both sides of each limit, 0.1 apart: -69.0 still counts as silence,
    // the dim range reaches up to and including -23.0, the signal colour up to and including -9.0,
    // and anything louder turns red. An empty name brings no dash. The rows that are not live
    // carry a level too, which must not appear; their state alone gives the text.
    const Case cases[] = {
        { true, false, false, true, -69.0f, "", "no signal", ThemeColours::accent.withAlpha (0.95f) },
        { true, false, false, true, -68.9f, "", "-68.9 LUFS", ThemeColours::textDim },
        { true, false, false, true, -23.0f, "", "-23.0 LUFS", ThemeColours::textDim },
        { true, false, false, true, -22.9f, "", "-22.9 LUFS", ThemeColours::signal },
        { true, false, false, true, -9.0f, "", "-9.0 LUFS", ThemeColours::signal },
        { true, false, false, true, -8.9f, "", "-8.9 LUFS", juce::Colour (0xffff5555u) },
        { true, false, false, true, -14.2f, "Kick", "-14.2 LUFS  -  Kick", ThemeColours::signal },
        { true, false, false, true, nan, "Kick", "no signal  -  Kick", ThemeColours::accent.withAlpha (0.95f) },
        { true, false, false, true, inf, "", "no signal", ThemeColours::accent.withAlpha (0.95f) },
        { false, true, false, true, -14.2f, "Ch 7", "reader lost -- re-add or reopen project  -  Ch 7",
          ThemeColours::accent.withAlpha (0.85f) },
        { false, false, true, true, -70.0f, "Stem 3", "analyzed  -  Stem 3", ThemeColours::signal.withAlpha (0.85f) },
        { false, false, false, true, -70.0f, "Stem 3", "loaded  -  Stem 3", ThemeColours::textDim },
        { false, false, false, false, -70.0f, "", "empty", ThemeColours::textDim },
    };

    for (const auto& c : cases)
    {
        // A new chip for each row, so no field carries over from the one before.
        DrawnChip drawn (2);
        drawn.chip.live = c.live;
        drawn.chip.stale = c.stale;
        drawn.chip.analysed = c.analysed;
        drawn.chip.inUse = c.inUse;
        drawn.chip.levelLufs = c.level;
        drawn.chip.name = c.name;

        EXPECT_TRUE (showsText (drawn.draw(), statusBox, c.text, juce::Font (11.5f), c.colour, ThemeColours::inset,
                                juce::Justification::centredLeft))
            << c.text;
    }
}

TEST (ChannelChip, TheLevelIsWrittenWithAPointWhateverTheLocale)
{
    const char* previous = std::setlocale (LC_ALL, nullptr);
    // Copied before the locale is changed, since the string setlocale returns may be overwritten
    // by the next call.
    const std::string saved = previous != nullptr ? previous : "C";

    // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";

    DrawnChip drawn (0);
    drawn.chip.live = drawn.chip.inUse = true;
    // Exact in binary and so a true tie between -14.2 and -14.3; the even digit is expected.
    // Formatting that followed the German locale would write a comma.
    drawn.chip.levelLufs = -14.25f;
    drawn.chip.name = {};
    const auto image = drawn.draw();
    // Put back as soon as the drawing is done: the locale belongs to the whole process and would
    // reach later tests.
    std::setlocale (LC_ALL, saved.c_str());

    EXPECT_TRUE (showsText (image, statusBox, "-14.2 LUFS", juce::Font (11.5f), ThemeColours::signal, ThemeColours::inset));
}

TEST (ChannelChip, TheLabelShowsTheChoiceTheDetectedInstrumentOrAnInvitation)
{
    struct Case
    {
        const char* manual;
        const char* detected;
        bool inUse;
        const char* text;
        juce::Colour colour;
    };

    // A manual choice beats the detected instrument and keeps the full text colour even on an
    // unused chip, where a detected one is dimmed. With neither, the label invites a choice in the
    // accent colour.
    const Case cases[] = {
        { "", "", true, "Set instrument", ThemeColours::accent.withAlpha (0.9f) },
        { "", "double_bass", true, "Auto: Double Bass", ThemeColours::text },
        { "", "double_bass", false, "Auto: Double Bass", ThemeColours::textDim.darker (0.2f) },
        { "french_horn", "double_bass", false, "French Horn", ThemeColours::text },
    };

    for (const auto& c : cases)
    {
        DrawnChip drawn (0);
        drawn.chip.manualInstrument = c.manual;
        drawn.chip.detectedInstrument = c.detected;
        drawn.chip.inUse = c.inUse;
        const auto image = drawn.draw();

        // The text up to the chevron, which follows 5 px after it.
        const float textWidth = juce::Font (13.5f).getStringWidthFloat (c.text);
        // The compared region ends before the chevron, which would otherwise count as a
        // difference. For a text 80.6 px wide it runs from 44 to 44 + 80 + 4 = 128, while the
        // chevron starts at 44 + 80.6 + 5 = 129.6.
        EXPECT_TRUE (showsText (image, labelBox, c.text, juce::Font (13.5f), c.colour, ThemeColours::inset,
                                juce::Justification::centredLeft, 2, labelBox.withWidth ((int) textWidth + 4)))
            << c.text;

        // The label's hit area reaches 14 px past the text, its chevron in border in between.
        EXPECT_EQ (drawn.chip.instrumentLabelBounds, juce::Rectangle<int> (42, 2, (int) (textWidth + 14.0f), 21)) << c.text;
        // Samples 2.5 px into the chevron, on the middle row of the hit area: the same 80.6 px
        // text gives 132.1, so pixel 132. The tolerance is wide because a thin stroke may be
        // blended with the fill.
        const int chevronX = (int) (44.0f + textWidth + 7.5f);
        EXPECT_TRUE (isCloseTo (image.getPixelAt (chevronX, 12), ThemeColours::border, 40)) << c.text;
    }

    // A label longer than its room is cut with an ellipsis; the hit area stops at the room.
    DrawnChip narrow (0);
    narrow.chip.manualInstrument = "an_instrument_with_a_very_long_name_that_cannot_fit_in_the_column";
    // Drawn for its effect on instrumentLabelBounds; the image is not needed. The width comes to
    // 281 + 14 = 295, so the area ends at x = 337, inside the 339 px chip.
    narrow.draw();
    EXPECT_EQ (narrow.chip.instrumentLabelBounds, juce::Rectangle<int> (42, 2, chipWidth - 58 + 14, 21));
}

TEST (ChannelChip, TheDotSelectionAndLinesFollowTheState)
{
    // Chip 17 takes channel colour 1, as chip 1 does.
    const auto c = channelColourFor (17);
    EXPECT_EQ (c, channelColours[1]);

    DrawnChip live (17);
    live.chip.live = live.chip.inUse = true;
    auto image = live.draw();
    // The dot is sampled at its middle, halfway down the chip, which tells filled from open. The
    // halo is sampled five pixels to the left, outside the solid dot.
    EXPECT_EQ (argbAt (image, 17, 24), c.getARGB()) << "the filled dot";
    EXPECT_TRUE (isCloseTo (image.getPixelAt (12, 24), blendedOver (ThemeColours::inset, c.withAlpha (0.22f)), 2))
        << "its halo";
    EXPECT_EQ (argbAt (image, 0, 20), ThemeColours::inset.getARGB()) << "left bar";
    EXPECT_TRUE (isCloseTo (image.getPixelAt (100, chipHeight - 1),
                            blendedOver (ThemeColours::inset, ThemeColours::divider.withAlpha ((juce::uint8) 0x73)), 1));

    DrawnChip stale (17);
    stale.chip.stale = stale.chip.inUse = true;
    image = stale.draw();
    EXPECT_EQ (argbAt (image, 17, 24), ThemeColours::inset.getARGB()) << "a ring, open in the middle";
    // Four pixels left of the open middle something must be drawn; the two samples together tell a
    // ring from a filled dot and from no dot at all.
    EXPECT_NE (argbAt (image, 13, 24), ThemeColours::inset.getARGB());

    DrawnChip selected (17);
    selected.chip.selected = true;
    image = selected.draw();
    // Selection shows twice: a bar in full accent at the left edge, and a 9 % accent tint on the
    // background, sampled well to the right of the dot and the label.
    EXPECT_EQ (argbAt (image, 1, 20), ThemeColours::accent.getARGB());
    EXPECT_TRUE (isCloseTo (image.getPixelAt (300, 10), blendedOver (ThemeColours::inset, ThemeColours::accent.withAlpha (0.09f)), 1));

    DrawnChip unused (17);
    image = unused.draw();
    EXPECT_EQ (argbAt (image, 16, 24), ThemeColours::inset.getARGB()) << "an empty ring";
    // The index counts from zero and the number shown from one, so chip 17 reads 18.
    EXPECT_TRUE (showsText (image, { 28, 4, 16, 18 }, "18", juce::Font (13.5f), ThemeColours::textDim, ThemeColours::inset));
    writeArtefact (renderComponent (live.backdrop), "channel-chip-live");
}

//==============================================================================
TEST (ChannelChip, TheInstrumentMenuOffersAutoTheCommonIdsAndTheCatalogue)
{
    ChannelChip chip (4);
    // Neither id is in the catalogue, so filtering takes nothing away and all 8 categories keep
    // their 56 ids.
    chip.commonInstruments = { "kick", "bass" };
    chip.catalogue = catalogueWithout (chip.commonInstruments);
    chip.detectedInstrument = "double_bass";

    auto menu = chip.buildInstrumentMenu();
    auto entries = entriesOf (menu);
    ASSERT_GE (entries.size(), 6u);
    EXPECT_EQ (entries[0].id, 1);
    EXPECT_EQ (entries[0].text, "Auto (Double Bass)");
    EXPECT_TRUE (entries[0].ticked);
    EXPECT_TRUE (entries[1].separator);
    EXPECT_EQ (entries[2].id, 2);
    EXPECT_EQ (entries[2].text, "Kick");
    EXPECT_EQ (entries[3].id, 3);
    EXPECT_EQ (entries[3].text, "Bass");
    EXPECT_TRUE (entries[4].separator);
    EXPECT_TRUE (entries[5].header);
    EXPECT_EQ (entries[5].text, "More instruments");
    // Auto, a separator, two common ids, a separator and the header make 6; each category adds a
    // single entry, its submenu, for 14 in all.
    EXPECT_EQ (entries.size(), 6u + 8u);
    EXPECT_TRUE (entries[6].submenu && entries[6].text == "Percussion");

    const auto* percussion = submenuNamed (menu, "Percussion");
    ASSERT_NE (percussion, nullptr);
    // Taken by value, since front() refers into a vector that is destroyed at the end of this
    // statement.
    const auto first = entriesOf (*percussion).front();
    // Ids run on without a gap: 1 for Auto, 2 and 3 for the common ids, then 4 for the first
    // catalogue id. menuInstrumentIds holds the catalogue ids alone, so its index 0 stands for
    // result 4.
    EXPECT_EQ (first.id, 4);
    EXPECT_EQ (first.text, "Conga");
    EXPECT_EQ (chip.menuInstrumentIds.size(), 56);
    EXPECT_EQ (chip.menuInstrumentIds[0], "conga");

    // A manual choice is ticked, with the submenu that holds it; Auto is not.
    chip.manualInstrument = "french_horn";
    // A changed choice needs a newly built menu to show. The assignment also replaces the items
    // percussion points into, so that pointer must not be used below.
    menu = chip.buildInstrumentMenu();
    entries = entriesOf (menu);
    EXPECT_FALSE (entries[0].ticked);
    EXPECT_FALSE (entries[2].ticked || entries[3].ticked);
    const auto brass = std::find_if (entries.begin(), entries.end(), [] (auto& e) { return e.text == "Brass & Winds"; });
    ASSERT_NE (brass, entries.end());
    EXPECT_TRUE (brass->ticked);
    EXPECT_FALSE (entries[6].ticked);
    const auto horn = entriesOf (*submenuNamed (menu, "Brass & Winds"));
    EXPECT_EQ (horn[3].text, "French Horn");
    EXPECT_TRUE (horn[3].ticked);

    chip.manualInstrument = "bass";
    EXPECT_TRUE (entriesOf (chip.buildInstrumentMenu())[3].ticked);

    // Without a detected id the first item is plain "Auto"; without a catalogue no section.
    chip.detectedInstrument = {};
    chip.catalogue.clear();
    entries = entriesOf (chip.buildInstrumentMenu());
    EXPECT_EQ (entries[0].text, "Auto");
    // The second separator goes with the section, leaving Auto, one separator, kick and bass.
    EXPECT_EQ (entries.size(), 4u);
}

TEST (ChannelChip, AMenuResultReportsTheIdStringOrNothing)
{
    ChannelChip chip (6);
    chip.commonInstruments = { "kick", "bass" };
    chip.catalogue = catalogueWithout (chip.commonInstruments);
    // The returned menu is dropped; the case needs the chip as building leaves it, with its
    // catalogue ids listed for the results from 4 up.
    chip.buildInstrumentMenu();

    std::vector<std::pair<int, juce::String>> chosen;
    chip.onInstrumentChosen = [&] (int index, juce::String id) { chosen.emplace_back (index, id); };

    // Auto does report, with an empty id. The last of the 56 catalogue ids has result 4 + 55 = 59,
    // written here as 3 + 56.
    const std::pair<int, const char*> reported[] = { { 1, "" }, { 2, "kick" }, { 3, "bass" }, { 4, "conga" },
                                                     { 3 + 56, "foley" } };

    for (const auto& [result, id] : reported)
    {
        chosen.clear();
        chip.instrumentMenuResult (result);
        ASSERT_EQ (chosen.size(), 1u) << result;
        EXPECT_EQ (chosen[0].first, 6);
        EXPECT_EQ (chosen[0].second, id) << result;
    }

    chosen.clear();

    // JUCE gives 0 for a dismissed menu; 4 + 56 = 60 is one past the last entry.
    for (const int result : { 0, -1, 4 + 56, 100000 })
        chip.instrumentMenuResult (result);

    EXPECT_TRUE (chosen.empty()) << "dismissed or out of range";

    chip.onInstrumentChosen = nullptr;
    chip.instrumentMenuResult (2);   // nobody to tell: nothing happens
}

TEST (ChannelChip, AClickBesideTheLabelOrWithoutInstrumentsIsAChipClick)
{
    DrawnChip drawn (9);
    drawn.draw();   // sets the label's hit area
    std::vector<int> clicks;
    drawn.chip.onClick = [&] (int index) { clicks.push_back (index); };
    const auto onLabel = drawn.chip.instrumentLabelBounds.getCentre();

    // Not yet laid out in the column, or no instruments to offer: an ordinary click.
    drawn.chip.commonInstruments = { "kick" };
    // Each of the three releases misses one condition for the menu: the chip is not expanded, then
    // it has no common instruments, then the point at y = 30 lies below the hit area, which ends
    // at 23. All must reach onClick with the chip's index.
    drawn.chip.mouseUp (releaseAt (drawn.chip, onLabel));
    drawn.chip.expanded = true;
    drawn.chip.commonInstruments.clear();
    drawn.chip.mouseUp (releaseAt (drawn.chip, onLabel));
    drawn.chip.commonInstruments = { "kick" };
    drawn.chip.mouseUp (releaseAt (drawn.chip, { 300, 30 }));

    EXPECT_EQ (clicks, std::vector<int> ({ 9, 9, 9 }));
}

TEST (ChannelChip, OnlyARegularFileDroppedFirstIsPassedOn)
{
    DropEntries entries;
    ChannelChip chip (5);
    std::vector<std::pair<int, juce::File>> dropped;
    chip.onStemFileDropped = [&] (int index, juce::File file) { dropped.emplace_back (index, file); };

    EXPECT_FALSE (chip.isInterestedInFileDrag ({}));
    // A folder is welcome while it is dragged; what the path names is judged on the drop.
    EXPECT_TRUE (chip.isInterestedInFileDrag ({ entries.folder.getFullPathName() }));

    chip.filesDropped ({ entries.first.getFullPathName(), entries.second.getFullPathName() }, 10, 10);
    chip.filesDropped ({ entries.linkToFile.getFullPathName() }, 10, 10);
    ASSERT_EQ (dropped.size(), 2u);
    EXPECT_EQ (dropped[0].first, 5);
    EXPECT_EQ (dropped[0].second, entries.first);
    EXPECT_EQ (dropped[1].second, entries.linkToFile) << "a link to a file counts as the file";

    dropped.clear();

    // A good file comes second in each drop, so any call would mean the list was searched past its
    // first path. The fifo exists and is no folder, so only a test for a regular file keeps it
    // out; the links are judged by what they lead to.
    for (const auto& path : { entries.folder.getFullPathName(), entries.fifo.getFullPathName(),
                              entries.linkToFolder.getFullPathName(), entries.danglingLink.getFullPathName(),
                              entries.missing.getFullPathName(), juce::String(), juce::String ("relative.wav") })
        chip.filesDropped ({ path, entries.first.getFullPathName() }, 10, 10);

    EXPECT_TRUE (dropped.empty()) << "the first path decides; later ones are never looked at";
}
