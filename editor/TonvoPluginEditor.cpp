#include "editor/TonvoPluginEditor.h"

#include "editor/EditorTexts.h"
#include "editor/shared/ScopedUiTimer.h"
#include "editor/shared/ThemeColours.h"
#include "editor/shared/ThemeSettings.h"
#include "evidence/tolerances/GenreToleranceStore.h"
#include "platform/MonotonicClock.h"
#include "processor/SettingsStore.h"
#include "processor/TonvoAudioProcessor.h"
#include "processor/state/SettingsKeys.h"

#include <cmath>

namespace texts = tonvo::editor::texts;
using tonvo::chat::ChatMode;
using tonvo::processor::SettingsStore;

namespace
{
    constexpr int refreshIntervalMs = 250;

    /** A chip is repainted for a level that moved by more than this (LU). Two float
        readings 0.1 apart differ by a few millionths more, hence the slack. */
    constexpr float levelRepaintStep = 0.1f + 1.0e-4f;

    /** Bounds whose negative sizes count as none. */
    void place (juce::Component& component, int x, int y, int w, int h)
    {
        component.setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
    }

    /** What one channel chip shows, as the tick reads it. */
    struct ChipReading
    {
        bool inUse = false;
        bool analysed = false;
        bool selected = false;
        juce::String name;
        bool live = false;
        bool stale = false;
        juce::String manual;
        juce::String detected;
        float level = -70.0f;
    };

    /** Stores the reading in the chip; true when a field differed (the level only by
        more than 0.1 LU). */
    bool storeReading (ChannelChip& chip, const ChipReading& reading)
    {
        const bool changed = chip.inUse != reading.inUse || chip.analysed != reading.analysed
                          || chip.selected != reading.selected || chip.name != reading.name
                          || chip.live != reading.live || chip.stale != reading.stale
                          || chip.manualInstrument != reading.manual || chip.detectedInstrument != reading.detected
                          || std::abs (chip.levelLufs - reading.level) > levelRepaintStep;

        chip.inUse = reading.inUse;
        chip.analysed = reading.analysed;
        chip.selected = reading.selected;
        chip.name = reading.name;
        chip.live = reading.live;
        chip.stale = reading.stale;
        chip.manualInstrument = reading.manual;
        chip.detectedInstrument = reading.detected;
        chip.levelLufs = reading.level;
        return changed;
    }

    /** The chip's two instrument lists from the tolerance document's stem types. */
    void fillInstrumentLists (ChannelChip& chip, const juce::StringArray& stemTypes)
    {
        chip.commonInstruments = stemTypes;
        chip.catalogue = catalogueWithout (stemTypes);
    }
}

//==============================================================================
TonvoPluginEditor::TonvoPluginEditor (TonvoAudioProcessor& processorToUse)
    : AudioProcessorEditor (processorToUse),
      processor (processorToUse),
      spectrumView (processorToUse),
      phaseView (processorToUse),
      chat (processorToUse)
{
    setLookAndFeel (&lookAndFeel);
    windowHeader.attachTo (*this, processor);
    spectrumView.onClose = [this] { closeAnalysisWindow(); };
    phaseView.onClose = [this] { closeAnalysisWindow(); };

    // Chips.
    for (int k = 0; k < (int) refChips.size(); ++k)
        refChips[(size_t) k] = std::make_unique<RefChip> (k);

    for (int i = 0; i < (int) channelChips.size(); ++i)
        channelChips[(size_t) i] = std::make_unique<ChannelChip> (i);

    const auto stemTypes = GenreToleranceStore::instance().stemTypeNames();

    for (auto& chip : channelChips)
        fillInstrumentLists (*chip, stemTypes);

    for (auto& chip : refChips)
        addAndMakeVisible (*chip);

    contextStrip.refChips = &refChips;
    contextStrip.channelChips = &channelChips;

    for (auto& chip : channelChips)
        contextStrip.addAndMakeVisible (*chip);

    addAndMakeVisible (chipViewport);
    chipViewport.setViewedComponent (&contextStrip, false);
    chipViewport.setScrollBarsShown (false, false);

    addAndMakeVisible (chat);

    // Settings kept from earlier sessions, without confirmations.
    chat.setProficiency (SettingsStore::readSkillLevel(), true);
    chat.setLanguage (SettingsStore::readSpokenLanguage(), true);
    chatTextScale = readFontScale();

    addChildComponent (settingsPanel);
    addChildComponent (noticeCard);
    addChildComponent (tour);
    wireCallbacks();

    // First run on this machine: the tour starts once the window is up, unless the
    // window is gone by then.
    if (! SettingsStore::readBool (tonvo::processor::settings::shownWalkthrough, false))
    {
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
    setSize (1020, 680);

    startTimer (refreshIntervalMs);
}

TonvoPluginEditor::~TonvoPluginEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

//==============================================================================
void TonvoPluginEditor::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    noticeCard.setBounds (0, 0, W, H);
    windowHeader.layOutHeader (W, H, chatTextScale);

    if (settingsPanel.isVisible())
        placeSettingsPopdown();

    tour.setBounds (0, 0, W, H);

    if (tour.isVisible())
        tour.toFront (false);

    // Tabs and body after the tour's bounds, in the order the window always laid
    // itself out (the tour places its card from the spotlight it reads meanwhile).
    const auto body = windowHeader.layOutTabs (W, H, chatTextScale);
    const int y0 = body.top;
    const int bh = body.height;
    const int rowH = body.referenceRow;
    const int chipRow = body.chipRow;

    if (windowHeader.currentTab() == EditorTab::stems)
    {
        contextStrip.vertical = true;
        contextStrip.hidden = false;

        const int cw = W / 3;

        for (int k = 0; k < (int) refChips.size(); ++k)
        {
            place (*refChips[(size_t) k], k * (cw / 3), y0 + bh - rowH, cw / 3, chipRow);
            refChips[(size_t) k]->setVisible (true);
        }

        const int stripHeight = juce::jmax (contextStrip.getPreferredHeight(), bh - rowH);

        if (contextStrip.getWidth() == cw && contextStrip.getHeight() == juce::jmax (0, stripHeight))
            contextStrip.resized();
        else
            contextStrip.setSize (juce::jmax (0, cw), juce::jmax (0, stripHeight));

        place (chipViewport, 0, y0, cw, bh - rowH);
        chipViewport.setScrollBarsShown (true, false);
        chipViewport.setVisible (true);

        place (chat, cw, y0, W - cw, juce::jmax (bh, 120));
    }
    else
    {
        contextStrip.vertical = false;
        contextStrip.hidden = true;
        contextStrip.resized();
        chipViewport.setVisible (false);

        const int refW = juce::jmin (W / 3, 200);

        for (int k = 0; k < (int) refChips.size(); ++k)
        {
            place (*refChips[(size_t) k], k * refW, y0, refW, chipRow);
            refChips[(size_t) k]->setVisible (true);
        }

        place (chat, 0, y0 + rowH, W, juce::jmax (bh - rowH, 120));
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
            if (chat.mode != ChatMode::stem)
                chat.setMode (ChatMode::stemsOverview, -1);
            break;

        case EditorTab::fullMix:
            chat.setMode (ChatMode::fullMix, -1);
            break;

        case EditorTab::mastering:
            chat.setMode (ChatMode::mastering, -1);
            break;
    }

    resized();
    repaint();

    if (tab == EditorTab::fullMix && processor.countLiveChannels() == 0)
        noticeCard.showNotice (texts::noChannelsTitle, texts::noChannelsBody);
}

//==============================================================================
void TonvoPluginEditor::timerCallback()
{
    auto& stats = processor.editorTickStats();

    // The system's monotonic milliseconds taken as a 32-bit counter: the difference
    // is taken modulo 2^32, so the gap across its wrap is still right.
    const auto now = (std::uint32_t) tonvo::platform::MonotonicClock::nowMs();

    if (stats.lastTickMs != 0)
        stats.intervalMsTotal += (double) (std::uint32_t) (now - stats.lastTickMs);

    stats.lastTickMs = now != 0 ? now : 1u;

    const ScopedUiTimer timing (&stats.workMsMax, &stats.workMsTotal, &stats.tickCount);
    refreshChips();
}

void TonvoPluginEditor::refreshChips()
{
    // The slots' flags and texts in one copy: background analysis writes them.
    const auto slots = processor.sources().getChipReadings();
    auto& stemTypes = GenreToleranceStore::instance();
    bool visibleSetChanged = false;

    for (int i = 0; i < (int) channelChips.size(); ++i)
    {
        auto& chip = *channelChips[(size_t) i];
        const auto& stem = slots.stems[(size_t) i];

        ChipReading reading;
        const auto state = processor.getChannelState (i);
        reading.live = state == ChannelSlotState::live;
        reading.stale = state == ChannelSlotState::stale;
        reading.inUse = stem.loaded || reading.live || reading.stale;
        reading.analysed = stem.analysed;
        reading.selected = i == selectedChannel;

        reading.name = reading.live || reading.stale ? processor.getChannelName (i) : stem.displayName;

        if (reading.stale && reading.name.isEmpty())
            reading.name = texts::staleChannelPrefix + juce::String (i + 1);

        if (reading.live)
        {
            // The Reader's own bytes: a level that is no number counts as silence.
            const float momentary = processor.getChannelMeasurement (i).momentaryLufs;
            reading.level = std::isfinite (momentary) ? momentary : -70.0f;
        }

        reading.manual = processor.getStemTypeOverride (i);
        reading.detected = stemTypes.stemTypeFor (reading.name);

        // The store's choice for the channel's name follows the slot's own.
        if (reading.name.isNotEmpty())
            stemTypes.rememberStemType (reading.name, reading.manual);

        // The tolerance document may not have been there when the window was built.
        if (chip.commonInstruments.isEmpty())
            fillInstrumentLists (chip, stemTypes.stemTypeNames());

        if (storeReading (chip, reading))
            chip.repaint();

        if (chip.isVisible() != reading.inUse)
        {
            chip.setVisible (reading.inUse);
            visibleSetChanged = true;
        }
    }

    if (visibleSetChanged)
    {
        contextStrip.resized();

        if (windowHeader.currentTab() == EditorTab::stems && chipViewport.isVisible())
            contextStrip.setSize (chipViewport.getWidth(),
                                  juce::jmax (contextStrip.getPreferredHeight(), chipViewport.getHeight()));

        repaint();
    }

    for (int k = 0; k < (int) refChips.size(); ++k)
    {
        const auto& reference = slots.references[(size_t) k];
        refChips[(size_t) k]->setReference (reference.loaded,
                                            reference.loaded ? referenceBaseName (reference.filePath) : juce::String(),
                                            reference.note);
    }
}

//==============================================================================
void TonvoPluginEditor::startWalkthrough()
{
    tour.currentStep = 0;
    tour.setVisible (true);
    tour.toFront (true);
    tour.goToStep();
}

//==============================================================================
juce::AudioProcessorEditor* createTonvoPluginEditor (TonvoAudioProcessor& processor)
{
    return new TonvoPluginEditor (processor);
}
