// The window as the X server shows it in each colour scheme, at its smallest size (its
// own limit, 780 x 540, and 784 x 574, which a host gave it), and at its default size:
// every control whole, every label readable. The colours and texts expected are written
// here from the palette table and the layout rules, not taken from the window's code.

#include "chat/ChatHistoryComponent.h"
#include "editor/TonvoPluginEditor.h"

#include "tests/editor/PluginEditorRig.h"
#include "tests/editor/TextPixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/Contrast.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

using tonvo::chat::ChatHistoryComponent;

using namespace tonvo::test;
using tonvo::processor::SettingsStore;
using Bounds = juce::Rectangle<int>;

namespace
{
    /** The colours of one scheme this window is judged by, from the palette table. */
    struct Palette
    {
        const char* name;
        // The number stored as the colour scheme setting before the plugin is built.
        int scheme;
        // The rows of the table fill these by position, so the order here must match the order
        // there; two swapped names would still compile and judge the window by wrong colours.
        juce::uint32 panel, background, surface, inset, divider, text, textDim, accent, accentDeep, accentBright, signal,
            border;
    };

    // The color-blind row has the dark row's neutral colours and differs from it in the three
    // accents and in signal.
    const Palette palettes[] = {
        { "dark", 0, 0xff10121a, 0xff0b0c10, 0xff14161f, 0xff0d0f18, 0xff1e2130, 0xffdde0ec, 0xff6a728a, 0xffc01e36,
          0xff4a0f18, 0xffd92a3f, 0xff3fb058, 0xff252a3a },
        { "high-contrast", 1, 0xff0a0a0a, 0xff000000, 0xff141414, 0xff000000, 0xff555555, 0xffffffff, 0xffcccccc,
          0xffff2040, 0xff660010, 0xffff4060, 0xff00ee55, 0xff888888 },
        { "light", 2, 0xfff0f0f0, 0xffffffff, 0xffe4e4e4, 0xfff8f8f8, 0xffaaaaaa, 0xff000000, 0xff333333, 0xffbb0020,
          0xffffcccc, 0xffdd0030, 0xff006620, 0xff888888 },
        { "color-blind", 3, 0xff10121a, 0xff0b0c10, 0xff14161f, 0xff0d0f18, 0xff1e2130, 0xffdde0ec, 0xff6a728a,
          0xff1e60c0, 0xff0f254a, 0xff2a6fd9, 0xffe87c3a, 0xff252a3a },
    };

    struct Size
    {
        int width, height;
    };

    // With the four schemes this makes twelve windows for a test that runs through both lists.
    const Size sizes[] = { { 780, 540 }, { 784, 574 }, { 1020, 680 } };

    /** The floor every label and glyph of a control is held to. */
    constexpr double readable = 3.0;

    juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }

    /** A session with two live Readers, a stem, an analysed reference and a question
        with its answer, in the scheme, the window at the size. */
    struct LooksRig
    {
        // The order of the steps matters: scheme, plugin, contents, size, then the window. The
        // palette is kept by reference, so it has to be something lasting, such as an element of
        // the table, and not a temporary.
        LooksRig (const Palette& p, Size size) : palette (p)
        {
            // Written before the rig exists, so that the editor starts out in this scheme; the rig
            // is an optional so that it can be built after this line.
            SettingsStore::write (tonvo::processor::settings::colourScheme, p.scheme);
            rig.emplace();
            // These names and levels come back in the chips' texts, such as "-12.4 LUFS  -  Kick".
            rig->liveReader (0, "Kick", -12.4f);
            rig->liveReader (2, "Bass DI", -19.8f);
            // EXPECT and not ASSERT, which returns from its function and which gtest does not
            // allow in a constructor.
            EXPECT_TRUE (rig->loadStem (4, "pad.wav"));

            const auto reference = AudioFileFixtures::file ("club reference.wav");
            EXPECT_TRUE (AudioFileFixtures::write (reference, AudioFileFixtures::sine (2, 96000, 48000.0, 110.0), 48000.0));
            EXPECT_TRUE (rig->processor.loadReferenceFile (0, reference.getFullPathName()));
            // Called directly, so the analysis is there before the tick and before the first
            // picture.
            rig->processor.analyzeReference (0);
            rig->tick();

            // The flag is true for the user's message and false for the answer. The avatar checks
            // need both, in this order.
            editor().chatPanel().addMessage ("How is my kick?", true);
            editor().chatPanel().addMessage ("KICK\nThe kick sits at -12.4 LUFS.", false);
            editor().setSize (size.width, size.height);
            window.emplace (editor(), Bounds (20, 20, size.width, size.height));
            // The largest window ends at 1040, 700 on the screen, so this point lies outside it
            // and no control is drawn in its hover state.
            movePointerTo ({ 1200, 1000 });   // nothing hovered
        }

        TonvoPluginEditor& editor() { return *rig->editor; }

        /** A child's bounds in the window's coordinates. */
        Bounds inWindow (const juce::Component& child) { return editor().getLocalArea (&child, child.getLocalBounds()); }

        const Palette& palette;
        std::optional<PluginEditorRig> rig;
        // Declared after the rig, so it is destroyed first and does not outlive the editor it
        // shows.
        std::optional<TestWindow> window;
    };

    /** A button's label, drawn whole at its natural width in the 16 px button font,
        centred in the button, over its fill; compared inside its outline. */
    testing::AssertionResult showsButtonLabel (const juce::Image& image, Bounds button, const juce::String& label,
                                               juce::Colour textColour, juce::Colour fill)
    {
        return showsText (image, button, label, juce::Font (16.0f), textColour, fill, juce::Justification::centred, 2,
                          button.reduced (6));
    }
}

//==============================================================================
TEST (EditorLooksWindow, EveryHeaderControlIsWholeAndReadableInEverySchemeAndSize)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";

    for (const auto& palette : palettes)
    {
        for (const auto size : sizes)
        {
            SCOPED_TRACE (juce::String (palette.name) + " " + juce::String (size.width) + "x" + juce::String (size.height));
            // A new session for each pair of scheme and size, so that no state of the last window
            // is carried into the next picture.
            LooksRig looks (palette, size);
            auto& header = looks.editor().header();
            // One picture serves all the pixel checks below; the controls' bounds are turned into
            // window coordinates to match it.
            const auto image = looks.window->capture();
            writeArtefact (image, "editor-looks-" + juce::String (palette.name) + "-" + juce::String (size.width) + "x"
                                      + juce::String (size.height));

            const auto genre = looks.inWindow (header.genreButton());
            const auto spectrum = looks.inWindow (header.spectrumButton());
            const auto settings = looks.inWindow (header.settingsButton());
            const auto help = looks.inWindow (header.helpButton());
            // The logo's right edge follows the header's scale and is cut to whole pixels: 95 at a
            // scale of 1, 85 at 0.9.
            const int logoEdge = (int) (95.0f * header.layoutScale());

            // Whole: in order, apart, and clear of the window's right edge.
            EXPECT_GT (genre.getX(), logoEdge);
            // Equal edges pass: the buttons may touch but not overlap.
            EXPECT_LE (genre.getRight(), spectrum.getX());
            EXPECT_LE (spectrum.getRight(), settings.getX());
            EXPECT_LE (settings.getRight(), help.getX());
            // In the window 780 px wide, the button has to end at 776 or earlier.
            EXPECT_LE (help.getRight(), size.width - 4) << "the help button keeps off the edge";

            for (const auto& button : { genre, spectrum, settings, help })
            {
                EXPECT_GE (button.getY(), 0);
                EXPECT_LE (button.getBottom(), header.headerHeight());
                // Three pixels in at half height is meant to be past the outline and left of the
                // label, where the bare fill shows.
                EXPECT_TRUE (isCloseTo (image.getPixelAt (button.getX() + 3, button.getCentreY()), colour (palette.surface), 2))
                    << "a button's fill is the scheme's surface at " << button.toString();
            }

            // Whole labels at their natural width (a squeezed or cut one draws other pixels).
            EXPECT_TRUE (showsButtonLabel (image, genre, "Tech House  v", colour (palette.textDim), colour (palette.surface)));
            EXPECT_TRUE (showsButtonLabel (image, spectrum, "Spectrum", colour (palette.textDim), colour (palette.surface)));
            EXPECT_TRUE (showsButtonLabel (image, help, "?", colour (palette.textDim), colour (palette.surface)));

            // Includes the settings button, which has no label check above: what is drawn on it is
            // judged by its contrast alone.
            for (const auto& button : { genre, spectrum, settings, help })
                EXPECT_GE (textContrast (image, button.reduced (6), colour (palette.surface)), readable) << button.toString();

            // The tabs: the active one in text over its tint, the others in textDim.
            const float fontHeight = juce::jmax (13.0f * header.layoutScale(), 12.0f);
            // The tint is translucent, 0x12 of 255 or about 7 per cent, so it is mixed with the
            // background here to get the colour as it is seen.
            const auto tint = blendedOver (colour (palette.background), colour (palette.accent).withAlpha ((juce::uint8) 0x12));
            // In the order Stems, Full Mix, Mastering; the first is the active one in this newly
            // built window.
            const auto& tabs = header.tabBounds();
            EXPECT_TRUE (showsText (image, tabs[0], "Stems", juce::Font (fontHeight), colour (palette.text), tint,
                                    juce::Justification::centred, 2, tabs[0].reduced (4, 6)));
            EXPECT_TRUE (showsText (image, tabs[1], "Full Mix", juce::Font (fontHeight), colour (palette.textDim),
                                    colour (palette.background), juce::Justification::centred, 2, tabs[1].reduced (4, 6)));
            EXPECT_TRUE (showsText (image, tabs[2], "Mastering", juce::Font (fontHeight), colour (palette.textDim),
                                    colour (palette.background), juce::Justification::centred, 2, tabs[2].reduced (4, 6)));
            EXPECT_GE (textContrast (image, tabs[0].reduced (4, 6), tint), readable);
            // Mastering is drawn in the same two colours as Full Mix, so one inactive tab stands
            // for both.
            EXPECT_GE (textContrast (image, tabs[1].reduced (4, 6), colour (palette.background)), readable);
        }
    }
}

TEST (EditorLooksWindow, ChipsAndAvatarsAreWholeAndReadableInEverySchemeAndSize)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";

    for (const auto& palette : palettes)
    {
        for (const auto size : sizes)
        {
            SCOPED_TRACE (juce::String (palette.name) + " " + juce::String (size.width) + "x" + juce::String (size.height));
            LooksRig looks (palette, size);
            const auto image = looks.window->capture();
            const auto inset = colour (palette.inset);

            // The live channel's chip: number, instrument, and level with its name.
            const auto kick = looks.inWindow (looks.rig->chip (0));
            // Turns places relative to the chip into window coordinates: at (28, 4, 16, 18) begins
            // 28 px right of the chip's corner and 4 px below it.
            const auto at = [&] (int x, int y, int w, int h) { return Bounds (kick.getX() + x, kick.getY() + y, w, h); };
            // The label counts from 1, so the chip of slot 0 shows "1".
            EXPECT_TRUE (showsText (image, at (28, 4, 16, 18), "1", juce::Font (13.5f), colour (palette.textDim), inset));
            // The text is laid out in 70 px but compared over the first 58, which leaves the end
            // of the line out.
            EXPECT_TRUE (showsText (image, at (44, 4, 70, 18), "Auto: Kick", juce::Font (13.5f), colour (palette.text), inset,
                                    juce::Justification::centredLeft, 2, at (44, 4, 58, 18)));
            // The signal colour goes with a live level; the stem's line further down is in
            // textDim.
            EXPECT_TRUE (showsText (image, at (28, 22, kick.getWidth() - 32, 14), "-12.4 LUFS  -  Kick", juce::Font (11.5f),
                                    colour (palette.signal), inset));

            for (const auto& text : { at (28, 4, 16, 18), at (44, 4, 58, 18), at (28, 22, 120, 14) })
                EXPECT_GE (textContrast (image, text, inset), readable) << text.toString();

            // The stem's chip, named after its file.
            const auto pad = looks.inWindow (looks.rig->chip (4));
            // A stem comes from a file, so its line says "loaded" where the live channel has its
            // level.
            EXPECT_TRUE (showsText (image, { pad.getX() + 28, pad.getY() + 22, pad.getWidth() - 32, 14 }, "loaded  -  pad",
                                    juce::Font (11.5f), colour (palette.textDim), inset));

            // The reference chips: whole (caption and name line inside the chip and the
            // window), the loaded one's caption and name readable.
            for (int k = 0; k < 3; ++k)
            {
                // Chips 1 and 2 are empty, yet they are held to the same height as the loaded one.
                const auto chip = looks.inWindow (looks.rig->refChip (k));
                EXPECT_GE (chip.getHeight(), 30) << "the name line ends at 29";
                EXPECT_LE (chip.getBottom(), size.height) << k;
            }

            const auto ref = looks.inWindow (looks.rig->refChip (0));
            // A loaded chip is filled a little brighter than an empty one, which has the plain
            // surface.
            const auto loadedFill = colour (palette.surface).brighter (0.07f);
            const Bounds caption { ref.getX() + 7, ref.getY() + 4, 36, 10 };
            // Runs from 16 to 29 px below the chip's top, beneath the caption at 4 to 14.
            const Bounds nameLine { ref.getX() + 7, ref.getY() + 16, ref.getWidth() - 14, 13 };
            EXPECT_TRUE (showsText (image, caption, "REF 1", juce::Font (9.0f), colour (palette.accentBright), loadedFill));
            EXPECT_TRUE (showsText (image, nameLine, "club reference", juce::Font (11.0f), colour (palette.text), loadedFill));
            EXPECT_GE (textContrast (image, caption, loadedFill), readable);
            EXPECT_GE (textContrast (image, nameLine, loadedFill), readable);

            const auto empty = looks.inWindow (looks.rig->refChip (1));
            EXPECT_TRUE (showsText (image, { empty.getX() + 7, empty.getY() + 16, empty.getWidth() - 14, 13 }, "Drop or click",
                                    juce::Font (11.0f), colour (palette.border).brighter (0.3f), colour (palette.surface)));

            // The avatars: the question's "R" on the divider, the answer's "AI" on accentDeep.
            auto* transcript = findChildOfType<ChatHistoryComponent> (looks.editor());
            ASSERT_NE (transcript, nullptr);
            const auto area = looks.inWindow (*transcript);
            // The entries begin 10 px below the transcript's top. The question is entry 0, so the
            // answer starts lower by that entry's height.
            const int answerTop = area.getY() + 10 + transcript->getEntries()[0].cachedHeight;
            // Drawn in a content width of the transcript's less 20: the badge at that less 16.
            const Bounds userBadge { area.getX() + transcript->getWidth() - 20 - 16, area.getY() + 11, 26, 26 };
            // Both badges are 26 px wide and keep 10 px from the transcript's sides: in a
            // transcript 400 wide, the answer's covers x 10 to 36 and the question's 364 to 390.
            const Bounds aiBadge { area.getX() + 10, answerTop + 1, 26, 26 };

            // Four pixels in at half height is inside the badge and beside its letter, so the fill
            // is read there.
            const auto userFill = image.getPixelAt (userBadge.getX() + 4, userBadge.getCentreY());
            EXPECT_TRUE (isCloseTo (userFill, colour (palette.divider), 2)) << userFill.toDisplayString (true);
            // Taking 6 px off each side leaves the middle 14 x 14 px, which keeps the page around
            // the badge out of the measurement.
            EXPECT_GE (textContrast (image, userBadge.reduced (6), colour (palette.divider)), readable) << "the R";
            EXPECT_TRUE (isCloseTo (image.getPixelAt (aiBadge.getX() + 4, aiBadge.getCentreY()), colour (palette.accentDeep), 2));
            EXPECT_GE (textContrast (image, aiBadge.reduced (6), colour (palette.accentDeep)), readable) << "the AI";
            // Computed from the palette and not from pixels. The floor is lower than the one for
            // text because it concerns two plain areas.
            EXPECT_GE (contrastRatio (colour (palette.divider), inset), 1.1) << "the R's badge stands out of the page";
        }
    }
}

TEST (EditorLooksWindow, TheGenreMenuTakesTheSchemesColours)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";

    for (const auto& palette : palettes)
    {
        SCOPED_TRACE (palette.name);
        // The default size alone, since the menu's colours are checked here and not how it fits.
        LooksRig looks (palette, { 1020, 680 });
        auto& desktop = juce::Desktop::getInstance();
        // The menu is a desktop window of its own and is recognised by this count going up, so the
        // count is taken before the click.
        const int before = desktop.getNumComponents();
        looks.window->click (looks.inWindow (looks.editor().header().genreButton()).getCentre());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return desktop.getNumComponents() > before; }));
        // The menu, as the newest window, is taken to be the last in the desktop's list.
        auto* menu = desktop.getComponent (desktop.getNumComponents() - 1);
        // A fixed pause for the menu to be drawn, as being in the desktop's list does not yet mean
        // that it is painted.
        pumpMessages (300);
        // Moved off the menu, so that no item is drawn highlighted.
        movePointerTo ({ 1200, 1000 });
        // Cut to the menu's bounds, so positions in this picture count from the menu's own corner.
        const auto image = captureScreen (menu->getScreenBounds());
        writeArtefact (image, juce::String ("editor-genre-menu-") + palette.name);

        // Six pixels from the right edge at half height, where the background is expected and not
        // an item's text.
        EXPECT_TRUE (isCloseTo (image.getPixelAt (image.getWidth() - 6, image.getHeight() / 2), colour (palette.panel), 2))
            << "the menu's background";
        EXPECT_GE (textContrast (image, image.getBounds().reduced (4), colour (palette.panel)), readable) << "its items";
        pressKey (XK_Escape);
        // Waits for the old count before the session ends, so the next scheme takes its own count
        // without a leftover menu.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return desktop.getNumComponents() == before; }));
    }
}
