/*
 * Checks the reference chip and the context strip by driving them directly and reading back their
 * fields, bounds and rendered pixels. The chip tests go from deriving a file's display name,
 * through storing it and repainting, to drawing it and passing clicks and drops to callbacks. The
 * strip tests share a fixture that owns the chips and lends them to the strip by pointer; chips
 * start hidden, and the strip's height, layout and badge follow from which are visible. Text is
 * checked against a reference drawing or by comparing pixel counts.
 */
#include "editor/ContextStripComponent.h"
#include "editor/RefChip.h"

#include "tests/editor/ChipRig.h"
#include "tests/editor/TextPixels.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::editor::ChannelChip;
using tonvo::editor::ContextStripComponent;
using tonvo::editor::RefChip;
using tonvo::editor::referenceBaseName;

using namespace tonvo::test;

//==============================================================================
TEST (RefChip, TheBaseNameIsTheLastPartWithoutItsExtension)
{
    // Either slash separates folders, whichever comes last, so "/home/u/mixed\sep/kick.wav" gives
    // "kick". Only a dot inside that last part can start an extension: "mix.old/noext" keeps
    // "noext". A dot in first place belongs to the name, so ".wav" stays whole, while a trailing
    // dot is dropped.
    const std::pair<const char*, const char*> cases[] = {
        { "C:\\mix\\take.final.wav", "take.final" },
        { "C:\\mix\\noext", "noext" },
        { "C:\\mix.old\\noext", "noext" },
        { "/home/u/mix.old/noext", "noext" },
        { "/home/u/.hidden", ".hidden" },
        { "/home/u/a.b", "a" },
        { "/home/u/track.", "track" },
        { "/home/u/mixed\\sep/kick.wav", "kick" },
        { "take.wav", "take" },
        { ".wav", ".wav" },
        { "", "" },
        { "/home/u/", "" },
    };

    for (const auto& [path, shown] : cases)
        EXPECT_EQ (referenceBaseName (path), shown) << path;
}

TEST (RefChip, SetReferenceRepaintsOnlyOnAChange)
{
    RefChip chip (1);
    chip.setSize (113, 36);
    chip.setVisible (true);
    // Counting starts after sizing and showing the chip, so repaints from that setup cannot enter
    // the totals.
    ScopedRepaintCounter repaints (chip);

    chip.setReference (false, {}, {});
    EXPECT_EQ (repaints.count(), 0) << "as constructed";

    chip.setReference (true, "take", "");
    EXPECT_EQ (repaints.count(), 1);
    chip.setReference (true, "take", "");
    EXPECT_EQ (repaints.count(), 1);

    // Each of these three calls changes a single field, taking the count from 1 to 4. The
    // comparison has to cover all three arguments and respect case, or "take" to "Take" would
    // leave a stale label on screen.
    chip.setReference (true, "take", "warmer low end");
    chip.setReference (true, "Take", "warmer low end");
    chip.setReference (false, "Take", "warmer low end");
    EXPECT_EQ (repaints.count(), 4) << "the note, the name's case and the flag each count";
    EXPECT_FALSE (chip.loaded);
    EXPECT_EQ (chip.name, "Take");
    EXPECT_EQ (chip.detail, "warmer low end");
}

TEST (RefChip, AnEmptyChipInvitesADropAndALoadedOneNamesItsFile)
{
    // Slots count from zero but the label counts from one, hence "REF 3" below.
    RefChip chip (2);
    ChipBackdrop backdrop (chip, 113, 36);

    auto image = renderComponent (backdrop);
    // Row 30 lies just under the text box, which covers rows 16 to 28, so glyphs cannot disturb
    // this background sample. Column 1 samples the bar left of the text.
    EXPECT_EQ (argbAt (image, 50, 30), ThemeColours::surface.getARGB());
    EXPECT_EQ (argbAt (image, 1, 20), ThemeColours::divider.brighter (0.3f).getARGB());
    EXPECT_TRUE (showsText (image, { 7, 16, 99, 13 }, "Drop or click", juce::Font (11.0f), juce::Colour (0xff575b67u),
                            ThemeColours::surface));
    EXPECT_TRUE (showsText (image, { 7, 4, 36, 10 }, "REF 3", juce::Font (9.0f), ThemeColours::border.brighter (0.4f),
                            ThemeColours::surface));
    // The outline is translucent, so the expected colour is blended over the surface; the
    // tolerance of 1 absorbs rounding.
    EXPECT_TRUE (isCloseTo (image.getPixelAt (60, 0), blendedOver (ThemeColours::surface, ThemeColours::divider.withAlpha ((juce::uint8) 0x99)), 1));
    EXPECT_TRUE (isCloseTo (image.getPixelAt (112, 20), blendedOver (ThemeColours::surface, ThemeColours::divider.withAlpha ((juce::uint8) 0x66)), 1));
    writeArtefact (image, "reference-chip-empty");

    chip.setReference (true, "a reference with a name too long for the chip", "");
    image = renderComponent (backdrop);
    const auto raised = ThemeColours::surface.brighter (0.07f);
    EXPECT_EQ (argbAt (image, 50, 33), raised.getARGB());
    EXPECT_EQ (argbAt (image, 1, 20), ThemeColours::accent.getARGB());
    EXPECT_TRUE (showsText (image, { 7, 4, 36, 10 }, "REF 3", juce::Font (9.0f), ThemeColours::accentBright, raised));

    // The same string is drawn here into the same 99 pixel box with ellipsis enabled. Matching
    // numbers of non-background pixels show that the chip cuts the name likewise. The opaque fill
    // must come first, since antialiased glyph edges blend with it.
    juce::Image expected (juce::Image::ARGB, 113, 36, true);
    {
        juce::Graphics g (expected);
        g.setColour (raised);
        g.fillAll();
        g.setFont (juce::Font (11.0f));
        g.setColour (ThemeColours::text);
        g.drawText ("a reference with a name too long for the chip", 7, 16, 99, 13, juce::Justification::centredLeft, true);
    }
    EXPECT_EQ (countOtherThan (image, { 7, 16, 99, 13 }, raised, 0), countOtherThan (expected, { 7, 16, 99, 13 }, raised, 0))
        << "the name cut with an ellipsis";
    writeArtefact (image, "reference-chip-loaded");
}

TEST (RefChip, ClicksAndRegularFilesGoToTheEditor)
{
    DropEntries entries;
    RefChip chip (0);
    std::vector<int> clicks;
    std::vector<std::pair<int, juce::File>> dropped;
    chip.onClick = [&] (int slot) { clicks.push_back (slot); };
    chip.onFileDropped = [&] (int slot, juce::File file) { dropped.emplace_back (slot, file); };

    chip.mouseUp (releaseAt (chip, { 3, 3 }));
    EXPECT_EQ (clicks, std::vector<int> ({ 0 }));

    EXPECT_FALSE (chip.isInterestedInFileDrag ({}));
    // One drop of two files yields one callback, for the path listed first; putting second ahead
    // of first shows that list order decides. The fifo and the folder then add nothing, so the
    // size stays 1.
    chip.filesDropped ({ entries.second.getFullPathName(), entries.first.getFullPathName() }, 0, 0);
    chip.filesDropped ({ entries.fifo.getFullPathName() }, 0, 0);
    chip.filesDropped ({ entries.folder.getFullPathName() }, 0, 0);
    // Asserted rather than expected, because indexing an empty vector on the next line would be
    // undefined.
    ASSERT_EQ (dropped.size(), 1u);
    EXPECT_EQ (dropped[0].second, entries.second);
}

//==============================================================================
namespace
{
    /** The editor's chips in a column, as the editor holds them. */
    struct Column
    {
        Column()
        {
            for (int i = 0; i < 32; ++i)
            {
                channelChips[(size_t) i] = std::make_unique<ChannelChip> (i);
                // addChildComponent leaves the chip invisible, so a test sees only the slots it
                // passes to show().
                strip.addChildComponent (*channelChips[(size_t) i]);
            }

            strip.channelChips = &channelChips;
            strip.refChips = &refChips;
        }

        void show (std::initializer_list<int> slots)
        {
            for (const int slot : slots)
                channelChips[(size_t) slot]->setVisible (true);
        }

        ContextStripComponent::ChannelChips channelChips;
        ContextStripComponent::RefChips refChips;
        // Declared last and therefore destroyed first: the strip holds raw pointers to the two
        // arrays above, which must outlive it.
        ContextStripComponent strip;
    };
}

TEST (ContextStrip, VisibleChipsStackFromTheHeaderInSlotOrder)
{
    Column column;
    EXPECT_EQ (column.strip.getPreferredHeight(), 32);

    // Slot 7 is never shown, so these odd bounds must survive the layout.
    column.channelChips[7]->setBounds (5, 5, 50, 50);
    column.show ({ 12, 0, 3 });
    // Header plus three chips: 32 + 3 * 48 = 176.
    EXPECT_EQ (column.strip.getPreferredHeight(), 176);

    // Set before setSize, which triggers the layout that reads it. Chips are 339 wide, leaving the
    // last column for the divider, and start at 32, 80 and 128 in slot order, not in the order
    // they were shown.
    column.strip.vertical = true;
    column.strip.setSize (340, 540);

    EXPECT_EQ (column.channelChips[0]->getBounds(), juce::Rectangle<int> (0, 32, 339, 48));
    EXPECT_EQ (column.channelChips[3]->getBounds(), juce::Rectangle<int> (0, 80, 339, 48));
    EXPECT_EQ (column.channelChips[12]->getBounds(), juce::Rectangle<int> (0, 128, 339, 48));
    EXPECT_EQ (column.channelChips[7]->getBounds(), juce::Rectangle<int> (5, 5, 50, 50)) << "hidden chips stay put";

    for (const auto& chip : column.channelChips)
        EXPECT_TRUE (chip->expanded);

    // Hidden: every chip out of sight, without a size; expanded stays.
    column.strip.vertical = false;
    column.strip.hidden = true;
    // The flags are plain fields, so changing them moves nothing until the layout runs. Chips then
    // land at y 544, just past the strip's height of 540.
    column.strip.resized();

    for (const auto& chip : column.channelChips)
    {
        EXPECT_EQ (chip->getBounds(), juce::Rectangle<int> (0, 544, 0, 0));
        EXPECT_TRUE (chip->expanded);
    }
}

TEST (ContextStrip, TheHeaderCountsTheVisibleChips)
{
    Column column;
    column.strip.vertical = true;
    ChipBackdrop backdrop (column.strip, 340, 200);
    column.show ({ 1, 2, 30 });
    column.strip.resized();

    const auto image = renderComponent (backdrop);
    EXPECT_EQ (argbAt (image, 100, 10), ThemeColours::surface.getARGB());
    EXPECT_EQ (argbAt (image, 100, 31), ThemeColours::divider.getARGB());
    // Row 190 is below the last chip, which ends at 176, so this samples the strip's own edge.
    EXPECT_EQ (argbAt (image, 339, 190), ThemeColours::divider.getARGB()) << "right edge";
    EXPECT_TRUE (showsText (image, { 12, 0, 60, 32 }, "STEMS", juce::Font (10.0f), ThemeColours::textDim,
                            ThemeColours::surface, juce::Justification::centredLeft, 2, { 12, 1, 60, 30 }));
    // The badge spans x 314 to 334; 316 falls left of the centred digit and shows plain fill.
    EXPECT_EQ (argbAt (image, 316, 16), ThemeColours::accentDeep.getARGB()) << "badge";

    juce::Image expected (juce::Image::ARGB, 340, 200, true);
    {
        juce::Graphics g (expected);
        g.setColour (ThemeColours::accentDeep);
        g.fillRoundedRectangle ({ 314.0f, 8.0f, 20.0f, 16.0f }, 8.0f);
        g.setColour (ThemeColours::accentBright);
        g.setFont (juce::Font (9.0f));
        g.drawText ("3", juce::Rectangle<float> (314.0f, 8.0f, 20.0f, 16.0f), juce::Justification::centred, false);
    }

    EXPECT_EQ (countColour (image, { 318, 10, 12, 12 }, ThemeColours::accentBright, 40),
               countColour (expected, { 318, 10, 12, 12 }, ThemeColours::accentBright, 40));
    // Keeps the comparison above from passing with zero matching pixels on both sides.
    EXPECT_GT (countColour (image, { 318, 10, 12, 12 }, ThemeColours::accentBright, 40), 5);
    writeArtefact (image, "context-strip-three-chips");

    // Nothing shown: no badge.
    for (const auto& chip : column.channelChips)
        chip->setVisible (false);

    // No layout call is needed here: the count is taken from chip visibility when painting.
    EXPECT_EQ (argbAt (renderComponent (backdrop), 316, 16), ThemeColours::surface.getARGB());
}
