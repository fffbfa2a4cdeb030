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

    int truncated (float value) { return (int) value; }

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
      genreName (texts::defaultGenre),
      spectrumView (processorToUse),
      phaseView (processorToUse),
      chat (processorToUse)
{
    setLookAndFeel (&lookAndFeel);
    logoImage = getLogoImage();

    // Header.
    addAndMakeVisible (genreButton);
    genreButton.setTooltip (juce::String::fromUTF8 (texts::genreTooltip));
    genreButton.setButtonText (genreName + texts::menuMark);

    if (const auto genre = processor.getGenre(); genre.isNotEmpty() && genre != texts::unknownGenre)
    {
        genreName = genre;
        genreButton.setButtonText (genreName + texts::menuMark);
    }
    else
    {
        processor.setGenre (genreName);
    }

    addAndMakeVisible (spectrumButton);
    spectrumButton.setButtonText (texts::spectrumButton);
    spectrumButton.setTooltip (juce::String::fromUTF8 (texts::spectrumTooltip));
    spectrumButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff14161fu));
    spectrumButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff6a728au));
    spectrumButton.setClickingTogglesState (false);
    spectrumButton.onClick = [this] { toggleAnalysisWindow(); };
    spectrumView.onClose = [this] { closeAnalysisWindow(); };
    phaseView.onClose = [this] { closeAnalysisWindow(); };

    addAndMakeVisible (settingsButton);
    settingsButton.setButtonText (texts::settingsButton);
    settingsButton.setTooltip (texts::settingsTooltip);
    settingsButton.setClickingTogglesState (true);

    addAndMakeVisible (helpButton);
    helpButton.setButtonText (texts::helpButton);
    helpButton.setTooltip (texts::helpTooltip);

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

    const float g = juce::jmax (chatTextScale, 1.0f);
    const float s = juce::jmax (juce::jmin ((float) H / 680.0f, (float) W / 1020.0f), 0.65f);
    layoutScale = s;
    headerHeight = juce::jmax (truncated (52.0f * g), truncated (64.0f * s));
    tabRowHeight = juce::jmax (truncated (28.0f * g), truncated (40.0f * s));

    // Header: logo, genre, then help, settings and Spectrum from the right end.
    const int hh = juce::jmin ((int) headerHeight, H);
    const int logoW = juce::jmin (truncated (95.0f * s), W);
    const int gw = juce::jmin (truncated (140.0f * s), W - logoW);
    place (genreButton, logoW + 4, 4, gw - 8, hh - 8);

    const int x0 = logoW + gw;
    int r = W - logoW - gw;

    const int hw = juce::jmin (truncated (30.0f * s), r);
    place (helpButton, x0 + r - hw + 2, 2, hw - 4, hh - 4);
    r -= hw;

    const int sw = juce::jmin (truncated (60.0f * s), r);
    place (settingsButton, x0 + r - sw + 2, 2, sw - 4, hh - 4);
    r -= sw;

    const int pw = juce::jmin (truncated (92.0f * s), r);
    place (spectrumButton, x0 + r - pw + 4, 4, pw - 8, hh - 8);

    if (settingsPanel.isVisible())
        placeSettingsPopdown();

    tour.setBounds (0, 0, W, H);

    if (tour.isVisible())
        tour.toFront (false);

    // Tabs; the division's remainder goes to Mastering.
    const int th = juce::jmin ((int) tabRowHeight, H - hh);
    const int third = W / 3;
    tabBounds[0] = { 0, hh, third, juce::jmax (0, th) };
    tabBounds[1] = { third, hh, third, juce::jmax (0, th) };
    tabBounds[2] = { 2 * third, hh, juce::jmax (0, W - 2 * third), juce::jmax (0, th) };

    // Body.
    const int chipRow = juce::jmax (truncated (24.0f * g), truncated (36.0f * s));
    const int y0 = hh + th;
    const int bh = H - hh - th;
    const int rowH = juce::jmin (chipRow, bh);

    if (currentTab == EditorTab::stems)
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
    const int W = getWidth();
    const int H = getHeight();
    const float s = layoutScale;

    g.fillAll (ThemeColours::background);
    g.setColour (ThemeColours::panel);
    g.fillRect (0, 0, W, headerHeight);

    if (W > 0)
    {
        g.setColour (ThemeColours::divider);
        g.fillRect (0, headerHeight - 1, W, 1);
    }

    // The logo follows the colour scheme, so it is fetched for every paint.
    logoImage = getLogoImage();
    const int logoArea = truncated (95.0f * s);

    if (logoImage.isValid())
    {
        const int lh = truncated (28.0f * s);
        const int lw = juce::jmin (truncated (90.0f * s), logoImage.getWidth() * lh / logoImage.getHeight());
        const int x = juce::jmax (0, (logoArea - lw) / 2);
        const int y = (headerHeight - lh) / 2;

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (logoImage, juce::Rectangle<int> (x, y, lw, lh).toFloat(), juce::RectanglePlacement::centred);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    }
    else
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (juce::jmax (20.0f * s, 14.0f)));
        g.drawText (texts::logoText, 8, 0, truncated (80.0f * s), headerHeight, juce::Justification::centredLeft, true);
    }

    if (headerHeight > 0)
    {
        g.setColour (ThemeColours::divider);
        g.fillRect (logoArea, 0, 1, (int) headerHeight);
    }

    // Tab row.
    g.setColour (ThemeColours::background);
    g.fillRect (0, (int) headerHeight, W, (int) tabRowHeight);

    if (W > 0)
    {
        g.setColour (ThemeColours::divider);
        g.fillRect (0, headerHeight + tabRowHeight - 1, W, 1);
    }

    const bool dots[] = { stemsResultDot, fullMixResultDot, masteringResultDot };

    for (int tab = 0; tab < 3; ++tab)
        paintTab (g, tabBounds[(size_t) tab], texts::tabNames[(size_t) tab], (int) currentTab == tab, dots[tab]);

    if (currentTab == EditorTab::stems && H > headerHeight + tabRowHeight)
    {
        g.setColour (ThemeColours::divider);
        g.fillRect (W / 3, headerHeight + tabRowHeight, 1, H - headerHeight - tabRowHeight);
    }

    if (currentTab == EditorTab::mastering && W > 0)
    {
        g.setColour (ThemeColours::divider);
        g.fillRect (0, truncated (38.0f * s) + headerHeight + tabRowHeight - 1, W, 1);
    }
}

void TonvoPluginEditor::paintTab (juce::Graphics& g, juce::Rectangle<int> cell, const juce::String& label, bool active,
                                  bool dot)
{
    const int x = cell.getX(), y = cell.getY(), w = cell.getWidth(), h = cell.getHeight();

    if (active)
    {
        g.setColour (ThemeColours::accent.withAlpha ((juce::uint8) 0x12));
        g.fillRect (cell);
    }

    if (x > 0 && h > 16)
    {
        g.setColour (ThemeColours::divider);
        g.fillRect (x, y + 8, 1, h - 16);
    }

    if (active)
    {
        g.setColour (ThemeColours::accent);
        g.fillRect (x, y + h - 2, w, 2);
    }

    g.setFont (juce::Font (juce::jmax (13.0f * layoutScale, 12.0f)));
    g.setColour (active ? ThemeColours::text : ThemeColours::textDim);
    g.drawText (label, cell, juce::Justification::centred, false);

    if (dot)
    {
        g.setColour (ThemeColours::signal);
        g.fillEllipse ((float) (x + w - 14), (float) (y + 8), 6.0f, 6.0f);
    }
}

//==============================================================================
void TonvoPluginEditor::mouseDown (const juce::MouseEvent& event)
{
    const auto point = event.getPosition();

    for (int tab = 0; tab < 3; ++tab)
    {
        if (tabBounds[(size_t) tab].contains (point))
        {
            selectTab ((EditorTab) tab);

            if (tab == (int) EditorTab::stems)
                openStemsOverview();

            return;
        }
    }
}

void TonvoPluginEditor::selectTab (EditorTab tab)
{
    currentTab = tab;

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

        if (currentTab == EditorTab::stems && chipViewport.isVisible())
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
