/*
 * Drives the plug-in window's actions through its header, chips, settings panel, tour and chat
 * callbacks, and checks what they leave in the processor, the stored settings and the painted
 * window. All but the lifetime case work on a PluginEditorRig, which holds the processor and an
 * editor that can be closed and opened again. Clicks and job results can arrive as messages, so a
 * case pumps or settles before it checks them, and chips catch up with the processor at a tick.
 * Report cases put a gate into the processor that holds the background job at its first question;
 * they act while it is held, open the gate, then wait for the jobs to end.
 */
#include "editor/TonvoPluginEditor.h"
#include "editor/shared/ThemeColours.h"
#include "editor/shared/ThemeSettings.h"
#include "evidence/tolerances/GenreToleranceStore.h"

#include "tests/chat/AdviceClientTestSupport.h"
#include "tests/chat/ChatComponentTestAccess.h"
#include "tests/editor/ChipRig.h"
#include "tests/editor/GatedTolerances.h"
#include "tests/editor/PluginEditorRig.h"
#include "tests/support/ComponentImages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using tonvo::evidence::GenreToleranceStore;

using namespace tonvo::test;
using tonvo::chat::ChatMode;
using tonvo::processor::SettingsStore;
using Bounds = juce::Rectangle<int>;
using Reply = AdviceServiceStandIn::Reply;

namespace
{
    // Compared with the notice's whole body, so a change of wording or of the blank line between
    // the paragraphs has to be made here too.
    const char* const noChannelsBody =
        "Place TONVO Reader on each channel strip in your DAW, then click Analyze to start the listening window.\n\n"
        "To work on the master bus on its own, switch to the Mastering tab.";

    /** A click on a tab as the framework delivers it. */
    void clickTab (TonvoPluginEditor& editor, EditorTab tab)
    {
        // The handler is called directly, so its effect can be checked on the next line without
        // pumping messages. The enum's value is the index into tabBounds(), so the two must keep
        // the same order.
        editor.mouseDown (releaseAt (editor, editor.header().tabBounds()[(size_t) tab].getCentre()));
    }

    /** What the window paints itself, without its children. */
    juce::Image ownLayer (TonvoPluginEditor& editor)
    {
        // Cleared to transparent on creation, so a pixel the window did not paint cannot pass for
        // a theme colour. Calling paint() directly is what leaves the children out.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    /** Requests to the advice path "/ai" the stand-in has seen. */
    std::vector<AdviceServiceStandIn::Request> adviceRequests (const AdviceServiceStandIn& standIn)
    {
        std::vector<AdviceServiceStandIn::Request> found;

        for (const auto& request : standIn.requests())
            if (request.path == "/ai")
                found.push_back (request);

        // Copies, so the result stays as it was even if more requests come in while a case looks
        // at it.
        return found;
    }

    /** Forgets what the process-wide tolerance store remembers for these names after the case. */
    void forgetStemTypesAfterwards (std::initializer_list<const char*> names)
    {
        // The strings are copied because the hook runs after the caller's initializer list is
        // gone.
        std::vector<juce::String> kept (names.begin(), names.end());
        TestSandbox::addResetHook ([kept]
        {
            // An empty type is how the store forgets a name: afterwards rememberedStemType() gives
            // "" for it, as after a chip's "Auto".
            for (const auto& name : kept)
                GenreToleranceStore::instance().rememberStemType (name, {});
        });
    }

    /** A processor that says when its destruction began, before the base's own part. */
    struct ObservedProcessor final : TonvoAudioProcessor
    {
        using TonvoAudioProcessor::TonvoAudioProcessor;
        ~ObservedProcessor() override { destroying = true; }

        std::atomic<bool> destroying { false };
    };
}

//==============================================================================
TEST (EditorGenre, AChosenGenreGoesToTheButtonAndTheProcessorADismissedMenuChangesNothing)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;

    // The order matters, since each row starts from the genre the row before left. 12 sets Techno,
    // then 0 (menu dismissed), -1 and 19 must all leave Techno standing. 1 and 18 are the lowest
    // and highest results that choose a genre here.
    const std::pair<int, const char*> cases[] = {
        { 12, "Techno" }, { 0, "Techno" }, { -1, "Techno" }, { 19, "Techno" }, { 1, "Tech House" }, { 18, "Ambient" },
        { 4, "Drum & Bass" },
    };

    for (const auto& [result, genre] : cases)
    {
        editor.genreChosen (result);
        EXPECT_EQ (editor.header().genreName(), genre) << result;
        EXPECT_EQ (editor.header().genreButton().getButtonText(), juce::String (genre) + "  v") << result;
        EXPECT_EQ (rig.processor.getGenre(), genre) << result;
    }
}

//==============================================================================
TEST (EditorStemsTab, WithALiveReaderItIsTheChatsAnalyze)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;
    rig.liveReader (3, "Kick");
    // With a stem loaded there would be something to report on, so the missing report below is due
    // to the live Reader and not to an empty session.
    ASSERT_TRUE (rig.loadStem (0, "pad.wav"));

    clickTab (editor, EditorTab::stems);

    const auto messages = editor.chatPanel().conversations().messages();
    ASSERT_FALSE (messages.empty());
    EXPECT_EQ (messages.back().text, "Select your channel (Kick), then click Analyze.");
    EXPECT_FALSE (editor.stemsReport().isRunning());
    EXPECT_EQ (rig.processor.runningSourceJobs(), 0u) << "no report";
    EXPECT_FALSE (editor.noticeCard().isVisible());
}

TEST (EditorStemsTab, WithoutReaderOrStemTheNoticeSaysNoChannels)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;
    // Starts on another tab, so the click has to change the tab as well as raise the notice.
    editor.selectTab (EditorTab::mastering);

    clickTab (editor, EditorTab::stems);
    EXPECT_EQ (editor.header().currentTab(), EditorTab::stems);
    ASSERT_TRUE (editor.noticeCard().isVisible());
    EXPECT_EQ (editor.noticeCard().getTitle(), "No channels detected");
    EXPECT_EQ (editor.noticeCard().getBody(), noChannelsBody);
    EXPECT_FALSE (editor.stemsReport().isRunning());
}

namespace
{
    /** A window on a processor with two stems and no Reader, its reports held at the
        gate, and the advice service a loopback stand-in. */
    class EditorStemsReport : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (standIn.start());
            standIn.script ("/ai", { Reply::json (200, R"({"choices":[{"message":{"content":"Stems look fine."}}]})") });
            useAdviceAddress (standIn.url());
            // The processor gets only the gate's address, and gets it before any case can start a
            // report, so the first report already stops there.
            rig.processor.setReportTolerances (&gate);
            ASSERT_TRUE (rig.loadStem (0, "kick.wav"));
            // Slots 0 and 2 leave a gap on purpose: the report's headings must read "Stem 1" and
            // "Stem 3", the slot plus one, and not a running count of the loaded files.
            ASSERT_TRUE (rig.loadStem (2, "bass.wav"));
            rig.tick();
        }

        void TearDown() override
        {
            // Done here as well as in the cases, because a case that fails early leaves its report
            // held, and the processor's destructor would then wait for a job that cannot end.
            gate.open();

            if (rig.editor != nullptr)
                pumpMessagesUntil ([this] { return ! rig.editor->chatPanel().requests().isAwaitingAnswer(); }, 30000);
        }

        /** Waits until no report runs any more and its messages have arrived. */
        void awaitJobsEnded()
        {
            // A failed ASSERT in a helper returns from the helper only; the calling case carries
            // on with its own checks.
            ASSERT_TRUE (pumpMessagesUntil ([this] { return rig.processor.runningSourceJobs() == 0; }, 30000));
            // The job count can reach zero before the completion has been delivered on the message
            // thread, so the count alone is not enough.
            PluginEditorRig::settle();
        }

        AdviceServiceStandIn standIn;
        GatedTolerances gate;
        PluginEditorRig rig;
    };
}

TEST_F (EditorStemsReport, TwoQuickClicksMakeOneReportWhoseRequestReachesTheService)
{
    auto& editor = *rig.editor;

    clickTab (editor, EditorTab::stems);
    // No messages are pumped between the two clicks, so the second has to be refused by a state
    // the first set at once, not by one that a completion sets later.
    clickTab (editor, EditorTab::stems);
    EXPECT_TRUE (editor.stemsReport().isRunning());
    // From here the job is known to be inside the report, so the job count and the missing dot
    // below describe a report under way and not one yet to start.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return gate.arrivals() > 0; }));
    EXPECT_EQ (rig.processor.runningSourceJobs(), 1u);
    EXPECT_FALSE (editor.header().resultDot (EditorTab::stems));

    clickTab (editor, EditorTab::stems);   // still running: ignored
    gate.open();
    awaitJobsEnded();

    EXPECT_TRUE (editor.header().resultDot (EditorTab::stems));
    EXPECT_FALSE (editor.stemsReport().isRunning());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! editor.chatPanel().requests().isAwaitingAnswer(); }, 30000));

    const auto requests = adviceRequests (standIn);
    // Three clicks so far and one request: neither the quick second click nor the one during the
    // report was queued for later.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("X-TONVO-Kind"), "stems");
    // The body is raw bytes, so it is decoded as UTF-8 with its explicit length before parsing.
    const auto body = juce::JSON::parse (juce::String::fromUTF8 (requests[0].body.data(), (int) requests[0].body.size()));
    const auto content = body["messages"][0]["content"].toString();
    EXPECT_TRUE (content.startsWith ("Here are my stems to analyze:\n\n")) << content;
    EXPECT_TRUE (content.contains ("=== Stem 1 ===") && content.contains ("=== Stem 3 ===")) << content;
    // The case chooses no genre, so this is the one a fresh processor starts with.
    EXPECT_TRUE (content.endsWith ("Genre context: Tech House")) << content;

    // Over: the action works again.
    clickTab (editor, EditorTab::stems);
    // The gate stays open now, so this job may finish at once. The check holds because the running
    // state ends with a completion message, and none is pumped before awaitJobsEnded().
    EXPECT_TRUE (editor.stemsReport().isRunning());
    awaitJobsEnded();
    EXPECT_FALSE (editor.stemsReport().isRunning());
}

TEST_F (EditorStemsReport, AWindowClosedMeanwhileIsTouchedByNeitherCompletion)
{
    clickTab (*rig.editor, EditorTab::stems);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return gate.arrivals() > 0; }));

    // The window goes while the job is held at the gate, so the job surely ends after the editor
    // is gone. Opening the gate first would let the report finish into a living window.
    rig.editor.reset();
    gate.open();
    awaitJobsEnded();

    EXPECT_TRUE (adviceRequests (standIn).empty()) << "the report was dropped";

    // A new window on the same processor: neither the dot nor the running state of the dropped
    // report may carry over to it.
    rig.open();
    EXPECT_FALSE (rig.editor->header().resultDot (EditorTab::stems));
    EXPECT_FALSE (rig.editor->stemsReport().isRunning());
}

TEST_F (EditorStemsReport, AReportThatCannotStartLeavesTheActionAvailable)
{
    auto& editor = *rig.editor;
    ProcessorTestAccess::refuseSourceJobs (rig.processor);

    // The second click is the real check: had the first refusal left the report marked as running,
    // the action would stay blocked for good.
    for (int click = 0; click < 2; ++click)
    {
        clickTab (editor, EditorTab::stems);
        EXPECT_FALSE (editor.stemsReport().isRunning()) << click;
    }

    PluginEditorRig::settle();
    EXPECT_FALSE (editor.header().resultDot (EditorTab::stems));
    // No question reached the gate, so no part of the report ran, not even one that was thrown
    // away later.
    EXPECT_EQ (gate.arrivals(), 0);
    EXPECT_TRUE (adviceRequests (standIn).empty());
}

TEST (EditorStemsReportLifetime, AProcessorDestroyedWhileAReportRunsWaitsForIt)
{
    ensureJuceInitialised();
    markFirstRunDone();
    // Declared before the processor so that it outlives it: the processor keeps a pointer to the
    // gate and its job is still waiting in there when destruction begins.
    GatedTolerances gate;
    ScratchBlockName blockName;
    // Built by hand and not by the rig, since the case needs the observed type and must itself
    // decide when the processor is destroyed.
    auto processor = std::make_unique<ObservedProcessor> (blockName.get());
    processor->setReportTolerances (&gate);

    const auto stem = AudioFileFixtures::file ("kick.wav");
    ASSERT_TRUE (AudioFileFixtures::write (stem, AudioFileFixtures::sine (2, 48000, 48000.0, 60.0), 48000.0));
    ASSERT_TRUE (processor->loadStemFile (0, stem.getFullPathName()));

    auto editor = std::make_unique<TonvoPluginEditor> (*processor);
    editor->stopTimer();
    editor->openStemsOverview();
    ASSERT_TRUE (editor->stemsReport().isRunning());
    // Without this wait the job might not have started when the processor goes, and the destructor
    // would have nothing to wait for.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return gate.arrivals() > 0; }));

    // The host closes the window, then frees the processor: the report goes on only
    // once the destructor has begun, and the destructor waits for it.
    editor.reset();
    std::thread opener ([&gate, destroying = &processor->destroying]
    {
        while (! destroying->load())
            std::this_thread::yield();

        gate.open();
    });

    // Blocks this thread until the held job has ended, which is why the gate has to be opened from
    // the other one.
    processor.reset();
    opener.join();
    // While the gate is shut, departures stay at 0 however many questions arrive, so 1 or more
    // means a held report was let go on.
    EXPECT_GE (gate.departures(), 1) << "the destructor returned before the report went on";
    // Delivers whatever the job posted, now that window and processor are both gone; a completion
    // that still used either of them would do so here.
    PluginEditorRig::settle();
}

//==============================================================================
TEST (EditorSettings, TheButtonShowsThePanelUnderTheHeaderSizedForItsRows)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;

    editor.header().settingsButton().triggerClick();
    // triggerClick() only posts the click, so the toggle state and the panel change when messages
    // are pumped.
    PluginEditorRig::settle();
    ASSERT_TRUE (editor.header().settingsButton().getToggleState());
    ASSERT_TRUE (editor.settingsPanel().isVisible());
    // The top, 64, is the header's height at 1020 x 680, and the right edge, 750 + 240 = 990,
    // stays 30 px inside the window.
    EXPECT_EQ (editor.settingsPanel().getBounds(), Bounds (750, 64, 240, 232));

    // In front of every sibling but the resize corner, which stays on top of all.
    for (auto* child : editor.getChildren())
    {
        // The panel itself is skipped, and so is any always-on-top child, which JUCE keeps in
        // front whatever the order of the others.
        if (child != &editor.settingsPanel() && ! child->isAlwaysOnTop())
        {
            EXPECT_LT (editor.getIndexOfChildComponent (child), editor.getIndexOfChildComponent (&editor.settingsPanel()));
        }
    }

    // Grown, the open panel follows the layout.
    editor.setSize (1200, 800);
    // 1200 / 1020 is about 1.176, so the width 240 becomes 282 and the top 64 becomes 75, with the
    // right edge again 30 px in (888 + 282 = 1170). The height stays 232 because it follows the
    // rows, not the window.
    EXPECT_EQ (editor.settingsPanel().getBounds(), Bounds (888, 75, 282, 232));

    // An own key adds the model row.
    ASSERT_TRUE (SettingsStore::writeApiKey ("sk-test-XYZ"));
    // The key is written behind the panel's back, so a new layout is needed to pick it up. Going
    // back from 1200 x 800 forces one, as JUCE calls resized() only when the size really changes.
    // The model row adds 36 px: 232 + 36 = 268.
    editor.setSize (1020, 680);
    EXPECT_EQ (editor.settingsPanel().getBounds(), Bounds (750, 64, 240, 268));

    // A second click hides it.
    editor.header().settingsButton().triggerClick();
    PluginEditorRig::settle();
    EXPECT_FALSE (editor.header().settingsButton().getToggleState());
    EXPECT_FALSE (editor.settingsPanel().isVisible());
}

TEST (EditorSettings, ReportABugAndTheCloseButtonTurnTheButtonOffWithoutItsClick)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;

    editor.header().settingsButton().triggerClick();
    PluginEditorRig::settle();
    ASSERT_TRUE (editor.settingsPanel().isVisible());

    // From here on the button's own click is counted (and still does its work).
    int buttonClicks = 0;
    // The init-capture copies the old handler before the assignment replaces it, so calling
    // original() does the button's work and does not call this lambda again.
    editor.header().settingsButton().onClick = [&, original = editor.header().settingsButton().onClick]
    {
        ++buttonClicks;
        original();
    };

    editor.settingsPanel().reportBugButton.triggerClick();
    PluginEditorRig::settle();
    EXPECT_FALSE (editor.header().settingsButton().getToggleState());
    EXPECT_FALSE (editor.settingsPanel().isVisible());
    EXPECT_TRUE (ChatAccess::bugReportOverlay (editor.chatPanel()).isVisible());
    EXPECT_EQ (editor.chatPanel().feedback().bugReportOpenings(), 1);
    // The button went off by having its state set, not by a click; a click here would run the
    // toggle's work a second time.
    EXPECT_EQ (buttonClicks, 0);

    editor.header().settingsButton().triggerClick();
    PluginEditorRig::settle();
    ASSERT_TRUE (editor.settingsPanel().isVisible());
    // Shows that the counter does count, so the zero above and the unchanged 1 below mean
    // something.
    EXPECT_EQ (buttonClicks, 1);

    editor.settingsPanel().closeButton.triggerClick();
    PluginEditorRig::settle();
    EXPECT_FALSE (editor.header().settingsButton().getToggleState());
    EXPECT_FALSE (editor.settingsPanel().isVisible());
    EXPECT_EQ (buttonClicks, 1);
}

TEST (EditorSettings, AColourSchemeIsAppliedStoredAndRepaintsWindowAndChatEvenWhenActive)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;
    editor.setVisible (true);   // as a host shows it: a hidden window takes no repaints
    ScopedRepaintCounter windowRepaints (editor);
    ScopedRepaintCounter chatRepaints (editor.chatPanel());

    // The second round chooses the scheme that is already active, which must store, apply and
    // repaint just the same. The counters are reset in each round so that the first round's
    // repaints cannot satisfy the second.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        windowRepaints.reset();
        chatRepaints.reset();

        editor.colourSchemeChanged (TonvoColourScheme::light);
        // The fallback -1 is no scheme's value, so a setting that was never written cannot pass
        // for light (2) or, further down, dark (0).
        EXPECT_EQ (SettingsStore::readInt (tonvo::processor::settings::colourScheme, -1), 2);
        EXPECT_EQ (currentColourScheme, 2);
        EXPECT_EQ (ThemeColours::panel.getARGB(), 0xfff0f0f0u);
        EXPECT_EQ (ThemeColours::background.getARGB(), 0xffffffffu);
        EXPECT_GT (windowRepaints.count(), 0);
        EXPECT_GT (chatRepaints.count(), 0);

        // The chat's own widgets follow the scheme through the look-and-feel change.
        EXPECT_EQ (ChatAccess::input (editor.chatPanel()).findColour (juce::TextEditor::backgroundColourId), ThemeColours::surface);
        EXPECT_EQ (ChatAccess::lookAndFeel (editor.chatPanel()).findColour (juce::TextButton::buttonColourId), ThemeColours::surface);
    }

    // Back to dark, which must also replace the light panel colour in the shared palette.
    editor.colourSchemeChanged (TonvoColourScheme::dark);
    EXPECT_EQ (SettingsStore::readInt (tonvo::processor::settings::colourScheme, -1), 0);
    EXPECT_NE (ThemeColours::panel.getARGB(), 0xfff0f0f0u);
}

TEST (EditorSettings, ALargerChatTextLaysTheWindowOutAgain)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;
    editor.setSize (780, 540);
    ASSERT_EQ (editor.header().headerHeight(), 52);
    ASSERT_EQ (editor.header().tabRowHeight(), 30);

    editor.settingsPanel().chatTextChosen (3);   // "XL"
    ASSERT_EQ (chatTextScale, 1.5f);
    // 52 x 1.5 is 78, but the tab row goes from 30 to 42 and not to 45, so the two heights do not
    // grow by the same factor and are checked separately.
    EXPECT_EQ (editor.header().headerHeight(), 78);
    EXPECT_EQ (editor.header().tabRowHeight(), 42);
    EXPECT_EQ (editor.chatPanel().getY(), 78 + 42) << "the chat under the taller tab row";
}

//==============================================================================
TEST (EditorResultDots, TheChatsResultsSetAndClearTheTabsDots)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;
    // A dot is 6 px wide and starts 14 px left of the tab's right edge and 8 px below its top, so
    // its centre lies 11 px in from both. For Stems, with right edge 340 and top 64, that is (329,
    // 75).
    const auto dotCentre = [&] (EditorTab tab)
    {
        const auto cell = editor.header().tabBounds()[(size_t) tab];
        return juce::Point<int> (cell.getRight() - 11, cell.getY() + 11);
    };

    ChatAccess::onStemsResult (editor.chatPanel())();
    // The dots belong to the window's own painting. The image is a snapshot, so it has to be taken
    // again after every change.
    auto image = ownLayer (editor);
    EXPECT_EQ (argbAt (image, 326 + 3, 72 + 3), ThemeColours::signal.getARGB()) << "the Stems dot at (326, 72)";
    EXPECT_EQ (dotCentre (EditorTab::stems), juce::Point<int> (329, 75));

    ChatAccess::onFullMixResult (editor.chatPanel()) (true);
    ChatAccess::onMasteringResult (editor.chatPanel()) (true);
    image = ownLayer (editor);
    EXPECT_EQ (argbAt (image, dotCentre (EditorTab::fullMix).x, dotCentre (EditorTab::fullMix).y), ThemeColours::signal.getARGB());
    EXPECT_EQ (argbAt (image, dotCentre (EditorTab::mastering).x, dotCentre (EditorTab::mastering).y), ThemeColours::signal.getARGB());

    ChatAccess::onFullMixResult (editor.chatPanel()) (false);
    image = ownLayer (editor);
    EXPECT_FALSE (editor.header().resultDot (EditorTab::fullMix));
    // The Full Mix tab ends at x = 680, so this rectangle is exactly the box its dot filled: 680 -
    // 14 = 666, top 72, 6 x 6.
    EXPECT_EQ (countColour (image, { 680 - 14, 72, 6, 6 }, ThemeColours::signal, 40), 0) << "the Full Mix dot is gone";
    EXPECT_TRUE (editor.header().resultDot (EditorTab::stems)) << "only the Stems report and results set the Stems dot";
    EXPECT_TRUE (editor.header().resultDot (EditorTab::mastering));
}

//==============================================================================
TEST (EditorInstruments, AChoiceIsStoredForTheSlotAndRememberedForALiveChannelsName)
{
    forgetStemTypesAfterwards ({ "Kick 1", "Master Bus" });
    auto& store = GenreToleranceStore::instance();
    PluginEditorRig rig;
    rig.liveReader (2, "Kick 1");
    ASSERT_TRUE (rig.loadStem (3, "pad.wav"));
    rig.tick();

    rig.chip (2).onInstrumentChosen (2, "bass");
    EXPECT_EQ (rig.processor.getStemTypeOverride (2), "bass");
    // Chosen for "Kick 1" and asked for as "kick 1": the store's lookup does not depend on case.
    EXPECT_EQ (store.rememberedStemType ("kick 1"), "bass");

    // A stem file's chip without a Reader: the slot's choice only.
    const auto stemName = rig.processor.sources().getChipReadings().stems[3].displayName;
    // With an empty name the store check below would say nothing about this stem.
    ASSERT_TRUE (stemName.isNotEmpty());
    rig.chip (3).onInstrumentChosen (3, "synth");
    EXPECT_EQ (rig.processor.getStemTypeOverride (3), "synth");
    EXPECT_EQ (store.rememberedStemType (stemName), "");

    // Channel 1 without a Reader is the master bus's own record, once it was measured.
    rig.link.rig.run (4, 0, true, rig.link.rig.sine (440.0, 0.3));
    rig.editor->instrumentChosen (0, "mix");
    EXPECT_EQ (rig.processor.getStemTypeOverride (0), "mix");
    EXPECT_EQ (store.rememberedStemType ("Master Bus"), "mix");

    // "Auto" erases the choice.
    rig.chip (2).onInstrumentChosen (2, {});
    EXPECT_EQ (rig.processor.getStemTypeOverride (2), "");
    EXPECT_EQ (store.rememberedStemType ("kick 1"), "");

    // Slots beyond either end of the range. Nothing is asserted afterwards; the calls only have to
    // return.
    rig.editor->instrumentChosen (32, "bass");
    rig.editor->instrumentChosen (-1, "bass");
}

TEST (EditorStemFiles, ADroppedStemIsLoadedIntoItsSlotAndShownAtTheNextTick)
{
    PluginEditorRig rig;
    const auto stem = AudioFileFixtures::file ("snare.wav");
    ASSERT_TRUE (AudioFileFixtures::write (stem, AudioFileFixtures::sine (2, 24000, 48000.0, 200.0), 48000.0));
    // The file exists and can be read but holds no audio, so it is the decoding that has to turn
    // it down.
    const auto text = AudioFileFixtures::file ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("no audio"));

    rig.chip (6).onStemFileDropped (6, text);
    // Dropped straight after the bad file, without waiting, so a failed load in one slot must not
    // hold up or undo a good one in another.
    rig.chip (7).onStemFileDropped (7, stem);

    // Decoded on the processor's jobs, never on the message thread.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.processor.runningSourceJobs() == 0; }, 30000));
    PluginEditorRig::settle();
    EXPECT_FALSE (rig.processor.sources().getChipReadings().stems[6].loaded);
    EXPECT_TRUE (rig.processor.sources().getChipReadings().stems[7].loaded);
    EXPECT_FALSE (rig.chip (7).isVisible()) << "until the tick";

    rig.tick();
    EXPECT_TRUE (rig.chip (7).isVisible());
    EXPECT_FALSE (rig.chip (6).isVisible());
}

//==============================================================================
TEST (EditorTour, StepThreeFromMasteringShowsTheStemsTabWithoutItsAction)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;
    rig.liveReader (1, "Kick");
    rig.tick();
    editor.selectTab (EditorTab::mastering);
    const auto messagesBefore = editor.chatPanel().conversations().messages().size();

    editor.startWalkthrough();
    // Setting the step and calling goToStep() jumps straight to step 3 without walking through the
    // ones before it.
    editor.tour().currentStep = 3;
    editor.tour().goToStep();

    EXPECT_EQ (editor.header().currentTab(), EditorTab::stems);
    EXPECT_EQ (editor.chatPanel().mode(), ChatMode::stemsOverview);
    EXPECT_TRUE (editor.chips().viewport().isVisible()) << "laid out for Stems";
    EXPECT_EQ (editor.chatPanel().conversations().messages().size(), messagesBefore) << "the chat's Analyze did not run";
    EXPECT_FALSE (editor.noticeCard().isVisible());

    // Step 4 keeps a single channel's conversation; other steps change no tab.
    editor.selectTab (EditorTab::fullMix);
    // Puts the chat on one channel while the Full Mix tab is current, so step 4 has to change the
    // tab yet leave the mode alone, where step 3 would have been expected to show the overview.
    editor.chatPanel().setMode (ChatMode::stem, 1);
    editor.tour().currentStep = 4;
    editor.tour().goToStep();
    EXPECT_EQ (editor.header().currentTab(), EditorTab::stems);
    EXPECT_EQ (editor.chatPanel().mode(), ChatMode::stem);

    editor.selectTab (EditorTab::mastering);

    // 3 and 4 are left out because they do change the tab, as checked above. The editor's handler
    // is called directly, so the tour's own step stays where it was.
    for (int step : { 0, 1, 2, 5, 6, 7, 10, 11 })
    {
        editor.walkthroughStepChanged (step);
        EXPECT_EQ (editor.header().currentTab(), EditorTab::mastering) << step;
    }
}

TEST (EditorTour, SpotlightsInTheWindowsCoordinates)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;
    auto& chat = editor.chatPanel();

    // No chip shown: the column itself.
    EXPECT_EQ (editor.getWalkthroughTarget (3), Bounds (-4, 100, 348, 548));

    rig.liveReader (1, "Kick");
    rig.liveReader (5, "Bass");
    rig.tick();

    // The chat's buttons sit inside the chat, so their bounds have to be converted, while the
    // header's buttons are compared by their bounds as they are.
    const auto inWindow = [&] (juce::Component& c) { return editor.getLocalArea (&c, c.getLocalBounds()); };

    // Step 3 frames the chips actually shown: they start 32 px down the column, so the top is 104
    // + 32 - 4 = 132, and two chips of 48 px plus the margins give 104. Slots 1 and 5 are stacked
    // without gaps for the empty slots between them. Steps with nothing to point at, and numbers
    // outside the tour, give an empty rectangle.
    const std::pair<int, Bounds> stems[] = {
        { 0, {} },
        { 1, editor.header().genreButton().getBounds() },
        { 2, { 0, 64, 1020, 40 } },
        { 3, { -4, 132, 347, 104 } },
        { 4, inWindow (ChatAccess::analyzeButton (chat)) },
        { 5, inWindow (ChatAccess::textButton (chat)).getUnion (inWindow (ChatAccess::visualButton (chat))) },
        { 6, { 0, 644, 339, 36 } },
        { 7, editor.header().spectrumButton().getBounds() },
        { 8, editor.header().spectrumButton().getBounds() },
        { 9, editor.header().spectrumButton().getBounds() },
        { 10, editor.header().settingsButton().getBounds() },
        { 11, {} },
        { 12, {} },
        { -1, {} },
    };

    for (const auto& [step, expected] : stems)
        EXPECT_EQ (editor.getWalkthroughTarget (step), expected) << "step " << step;

    // Two empty rectangles would also have matched in the loop, so the Analyze button's target is
    // checked to have a size, and its position is then worked out a second way, through the chat's
    // own position.
    EXPECT_FALSE (editor.getWalkthroughTarget (4).isEmpty());
    EXPECT_EQ (editor.getWalkthroughTarget (4).getPosition(),
               chat.getPosition() + chat.getLocalArea (&ChatAccess::analyzeButton (chat),
                                                       ChatAccess::analyzeButton (chat).getLocalBounds()).getPosition());

    editor.selectTab (EditorTab::mastering);
    EXPECT_EQ (editor.getWalkthroughTarget (6), Bounds (0, 104, 600, 36)) << "the row under the tabs";
}

TEST (EditorTour, TheChipsSpotlightFollowsTheColumnsScrollPosition)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;

    // Fourteen chips need 32 + 48 * 14 = 704 px, more than the column's 540, so there is something
    // to scroll.
    for (int slot = 0; slot < 14; ++slot)
        rig.liveReader (slot, "Track");

    rig.tick();
    ASSERT_EQ (editor.chips().strip().getPreferredHeight(), 32 + 48 * 14);
    EXPECT_EQ (editor.getWalkthroughTarget (3), Bounds (-4, 104 + 32 - 4, 347, 48 * 14 + 8));

    editor.chips().viewport().setViewPosition (0, 100);
    // A viewport limits the position to what its content allows, so the case first makes sure that
    // the full 100 px were taken.
    ASSERT_EQ (editor.chips().viewport().getViewPositionY(), 100);
    // The top moves up by the scrolled 100 px, from 132 to 32, and the height stays 680: the
    // spotlight is not cut to the visible part of the column.
    EXPECT_EQ (editor.getWalkthroughTarget (3), Bounds (-4, 104 + 32 - 100 - 4, 347, 48 * 14 + 8));
}

TEST (EditorTour, DoneIsRememberedSoALaterWindowStartsWithoutTheTour)
{
    namespace keys = tonvo::processor::settings;
    // Stored before the window opens, so it finds both consent settings already answered when it
    // decides what to show.
    SettingsStore::writeAll ({ { keys::trainingConsent, true }, { keys::trainingConsentSynced, true } });
    PluginEditorRig rig (false, false);
    rig.open();
    PluginEditorRig::settle();
    ASSERT_TRUE (rig.editor->tour().isVisible()) << "the first window starts it by itself";

    auto& tour = rig.editor->tour();
    // Jumps to the last step, where the Next button turns into "Done".
    tour.currentStep = 11;
    tour.goToStep();
    ASSERT_EQ (tour.nextButton.getButtonText(), "Done");
    tour.nextButton.triggerClick();
    PluginEditorRig::settle();
    EXPECT_FALSE (tour.isVisible());
    EXPECT_TRUE (SettingsStore::readBool (keys::shownWalkthrough, false));

    rig.open();
    PluginEditorRig::settle();
    // Asks the new editor again, because the reference taken above belongs to the first window's
    // tour.
    EXPECT_FALSE (rig.editor->tour().isVisible());
}
