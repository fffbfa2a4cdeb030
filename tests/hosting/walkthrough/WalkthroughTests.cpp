// The built TONVO bundle walked through as a new user would, in JUCE's VST3 host under
// Xvfb, with a TONVO Reader bundle hosted beside it as a playing track: every action is
// a pointer click (or a file drop) sent through the X server to the plug-in's own
// window. The hosted plug-in's components live in its own module, out of this
// program's reach, so a twin of the window, built here from the same code on a
// processor of this program, says where each control is and what each step must look
// like; the twin is stepped along with every click, and the captures of the hosted
// window are checked against the twin's picture and the palette.

#include "editor/TonvoPluginEditor.h"
#include "editor/shared/ThemeColours.h"
#include "evidence/tolerances/GenreNames.h"
#include "processor/SettingsStore.h"
#include "processor/TonvoAudioProcessor.h"
#include "processor/state/SettingsKeys.h"

#include "chat/ChatHistoryComponent.h"

#include "tests/chat/ChatComponentTestAccess.h"
#include "tests/editor/TextPixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/Contrast.h"
#include "tests/support/PluginTestHost.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <cmath>
#include <thread>

using tonvo::evidence::genreNames;

using namespace tonvo::test;
using Bounds = juce::Rectangle<int>;
namespace keys = tonvo::processor::settings;

namespace
{
    const juce::File mainBundle { TONVO_PLUGIN_BUNDLE };
    const juce::File readerBundle { TONVO_READER_BUNDLE };
    const std::string analysisTitle = "TONVO - Analysis";

    /** Pixels of an area of `a` and `b` within `tolerance` per channel, as a share. */
    double sameShare (const juce::Image& a, const juce::Image& b, Bounds area, int tolerance)
    {
        area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());

        if (area.isEmpty())
            return 0.0;

        int same = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                same += isCloseTo (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance) ? 1 : 0;

        return (double) same / (double) (area.getWidth() * area.getHeight());
    }

    /** The colours the hosted window is judged by in one scheme, written from the
        palette table (not read from the window's code). */
    struct HandPalette
    {
        const char* name;
        juce::uint32 panel, background, surface, inset, divider, text, textDim, accent, accentDeep, accentBright, signal;
    };

    const HandPalette darkByHand { "dark", 0xff10121a, 0xff0b0c10, 0xff14161f, 0xff0d0f18, 0xff1e2130, 0xffdde0ec,
                                   0xff6a728a, 0xffc01e36, 0xff4a0f18, 0xffd92a3f, 0xff3fb058 };
    const HandPalette lightByHand { "light", 0xfff0f0f0, 0xffffffff, 0xffe4e4e4, 0xfff8f8f8, 0xffaaaaaa, 0xff000000,
                                    0xff333333, 0xffbb0020, 0xffffcccc, 0xffdd0030, 0xff006620 };

    /** The floor every label and glyph is held to: 3:1, the accessibility guidelines'
        floor for large text and the parts of controls. */
    constexpr double readable = 3.0;

    template <typename Wanted>
    Wanted* findChildOfType (juce::Component& root)
    {
        if (auto* found = dynamic_cast<Wanted*> (&root))
            return found;

        for (auto* child : root.getChildren())
            if (auto* found = findChildOfType<Wanted> (*child))
                return found;

        return nullptr;
    }

    /** The rows of a 26 px badge column of the picture that are filled with `fill` at the
        badge's left inside (x + 4): the tops of the badges found there. */
    std::vector<int> badgeTops (const juce::Image& image, int x, int top, int bottom, juce::Colour fill)
    {
        std::vector<int> tops;
        int run = 0;

        for (int y = top; y < juce::jmin (bottom, image.getHeight()); ++y)
        {
            run = isCloseTo (image.getPixelAt (x + 4, y), fill, 2) ? run + 1 : 0;

            if (run == 20)   // the badge's straight side, between its 7 px corners
                tops.push_back (y - 19 - 3);
        }

        return tops;
    }

    /** A bass line and its master, played through both hosted plug-ins on a thread of
        their own on one play head, as a host's audio thread plays a track. */
    struct PlayingSession
    {
        PlayingSession (juce::AudioPluginInstance& mainPlugIn, juce::AudioPluginInstance& readerPlugIn)
            : main (mainPlugIn), reader (readerPlugIn)
        {
            main.setPlayHead (&playHead);
            reader.setPlayHead (&playHead);
            thread = std::thread ([this]
            {
                juce::AudioBuffer<float> buffer (2, 512);
                juce::MidiBuffer midi;

                for (std::int64_t position = 0; ! stop.load(); position += 512)
                {
                    playHead.set (position, true, 48000.0);

                    for (int i = 0; i < 512; ++i)
                    {
                        const auto t = (double) (position + i) / 48000.0;
                        const auto bass = (float) (0.4 * std::sin (2.0 * M_PI * 55.0 * t) + 0.1 * std::sin (2.0 * M_PI * 3000.0 * t));
                        buffer.setSample (0, i, bass);
                        buffer.setSample (1, i, 0.8f * bass);
                    }

                    reader.processBlock (buffer, midi);
                    main.processBlock (buffer, midi);
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                }
            });
        }

        ~PlayingSession()
        {
            stop = true;
            thread.join();
            main.setPlayHead (nullptr);
            reader.setPlayHead (nullptr);
        }

        juce::AudioPluginInstance& main;
        juce::AudioPluginInstance& reader;
        ManualPlayHead playHead;
        std::atomic<bool> stop { false };
        std::thread thread;
    };

    /** The hosted window and its twin. */
    class Walkthrough : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (hasTestDisplay()) << "the walkthrough needs an X server with XTEST (run under xvfb-run)";
        }

        /** The hosted window as the server shows it now. */
        juce::Image hosted() const { return captureScreen (editor->getScreenBounds()); }

        /** The twin's picture of the whole window. */
        juce::Image twinPicture() const { return renderComponent (twinFrame); }

        /** A click on a twin control's place in the hosted window. */
        void clickHosted (const juce::Component& twinControl) const
        {
            const auto local = twin->getLocalArea (&twinControl, twinControl.getLocalBounds()).getCentre();
            clickAt (editor->getScreenPosition() + local);
            parkPointer();
        }

        /** The pointer off every control (a hovered button draws brighter than its twin). */
        void parkPointer() const { movePointerTo (editor->getScreenPosition() + juce::Point<int> (2, 300)); }

        /** Waits until the hosted window shows what the twin paints in an area. */
        bool showsAsTwin (Bounds area, double share = 0.97, int limitMs = 10000) const
        {
            // Real time: a capture and the twin's picture take a while each.
            double best = 0.0;
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
            juce::Image lastHosted, lastTwin;

            while (best < share && juce::Time::getMillisecondCounter() < end)
            {
                pumpMessages (20);
                lastHosted = hosted();
                lastTwin = twinPicture();
                best = std::max (best, sameShare (lastHosted, lastTwin, area, 3));
            }

            if (best < share)
            {
                ADD_FAILURE() << "the hosted window differs from its twin in " << area.toString() << ": "
                              << best * 100.0 << "% alike";
                writeArtefact (lastHosted, "walkthrough-mismatch-hosted");
                writeArtefact (lastTwin, "walkthrough-mismatch-twin");
            }

            return best >= share;
        }

        /** Puts away, by GOT IT, the cards the window shows (the notice card and the
            chat's mode notices), topmost first, in the hosted window and its twin. */
        void dismissCards()
        {
            for (int guard = 0; guard < 6; ++guard)
            {
                // The chat's notices lie over the whole window, the notice card only over
                // the editor.
                juce::Button* gotIt = nullptr;

                if (ChatAccess::systemNotice (twin->chatPanel()).isVisible())
                    gotIt = &ChatAccess::systemNotice (twin->chatPanel()).gotItButton;
                else if (twin->noticeCard().isVisible())
                    gotIt = &twin->noticeCard().gotItButton;
                else
                    return;

                // The card's text above its button (the button itself may be drawn lit).
                const auto button = twin->getLocalArea (gotIt, gotIt->getLocalBounds());
                ASSERT_TRUE (showsAsTwin (button.translated (0, -70).expanded (120, 10))) << "the card";
                clickHosted (*gotIt);
                gotIt->onClick();
                PluginTestHostSettle();
            }
        }

        static void PluginTestHostSettle() { pumpMessages (60); }

        /** The windows of the plug-in's own X connection that show now. */
        std::vector<unsigned long> pluginWindowsShowing() const
        {
            std::vector<unsigned long> showing;

            for (const auto w : xServer().windowsOfClient (pluginClient))
                if (xServer().isViewable (w))
                    showing.push_back (w);

            return showing;
        }

        /** Opens one of the hosted window's popup menus by `open` (a click), then picks
            `itemText` by pointer where the menu, laid out as `menu` (the twin's copy of
            it) in the look-and-feel, shows that item; false when no menu showed or it
            did not close. JUCE's menus ignore a release in their first 250 ms. */
        bool chooseFromHostedMenu (const std::function<void()>& open, const juce::PopupMenu& menu,
                                   const juce::String& itemText, const juce::String& artefact)
        {
            const auto before = pluginWindowsShowing();
            open();
            unsigned long menuWindow = 0;

            const bool shown = pumpMessagesUntil ([&]
            {
                for (const auto w : pluginWindowsShowing())
                    if (std::find (before.begin(), before.end(), w) == before.end())
                        menuWindow = w;
                return menuWindow != 0;
            });

            if (! shown)
                return false;

            const auto started = juce::Time::getMillisecondCounter();
            pumpMessagesUntil ([&] { return juce::Time::getMillisecondCounter() - started > 400; });
            const auto place = xServer().placeOf (menuWindow);
            writeArtefact (captureScreen ({ place.x, place.y, place.width, place.height }), artefact);

            const juce::PopupMenu::Options options;
            auto& lookAndFeel = twin->getLookAndFeel();
            int y = lookAndFeel.getPopupMenuBorderSizeWithOptions (options);
            int itemCentre = -1;

            for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
            {
                const auto& item = items.getItem();
                int w = 0, h = 0;
                lookAndFeel.getIdealPopupMenuItemSizeWithOptions (item.text, item.isSeparator, options.getStandardItemHeight(),
                                                                  w, h, options);

                if (item.text == itemText && ! item.isSeparator)
                {
                    itemCentre = y + h / 2;
                    break;
                }

                y += h;
            }

            if (itemCentre < 0)
                return false;

            clickAt ({ place.x + place.width / 2, place.y + itemCentre });
            parkPointer();
            return pumpMessagesUntil ([&] { return ! xServer().isViewable (menuWindow); });
        }

        /** A two-second stereo WAV of a sine in the case's folder. */
        static juce::File writeSine (const juce::String& name, double hz)
        {
            const auto file = juce::File (TestSandbox::caseFolder().string()).getChildFile (name);
            juce::AudioBuffer<float> audio (2, 96000);

            for (int i = 0; i < audio.getNumSamples(); ++i)
                for (int ch = 0; ch < 2; ++ch)
                    audio.setSample (ch, i, (float) (0.3 * std::sin (2.0 * M_PI * hz * i / 48000.0)));

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));

            if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
                return {};

            return file;
        }

        /** Each tab clicked in turn, its cards put away, captured as `scheme`. */
        void everyTab (const juce::String& scheme)
        {
            const char* names[] { "stems", "full-mix", "mastering" };

            for (const auto tab : { EditorTab::fullMix, EditorTab::mastering, EditorTab::stems })
            {
                clickAt (editor->getScreenPosition() + twin->header().tabBounds()[(size_t) tab].getCentre());
                parkPointer();
                twin->selectTab (tab);

                if (tab == EditorTab::stems)
                    twin->openStemsOverview();

                PluginTestHostSettle();
                dismissCards();
                ASSERT_TRUE (showsAsTwin ({ 0, 0, editor->getWidth(), 104 }, 0.99)) << names[(int) tab];
                writeArtefact (hosted(), "walkthrough-tab-" + juce::String (names[(int) tab]) + "-" + scheme);
            }
        }

        /** The hosted window judged by hand in one scheme, at its current size: the
            header's buttons whole, apart and clear of the edge, with their labels at their
            natural width; the tabs; the live Reader's chip and the reference chip; the
            avatars of the transcript; every text against its background at 3:1 or more.
            The twin says only where each control is. */
        void checkByHand (const HandPalette& p, const juce::String& artefact, const ChannelChip& readerChip,
                          const juce::String& readerLabel)
        {
            SCOPED_TRACE (artefact);
            parkPointer();
            pumpMessages (100);
            const auto image = hosted();
            writeArtefact (image, artefact);
            const auto colour = [] (juce::uint32 argb) { return juce::Colour (argb); };
            const auto place = [&] (const juce::Component& c) { return twin->getLocalArea (&c, c.getLocalBounds()); };
            auto& header = twin->header();
            const int W = editor->getWidth();

            EXPECT_EQ (image.getPixelAt (W / 2, 10).getARGB(), p.panel) << "the header";

            const auto genre = place (header.genreButton()), spectrum = place (header.spectrumButton());
            const auto settings = place (header.settingsButton()), help = place (header.helpButton());
            EXPECT_LE (genre.getRight(), spectrum.getX());
            EXPECT_LE (spectrum.getRight(), settings.getX());
            EXPECT_LE (settings.getRight(), help.getX());
            EXPECT_LE (help.getRight(), W - 4) << "clear of the window's edge";

            const auto label = [&] (Bounds button, const char* text)
            {
                EXPECT_TRUE (isCloseTo (image.getPixelAt (button.getX() + 3, button.getCentreY()), colour (p.surface), 2)) << text;
                EXPECT_TRUE (showsText (image, button, text, juce::Font (16.0f), colour (p.textDim), colour (p.surface),
                                        juce::Justification::centred, 2, button.reduced (6)));
                EXPECT_GE (textContrast (image, button.reduced (6), colour (p.surface)), readable) << text;
            };

            label (genre, "Techno  v");
            label (spectrum, "Spectrum");
            label (help, "?");
            EXPECT_GE (textContrast (image, settings.reduced (6), colour (p.surface)), readable) << "the settings bars";

            // The tabs, Stems active.
            const float tabFont = juce::jmax (13.0f * header.layoutScale(), 12.0f);
            const auto tint = blendedOver (colour (p.background), colour (p.accent).withAlpha ((juce::uint8) 0x12));
            const auto& tabs = header.tabBounds();
            EXPECT_TRUE (showsText (image, tabs[0], "Stems", juce::Font (tabFont), colour (p.text), tint,
                                    juce::Justification::centred, 2, tabs[0].reduced (4, 6)));
            EXPECT_TRUE (showsText (image, tabs[2], "Mastering", juce::Font (tabFont), colour (p.textDim),
                                    colour (p.background), juce::Justification::centred, 2, tabs[2].reduced (4, 6)));
            EXPECT_GE (textContrast (image, tabs[0].reduced (4, 6), tint), readable);
            EXPECT_GE (textContrast (image, tabs[1].reduced (4, 6), colour (p.background)), readable);

            // The live Reader's chip: its number and instrument written out, its moving
            // level and name readable.
            const auto chip = place (readerChip);
            const auto inChip = [&] (int x, int y, int w, int h) { return Bounds (chip.getX() + x, chip.getY() + y, w, h); };
            EXPECT_TRUE (showsText (image, inChip (28, 4, 16, 18), juce::String (readerChip.index + 1), juce::Font (13.5f),
                                    colour (p.textDim), colour (p.inset)));
            EXPECT_TRUE (showsText (image, inChip (44, 4, 90, 18), readerLabel, juce::Font (13.5f), colour (p.text), colour (p.inset),
                                    juce::Justification::centredLeft, 2, inChip (44, 4, 60, 18)));
            EXPECT_GE (textContrast (image, inChip (28, 22, 150, 14), colour (p.inset)), readable) << "the level line";

            // The loaded reference chip, whole, inside the window.
            const auto ref = place (*twin->chips().refChips()[0]);
            const auto loadedFill = colour (p.surface).brighter (0.07f);
            EXPECT_GE (ref.getHeight(), 30);
            EXPECT_LE (ref.getBottom(), editor->getHeight());
            EXPECT_TRUE (showsText (image, { ref.getX() + 7, ref.getY() + 4, 36, 10 }, "REF 1", juce::Font (9.0f),
                                    colour (p.accentBright), loadedFill));
            EXPECT_TRUE (showsText (image, { ref.getX() + 7, ref.getY() + 16, ref.getWidth() - 14, 13 }, "club reference",
                                    juce::Font (11.0f), colour (p.text), loadedFill));

            // The avatars, found down their columns of the transcript: the answers' "AI"
            // on accentDeep, the question's "R" on the divider.
            auto* transcript = findChildOfType<ChatHistoryComponent> (*twin);
            ASSERT_NE (transcript, nullptr);
            const auto area = place (*transcript);
            const auto ai = badgeTops (image, area.getX() + 10, area.getY(), area.getBottom(), colour (p.accentDeep));
            const auto user = badgeTops (image, area.getX() + transcript->getWidth() - 36, area.getY(), area.getBottom(),
                                         colour (p.divider));
            ASSERT_FALSE (ai.empty()) << "an answer's badge";
            ASSERT_FALSE (user.empty()) << "the question's badge";
            EXPECT_GE (textContrast (image, { area.getX() + 16, ai.front() + 7, 14, 14 }, colour (p.accentDeep)), readable) << "AI";
            EXPECT_GE (textContrast (image, { area.getX() + transcript->getWidth() - 30, user.front() + 7, 14, 14 },
                                     colour (p.divider)), readable) << "R";
        }

        unsigned long pluginClient = 0;

        std::unique_ptr<PluginTestHost> mainHost, readerHost;
        std::unique_ptr<juce::AudioPluginInstance> mainPlugIn, readerPlugIn;
        std::unique_ptr<EditorWindow> window;
        juce::AudioProcessorEditor* editor = nullptr;
        std::unique_ptr<TonvoAudioProcessor> twinProcessor;
        std::unique_ptr<TonvoPluginEditor> twin;
        mutable juce::Component twinFrame;   ///< as a host's frame holds the editor: the chat's overlays go here

        void TearDown() override
        {
            twinFrame.removeAllChildren();
            twin.reset();
            twinProcessor.reset();
        }
    };
}

TEST_F (Walkthrough, ANewUserWalksThroughTheWholeWindow)
{
    // A machine where TONVO never ran: no settings at all.
    mainHost = std::make_unique<PluginTestHost> (mainBundle);
    juce::String error;
    mainPlugIn = mainHost->createInstance (48000.0, 512, error);
    ASSERT_NE (mainPlugIn, nullptr) << error;

    window = std::make_unique<EditorWindow> (*mainPlugIn);
    editor = window->editor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->isShowing(); }));

    // The plug-in's window inside the host's is made by the plug-in's own connection.
    {
        auto& server = xServer();
        const auto hostWindow = (unsigned long) (std::uintptr_t) editor->getPeer()->getNativeHandle();
        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            for (const auto below : server.windowsBelow (hostWindow))
                if (server.clientOf (below) != server.clientOf (hostWindow))
                    pluginClient = server.clientOf (below);
            return pluginClient != 0;
        }));
    }

    // The twin, from the settings the window just wrote, stepped along from here on.
    twinProcessor = std::make_unique<TonvoAudioProcessor>();
    twin = std::make_unique<TonvoPluginEditor> (*twinProcessor);
    twin->stopTimer();
    twinFrame.setSize (twin->getWidth(), twin->getHeight());
    twinFrame.addAndMakeVisible (*twin);
    ASSERT_EQ (twin->getBounds(), Bounds (0, 0, editor->getWidth(), editor->getHeight()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return twin->tour().isVisible() && ChatAccess::consentOverlay (twin->chatPanel()).isVisible(); }))
        << "a first run shows the tour and asks for consent";

    // First run: the consent card over the tour, answered by its button.
    ASSERT_TRUE (showsAsTwin (twin->getLocalArea (&ChatAccess::consentOverlay (twin->chatPanel()).agreeButton,
                                                   ChatAccess::consentOverlay (twin->chatPanel()).agreeButton.getLocalBounds()).expanded (40)));
    writeArtefact (hosted(), "walkthrough-01-consent");
    clickHosted (ChatAccess::consentOverlay (twin->chatPanel()).agreeButton);
    ChatAccess::consentOverlay (twin->chatPanel()).agreeButton.onClick();
    ASSERT_TRUE (pumpMessagesUntil ([] { return tonvo::processor::SettingsStore::readBool (keys::trainingConsent, false); }))
        << "the consent was not stored";

    // The tour, stepped by Next to its last step's Done.
    for (int step = 0; twin->tour().isVisible(); ++step)
    {
        SCOPED_TRACE (step);
        ASSERT_LT (step, 12);
        ASSERT_EQ (twin->tour().currentStep, step);
        const auto card = twin->tour().getCardBounds();
        ASSERT_TRUE (showsAsTwin (card.withHeight (44))) << "the step's title";
        ASSERT_TRUE (showsAsTwin (twin->tour().nextButton.getBounds().expanded (4)));

        if (step == 0 || step == 4 || step == 8 || step == 11)
            writeArtefact (hosted(), "walkthrough-02-tour-step-" + juce::String (step));

        if (step == 11)
        {
            EXPECT_EQ (twin->tour().nextButton.getButtonText(), "Done");
        }

        clickHosted (twin->tour().nextButton);
        twin->tour().nextButton.onClick();
        PluginTestHostSettle();
    }

    ASSERT_TRUE (showsAsTwin ({ 0, 0, editor->getWidth(), 104 }, 0.99)) << "the header and tabs, undimmed";
    EXPECT_EQ (argbAt (hosted(), 500, 30), 0xff10121au) << "the Dark header";
    EXPECT_TRUE (tonvo::processor::SettingsStore::readBool (keys::shownWalkthrough, false)) << "the tour ran to its end";

    // A genre from the genre menu.
    {
        juce::PopupMenu genres;

        for (int i = 0; i < (int) genreNames.size(); ++i)
            genres.addItem (i + 1, genreNames[(size_t) i], true, twin->header().genreName() == genreNames[(size_t) i]);

        ASSERT_TRUE (chooseFromHostedMenu ([&] { clickHosted (twin->header().genreButton()); }, genres, "Techno",
                                           "walkthrough-02b-genre-menu"));
        twin->genreChosen (12);
        EXPECT_EQ (twin->header().genreButton().getButtonText(), "Techno  v");
        ASSERT_TRUE (showsAsTwin (twin->header().genreButton().getBounds(), 0.99)) << "the genre button says Techno";
    }

    // Each tab. Full Mix before any Reader plays says so on the notice card.
    clickAt (editor->getScreenPosition() + twin->header().tabBounds()[1].getCentre());
    parkPointer();
    twin->selectTab (EditorTab::fullMix);
    ASSERT_TRUE (twin->noticeCard().isVisible());
    ASSERT_TRUE (showsAsTwin (twin->noticeCard().gotItButton.getBounds().expanded (60)));
    writeArtefact (hosted(), "walkthrough-03-full-mix-notice-card");
    dismissCards();
    ASSERT_TRUE (showsAsTwin ({ 0, 0, editor->getWidth(), 104 }, 0.99));
    writeArtefact (hosted(), "walkthrough-04-full-mix-dark");

    clickAt (editor->getScreenPosition() + twin->header().tabBounds()[2].getCentre());
    parkPointer();
    twin->selectTab (EditorTab::mastering);
    PluginTestHostSettle();
    dismissCards();
    ASSERT_TRUE (showsAsTwin ({ 0, 0, editor->getWidth(), 104 }, 0.99));
    EXPECT_EQ (argbAt (hosted(), 850, 102), ThemeColours::accent.getARGB()) << "Mastering's underline";
    writeArtefact (hosted(), "walkthrough-05-mastering-dark");

    // A Reader on a bass track starts playing beside it.
    readerHost = std::make_unique<PluginTestHost> (readerBundle);
    readerPlugIn = readerHost->createInstance (48000.0, 512, error);
    ASSERT_NE (readerPlugIn, nullptr) << error;
    readerPlugIn->updateTrackProperties ({ "Bass DI", juce::Colours::orange });
    PlayingSession session (*mainPlugIn, *readerPlugIn);

    clickAt (editor->getScreenPosition() + twin->header().tabBounds()[0].getCentre());
    parkPointer();
    twin->selectTab (EditorTab::stems);
    twin->openStemsOverview();   // with a Reader there: the chat's Analyze
    PluginTestHostSettle();
    dismissCards();

    // The Reader's chip turns up live in the column on the window's own refresh.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        twin->refreshChips();

        for (auto& chip : twin->chips().channelChips())
            if (chip->isVisible() && chip->live && chip->name == "Bass DI")
                return true;

        return false;
    }, 10000)) << "the twin never saw the Reader";

    const ChannelChip* bassChip = nullptr;

    for (auto& chip : twin->chips().channelChips())
        if (chip->isVisible() && chip->name == "Bass DI")
            bassChip = chip.get();

    ASSERT_NE (bassChip, nullptr);
    const auto chipArea = twin->getLocalArea (bassChip, bassChip->getLocalBounds());
    ASSERT_TRUE (showsAsTwin (chipArea.withWidth (chipArea.getWidth() / 2), 0.9)) << "the live chip with its name";
    writeArtefact (hosted(), "walkthrough-06-stems-live-reader-dark");

    // A stem dropped on the Reader's chip and a reference on the first reference chip,
    // by XDND from a file manager's side.
    const auto stem = writeSine ("bass stem.wav", 110.0);
    const auto reference = writeSine ("club reference.wav", 220.0);
    ASSERT_TRUE (stem.existsAsFile() && reference.existsAsFile());
    const int bassChannel = bassChip->index;
    ASSERT_TRUE (dropFiles ({ stem.getFullPathName() }, editor->getScreenPosition() + chipArea.getCentre()));
    twin->stemFileDropped (bassChannel, stem);
    const auto& firstRef = *twin->chips().refChips()[0];
    const auto refArea = twin->getLocalArea (&firstRef, firstRef.getLocalBounds());
    ASSERT_TRUE (dropFiles ({ reference.getFullPathName() }, editor->getScreenPosition() + refArea.getCentre()));
    twin->referenceFileDropped (0, reference);
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        twin->refreshChips();
        return twin->chips().refChips()[0]->loaded;
    }, 20000)) << "the twin never loaded the reference";
    ASSERT_TRUE (showsAsTwin (refArea, 0.95, 20000)) << "the reference chip with its file";
    ASSERT_TRUE (showsAsTwin (chipArea.withWidth (chipArea.getWidth() / 2), 0.9, 20000)) << "the channel chip with its stem";
    writeArtefact (hosted(), "walkthrough-06b-stem-and-reference-dropped");

    // The analysis window by the Spectrum button: Bands, then FFT, the phase view
    // beside them, closed by the phase view's x.
    // (The twin opens no window of its own: its views are only laid out as the
    // window lays them out, to say where their buttons are.)
    clickHosted (twin->header().spectrumButton());
    twin->chatPanel().setMode (tonvo::chat::ChatMode::spectrum, -1);
    twin->analysis().spectrumView().setBounds (0, 0, 480, 340);
    twin->analysis().phaseView().setBounds (480, 0, 300, 340);
    auto& server = xServer();
    const auto ownClient = server.clientOf ((unsigned long) (std::uintptr_t) editor->getPeer()->getNativeHandle());
    const auto pluginAnalysisWindow = [&]() -> unsigned long
    {
        for (const auto w : server.windowsNamed (analysisTitle))
            if (server.clientOf (w) != ownClient && server.isViewable (w))
                return w;
        return 0;
    };

    ASSERT_TRUE (pumpMessagesUntil ([&] { return pluginAnalysisWindow() != 0; })) << "the analysis window never showed";
    const auto place = server.placeOf (pluginAnalysisWindow());
    const Bounds analysis { place.x, place.y, place.width, place.height };
    EXPECT_EQ (analysis, Bounds (220, 180, 780, 340));

    // The master plays: the Bands plot and the goniometer's frame as the views paint
    // them, over the editor.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        const auto image = captureScreen (analysis);
        return argbAt (image, 550, 100) == ThemeColours::divider.getARGB()
            && argbAt (image, 430, 53) == ThemeColours::panel.getARGB();
    })) << "the views never painted";
    const auto bands = captureScreen (analysis);
    writeArtefact (captureScreen ({ 0, 0, 1100, 760 }), "walkthrough-07-analysis-bands-and-phase");

    // The Bands plot's columns are gone in the FFT view, whose master curve shows in
    // the info colour.
    const auto bandsColumn = bands.getPixelAt (430, 54);
    clickAt (analysis.getPosition() + twin->analysis().spectrumView().fftButton.getBounds().getCentre());
    parkPointer();
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        const auto image = captureScreen (analysis);
        return ! isCloseTo (image.getPixelAt (430, 54), bandsColumn, 2)
            && sameShare (image, bands, { 12, 22, 430, 290 }, 3) < 0.8
            && countColour (image, { 12, 22, 430, 290 }, ThemeColours::info, 60) > 20;
    })) << "the FFT view never showed the master";
    writeArtefact (captureScreen ({ 0, 0, 1100, 760 }), "walkthrough-08-analysis-fft-and-phase");

    clickAt (analysis.getPosition() + juce::Point<int> (480, 0) + twin->analysis().phaseView().closeButton.getBounds().getCentre());
    parkPointer();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return pluginAnalysisWindow() == 0; })) << "the phase view's x did not close it";
    twin->closeAnalysisWindow();   // no window: only the chat's mode, as the hosted one
    PluginTestHostSettle();
    dismissCards();
    writeArtefact (hosted(), "walkthrough-09-stems-after-analysis");

    // Every tab in Dark; then the settings panel, the Light scheme from its colour
    // menu, and every tab in Light.
    everyTab ("dark");

    // A question typed into the chat and sent (the service answers nothing here): its
    // badge joins the answers'. Then the window judged by hand.
    {
        clickHosted (ChatAccess::input (twin->chatPanel()));
        typeText ("How is my bass?");
        pressKey (XK_Return);
        twin->chatPanel().addMessage ("How is my bass?", true);
        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            auto* transcript = findChildOfType<ChatHistoryComponent> (*twin);
            const auto area = twin->getLocalArea (transcript, transcript->getLocalBounds());
            return ! badgeTops (hosted(), area.getX() + transcript->getWidth() - 36, area.getY(), area.getBottom(),
                                juce::Colour (darkByHand.divider)).empty();
        })) << "the question never showed";
        PluginTestHostSettle();
        dismissCards();
    }

    checkByHand (darkByHand, "walkthrough-09b-by-hand-dark", *bassChip, "Auto: Bass");

    clickHosted (twin->header().settingsButton());
    twin->header().settingsButton().setToggleState (true, juce::dontSendNotification);
    twin->header().settingsButton().onClick();
    ASSERT_TRUE (twin->settingsPanel().isVisible());
    ASSERT_TRUE (showsAsTwin (twin->settingsPanel().getBounds(), 0.97)) << "the settings panel";
    writeArtefact (hosted(), "walkthrough-10-settings-panel");

    const auto colourMenu = twin->settingsPanel().menuOfRow (0);
    int lightId = 0;

    for (juce::PopupMenu::MenuItemIterator items (colourMenu); items.next();)
        if (items.getItem().text == "Light")
            lightId = items.getItem().itemID;

    ASSERT_GT (lightId, 0);
    ASSERT_TRUE (chooseFromHostedMenu ([&] { clickHosted (twin->settingsPanel().colourModeButton); }, colourMenu, "Light",
                                       "walkthrough-11-colour-menu"));
    twin->settingsPanel().colourModeChosen (lightId);
    ASSERT_TRUE (showsAsTwin ({ 0, 0, editor->getWidth(), 104 }, 0.99)) << "the header in Light";
    EXPECT_EQ (argbAt (hosted(), 500, 30), ThemeColours::panel.getARGB());
    EXPECT_NE (ThemeColours::panel.getARGB(), 0xff10121au) << "Light is not Dark";
    EXPECT_EQ (tonvo::processor::SettingsStore::readInt (keys::colourScheme, -1), 2);
    writeArtefact (hosted(), "walkthrough-12-settings-light");

    clickHosted (twin->header().settingsButton());
    twin->header().settingsButton().setToggleState (false, juce::dontSendNotification);
    twin->header().settingsButton().onClick();
    PluginTestHostSettle();
    everyTab ("light");
    checkByHand (lightByHand, "walkthrough-13-by-hand-light", *bassChip, "Auto: Bass");

    // The window at its smallest, as a host's corner leaves it, in Light.
    editor->setSize (780, 540);
    twin->setSize (780, 540);
    twinFrame.setSize (780, 540);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return hosted().getWidth() == 780 && hosted().getHeight() == 540; }));
    ASSERT_TRUE (showsAsTwin ({ 0, 0, 780, 82 }, 0.99)) << "the small header";
    checkByHand (lightByHand, "walkthrough-14-by-hand-light-780x540", *bassChip, "Auto: Bass");

    // Opened again and left open, then the host closes the editor: the analysis window
    // goes with it.
    clickHosted (twin->header().spectrumButton());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return pluginAnalysisWindow() != 0; }));
    window.reset();
    pumpMessages (200);

    for (const auto w : server.windowsNamed (analysisTitle))
        EXPECT_EQ (server.clientOf (w), ownClient) << "the plug-in's analysis window outlived its editor";
}
