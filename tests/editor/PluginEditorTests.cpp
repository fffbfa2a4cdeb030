/*
 * Tests the plug-in window as a whole: its opening state, its layout at several sizes, what it
 * paints, how tabs steer the chat, and how a refresh tick carries processor state into the chips.
 * PluginEditorRig supplies the processor, the hand-written Readers and a fake clock. A tick case
 * changes a Reader, a stem or the clock, calls tick(), and then reads the chip's fields; until
 * that tick the chips show the earlier state. Layout cases compare exact rectangles, and paint
 * cases compare pixels of the window's own layer. Settings that a window reads while opening have
 * to be stored before the rig opens it.
 */
#include "editor/TonvoPluginEditor.h"
#include "evidence/tolerances/GenreToleranceStore.h"
#include "ui/ThemeColours.h"
#include "ui/ThemeSettings.h"

#include "tests/editor/ChipRig.h"
#include "tests/editor/PluginEditorRig.h"
#include "tests/editor/TextPixels.h"
#include "tests/support/ComponentImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tonvo::ui;

using tonvo::editor::EditorTab;

using tonvo::processor::ReferenceSlot;

using tonvo::evidence::GenreToleranceStore;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using tonvo::processor::SettingsStore;
using Bounds = juce::Rectangle<int>;

namespace
{
    /** What the window paints itself, without its children (the chat and the chips
        cover parts of it on screen). */
    juce::Image ownLayer (TonvoPluginEditor& editor)
    {
        // The image starts transparent, so a spot the window leaves unpainted does not pass for
        // one of its colours.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        // Calling paint() directly draws the window's own content; painting children is a separate
        // step in JUCE that this skips.
        editor.paint (g);
        return image;
    }

    /** The bounding box of the pixels in the area that differ from `colour`. */
    Bounds boundsOtherThan (const juce::Image& image, Bounds area, juce::Colour colour)
    {
        // Stays empty when nothing differs. The first differing pixel replaces it and later ones
        // widen it, so the corner (0, 0) of an empty rectangle does not slip into the result.
        Bounds found;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! isCloseTo (image.getPixelAt (x, y), colour, 6))
                    found = found.isEmpty() ? Bounds (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });

        return found;
    }

    /** Whether the header's logo area shows the current logo image placed centred in the
        rectangle over the panel, drawn at high quality. */
    testing::AssertionResult showsLogoAt (const juce::Image& image, Bounds place)
    {
        // The expected picture is drawn by the same scaling as the window's, since an artwork
        // resized to 58 by 28 has soft edges that no single colour describes.
        juce::Image expected (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        {
            juce::Graphics g (expected);
            g.setColour (ThemeColours::panel);
            // 95 by 63 is the logo area without its right edge at x 95 and the header line at y
            // 63, which are checked separately.
            g.fillRect (0, 0, 95, 63);
            // Has to match the window's quality setting, or the edge pixels would differ by more
            // than the tolerance of 2.
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (getLogoImage(), place.toFloat(), juce::RectanglePlacement::centred);
        }

        for (int y = 0; y < 63; ++y)
            for (int x = 0; x < 95; ++x)
                if (! isCloseTo (image.getPixelAt (x, y), expected.getPixelAt (x, y), 2))
                    return testing::AssertionFailure() << "the logo differs at " << x << ", " << y;

        return testing::AssertionSuccess();
    }

    juce::MouseEvent pressAt (juce::Component& component, juce::Point<int> point)
    {
        // The event is built the same way as for a release; the tab code is given it through
        // mouseDown().
        return releaseAt (component, point);
    }

    const char* const noChannelsBody =
        "Place TONVO Reader on each channel strip in your DAW, then click Analyze to start the listening window.\n\n"
        "To work on the master bus on its own, switch to the Mastering tab.";
}

//==============================================================================
TEST (PluginEditor, AProcessorWithoutAGenreGetsTheWindowsOne)
{
    // The placeholder is matched with its exact capitals: "Unknown" and an empty genre are
    // replaced, while "unknown" is kept as a genre of its own.
    const std::pair<const char*, const char*> cases[] = {
        { "Unknown", "Tech House" }, { "", "Tech House" }, { "Jazz", "Jazz" }, { "unknown", "unknown" },
    };

    for (const auto& [before, shown] : cases)
    {
        // Not opened yet, because the window settles the genre while it is being built. Setting it
        // afterwards would test something else.
        PluginEditorRig rig (false);
        rig.processor.setGenre (before);
        rig.open();

        EXPECT_EQ (rig.editor->header().genreButton().getButtonText(), juce::String (shown) + "  v") << before;
        EXPECT_EQ (rig.editor->header().genreName(), shown) << before;
        // The replacement is also written back, so the processor and the header agree.
        EXPECT_EQ (rig.processor.getGenre(), shown) << before;
    }
}

TEST (PluginEditor, OpensAt1020By680WithinItsLimitsAndACorner)
{
    PluginEditorRig rig (false);
    // Built here instead of through the rig's open(), which stops the timer that the next lines
    // check.
    TonvoPluginEditor editor (rig.processor);
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 250);

    EXPECT_EQ (editor.getWidth(), 1020);
    EXPECT_EQ (editor.getHeight(), 680);
    EXPECT_TRUE (editor.isResizable());

    // Tested with ASSERT because the lines below dereference it.
    auto* limits = editor.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 780);
    EXPECT_EQ (limits->getMinimumHeight(), 540);
    EXPECT_EQ (limits->getMaximumWidth(), 1920);
    EXPECT_EQ (limits->getMaximumHeight(), 1200);

    // The corner is found by its type among the children, and must end exactly where the window
    // ends.
    bool corner = false;

    for (auto* child : editor.getChildren())
        if (auto* resizer = dynamic_cast<juce::ResizableCornerComponent*> (child))
            corner = resizer->getBounds().getBottomRight() == editor.getLocalBounds().getBottomRight();

    EXPECT_TRUE (corner) << "a resize corner at the bottom right";

    EXPECT_EQ (editor.header().genreButton().getTooltip(),
               juce::String::fromUTF8 ("Select your music genre \xe2\x80\x94 affects how TONVO describes your mix"));
    EXPECT_EQ (editor.header().spectrumButton().getTooltip(),
               juce::String::fromUTF8 ("Spectrum \xe2\x80\x94 open the frequency analyser and masking display"));
    // Length and byte count together pin the encoding: 62 characters, of which the dash takes
    // three bytes, make 64. A dash decoded wrongly would change the length.
    EXPECT_EQ (editor.header().genreButton().getTooltip().length(), 62);
    EXPECT_EQ (editor.header().genreButton().getTooltip().getNumBytesAsUTF8(), 64u) << "one dash of three bytes";
    EXPECT_EQ (editor.header().settingsButton().getTooltip(), "Settings: adjust colour scheme, proficiency level, and text size");
    EXPECT_EQ (editor.header().helpButton().getTooltip(), "Help: guided walkthrough");
    EXPECT_EQ (editor.header().spectrumButton().getButtonText(), "Spectrum");
    EXPECT_EQ (editor.header().settingsButton().getButtonText(), "__settings__");
    EXPECT_EQ (editor.header().helpButton().getButtonText(), "?");
    // The settings button stays down while its panel is open, so it toggles; the spectrum button
    // does not.
    EXPECT_TRUE (editor.header().settingsButton().getClickingTogglesState());
    EXPECT_FALSE (editor.header().spectrumButton().getClickingTogglesState());
    EXPECT_EQ (editor.header().spectrumButton().findColour (juce::TextButton::buttonColourId).getARGB(), 0xff14161fu);
    EXPECT_EQ (editor.header().spectrumButton().findColour (juce::TextButton::textColourOffId).getARGB(), 0xff6a728au);

    // The rig marks the first run as done, so nothing may cover a newly opened window.
    EXPECT_FALSE (editor.tour().isVisible());
    EXPECT_FALSE (editor.noticeCard().isVisible());
    EXPECT_FALSE (editor.settingsPanel().isVisible());
}

TEST (PluginEditor, TheFirstWindowOnAMachineStartsTheTourOnceItIsUp)
{
    namespace keys = tonvo::processor::settings;
    // Both consent flags are stored up front, which leaves the welcome and walkthrough flags as
    // the ones this case watches.
    SettingsStore::writeAll ({ { keys::trainingConsent, true }, { keys::trainingConsentSynced, true } });

    {
        // The second argument leaves the first-run flags unset, unlike in the other cases.
        PluginEditorRig rig (false, false);
        rig.open();
        // The default of false means that a true can come from the store alone: opening the window
        // has written it.
        EXPECT_TRUE (SettingsStore::readBool (keys::shownWelcome, false));
        EXPECT_FALSE (rig.editor->tour().isVisible()) << "posted, not started in the constructor";

        // Runs the posted message that starts the tour.
        PluginEditorRig::settle();
        EXPECT_TRUE (rig.editor->tour().isVisible());
        EXPECT_EQ (rig.editor->tour().currentStep, 0);
        EXPECT_FALSE (SettingsStore::readBool (keys::shownWalkthrough, false)) << "stored once the tour finishes";

        // Closed before its message arrives: the message finds no window.
        rig.open();
        // The window is destroyed while its message is still queued. Delivering it afterwards must
        // not touch the deleted window.
        rig.editor.reset();
        PluginEditorRig::settle();
    }

    // Once the tour ran, a window starts without it and writes nothing.
    SettingsStore::writeAll ({ { keys::shownWalkthrough, true }, { keys::shownWelcome, false } });
    PluginEditorRig rig (false, false);
    rig.open();
    PluginEditorRig::settle();
    EXPECT_FALSE (rig.editor->tour().isVisible());
    // Read with a default of true, so the false has to be the stored one. A window that wrote the
    // flag again would turn it to true.
    EXPECT_FALSE (SettingsStore::readBool (keys::shownWelcome, true));
}

//==============================================================================
TEST (PluginEditor, TheStemsLayoutAt1020By680)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;

    // 64 + 40 = 104 is where the body starts; the rectangles below build on it.
    EXPECT_EQ (editor.header().headerHeight(), 64);
    EXPECT_EQ (editor.header().tabRowHeight(), 40);
    EXPECT_EQ (editor.header().layoutScale(), 1.0f);
    // The header's buttons end 6 px before the window's edge; "Spectrum" (66.6 px at
    // 16 px) needs 87 px between the button's 10 px text indents.
    EXPECT_EQ (editor.header().genreButton().getBounds(), Bounds (99, 4, 132, 56));
    EXPECT_EQ (editor.header().spectrumButton().getBounds(), Bounds (833, 4, 87, 56));
    EXPECT_EQ (editor.header().settingsButton().getBounds(), Bounds (926, 2, 56, 60));
    EXPECT_EQ (editor.header().helpButton().getBounds(), Bounds (986, 2, 26, 60));
    EXPECT_EQ (editor.header().tabBounds()[0], Bounds (0, 64, 340, 40));
    EXPECT_EQ (editor.header().tabBounds()[1], Bounds (340, 64, 340, 40));
    EXPECT_EQ (editor.header().tabBounds()[2], Bounds (680, 64, 340, 40));

    EXPECT_TRUE (editor.chips().viewport().isVisible());
    // The column is a third of the width, 1020 / 3 = 340, and its height is what the header, tabs
    // and reference row leave: 680 - 104 - 36 = 540.
    EXPECT_EQ (editor.chips().viewport().getBounds(), Bounds (0, 104, 340, 540));
    EXPECT_TRUE (editor.chips().viewport().isVerticalScrollBarShown());
    EXPECT_FALSE (editor.chips().viewport().isHorizontalScrollBarShown());
    EXPECT_TRUE (editor.chips().strip().vertical);
    EXPECT_FALSE (editor.chips().strip().hidden);
    // As wide and high as the viewport although it holds no chips yet.
    EXPECT_EQ (editor.chips().strip().getBounds(), Bounds (0, 0, 340, 540));

    for (int k = 0; k < 3; ++k)
    {
        // Three chips share the column: 340 / 3 is cut to 113, which leaves one pixel free at the
        // right. Their row starts at 680 - 36 = 644.
        EXPECT_EQ (rig.refChip (k).getBounds(), Bounds (113 * k, 644, 113, 36));
        EXPECT_TRUE (rig.refChip (k).isVisible());
    }

    EXPECT_EQ (editor.chatPanel().getBounds(), Bounds (340, 104, 680, 576));
    // The card and the tour lie over the whole window, header included.
    EXPECT_EQ (editor.noticeCard().getBounds(), Bounds (0, 0, 1020, 680));
    EXPECT_EQ (editor.tour().getBounds(), Bounds (0, 0, 1020, 680));
}

TEST (PluginEditor, TheFullMixAndMasteringLayoutHasOneReferenceRow)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;

    for (const auto tab : { EditorTab::fullMix, EditorTab::mastering })
    {
        // These two tabs share one layout: the channel column is gone, and the reference chips
        // move to the top with a fixed width of 200. The chat starts below them at 104 + 36 = 140.
        editor.selectTab (tab);
        EXPECT_FALSE (editor.chips().viewport().isVisible());
        EXPECT_TRUE (editor.chips().strip().hidden);
        EXPECT_FALSE (editor.chips().strip().vertical);

        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (rig.refChip (k).getBounds(), Bounds (200 * k, 104, 200, 36));

        EXPECT_EQ (editor.chatPanel().getBounds(), Bounds (0, 140, 1020, 540));
    }

    // Back on Stems the column comes back where it was.
    editor.selectTab (EditorTab::stems);
    EXPECT_TRUE (editor.chips().viewport().isVisible());
    EXPECT_EQ (editor.chatPanel().getBounds(), Bounds (340, 104, 680, 576));
}

TEST (PluginEditor, TheLayoutScalesWithTheWindowAndGrowsWithTheChatText)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;

    // 1021 does not divide by 3. The last tab takes the spare pixel, so the row reaches the
    // window's edge without a gap.
    editor.setSize (1021, 680);
    EXPECT_EQ (editor.header().tabBounds()[0], Bounds (0, 64, 340, 40));
    EXPECT_EQ (editor.header().tabBounds()[1], Bounds (340, 64, 340, 40));
    EXPECT_EQ (editor.header().tabBounds()[2], Bounds (680, 64, 341, 40));

    // The smaller ratio decides: 780 / 1020.
    editor.setSize (780, 540);
    // 780 / 1020 is about 0.765 and 540 / 680 about 0.794, so the width decides.
    EXPECT_FLOAT_EQ (editor.header().layoutScale(), 780.0f / 1020.0f);
    // Not simply scaled: 64 * 0.765 would be 48.9, and the header is kept at 52. The tab row does
    // follow the scale: 40 * 0.765 = 30.6, cut to 30.
    EXPECT_EQ (editor.header().headerHeight(), 52);
    EXPECT_EQ (editor.header().tabRowHeight(), 30);
    // The genre button holds the longest genre ("Drum & Bass  v", 106.8 px at 16 px),
    // "?" needs 22 px, and the reference row the chip's 30 px of content.
    EXPECT_EQ (editor.header().genreButton().getBounds(), Bounds (76, 4, 127, 44));
    EXPECT_EQ (editor.header().helpButton().getBounds(), Bounds (780 - 4 - 26 + 2, 2, 22, 48));
    // A third of 780 is 260, and a third of that is cut to 86.
    EXPECT_EQ (rig.refChip (0).getBounds(), Bounds (0, 540 - 30, 86, 30));
    // The chat begins at 52 + 30 = 82 and fills the remaining 540 - 82 = 458 rows.
    EXPECT_EQ (editor.chatPanel().getBounds(), Bounds (260, 82, 520, 458));

    // XL chat text enlarges header, tab row and reference row although the window is small.
    chatTextScale = 1.5f;
    // The text scale is a global that tells nobody when it changes, so the layout has to be asked
    // for again.
    editor.resized();
    // The small window's 52 grows by half to 78. The chat gives up the space: it now starts at 78
    // + 42 = 120.
    EXPECT_EQ (editor.header().headerHeight(), 78);
    EXPECT_EQ (editor.header().tabRowHeight(), 42);
    EXPECT_EQ (rig.refChip (0).getBounds(), Bounds (0, 540 - 36, 86, 36));
    EXPECT_EQ (editor.chatPanel().getBounds(), Bounds (260, 120, 520, 420));

    // Below 0.65 the scale holds.
    editor.setBounds (0, 0, 400, 300);
    // 400 / 1020 would be 0.39. setBounds() does not consult the resize limits, which is how the
    // window gets this small.
    EXPECT_FLOAT_EQ (editor.header().layoutScale(), 0.65f);
}

TEST (PluginEditor, ATinyWindowLaysOutWithoutNegativeSizes)
{
    PluginEditorRig rig;

    // These sizes are smaller than the fixed margins and buttons, so a layout that subtracts
    // without a lower limit would produce negative widths.
    for (const auto size : { juce::Point<int> (0, 0), { 30, 20 }, { 120, 90 } })
    {
        rig.editor->setBounds (0, 0, size.x, size.y);

        for (const auto tab : { EditorTab::stems, EditorTab::mastering })
        {
            // One tab for each kind of layout: with the channel column and with the single
            // reference row.
            rig.editor->selectTab (tab);

            for (auto* child : rig.editor->getChildren())
                EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0)
                    << size.toString() << " " << child->getBounds().toString();

            // Painting has to cope with such sizes as well; the picture itself is not examined.
            ownLayer (*rig.editor);
        }
    }
}

//==============================================================================
TEST (PluginEditor, TheHeaderTabsAndLinesItPaintsItself)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;
    // A snapshot: it has to be taken again after each tab change below.
    auto image = ownLayer (editor);

    EXPECT_EQ (argbAt (image, 300, 30), ThemeColours::panel.getARGB()) << "header";
    EXPECT_EQ (argbAt (image, 300, 63), ThemeColours::divider.getARGB()) << "header line";
    EXPECT_EQ (argbAt (image, 95, 30), ThemeColours::divider.getARGB()) << "logo area's edge";
    EXPECT_EQ (argbAt (image, 94, 30), ThemeColours::panel.getARGB());

    // The logo: (18, 18, 58, 28), the standard (light) artwork in Dark.
    EXPECT_TRUE (showsLogoAt (image, { 18, 18, 58, 28 }));
    // Together with the comparison above this shows that nothing spills out of the logo's
    // rectangle.
    EXPECT_TRUE (Bounds (18, 18, 58, 28).contains (boundsOtherThan (image, { 0, 0, 95, 63 }, ThemeColours::panel)));
    EXPECT_GT (countColour (image, { 18, 18, 58, 28 }, juce::Colour (0xffdde0ecu), 8), 30);

    // The active tab's tint and underline, the others plain, the labels in text / textDim.
    const auto tint = blendedOver (ThemeColours::background, ThemeColours::accent.withAlpha ((juce::uint8) 0x12));
    EXPECT_TRUE (isCloseTo (image.getPixelAt (20, 70), tint, 1));
    // The underline takes the last two rows of the tab row, 102 and 103; row 101 still shows the
    // tint.
    EXPECT_EQ (argbAt (image, 20, 102), ThemeColours::accent.getARGB());
    EXPECT_EQ (argbAt (image, 20, 103), ThemeColours::accent.getARGB());
    EXPECT_EQ (argbAt (image, 20, 101), tint.getARGB());
    EXPECT_EQ (argbAt (image, 400, 70), ThemeColours::background.getARGB());
    EXPECT_EQ (argbAt (image, 400, 103), ThemeColours::divider.getARGB()) << "the tab row's line";
    EXPECT_EQ (argbAt (image, 340, 72), ThemeColours::divider.getARGB()) << "divider before Full Mix";
    EXPECT_EQ (argbAt (image, 340, 95), ThemeColours::divider.getARGB());
    EXPECT_EQ (argbAt (image, 340, 71), ThemeColours::background.getARGB());
    EXPECT_EQ (argbAt (image, 340, 96), ThemeColours::background.getARGB());
    EXPECT_EQ (argbAt (image, 0, 80), tint.getARGB()) << "no divider before the first tab";

    const juce::Font tabFont (13.0f);
    // Compared in a window of 140 by 28 around the label, which keeps the dividers and the
    // underline out. The active tab's label needs the tint as its ground.
    EXPECT_TRUE (showsText (image, editor.header().tabBounds()[0], "Stems", tabFont, ThemeColours::text, tint,
                            juce::Justification::centred, 2, { 100, 70, 140, 28 }));
    EXPECT_TRUE (showsText (image, editor.header().tabBounds()[1], "Full Mix", tabFont, ThemeColours::textDim,
                            ThemeColours::background, juce::Justification::centred, 2, { 440, 70, 140, 28 }));
    EXPECT_TRUE (showsText (image, editor.header().tabBounds()[2], "Mastering", tabFont, ThemeColours::textDim,
                            ThemeColours::background, juce::Justification::centred, 2, { 780, 70, 140, 28 }));

    // Stems: the column's divider from the tab row down; no reference row line.
    EXPECT_EQ (argbAt (image, 340, 104), ThemeColours::divider.getARGB());
    EXPECT_EQ (argbAt (image, 340, 679), ThemeColours::divider.getARGB());
    EXPECT_EQ (argbAt (image, 600, 141), ThemeColours::background.getARGB());

    editor.selectTab (EditorTab::mastering);
    image = ownLayer (editor);
    // This line belongs to Mastering. Full Mix has the same reference row but no line, as the
    // count at the end shows.
    EXPECT_EQ (argbAt (image, 600, 141), ThemeColours::divider.getARGB()) << "under the reference row";
    EXPECT_EQ (argbAt (image, 340, 300), ThemeColours::background.getARGB());
    EXPECT_EQ (argbAt (image, 700, 102), ThemeColours::accent.getARGB());
    EXPECT_EQ (argbAt (image, 20, 102), ThemeColours::background.getARGB());

    editor.selectTab (EditorTab::fullMix);
    image = ownLayer (editor);
    // The tolerance of 0 finds even a faint line. The area starts below the tab row's own line.
    EXPECT_EQ (countOtherThan (image, { 0, 105, 1020, 575 }, ThemeColours::background, 0), 0) << "no lines in the body";
}

TEST (PluginEditor, TheResultDotsAndTheLightLogo)
{
    // Stored before the rig opens, because the window takes up the colour scheme while opening.
    SettingsStore::write (tonvo::processor::settings::colourScheme, 2);
    PluginEditorRig rig;
    auto& editor = *rig.editor;
    // The colours compared below hold for this scheme, so the case stops here if it was not
    // applied.
    ASSERT_EQ (currentColourScheme, 2);

    editor.header().setResultDot (EditorTab::fullMix, true);
    const auto image = ownLayer (editor);

    EXPECT_TRUE (showsLogoAt (image, { 18, 18, 58, 28 }));
    EXPECT_GT (countColour (image, { 18, 18, 58, 28 }, juce::Colour (0xff15171fu), 8), 30) << "the dark artwork";
    EXPECT_EQ (countColour (image, { 18, 18, 58, 28 }, juce::Colour (0xffdde0ecu), 8), 0);
    // The dot lies 11 pixels in from the tab's right edge and 11 down from its top: (669, 75).
    EXPECT_EQ (argbAt (image, 340 + 340 - 11, 64 + 11), ThemeColours::signal.getARGB()) << "Full Mix's dot";
    // A wide tolerance of 40, so that even a blended trace of a dot in the Stems tab would be
    // counted.
    EXPECT_EQ (countColour (image, { 340 - 14, 72, 6, 6 }, ThemeColours::signal, 40), 0) << "no dot on Stems";
}

//==============================================================================
TEST (PluginEditor, ClickingATabSwitchesTheChatsMode)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;

    // Full Mix without a live Reader says so.
    editor.mouseDown (pressAt (editor, { 340, 64 }));
    // The press was on the tab's very first pixel: x 340 already belongs to Full Mix, and y 64 is
    // the row's first.
    EXPECT_EQ (editor.header().currentTab(), EditorTab::fullMix);
    EXPECT_EQ (editor.chatPanel().mode(), ChatMode::fullMix);
    EXPECT_EQ (editor.chatPanel().chip(), -1);
    EXPECT_TRUE (editor.noticeCard().isVisible());
    EXPECT_EQ (editor.noticeCard().getTitle(), "No channels detected");
    EXPECT_EQ (editor.noticeCard().getBody(), noChannelsBody);
    // Hidden by hand, so that a card seen further down must have been shown again.
    editor.noticeCard().setVisible (false);

    // The opposite corner: the last pixel of the last tab.
    editor.mouseDown (pressAt (editor, { 1019, 103 }));
    EXPECT_EQ (editor.header().currentTab(), EditorTab::mastering);
    EXPECT_EQ (editor.chatPanel().mode(), ChatMode::mastering);

    // Outside the tabs nothing changes.
    editor.mouseDown (pressAt (editor, { 500, 20 }));
    // Row 104 is the first below the tabs, and the press before it was in the header above them.
    editor.mouseDown (pressAt (editor, { 500, 104 }));
    EXPECT_EQ (editor.header().currentTab(), EditorTab::mastering);

    // Stems runs its action after the switch: without Reader or stem, the same card.
    editor.mouseDown (pressAt (editor, { 339, 64 }));
    // x 339 is the last column of Stems, one to the left of the first press.
    EXPECT_EQ (editor.header().currentTab(), EditorTab::stems);
    EXPECT_EQ (editor.chatPanel().mode(), ChatMode::stemsOverview);
    EXPECT_TRUE (editor.noticeCard().isVisible());
    editor.noticeCard().setVisible (false);

    // With a live Reader, Full Mix shows no card.
    rig.liveReader (2, "Kick");
    // No tick has run since the Reader appeared, so the tab's check does not wait for the chips to
    // be refreshed.
    editor.selectTab (EditorTab::fullMix);
    EXPECT_FALSE (editor.noticeCard().isVisible());
}

TEST (PluginEditor, TheStemsTabKeepsASingleChannelsConversation)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;

    editor.chatPanel().setMode (ChatMode::stem, 4);
    editor.chatPanel().addMessage ("about the kick", true);
    // Stems is already the current tab here. Choosing it again must not throw the user out of the
    // channel's conversation.
    editor.selectTab (EditorTab::stems);
    EXPECT_EQ (editor.chatPanel().mode(), ChatMode::stem);
    EXPECT_EQ (editor.chatPanel().chip(), 4);
    // ASSERT protects the access to the first message below.
    ASSERT_EQ (editor.chatPanel().conversations().messages().size(), 1u);
    EXPECT_EQ (editor.chatPanel().conversations().messages()[0].text, "about the kick");

    // Leaving the tab and coming back does end the single-channel view.
    editor.selectTab (EditorTab::mastering);
    editor.selectTab (EditorTab::stems);
    EXPECT_EQ (editor.chatPanel().mode(), ChatMode::stemsOverview);
}

//==============================================================================
TEST (PluginEditorTick, ChannelsShowByStateWithTheirNamesAndLevels)
{
    PluginEditorRig rig;
    // Readers in slots 0, 6 and 9, with gaps between them and just one of them named.
    auto& kick = rig.liveReader (0, "Kick", -14.2f);
    rig.liveReader (6, "");
    auto& unnamed = rig.liveReader (9, "");
    rig.tick();

    EXPECT_TRUE (rig.chip (0).isVisible());
    EXPECT_TRUE (rig.chip (0).live && rig.chip (0).inUse && ! rig.chip (0).stale);
    EXPECT_EQ (rig.chip (0).name, "Kick");
    EXPECT_FLOAT_EQ (rig.chip (0).levelLufs, -14.2f) << "the momentary loudness";
    EXPECT_EQ (rig.chip (9).name, "") << "a live Reader without a name";
    EXPECT_FALSE (rig.chip (1).isVisible());
    // The strip needs 32 pixels plus 48 for each visible chip, so slots without a chip take no
    // room.
    EXPECT_EQ (rig.editor->chips().strip().getPreferredHeight(), 32 + 3 * 48);

    // Slot 6's Reader falls silent: it goes stale and is named by its number.
    rig.advanceKeepingLive (4000.0, { &kick, &unnamed });
    // Slot 6 was not among the Readers kept running, so its heartbeat is now 4 s old, past the
    // limit of 3 s.
    rig.tick();
    EXPECT_TRUE (rig.chip (6).stale);
    EXPECT_FALSE (rig.chip (6).live);
    EXPECT_TRUE (rig.chip (6).isVisible());
    // Slots count from 0 and the shown number from 1.
    EXPECT_EQ (rig.chip (6).name, "Ch 7");
    // -70 stands for no level: the last loudness of a lost Reader is not kept.
    EXPECT_EQ (rig.chip (6).levelLufs, -70.0f);

    // Gone after 30 s: hidden, and the strip shrinks.
    rig.advanceKeepingLive (30000.0, { &kick, &unnamed });
    // Slot 6 is now 34 s old. The two Readers kept running show that the age of one slot does not
    // affect the others.
    rig.tick();
    EXPECT_FALSE (rig.chip (6).isVisible());
    EXPECT_FALSE (rig.chip (6).inUse);
    EXPECT_EQ (rig.editor->chips().strip().getPreferredHeight(), 32 + 2 * 48);
}

TEST (PluginEditorTick, AReaderItsHostSwitchedOffTurnsStaleThoughItsHeartbeatRuns)
{
    PluginEditorRig rig;
    auto& pad = rig.liveReader (4, "Pad", -18.0f);
    rig.tick();
    ASSERT_TRUE (rig.chip (4).live);

    // Switched off while playing: its publications stop, its timer beats on.
    for (int tick = 1; tick <= 64; ++tick)
    {
        // The heartbeat is renewed but nothing is published, so just the publication grows older.
        // 64 ticks of 250 ms make 16 s.
        rig.link.clock.advanceMs (250.0);
        pad.heartbeat (rig.link.clock.nowMs());
        rig.tick();

        // The limit is inclusive: tick 12 is at 3000 ms and still live, tick 13 at 3250 ms is
        // stale.
        const bool live = tick * 250 <= 3000;
        ASSERT_EQ (rig.chip (4).live, live) << tick;
        ASSERT_EQ (rig.chip (4).stale, ! live) << tick;
        ASSERT_TRUE (rig.chip (4).isVisible()) << "its slot is still held";
    }

    EXPECT_EQ (rig.chip (4).levelLufs, -70.0f) << "its last level is not shown as current";
    EXPECT_EQ (rig.chip (4).name, "Pad");
    // The processor's own count agrees with the chip, so a running heartbeat alone does not make a
    // channel live.
    EXPECT_EQ (rig.processor.countLiveChannels(), 0);

    // The chip is rendered too, because the fields alone do not show which message the user reads.
    ChipBackdrop backdrop (rig.chip (4), 339, 48);
    EXPECT_TRUE (showsText (renderComponent (backdrop), { 28, 22, 307, 14 }, "reader lost -- re-add or reopen project  -  Pad",
                            juce::Font (11.5f), ThemeColours::accent.withAlpha (0.85f), ThemeColours::inset));
}

TEST (PluginEditorTick, ALevelThatIsNoNumberShowsAsNoSignal)
{
    PluginEditorRig rig;

    // Infinity is tested beside NaN because it would pass a check made for NaN alone.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        rig.liveReader (3, "Pad", bad);
        rig.tick();
        EXPECT_EQ (rig.chip (3).levelLufs, -70.0f) << bad;
        // Gives up the slot, so the next round can claim slot 3 again with a new Reader.
        rig.readers.clear();
    }
}

TEST (PluginEditorTick, AChipIsRepaintedOnlyWhenSomethingOnItChanged)
{
    PluginEditorRig rig;
    auto& reader = rig.liveReader (2, "Bass", -20.0f);
    rig.tick();
    // Counting starts after the first tick, whose repaint is expected and would blur the counts.
    ScopedRepaintCounter repaints (rig.chip (2));

    // Nothing changed, then steps of 0.1 LU and less: no repaint.
    rig.tick();

    // The levels stay within 0.1 of the painted -20.0, and a step of exactly 0.1 does not count as
    // a change.
    for (const float level : { -20.1f, -20.0f, -19.95f, -20.05f })
    {
        reader.publish ("Bass", -16.0f, level, rig.link.clock.nowMs());
        rig.tick();
    }

    EXPECT_EQ (repaints.count(), 0);
    EXPECT_FLOAT_EQ (rig.chip (2).levelLufs, -20.0f) << "the chip keeps the level it was painted with";

    // 0.2 away from the painted level, so this tick repaints once.
    reader.publish ("Bass", -16.0f, -20.2f, rig.link.clock.nowMs());
    rig.tick();
    EXPECT_EQ (repaints.count(), 1);

    // Every other field counts: the name, the selection, the instrument.
    reader.publish ("Bass 2", -16.0f, -20.2f, rig.link.clock.nowMs());
    rig.tick();
    rig.editor->chips().select (2);
    rig.tick();
    rig.processor.setStemTypeOverride (2, "bass");
    rig.tick();
    // One repaint for the level and one each for the name, the selection and the instrument.
    EXPECT_EQ (repaints.count(), 4);
    rig.tick();
    EXPECT_EQ (repaints.count(), 4);
    // Clearing the override and ticking once more makes the shared store forget the instrument it
    // had remembered for this name, so later cases do not find it.
    rig.processor.setStemTypeOverride (2, {});
    rig.tick();
}

TEST (PluginEditorTick, ALevelThatCreepsIsComparedWithTheOnePainted)
{
    // A pad fading by 0.09 LU a tick: each step is below the repaint step, but the
    // distance from the level on screen is not.
    PluginEditorRig rig;
    auto& pad = rig.liveReader (2, "Pad", -20.0f);
    rig.tick();
    float level = -20.0f;

    {
        // The scope ends the counter before the chip is placed in another component further down.
        ScopedRepaintCounter repaints (rig.chip (2));

        for (int step = 1; step <= 25; ++step)
        {
            // The first step leaves a distance of 0.09 and no repaint. The second makes it 0.18,
            // which repaints and starts the distance over. Had the chip stored each new level
            // without painting, the distance would stay at 0.09 and the screen would freeze.
            level -= 0.09f;
            pad.publish ("Pad", -16.0f, level, rig.link.clock.nowMs());
            rig.tick();
            // The slight excess over 0.1 allows for float rounding.
            ASSERT_LE (std::abs (rig.chip (2).levelLufs - level), 0.1001f) << "a level near the live one; step " << step;
        }

        EXPECT_EQ (repaints.count(), 12) << "every second step moves it more than 0.1 LU from the one painted";
    }

    EXPECT_NEAR (level, -22.25f, 1.0e-4f);
    // Step 24 painted last: -20 - 24 * 0.09 = -22.16. Step 25 is just 0.09 further and waits.
    EXPECT_NEAR (rig.chip (2).levelLufs, -22.16f, 1.0e-4f) << "the level of the last repaint";

    // What the chip paints says so.
    ChipBackdrop backdrop (rig.chip (2), 339, 48);
    // Only the number's part of the line is compared; -22.16 is printed with one decimal as -22.2.
    EXPECT_TRUE (showsText (renderComponent (backdrop), { 28, 22, 307, 14 }, "-22.2 LUFS  -  Pad", juce::Font (11.5f),
                            ThemeColours::signal, ThemeColours::inset, juce::Justification::centredLeft, 2,
                            { 28, 22, 80, 14 }));
}

TEST (PluginEditorTick, ALoadedStemShowsItsChipAndGrowsTheColumn)
{
    PluginEditorRig rig;
    rig.liveReader (1, "Vox");
    rig.tick();
    // One chip: 32 + 48 = 80. That is also the y at which the second chip is placed below.
    ASSERT_EQ (rig.editor->chips().strip().getPreferredHeight(), 80);
    ASSERT_FALSE (rig.chip (5).isVisible());

    ASSERT_TRUE (rig.loadStem (5, "pad.wav"));
    EXPECT_FALSE (rig.chip (5).isVisible()) << "not before the next tick";
    rig.tick();

    EXPECT_TRUE (rig.chip (5).isVisible());
    EXPECT_TRUE (rig.chip (5).inUse);
    // A stem takes up a slot without being live, so inUse and live have to be told apart.
    EXPECT_FALSE (rig.chip (5).live);
    EXPECT_FALSE (rig.chip (5).analysed);
    EXPECT_EQ (rig.chip (5).name, "pad") << "the loaded file's base name";
    EXPECT_EQ (rig.editor->chips().strip().getPreferredHeight(), 128);
    EXPECT_EQ (rig.chip (5).getBounds(), Bounds (0, 80, 339, 48)) << "under the live channel";
    EXPECT_EQ (rig.editor->chips().strip().getHeight(), 540) << "the viewport's height while the chips fit";

    // The stem's analysis shows at the next tick.
    rig.processor.buildStemsAnalysisText();
    rig.tick();
    // Loading the file did not set this; it took an analysis and then a tick.
    EXPECT_TRUE (rig.chip (5).analysed);

    // More chips than fit: the column grows past the viewport, which scrolls.
    for (int slot = 10; slot < 22; ++slot)
        rig.liveReader (slot, "Ch");

    rig.tick();
    // The twelve new Readers join the Reader and the stem: 14 chips need 704 pixels, more than the
    // viewport's 540, so the strip now takes its preferred height.
    EXPECT_EQ (rig.editor->chips().strip().getHeight(), 32 + 14 * 48);
    EXPECT_EQ (rig.editor->chips().strip().getWidth(), 340);
}

TEST (PluginEditorTick, AStemChipIsNamedAfterItsFile)
{
    PluginEditorRig rig;
    // A name with a space and an inner full stop, and below it one with a capital extension; both
    // must lose just the extension.
    ASSERT_TRUE (rig.loadStem (3, "Bass Line.take 2.wav"));
    ASSERT_TRUE (rig.loadStem (7, "KICK.WAV"));
    rig.tick();

    EXPECT_EQ (rig.chip (3).name, "Bass Line.take 2") << "up to the last full stop";
    EXPECT_EQ (rig.chip (7).name, "KICK");
    EXPECT_EQ (rig.chip (3).detectedInstrument, "bass") << "the instrument is found from the file's name";

    // What the chip paints: its file, not "Stem 4".
    ChipBackdrop backdrop (rig.chip (3), 339, 48);
    EXPECT_TRUE (showsText (renderComponent (backdrop), { 28, 22, 307, 14 }, "loaded  -  Bass Line.take 2",
                            juce::Font (11.5f), ThemeColours::textDim, ThemeColours::inset));

    // A Reader over the stem shows the Reader's name; the file's returns with the Reader gone.
    auto& reader = rig.liveReader (3, "Bass DI");
    // The live Reader wins over the stem in the same slot, but the stem stays loaded beneath it.
    rig.tick();
    EXPECT_EQ (rig.chip (3).name, "Bass DI");
    // Marks the Reader's summary as not valid, which ends the Reader at once without moving the
    // clock.
    reader.slot.summary_valid.store (0);
    rig.tick();
    EXPECT_EQ (rig.chip (3).name, "Bass Line.take 2");
}

TEST (PluginEditorTick, ReferenceChipsShowTheirFilesBaseNameAndNote)
{
    PluginEditorRig rig;
    // Each path has its own trap: backslashes with two full stops, a full stop in the folder but
    // none in the file, and a name that begins with one. The folder's full stop must not cut the
    // name, and ".hidden" must not become empty.
    const char* paths[] = { "C:\\mix\\take.final.wav", "/home/u/mix.old/noext", "/home/u/.hidden" };

    for (int k = 0; k < 3; ++k)
        ProcessorTestAccess::editReference (rig.processor.sources(), k, [&] (ReferenceSlot& slot)
        {
            // Written straight into the slot, so no audio file has to exist under these paths.
            slot.filePath = paths[k];
            slot.loaded = true;
            slot.note = k == 1 ? "warmer" : "";
        });

    rig.tick();
    EXPECT_EQ (rig.refChip (0).name, "take.final");
    EXPECT_EQ (rig.refChip (1).name, "noext");
    EXPECT_EQ (rig.refChip (2).name, ".hidden");
    EXPECT_EQ (rig.refChip (1).detail, "warmer");
    EXPECT_TRUE (rig.refChip (2).loaded);

    rig.processor.clearReference (2);
    rig.tick();
    // Clearing a reference empties the chip's name as well, so no old file name remains beside an
    // empty slot.
    EXPECT_FALSE (rig.refChip (2).loaded);
    EXPECT_EQ (rig.refChip (2).name, "");
}

TEST (PluginEditorTick, TheStoresChoiceForAChannelNameFollowsItsOverride)
{
    PluginEditorRig rig;
    // One store is shared by the whole process, so the case uses a channel name of its own and
    // erases its entry again.
    auto& store = GenreToleranceStore::instance();
    rig.liveReader (4, "Tonvo Test Lead");
    // With the processor's own memory hook removed, an entry in the store proves that the tick
    // wrote it.
    rig.processor.setStemTypeMemory (nullptr);   // only the tick remembers here

    rig.processor.setStemTypeOverride (4, "synth");
    // The first tick stores the choice; the second lets the chip show it as the detected
    // instrument.
    rig.tick();
    rig.tick();
    EXPECT_EQ (store.rememberedStemType ("Tonvo Test Lead"), "synth");
    EXPECT_EQ (rig.chip (4).manualInstrument, "synth");
    EXPECT_EQ (rig.chip (4).detectedInstrument, "synth") << "the remembered choice is what the store finds";

    rig.processor.setStemTypeOverride (4, {});
    rig.tick();
    EXPECT_EQ (store.rememberedStemType ("Tonvo Test Lead"), "") << "an empty override erases it";
    EXPECT_EQ (rig.chip (4).manualInstrument, "");

    // A name the store types by its alias shows the detected instrument.
    rig.liveReader (7, "Kick In");
    rig.tick();
    // Compared with the store's own answer rather than a fixed word, so the alias table may
    // change. The next line makes sure that the answer is not simply empty on both sides.
    EXPECT_EQ (rig.chip (7).detectedInstrument, store.stemTypeFor ("Kick In"));
    EXPECT_FALSE (rig.chip (7).detectedInstrument.isEmpty());
    EXPECT_EQ (rig.chip (7).commonInstruments, store.stemTypeNames());
}

TEST (PluginEditorTick, TheTickTimesItselfOnAThirtyTwoBitCounter)
{
    PluginEditorRig rig;
    auto& stats = rig.processor.editorTickStats();
    // 2 to the power of 32, the number of milliseconds after which the counter starts again at 0.
    constexpr double wrap = 4294967296.0;

    // The first tick only stores its time.
    rig.link.clock.setMs (wrap + 5.0);
    rig.tick();
    // The clock stands at 2^32 + 5, of which the 32-bit counter keeps 5.
    EXPECT_EQ (stats.lastTickMs, 5u);
    EXPECT_EQ (stats.intervalMsTotal, 0.0);
    EXPECT_EQ (stats.tickCount, 1);

    rig.link.clock.setMs (wrap + 255.0);
    rig.tick();
    // 255 - 5 = 250: the interval is taken between the stored counter values.
    EXPECT_EQ (stats.intervalMsTotal, 250.0);

    // Across the counter's wrap: 4294967290 then 10 is 16 ms.
    stats.lastTickMs = 4294967290u;
    // Unsigned subtraction carries over the wrap: 6 ms up to 2^32 and 10 beyond it make 16, which
    // raises the total from 250 to 266. A signed or floating-point difference would be hugely
    // negative.
    rig.link.clock.setMs (2.0 * wrap + 10.0);
    rig.tick();
    EXPECT_EQ (stats.intervalMsTotal, 266.0);
    EXPECT_EQ (stats.lastTickMs, 10u);

    // A counter reading 0 is stored as 1, which still means a tick was seen.
    rig.link.clock.setMs (3.0 * wrap);
    rig.tick();
    // 0 is kept for the state before the first tick. Stored as it is, it would make the next tick
    // look like the first and lose its interval.
    EXPECT_EQ (stats.lastTickMs, 1u);
    EXPECT_EQ (stats.tickCount, 4);
    EXPECT_EQ (stats.workMsTotal, 0.0) << "the fake clock stood still during the ticks";
}
