/*
 * Builds and runs the plug-in window: the constructor wires the parts, restores stored settings
 * and starts the refresh timer, and the functions below pass painting, clicks and ticks on to the
 * parts. A tab click goes through selectTab, which records the tab in the header, sets the chat's
 * mode and then lays out and repaints, since resized reads the tab back from the header. Each tick
 * copies processor state into the chips through refreshChips, timed into statistics that the
 * processor holds.
 */
#include "editor/TonvoPluginEditor.h"

#include "editor/EditorTexts.h"
#include "platform/MonotonicClock.h"
#include "processor/SettingsStore.h"
#include "processor/TonvoAudioProcessor.h"
#include "processor/state/SettingsKeys.h"
#include "ui/ScopedUiTimer.h"
#include "ui/ThemeSettings.h"

#include <cstdint>

using namespace tonvo::editor;
using namespace tonvo::ui;

namespace texts = tonvo::editor::texts;
using tonvo::chat::ChatMode;
using tonvo::processor::SettingsStore;

namespace
{
    constexpr int refreshIntervalMs = 250;

    /** Bounds whose negative sizes count as none. */
    void place (juce::Component& component, int x, int y, int w, int h)
    {
        component.setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
    }
}

//==============================================================================
TonvoPluginEditor::TonvoPluginEditor (TonvoAudioProcessor& processorToUse)
    : AudioProcessorEditor (processorToUse),
      processor (processorToUse),
      analysisHost (processorToUse, [this] { closeAnalysisWindow(); }),
      chat (processorToUse)
{
    setLookAndFeel (&lookAndFeel);

    windowHeader.attachTo (*this, processor);
    chipStrip.attachTo (*this);

    addAndMakeVisible (chat);

    // Settings kept from earlier sessions, without confirmations.
    chat.setProficiency (SettingsStore::readSkillLevel(), true);
    chat.setLanguage (SettingsStore::readSpokenLanguage(), true);
    // Read before setSize below, so that the first layout already uses the stored text size.
    chatTextScale = readFontScale();

    // Added hidden and in stacking order: each later child lies in front of the earlier ones, so
    // the tour covers the notice, the settings panel and the chat.
    addChildComponent (settings);
    addChildComponent (notice);
    addChildComponent (walkthrough);
    wireCallbacks();

    // First run on this machine: the tour starts once the window is up, unless the
    // window is gone by then.
    if (! SettingsStore::readBool (tonvo::processor::settings::shownWalkthrough, false))
    {
        // The test above reads shownWalkthrough, which is not written here, so opening the window
        // does not by itself count as having seen the tour.
        SettingsStore::write (tonvo::processor::settings::shownWelcome, true);
        juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<TonvoPluginEditor> (this)]
        {
            if (editor != nullptr)
                editor->startWalkthrough();
        });
    }

    setResizable (true, true);
    setResizeLimits (780, 540, 1920, 1200);

    // The first picture shows the channels as they are, not 32 empty chips until the
    // first tick.
    refreshChips();
    // Setting the size calls resized, so the children, the text scale and the limits have to be in
    // place by now.
    setSize (1020, 680);

    startTimer (refreshIntervalMs);
}

TonvoPluginEditor::~TonvoPluginEditor()
{
    stopTimer();
    // The look-and-feel is a member and goes before the Component base does, so the window must
    // let go of it here.
    setLookAndFeel (nullptr);
}

//==============================================================================
void TonvoPluginEditor::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    notice.setBounds (0, 0, W, H);
    windowHeader.layOutHeader (W, H, chatTextScale);

    if (settings.isVisible())
        placeSettingsPopdown();

    walkthrough.setBounds (0, 0, W, H);

    if (walkthrough.isVisible())
        walkthrough.toFront (false);

    // Tabs and body after the tour's bounds, in the order the window always laid
    // itself out (the tour places its card from the spotlight it reads meanwhile).
    const auto body = windowHeader.layOutTabs (W, H, chatTextScale);
    const auto tab = windowHeader.currentTab();
    chipStrip.layOut (tab, W, body);

    if (tab == EditorTab::stems)
    {
        // The chat takes W - cw rather than two thirds, so rounding leaves no gap: a width of 1000
        // gives 333 and 667.
        const int cw = W / 3;
        place (chat, cw, body.top, W - cw, juce::jmax (body.height, 120));
    }
    else
    {
        // The chat starts below the reference row and gives up that row's height, but keeps at
        // least 120 px.
        place (chat, 0, body.top + body.referenceRow, W, juce::jmax (body.height - body.referenceRow, 120));
    }
}

//==============================================================================
void TonvoPluginEditor::paint (juce::Graphics& g)
{
    windowHeader.paint (g, getWidth(), getHeight());
}

void TonvoPluginEditor::paintTab (juce::Graphics& g, juce::Rectangle<int> cell, const juce::String& label, bool active,
                                  bool dot)
{
    windowHeader.paintTab (g, cell, label, active, dot);
}

//==============================================================================
void TonvoPluginEditor::mouseDown (const juce::MouseEvent& event)
{
    if (const auto tab = windowHeader.tabAt (event.getPosition()))
    {
        selectTab (*tab);

        // The Stems action hangs on the click, not on selectTab, so code that calls selectTab
        // switches the tab without starting it.
        if (*tab == EditorTab::stems)
            openStemsOverview();
    }
}

void TonvoPluginEditor::selectTab (EditorTab tab)
{
    windowHeader.setCurrentTab (tab);

    switch (tab)
    {
        case EditorTab::stems:
            // A single channel's conversation stays on screen.
            if (chat.mode() != ChatMode::stem)
                chat.setMode (ChatMode::stemsOverview, -1);
            break;

        case EditorTab::fullMix:
            chat.setMode (ChatMode::fullMix, -1);
            break;

        case EditorTab::mastering:
            chat.setMode (ChatMode::mastering, -1);
            break;
    }

    // A tab switch leaves the window's size as it is, so JUCE would not call resized on its own.
    resized();
    repaint();

    // Comes last, so the tab is switched and laid out even when the notice then covers it.
    if (tab == EditorTab::fullMix && processor.countLiveChannels() == 0)
        notice.showNotice (texts::noChannelsTitle, texts::noChannelsBody);
}

//==============================================================================
void TonvoPluginEditor::timerCallback()
{
    auto& stats = processor.editorTickStats();

    // The system's monotonic milliseconds taken as a 32-bit counter: the difference
    // is taken modulo 2^32, so the gap across its wrap is still right.
    const auto now = (std::uint32_t) tonvo::platform::MonotonicClock::nowMs();

    // A lastTickMs of 0 means no earlier tick, so there is no interval to add. Across the wrap,
    // 4294967290 followed by 244 gives 250.
    if (stats.lastTickMs != 0)
        stats.intervalMsTotal += (double) (std::uint32_t) (now - stats.lastTickMs);

    // A clock reading of exactly 0 is stored as 1, so it is not taken for "no tick yet"; the next
    // interval is then 1 ms short.
    stats.lastTickMs = now != 0 ? now : 1u;

    const ScopedUiTimer timing (&stats.workMsMax, &stats.workMsTotal, &stats.tickCount);
    refreshChips();
}

void TonvoPluginEditor::refreshChips()
{
    if (chipStrip.refresh (processor, windowHeader.currentTab() == EditorTab::stems))
        repaint();
}

//==============================================================================
void TonvoPluginEditor::startWalkthrough()
{
    // Reset before goToStep, so a tour started again begins at its first step and not where it was
    // left.
    walkthrough.currentStep = 0;
    walkthrough.setVisible (true);
    walkthrough.toFront (true);
    walkthrough.goToStep();
}

//==============================================================================
juce::AudioProcessorEditor* createTonvoPluginEditor (TonvoAudioProcessor& processor)
{
    return new TonvoPluginEditor (processor);
}
