/*
 * Drives the floating analysis window of the plug-in editor on a real X server and checks it from
 * two sides: what the server shows and what the JUCE objects report. A fixture puts an editor on
 * screen; its helpers click, pump messages until the server agrees, then compare window, views and
 * chat mode. The cases follow the window from its first click through hiding, moving, closing by
 * other routes and the editor's destruction, and check that metering and a running capture carry
 * on while it is hidden. Checks on server state come after a pump, since clicks and window changes
 * arrive asynchronously.
 */
#include "editor/TonvoPluginEditor.h"
#include "ui/ThemeColours.h"

#include "tests/chat/AdviceClientTestSupport.h"
#include "tests/chat/ChatComponentTestAccess.h"
#include "tests/editor/PluginEditorRig.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace tonvo::ui;

using tonvo::editor::AnalysisFloatingWindow;
using tonvo::editor::EditorTab;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using Bounds = juce::Rectangle<int>;

namespace
{
    // Both rectangles are in screen coordinates. The analysis window's first place lies wholly
    // inside the editor (x 220 to 1000 within 20 to 1040, y 180 to 520 within 20 to 700), so a
    // capture of it taken beforehand holds nothing but editor. It also starts 160 pixels below the
    // editor's top, and the cases rely on the Spectrum button staying uncovered, since they click
    // it by pointer while the window shows.
    const Bounds editorPlace { 20, 20, 1020, 680 };
    const Bounds firstPlace { 220, 180, 780, 340 };
    const std::string windowTitle = "TONVO - Analysis";

    Bounds boundsOf (const CapturedPixels& place) { return { place.x, place.y, place.width, place.height }; }

    /** The plug-in window on screen, the chat's mode cards and its reminder switched
        off as a user who ticked "Don't show again" has them (they would take the
        clicks), with the Spectrum button clicked through the server. */
    class AnalysisWindow : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // A failed assertion here skips the test body, but TearDown still runs; resetting the
            // null pointers there is harmless.
            ASSERT_TRUE (hasTestDisplay()) << "these cases need an X server with XTEST (run under xvfb-run)";

            // Done before the editor is built, so that the cards are already off when it first
            // shows.
            switchOffNotices (modeCardNotices);

            rig = std::make_unique<PluginEditorRig>();
            shown = std::make_unique<TestWindow> (*rig->editor, editorPlace);
            ASSERT_TRUE (shown->isShown());
        }

        void TearDown() override
        {
            // The test window holds the editor by reference, so it goes before the rig that owns
            // the editor.
            shown.reset();
            rig.reset();
        }

        TonvoPluginEditor& editor() { return *rig->editor; }

        /** The Spectrum button clicked by pointer; waits until the window is in the state
            the click leads to. */
        void clickSpectrum()
        {
            // Read before the click, because the button toggles and the state to wait for is the
            // opposite of this one. Before the first click there is no window object, which counts
            // as not showing.
            const bool wasShowing = editor().analysis().window() != nullptr && editor().analysis().window()->isVisible();
            shown->click (editor().header().spectrumButton().getBounds().getCentre());
            waitUntilShowing (! wasShowing);
        }

        /** Waits until the window is viewable on the server (or no longer is). */
        void waitUntilShowing (bool showing)
        {
            // A failed ASSERT in a helper returns from the helper alone: the calling test carries
            // on, and its next checks run against the wrong state.
            ASSERT_TRUE (pumpMessagesUntil ([&]
            {
                const auto windows = ownAnalysisWindows();
                const bool viewable = windows.size() == 1 && xServer().isViewable (windows[0]);
                // The object and the server have to agree as well. When waiting for it to show,
                // the window object must exist. When waiting for it to go, the object exists
                // exactly if its X window still does: a hidden window keeps both, a destroyed one
                // has neither.
                return viewable == showing && (editor().analysis().window() != nullptr) == (showing || ! windows.empty());
            })) << (showing ? "the analysis window never showed" : "the analysis window never went");
            flushPaints();
        }

        /** The windows named "TONVO - Analysis" that this process's JUCE made (other
            suites on the same server may show theirs). */
        std::vector<unsigned long> ownAnalysisWindows() const
        {
            // The editor's own X window identifies the client, so this needs the test window to be
            // alive. The result is the overlap of that client's windows with those carrying the
            // name, hidden ones included as long as the server still has them.
            const auto client = xServer().clientOf (shown->nativeWindow());
            const auto mine = xServer().windowsOfClient (client);
            std::vector<unsigned long> named;

            for (const auto window : xServer().windowsNamed (windowTitle))
                if (std::find (mine.begin(), mine.end(), window) != mine.end())
                    named.push_back (window);

            return named;
        }

        /** The X window of the analysis window. */
        unsigned long analysisXWindow() const
        {
            // Needs a window that has been built and still has its peer. expectClosed calls this
            // after hiding, so hiding must not take the window off the desktop. The handle comes
            // back as a pointer and goes through uintptr_t to become an X id.
            return (unsigned long) (std::uintptr_t) rig->editor->analysis().window()->getPeer()->getNativeHandle();
        }

        /** The window closed and the chat given back the tab's mode. */
        void expectClosed (ChatMode tabMode)
        {
            auto& e = editor();
            ASSERT_NE (e.analysis().window(), nullptr);
            // isVisible is a component's own flag and ignores its parents, so the window can
            // report false here while the views below still report true.
            EXPECT_FALSE (e.analysis().window()->isVisible());
            EXPECT_FALSE (xServer().isViewable (analysisXWindow()));
            EXPECT_EQ (e.chatPanel().mode(), tabMode);
            EXPECT_EQ (e.chatPanel().chip(), -1);

            // Only the window hides: the views keep their own visibility and place.
            EXPECT_TRUE (e.analysis().spectrumView().isVisible());
            EXPECT_TRUE (e.analysis().phaseView().isVisible());
            EXPECT_EQ (e.analysis().spectrumView().getParentComponent(), e.analysis().container());
            EXPECT_EQ (e.analysis().phaseView().getParentComponent(), e.analysis().container());
        }

        /** The window shows at `place` with the views laid out for it, the chat in the
            spectrum conversation. */
        void expectOpen (Bounds place)
        {
            auto& e = editor();
            ASSERT_NE (e.analysis().window(), nullptr);
            EXPECT_TRUE (e.analysis().window()->isVisible());
            EXPECT_EQ (ownAnalysisWindows().size(), 1u) << "exactly one analysis window";
            EXPECT_EQ (boundsOf (xServer().placeOf (analysisXWindow())), place);
            EXPECT_EQ (e.analysis().window()->getScreenBounds(), place);

            // The phase view takes a third of the width, but at least 300 and at most the whole.
            // At 780 wide a third is 260, so it gets 300 and the spectrum 480; at 960 it gets 320
            // and the spectrum 640.
            const int phaseW = std::min (std::max (300, place.getWidth() / 3), place.getWidth());
            EXPECT_EQ (e.analysis().spectrumView().getBounds(), Bounds (0, 0, place.getWidth() - phaseW, place.getHeight()));
            EXPECT_EQ (e.analysis().phaseView().getBounds(), Bounds (place.getWidth() - phaseW, 0, phaseW, place.getHeight()));
            EXPECT_EQ (e.chatPanel().mode(), ChatMode::spectrum);
            EXPECT_EQ (e.chatPanel().chip(), -1);
        }

        std::unique_ptr<PluginEditorRig> rig;
        std::unique_ptr<TestWindow> shown;
    };

    /** Pixels of `a` and `b` (same size) within `tolerance` of each other per channel. */
    int samePixels (const juce::Image& a, const juce::Image& b, int tolerance)
    {
        // Walks the size of `a`, so the result runs from 0 to its width times height, and callers
        // compare it with a share of that area.
        int same = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                same += isCloseTo (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance) ? 1 : 0;

        return same;
    }
}

//==============================================================================
TEST_F (AnalysisWindow, TheFirstClickShowsOneAlwaysOnTopWindowOverTheEditor)
{
    auto& e = editor();
    EXPECT_EQ (e.analysis().window(), nullptr) << "nothing is built before the first click";
    EXPECT_EQ (e.analysis().container(), nullptr);
    // Taken before the click, while the editor still fills this area; it is the picture the later
    // capture must differ from.
    const auto editorBefore = captureScreen (firstPlace);

    clickSpectrum();
    expectOpen (firstPlace);

    // Its own settings: the system's title bar with a close box only, resizable by the
    // window's edges, always on top, its own background, the editor's look-and-feel.
    const auto& window = *e.analysis().window();
    EXPECT_EQ (window.getName(), "TONVO - Analysis");
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    // Masked flag by flag: the close bit must be set, and the next check wants both the minimise
    // and maximise bits clear.
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasCloseButton,
               juce::ComponentPeer::windowHasCloseButton);
    EXPECT_EQ (window.getDesktopWindowStyleFlags() & (juce::ComponentPeer::windowHasMinimiseButton
                                                      | juce::ComponentPeer::windowHasMaximiseButton), 0);
    EXPECT_TRUE (window.isResizable());
    EXPECT_EQ (window.getBackgroundColour().getARGB(), 0xff10121au);
    EXPECT_EQ (window.getContentComponent(), e.analysis().container());
    // A component without a look-and-feel of its own asks its parents, and the editor is not among
    // the parents of these views, so nothing is inherited from it by itself.
    EXPECT_EQ (&e.analysis().spectrumView().bandsButton.getLookAndFeel(), &e.getLookAndFeel());
    EXPECT_EQ (&e.analysis().phaseView().closeButton.getLookAndFeel(), &e.getLookAndFeel());
    EXPECT_FALSE (window.isParentOf (&e) || e.isParentOf (&window)) << "a desktop window of its own";

    // Where the two overlap the server shows the analysis window: its views as they
    // paint themselves (silent master, so nothing moves), not the editor beneath.
    const auto screen = captureScreen (firstPlace);
    const auto painted = renderComponent (*e.analysis().container());
    writeArtefact (captureScreen ({ 0, 0, 1040, 720 }), "analysis-window-over-editor");
    // 780 x 340 is 265200 pixels. More than 262548 must match the views' own painting, and fewer
    // than 198900 may match the earlier editor picture, which leaves room for pixels that happen
    // to have the same colour in both.
    const int area = firstPlace.getWidth() * firstPlace.getHeight();
    EXPECT_GT (samePixels (screen, painted, 2), area * 99 / 100);
    EXPECT_LT (samePixels (screen, editorBefore, 2), area * 3 / 4) << "the editor's own picture shows through";

    // The phase view's goniometer frame and the spectrum's band plot where the views are.
    EXPECT_EQ (argbAt (screen, 480 + 70, 100), ThemeColours::divider.getARGB());
    // The capture starts at the window's left edge and the phase view at 780 - 300 = 480, so this
    // is x 69 inside that view. Panel colour here and divider colour one pixel to the right pin
    // the frame's left edge to x 70.
    EXPECT_EQ (argbAt (screen, 480 + 69, 100), ThemeColours::panel.getARGB());
}

TEST_F (AnalysisWindow, ClickingAgainHidesItAndTheSameWindowReturnsWhereTheUserLeftIt)
{
    auto& e = editor();
    clickSpectrum();
    // The object's address and the X id are both kept: a window rebuilt on the same spot would
    // pass the bounds checks but not these.
    const auto* const first = e.analysis().window();
    const auto xWindow = analysisXWindow();

    clickSpectrum();
    expectClosed (ChatMode::stemsOverview);
    writeArtefact (captureScreen ({ 0, 0, 1040, 720 }), "analysis-window-hidden");

    clickSpectrum();
    expectOpen (firstPlace);
    EXPECT_EQ (e.analysis().window(), first) << "no second window";
    EXPECT_EQ (analysisXWindow(), xWindow);

    // Moved and sized by the user through the window manager, then hidden and shown.
    const Bounds userPlace { 200, 150, 960, 400 };
    xServer().moveAndResize (xWindow, userPlace.getX(), userPlace.getY(), userPlace.getWidth(), userPlace.getHeight());
    // The move is made on the server, so JUCE learns of it by an event; the views' sizes mean
    // nothing until that has been handled.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return e.analysis().window()->getScreenBounds() == userPlace; }))
        << e.analysis().window()->getScreenBounds().toString();
    // At this width the third exceeds the 300 minimum, so the proportional branch of the layout is
    // tested, which the first place cannot do.
    EXPECT_EQ (e.analysis().phaseView().getWidth(), 320);
    EXPECT_EQ (e.analysis().spectrumView().getWidth(), 640);

    // Hiding and showing again must bring back the user's bounds and not the first place.
    clickSpectrum();
    expectClosed (ChatMode::stemsOverview);
    clickSpectrum();
    expectOpen (userPlace);
    EXPECT_EQ (e.analysis().window(), first);
    EXPECT_EQ (e.analysis().phaseView().getBounds(), Bounds (640, 0, 320, 400));
    EXPECT_EQ (e.analysis().spectrumView().getBounds(), Bounds (0, 0, 640, 400));
    writeArtefact (captureScreen ({ 0, 0, 1180, 720 }), "analysis-window-moved-960x400");
}

TEST_F (AnalysisWindow, TheCloseRequestAndEitherViewsCloseButtonCloseItAsTheButtonDoes)
{
    auto& e = editor();
    clickSpectrum();
    const auto* const window = e.analysis().window();

    // The positions are worked out when a closer is called, not when the list is built, so they
    // fit the layout of that moment. The Spectrum click takes coordinates within the editor's
    // window, the two view buttons take screen coordinates.
    const std::vector<std::pair<const char*, std::function<void()>>> closers {
        { "Spectrum button", [&] { shown->click (e.header().spectrumButton().getBounds().getCentre()); } },
        { "close request", [&] { xServer().requestClose (analysisXWindow()); } },
        { "spectrum view's x", [&] { clickAt (e.analysis().spectrumView().closeButton.getScreenBounds().getCentre()); } },
        { "phase view's x", [&] { clickAt (e.analysis().phaseView().closeButton.getScreenBounds().getCentre()); } },
    };

    for (const auto& [name, close] : closers)
    {
        SCOPED_TRACE (name);
        close();
        waitUntilShowing (false);
        // Also catches a close button that hides its own view instead of the window, as both views
        // must still report themselves visible.
        expectClosed (ChatMode::stemsOverview);
        EXPECT_EQ (e.analysis().window(), window);

        // Opened again so that the next closer has a window to close.
        clickSpectrum();
        expectOpen (firstPlace);
        EXPECT_EQ (e.analysis().window(), window);
    }
}

TEST_F (AnalysisWindow, ClosingGivesTheChatTheModeOfTheCurrentTab)
{
    auto& e = editor();
    // Gives the rig a reader for channel 2, the one the second case below chooses.
    rig->liveReader (2, "Bass DI");
    rig->tick();

    // One round of tab, optional channel, open, close. The rounds share one editor, and each
    // leaves the window hidden so that the next one's first Spectrum click opens it.
    struct Case
    {
        const char* name;
        EditorTab tab;
        int channelChosenBefore;   // -1: none
        ChatMode expected;
    };

    // The second case tells "mode of the tab" apart from "mode before opening": the chat stands on
    // channel 2 when the window opens, yet closing must lead to the overview with no channel
    // chosen.
    const Case cases[] {
        { "Stems", EditorTab::stems, -1, ChatMode::stemsOverview },
        { "Stems, one channel chosen", EditorTab::stems, 2, ChatMode::stemsOverview },
        { "Full Mix", EditorTab::fullMix, -1, ChatMode::fullMix },
        { "Mastering", EditorTab::mastering, -1, ChatMode::mastering },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The tab's enum value is used as the index into the header's bounds, so the two orders
        // must match.
        shown->click (e.header().tabBounds()[(size_t) c.tab].getCentre());
        ASSERT_TRUE (pumpMessagesUntil ([&] { return e.header().currentTab() == c.tab; }));

        if (c.channelChosenBefore >= 0)
        {
            e.chatPanel().setMode (ChatMode::stem, c.channelChosenBefore);
            ASSERT_EQ (e.chatPanel().chip(), c.channelChosenBefore);
        }

        clickSpectrum();
        EXPECT_EQ (e.chatPanel().mode(), ChatMode::spectrum);
        EXPECT_EQ (e.chatPanel().chip(), -1);

        clickSpectrum();
        expectClosed (c.expected);
    }
}

TEST_F (AnalysisWindow, WhileHiddenBothViewsGoOnFollowingTheProcessor)
{
    auto& e = editor();
    // The first click builds the window and its views, the second hides it; without the first
    // there would be no views to read.
    clickSpectrum();
    clickSpectrum();
    ASSERT_FALSE (e.analysis().window()->isVisible());

    // A 1 kHz tone, the right channel in phase or inverted, fed between pumps; the
    // views' own timers (not the editor's, stopped here) pick it up.
    auto& driven = rig->link.rig;
    // Runs four blocks on from the last processed sample, so repeated calls continue the stream.
    // Channel 0 gets the plain sine and the other channel the same or its negative: at 48000 Hz,
    // sample 12 is 0.5 on the left and 0.5 or -0.5 on the right.
    const auto feed = [&] (bool inverted)
    {
        driven.run (4, driven.samplesProcessed, true, [&driven, inverted] (long i, int channel)
        {
            const auto x = (float) (0.5 * std::sin (2.0 * M_PI * 1000.0 * (double) i / driven.sampleRate));
            return channel == 0 || ! inverted ? x : -x;
        });
    };

    // Held by reference, so the predicates below read the views' current state on each pass.
    const auto& spectrum = e.analysis().spectrumView().getState();
    const auto& phase = e.analysis().phaseView().getState();
    EXPECT_TRUE (spectrum.masterSilent);

    // Identical channels correlate at +1 and inverted ones at -1. The value is smoothed and creeps
    // towards these, hence the 0.9 limits and the feeding on each pass. Starting in phase makes
    // the second wait prove a real change of sign.
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        feed (false);
        return ! spectrum.masterSilent && phase.smoothedCorrelation > 0.9f;
    }, 20000)) << "the hidden views never saw the tone";

    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        feed (true);
        return phase.smoothedCorrelation < -0.9f;
    }, 20000)) << "the hidden phase view never followed";

    EXPECT_FALSE (e.analysis().window()->isVisible());
}

TEST_F (AnalysisWindow, TheEditorClosedWhileItShowsTakesTheWindowWithIt)
{
    clickSpectrum();
    // Both ids are fetched while the windows exist; afterwards there is no native window left to
    // ask.
    const auto client = xServer().clientOf (shown->nativeWindow());
    const auto xWindow = analysisXWindow();
    ASSERT_TRUE (xServer().isViewable (xWindow));

    // Closed as a host closes it: the editor taken off its window and destroyed.
    shown.reset();
    rig->editor.reset();
    PluginEditorRig::settle();
    flushPaints();

    const auto left = xServer().windowsOfClient (client);
    // Looks for the known X id first; the loop that follows also catches a window of the same name
    // under a different id.
    EXPECT_EQ (std::find (left.begin(), left.end(), xWindow), left.end()) << "the analysis window is left on the server";

    for (const auto window : xServer().windowsNamed (windowTitle))
        EXPECT_EQ (std::find (left.begin(), left.end(), window), left.end()) << "a window named " << windowTitle;

    // The server check could miss a window object that has lost its X window but is still
    // registered on JUCE's desktop.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        EXPECT_EQ (dynamic_cast<AnalysisFloatingWindow*> (juce::Desktop::getInstance().getComponent (i)), nullptr);

    // The views' timers, had anything of the window outlived them, would fire in here.
    pumpMessages (200);
}

TEST_F (AnalysisWindow, ClosingItLeavesAMasteringCaptureRunningAndItsAnswerLandsInMastering)
{
    AdviceServiceStandIn standIn;
    ASSERT_TRUE (standIn.start());
    useAdviceAddress (standIn.url());
    standIn.script ("/ai", { AdviceServiceStandIn::Reply::answer ("The master is ready to go.") });

    auto& e = editor();
    auto& chat = e.chatPanel();
    shown->click (e.header().tabBounds()[(size_t) EditorTab::mastering].getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return e.header().currentTab() == EditorTab::mastering; }));

    // The host plays: the press arms, and the capture records from its first tick.
    const auto tick = [&] (double ms)
    {
        // Time for the capture moves by this clock alone, and the chat's timer callback is called
        // by hand, so pumping messages for clicks and captures adds nothing to the recorded
        // length.
        rig->link.clock.advanceMs (ms);
        chat.timerCallback();
    };
    const auto tickFor = [&] (double totalMs)
    {
        // Whole steps of 250 ms; a remainder is dropped. 15000 gives 60 ticks, 600 would give two
        // and advance 500.
        for (double passed = 0.0; passed + 250.0 <= totalMs; passed += 250.0)
            tick (250.0);
    };

    ProcessorTestAccess::setTransportPlaying (rig->processor, true);
    // Pressed while the chat is still in Mastering, since opening the analysis window switches it
    // to the spectrum conversation.
    clickAt (ChatAccess::analyzeButton (chat).getScreenBounds().getCentre());
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return chat.capture().isWaitingForPlayback(); }));
    auto& audio = rig->link.rig;
    // About one second of tone: at 48000 Hz with blocks of 512 the division gives 93.75, cut to 93
    // blocks.
    audio.run ((int) (audio.sampleRate / audio.blockSize), audio.samplesProcessed, true, audio.sine (1000.0, 0.25));
    ProcessorTestAccess::setMasterSamplePeak (rig->processor, -12.0f);
    // The tick that starts the recording. Audio, transport and peak are in place before it,
    // because this is when the capture looks at them.
    tick (30.0);
    ASSERT_TRUE (chat.capture().isRecording() && chat.capture().isSustained());

    clickSpectrum();
    expectOpen (firstPlace);
    tickFor (15000.0);
    writeArtefact (captureScreen ({ 0, 0, 1040, 720 }), "analysis-window-over-a-mastering-capture");

    clickSpectrum();
    expectClosed (ChatMode::mastering);
    EXPECT_TRUE (chat.capture().isRecording() && chat.capture().isSustained()) << "the take goes on";
    EXPECT_EQ (ChatAccess::analyzeButton (chat).getButtonText(), "* Analyze");

    tickFor (15000.0);
    ASSERT_TRUE (chat.capture().isRecording());
    // Two runs of 60 ticks at 250 ms make exactly 30000, half with the window open and half with
    // it closed. The 30 ms tick that began the recording is not counted.
    EXPECT_EQ (chat.capture().statistics().recordingMs, 30000);
    flushPaints();
    writeArtefact (shown->capture(), "analysis-window-closed-capture-recording-30s");

    // The host stops: the capture ends, sends from Mastering, and the answer shows there.
    ProcessorTestAccess::setTransportPlaying (rig->processor, false);

    // The capture notices the stop through the chat's timer callback, so it takes ticks, here 400
    // ms of them, to end the take.
    for (int i = 0; i < 4; ++i)
        tick (100.0);

    EXPECT_EQ (chat.capture().triggerText(), "transport_stop");
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return ! chat.requests().isAwaitingAnswer(); }));
    // Asserted before the first request is indexed. Exactly one also shows that opening and
    // closing the window sent nothing of its own.
    ASSERT_EQ (standIn.requestCount(), 1);
    EXPECT_EQ (standIn.requests()[0].header ("X-TONVO-Context"), "mastering");
    EXPECT_EQ (chat.mode(), ChatMode::mastering);
    // Must hold before back() is called, which is undefined on an empty list.
    ASSERT_FALSE (chat.conversations().messages().empty());
    EXPECT_EQ (chat.conversations().messages().back().text, "The master is ready to go.");

    PluginEditorRig::settle();
    flushPaints();
    writeArtefact (shown->capture(), "analysis-window-closed-capture-answered");
}
