/*
 * Runs the plug-in editor in a real X window and checks what reaches the screen and what clicks,
 * menus and file drops do. A rig holds the processor and the editor, and a test window puts that
 * editor on screen, so the rig has to be built first and outlive the window. Settings are stored
 * before the rig, since the editor takes them up as it is built. Input arrives through the message
 * queue, so tests pump until a condition holds, and settle before checking that something did not
 * happen. Expected pixels come from the theme colours or from text and images drawn separately.
 */
#include "editor/TonvoPluginEditor.h"
#include "ui/ThemeColours.h"
#include "ui/ThemeSettings.h"

#include "tests/chat/ChatComponentTestAccess.h"
#include "tests/editor/ChipRig.h"
#include "tests/editor/PluginEditorRig.h"
#include "tests/editor/TextPixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

using namespace tonvo::ui;

using tonvo::editor::catalogueWithout;
using tonvo::editor::ChannelChip;
using tonvo::editor::ContextStripComponent;
using tonvo::editor::EditorTab;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using tonvo::processor::SettingsStore;
using Bounds = juce::Rectangle<int>;

namespace
{
    // The default place on screen; its size is the one that the literal pixel and click positions
    // in the tests assume.
    const Bounds windowPlace { 20, 20, 1020, 680 };

    /** The window on screen with its chat's mode notices out of the way. */
    struct ShownEditor
    {
        // The rig's editor is dereferenced here, so it must already be open, and it must not be
        // deleted while this object lives.
        explicit ShownEditor (PluginEditorRig& r, Bounds place = windowPlace) : rig (r), window (*r.editor, place) {}

        /** Puts away the cards the chat shows on a mode's first visit. */
        void dismissChatNotices()
        {
            ChatAccess::systemNotice (rig.editor->chatPanel()).dismiss();
            // Settled so that a capture or click right after this meets the chat without its card.
            PluginEditorRig::settle();
        }

        juce::Image capture() const { return window.capture(); }

        PluginEditorRig& rig;
        TestWindow window;
    };

    /** Two live Readers, a stem and an analysed reference, as the artefacts show them. */
    void fillSession (PluginEditorRig& rig)
    {
        rig.liveReader (0, "Kick", -12.4f);
        rig.liveReader (2, "Bass DI", -19.8f);
        // A failed assertion in this helper returns from the helper only; the calling test carries
        // on.
        ASSERT_TRUE (rig.loadStem (4, "pad.wav"));

        const auto reference = AudioFileFixtures::file ("club reference.wav");
        // 96000 samples at 48 kHz make a two-second file.
        ASSERT_TRUE (AudioFileFixtures::write (reference, AudioFileFixtures::sine (2, 96000, 48000.0, 110.0), 48000.0));
        ASSERT_TRUE (rig.processor.loadReferenceFile (0, reference.getFullPathName()));
        rig.processor.analyzeReference (0);
        // Ticked last, so one refresh covers the Readers, the stem and the finished analysis.
        rig.tick();
    }
}

//==============================================================================
TEST (PluginEditorWindow, TheHeaderAndTabsAsTheServerShowsThem)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";

    for (const auto& [scheme, name] : { std::pair { 0, "dark" }, std::pair { 2, "light" } })
    {
        SCOPED_TRACE (name);
        // Stored before the rig builds the editor, so the window opens in this scheme instead of
        // being switched to it.
        SettingsStore::write (tonvo::processor::settings::colourScheme, scheme);
        PluginEditorRig rig;
        ShownEditor shown (rig);
        const auto image = shown.capture();
        ASSERT_EQ (image.getWidth(), 1020);

        EXPECT_EQ (argbAt (image, 500, 30), ThemeColours::panel.getARGB()) << "header";
        // The header is 64 px high, so its divider is row 63 and the tab row begins at y 64.
        EXPECT_EQ (argbAt (image, 500, 63), ThemeColours::divider.getARGB());
        EXPECT_EQ (argbAt (image, 95, 10), ThemeColours::divider.getARGB()) << "logo area's edge";
        EXPECT_EQ (argbAt (image, 95, 62), ThemeColours::divider.getARGB());

        // The logo as drawn by itself into its place, the light-scheme variant in Light.
        juce::Image logo (juce::Image::ARGB, 95, 63, true);
        {
            // The inner scope ends the Graphics object, so drawing is finished before the pixels
            // are read.
            juce::Graphics g (logo);
            g.fillAll (ThemeColours::panel);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (getLogoImage(), { 18.0f, 18.0f, 58.0f, 28.0f }, juce::RectanglePlacement::centred);
        }

        // Mismatches are counted so that a shifted logo gives one number and not up to 95 * 63 =
        // 5985 separate failures. The area stops just short of the dividers at x 95 and y 63.
        int differing = 0;

        for (int y = 0; y < 63; ++y)
            for (int x = 0; x < 95; ++x)
                differing += isCloseTo (image.getPixelAt (x, y), logo.getPixelAt (x, y), 2) ? 0 : 1;

        EXPECT_EQ (differing, 0);
        // Guards the comparison above, which would also pass if the logo came out blank in both
        // images: enough pixels must have the scheme's own lettering colour.
        EXPECT_GT (countColour (image, { 18, 18, 58, 28 }, juce::Colour (scheme == 2 ? 0xff15171fu : 0xffdde0ecu), 8), 30);

        // Stems active: tinted, with the 2 px underline; the others plain.
        const auto tint = blendedOver (ThemeColours::background, ThemeColours::accent.withAlpha ((juce::uint8) 0x12));
        EXPECT_TRUE (isCloseTo (image.getPixelAt (30, 70), tint, 1));
        // The tab row covers y 64 to 103, so the underline fills its last two rows. A plain tab
        // has only the one-pixel divider, on row 103.
        EXPECT_EQ (argbAt (image, 30, 102), ThemeColours::accent.getARGB());
        EXPECT_EQ (argbAt (image, 30, 103), ThemeColours::accent.getARGB());
        EXPECT_EQ (argbAt (image, 400, 70), ThemeColours::background.getARGB());
        EXPECT_EQ (argbAt (image, 400, 103), ThemeColours::divider.getARGB());
        EXPECT_TRUE (showsText (image, { 0, 64, 340, 40 }, "Stems", juce::Font (13.0f), ThemeColours::text, tint,
                                juce::Justification::centred, 2, { 100, 70, 140, 28 }));

        // The column's edge beside the chat, and the empty reference chips at its foot.
        EXPECT_EQ (argbAt (image, 339, 300), ThemeColours::divider.getARGB());
        // The column takes x 0 to 339 with its divider on the last pixel, so the chat starts right
        // after it.
        EXPECT_EQ (argbAt (image, 340, 300), ThemeColours::inset.getARGB()) << "the chat from x 340";
        EXPECT_TRUE (showsText (image, { 7, 660, 99, 13 }, "Drop or click", juce::Font (11.0f),
                                ThemeColours::border.brighter (0.3f), ThemeColours::surface));

        if (scheme == 0)
        {
            // The check above computes its colour from the theme and would follow a changed
            // palette; the literal pins the result in the dark scheme.
            EXPECT_TRUE (showsText (image, { 7, 660, 99, 13 }, "Drop or click", juce::Font (11.0f),
                                    juce::Colour (0xff575b67u), ThemeColours::surface));
        }

        writeArtefact (image, juce::String ("editor-window-empty-") + name);
    }
}

TEST (PluginEditorWindow, TabsAreChosenByClicks)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    PluginEditorRig rig;
    ShownEditor shown (rig);
    auto& editor = *rig.editor;

    // Three tabs share 1020 px, 340 each, so their centres are x 170, 510 and 850; y 84 is the
    // middle of the 40 px row that starts at 64.
    shown.window.click ({ 510, 84 });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.header().currentTab() == EditorTab::fullMix; }));
    EXPECT_EQ (editor.chatPanel().mode(), ChatMode::fullMix);
    // This rig has no Readers, so choosing Full Mix brings up the notice as well as changing the
    // mode.
    ASSERT_TRUE (editor.noticeCard().isVisible());
    EXPECT_EQ (editor.noticeCard().getTitle(), "No channels detected");
    writeArtefact (shown.capture(), "editor-window-full-mix-no-channels");

    // The card takes the next click itself: GOT IT closes it.
    shown.window.click (editor.noticeCard().gotItButton.getBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! editor.noticeCard().isVisible(); }));
    shown.dismissChatNotices();

    shown.window.click ({ 850, 84 });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.header().currentTab() == EditorTab::mastering; }));
    EXPECT_EQ (editor.chatPanel().mode(), ChatMode::mastering);
    // Mastering works without channels, so the chip column is hidden here and has to return with
    // Stems below.
    EXPECT_FALSE (editor.chips().viewport().isVisible());
    shown.dismissChatNotices();

    const auto image = shown.capture();
    EXPECT_EQ (argbAt (image, 850, 102), ThemeColours::accent.getARGB());
    // Row 102 is part of the underline only under the active tab, so plain background there shows
    // that Stems has given it up.
    EXPECT_EQ (argbAt (image, 30, 102), ThemeColours::background.getARGB());
    EXPECT_EQ (argbAt (image, 300, 140), ThemeColours::divider.getARGB()) << "the chat's top line under the reference row";

    shown.window.click ({ 170, 84 });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.header().currentTab() == EditorTab::stems; }));
    EXPECT_EQ (editor.chatPanel().mode(), ChatMode::stemsOverview);
    EXPECT_TRUE (editor.chips().viewport().isVisible());
}

//==============================================================================
TEST (PluginEditorWindow, TheInstrumentMenuOpensBelowTheColumnsTopAndReportsTheChosenId)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    PluginEditorRig rig;
    rig.liveReader (0, "Tonvo Test One");
    rig.liveReader (1, "Tonvo Test Two");
    rig.liveReader (5, "Tonvo Test Three");
    rig.tick();
    ShownEditor shown (rig);
    auto& editor = *rig.editor;

    EXPECT_EQ (editor.chips().strip().getPreferredHeight(), 176) << "three chips shown";

    // Scroll state is beside the point: the menu opens 32 px below the column's top.
    auto& chip = rig.chip (5);
    // The catalogue is built without the two common ids, so the menu does not offer them a second
    // time.
    chip.commonInstruments = { "kick", "bass" };
    chip.catalogue = catalogueWithout (chip.commonInstruments);
    chip.detectedInstrument = "double_bass";
    std::vector<std::pair<int, juce::String>> chosen;
    // Slot and id are kept together, so the checks below also catch a choice reported for the
    // wrong chip.
    chip.onInstrumentChosen = [&] (int index, juce::String id) { chosen.emplace_back (index, id); };
    flushPaints();

    // The label's bounds are relative to the chip, so the chip's screen position is added. The
    // point is reused for each later click on the label, which relies on the chip staying where it
    // is.
    const auto label = chip.getScreenBounds().getPosition() + chip.instrumentLabelBounds.getCentre();
    clickAt (label);
    // The automatic entry carries the detected instrument in readable form: double_bass appears as
    // Double Bass.
    ASSERT_TRUE (pumpMessagesUntil ([] { return findPopupMenuItem ("Auto (Double Bass)") != nullptr; }));

    // A popup menu is a top-level window of its own, so its place is compared in screen
    // coordinates.
    const auto menu = findPopupMenuItem ("Auto (Double Bass)")->getTopLevelComponent()->getScreenBounds();
    const auto column = editor.chips().viewport().getScreenPosition();
    EXPECT_NEAR (menu.getX(), column.x, 2) << menu.toString();
    // The tolerance accepts column.y + 31 to column.y + 35, which takes in the 32 px offset.
    EXPECT_NEAR (menu.getY(), column.y + 33, 2) << menu.toString();
    writeArtefact (captureScreen ({ windowPlace.getX(), windowPlace.getY(), 600, 680 }), "editor-window-instrument-menu");

    // "More instruments" begins at id 4: Percussion's first item, which reports its id.
    auto* percussion = findPopupMenuItem ("Percussion");
    ASSERT_NE (percussion, nullptr);
    // Hovering opens the submenu that holds Conga; until then there is no such item to click.
    movePointerTo (percussion->getScreenBounds().getCentre());
    ASSERT_TRUE (clickPopupMenuItem ("Conga"));
    // The menu hands over its result through the message queue after the click, so the callback
    // has to be waited for.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! chosen.empty(); }));
    EXPECT_EQ (chosen, (std::vector<std::pair<int, juce::String>> { { 5, "conga" } }));

    // A common id by its text.
    clickAt (label);
    ASSERT_TRUE (clickPopupMenuItem ("Bass"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return chosen.size() == 2; }));
    EXPECT_EQ (chosen[1].second, "bass");

    // Without instruments to offer, the label is an ordinary click.
    std::vector<int> clicks;
    chip.onClick = [&] (int index) { clicks.push_back (index); };
    // Emptying the common list is enough to turn the menu off, although the catalogue still has
    // entries.
    chip.commonInstruments.clear();
    clickAt (label);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! clicks.empty(); }));
    EXPECT_EQ (clicks, std::vector<int> ({ 5 }));
    // Looked up only after the click has come through, when a menu opened by it would be there to
    // find.
    EXPECT_EQ (findPopupMenuItem ("Auto (Double Bass)"), nullptr);
}

TEST (PluginEditorWindow, AMenuResultForADeletedChipDoesNothing)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";

    // The test owns the chip itself, outside an editor, so that it can delete the chip while its
    // menu is open. The strip only borrows a pointer to this array, which is declared first and so
    // outlives it.
    ContextStripComponent::ChannelChips chips;
    chips[0] = std::make_unique<ChannelChip> (0);
    ContextStripComponent strip;
    strip.channelChips = &chips;
    strip.vertical = true;
    strip.addAndMakeVisible (*chips[0]);
    chips[0]->commonInstruments = { "kick" };

    juce::Viewport viewport;
    // With false the viewport does not take ownership; the strip is a local and would otherwise be
    // deleted twice.
    viewport.setViewedComponent (&strip, false);
    ChipBackdrop backdrop (viewport, 340, 200);
    strip.setSize (340, 200);
    TestWindow window (backdrop, { 100, 100, 340, 200 });

    int reported = 0;
    chips[0]->onInstrumentChosen = [&] (int, juce::String) { ++reported; };
    flushPaints();

    clickAt (chips[0]->getScreenBounds().getPosition() + chips[0]->instrumentLabelBounds.getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([] { return findPopupMenuItem ("Kick") != nullptr; }));

    // The menu stays open while its chip leaves the strip and is destroyed, so the choice made
    // next belongs to a chip that is gone.
    strip.removeChildComponent (chips[0].get());
    chips[0].reset();
    EXPECT_TRUE (clickPopupMenuItem ("Kick"));
    // Gives the menu's result time to be delivered; without this the zero would be checked before
    // a callback could run.
    PluginEditorRig::settle();
    EXPECT_EQ (reported, 0);
}

//==============================================================================
TEST (PluginEditorWindow, DropsPassOnTheFirstRegularFileOnly)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    DropEntries entries;
    PluginEditorRig rig;
    rig.liveReader (3, "Tonvo Test Drop");
    rig.tick();
    ShownEditor shown (rig);

    std::vector<std::pair<int, juce::File>> stems, references;
    rig.chip (3).onStemFileDropped = [&] (int slot, juce::File file) { stems.emplace_back (slot, file); };
    rig.refChip (1).onFileDropped = [&] (int slot, juce::File file) { references.emplace_back (slot, file); };

    const auto onChip = rig.chip (3).getScreenBounds().getCentre();
    const auto onReference = rig.refChip (1).getScreenBounds().getCentre();

    // The two targets get the same files in opposite order, so each result shows that the position
    // in the drop decides and not the name.
    ASSERT_TRUE (dropFiles ({ entries.first.getFullPathName(), entries.second.getFullPathName() }, onChip));
    ASSERT_TRUE (dropFiles ({ entries.second.getFullPathName(), entries.first.getFullPathName() }, onReference));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! stems.empty() && ! references.empty(); }));

    // Neither a folder nor a FIFO is a regular file. They are dropped after both files have
    // arrived, so a callback for one of them would raise the counts below above one.
    for (const auto& path : { entries.folder, entries.fifo })
    {
        ASSERT_TRUE (dropFiles ({ path.getFullPathName() }, onChip));
        ASSERT_TRUE (dropFiles ({ path.getFullPathName() }, onReference));
    }

    // The counts are read only once the queue has settled, so a late callback cannot slip past
    // them.
    PluginEditorRig::settle();
    ASSERT_EQ (stems.size(), 1u);
    EXPECT_EQ (stems[0].first, 3);
    EXPECT_EQ (stems[0].second, entries.first);
    ASSERT_EQ (references.size(), 1u);
    EXPECT_EQ (references[0].first, 1);
    EXPECT_EQ (references[0].second, entries.second);
}

//==============================================================================
TEST (PluginEditorWindow, EveryTabWithChannelsAStemAndAReference)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";

    for (const auto& [scheme, name] : { std::pair { 0, "dark" }, std::pair { 2, "light" } })
    {
        SCOPED_TRACE (name);
        SettingsStore::write (tonvo::processor::settings::colourScheme, scheme);
        PluginEditorRig rig;
        fillSession (rig);
        ShownEditor shown (rig);
        auto& editor = *rig.editor;

        // Slot 4 has a stem but no Reader, so this also shows that a stem alone is enough for a
        // chip.
        EXPECT_TRUE (rig.chip (0).isVisible() && rig.chip (2).isVisible() && rig.chip (4).isVisible());
        EXPECT_EQ (rig.refChip (0).name, "club reference");

        const std::pair<EditorTab, const char*> tabs[] = {
            { EditorTab::stems, "stems" }, { EditorTab::fullMix, "full-mix" }, { EditorTab::mastering, "mastering" }
        };

        for (const auto& [tab, tabName] : tabs)
        {
            editor.selectTab (tab);
            // Each tab is visited for the first time in this rig, and a card left open would cover
            // part of the capture.
            shown.dismissChatNotices();
            const auto image = shown.capture();
            writeArtefact (image, juce::String ("editor-window-") + tabName + "-" + name);

            // The reference chip names its file wherever the row is.
            const auto ref = rig.refChip (0).getBounds();
            // The bounds are read anew for each tab, because the row stands at the column's foot
            // in Stems and above the chat in Mastering. The text has 7 px of margin on either
            // side, hence the width less 14.
            EXPECT_TRUE (showsText (image, { ref.getX() + 7, ref.getY() + 16, ref.getWidth() - 14, 13 }, "club reference",
                                    juce::Font (11.0f), ThemeColours::text, ThemeColours::surface.brighter (0.07f),
                                    juce::Justification::centredLeft, 2,
                                    { ref.getX() + 7, ref.getY() + 16, 40, 13 }))
                << tabName;
        }
    }
}

TEST (PluginEditorWindow, TheSmallestWindowWithExtraLargeChatText)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    // Stored before the rig is built, as the header and tab heights checked below depend on it.
    SettingsStore::write (tonvo::processor::settings::fontScale, 1.5);
    PluginEditorRig rig;
    fillSession (rig);
    // Makes sure the stored scale has reached the global value before any height is measured.
    ASSERT_EQ (chatTextScale, 1.5f);
    rig.editor->setSize (780, 540);
    ShownEditor shown (rig, { 20, 20, 780, 540 });

    EXPECT_EQ (rig.editor->header().headerHeight(), 78);
    EXPECT_EQ (rig.editor->header().tabRowHeight(), 42);
    const auto image = shown.capture();
    // The dividers are the last rows of their areas: 78 - 1 = 77 for the header and 78 + 42 - 1 =
    // 119 for the tab row.
    EXPECT_EQ (argbAt (image, 400, 77), ThemeColours::divider.getARGB());
    EXPECT_EQ (argbAt (image, 400, 119), ThemeColours::divider.getARGB());
    writeArtefact (image, "editor-window-780x540-xl-text");
}

//==============================================================================
TEST (PluginEditorWindow, OpenedAndClosedFiveTimesItLeavesNothingBehind)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    // Built without an editor: each round opens and closes one against the same processor and
    // Reader.
    PluginEditorRig rig (false);
    rig.liveReader (1, "Tonvo Test Keys");

    // Other processes on the same server open and close windows meanwhile: only this
    // process's connection counts.
    const auto windowsBefore = xServer().allWindows();
    const auto desktopBefore = juce::Desktop::getInstance().getNumComponents();
    unsigned long ownClient = 0;

    for (int round = 0; round < 5; ++round)
    {
        rig.open();
        // Runs the editor's timer at 250 ms, so the tick count below can rise without a call to
        // the rig's tick.
        rig.editor->startTimer (250);
        {
            ShownEditor shown (rig);
            // Read while the window still exists. The value from the last round serves the check
            // after the loop.
            ownClient = xServer().clientOf (shown.window.nativeWindow());
            // The walkthrough is left running and the tab alternates, Full Mix in rounds 0, 2 and
            // 4 and Stems in 1 and 3, so the editor is closed in the middle of work.
            rig.editor->startWalkthrough();
            rig.editor->selectTab (round % 2 == 0 ? EditorTab::fullMix : EditorTab::stems);
            const int ticksBefore = rig.processor.editorTickStats().tickCount;
            EXPECT_TRUE (pumpMessagesUntil ([&] { return rig.processor.editorTickStats().tickCount > ticksBefore; }))
                << "the window's own refresh runs";
        }
        // The scope above has ended, so the test window has let go of the editor before it is
        // deleted.
        rig.editor.reset();
        PluginEditorRig::settle();
    }

    // Windows that the process already had before the first round may stay; any other one comes
    // from an editor that was not cleaned up.
    for (const auto window : xServer().windowsOfClient (ownClient))
        EXPECT_NE (std::find (windowsBefore.begin(), windowsBefore.end(), window), windowsBefore.end())
            << "a window is left: " << window;

    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore);
}
