#pragma once

#include "chat/ChatComponent.h"
#include "editor/AnalysisWindow.h"
#include "editor/ContextStripComponent.h"
#include "editor/NoticeCardOverlay.h"
#include "editor/PhasePopdown.h"
#include "editor/SettingsPopdown.h"
#include "editor/SpectrumPopdown.h"
#include "editor/WalkthroughOverlay.h"
#include "editor/shared/TonvoLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class TonvoAudioProcessor;

/** The editor's tabs, in their order on screen. */
enum class EditorTab : std::int32_t
{
    stems = 0,
    fullMix = 1,
    mastering = 2
};

//==============================================================================
/**
    The main plug-in's window, in a VST3 host and in the standalone app alike: a header
    with the logo, the genre, Spectrum, settings and help buttons; the tabs "Stems",
    "Full Mix" and "Mastering"; under them the channel chip column with the reference
    chips at its foot (Stems) or one row of reference chips (the other tabs); and the
    chat panel in the rest. It also owns the live views of the analysis window, the
    settings panel, the notice card and the guided tour.

    A 250 ms timer keeps the chips in step with the processor: which Reader channels
    are live or stale, which stems are loaded and analysed, each channel's loudness and
    instrument, the reference files. The window keeps no measurement of its own; the
    tick copies what it shows and repaints a chip only when something on it changed.
    The layout scales with the window between its limits (780 x 540 to 1920 x 1200)
    and grows the header and tab row with the chat text size.

    Members are public, as the chat panel's are, so that its flows and their tests
    read the state as it is; they are declared in the order the window is built and
    destroyed in reverse. Message thread only.
*/
class TonvoPluginEditor : public juce::AudioProcessorEditor,
                          public juce::Timer
{
public:
    /** Builds the window on the processor, at 1020 x 680, its refresh running. On a
        machine whose tour never ran, the tour is posted to start once the window is up. */
    explicit TonvoPluginEditor (TonvoAudioProcessor& processorToUse);
    /** Stops the refresh and detaches the look-and-feel before the members go. */
    ~TonvoPluginEditor() override;

    /** A click on a tab selects it (also the active one, whose steps run again). */
    void mouseDown (const juce::MouseEvent& event) override;
    /** Background, header with logo and dividers, tab row and tabs, the Stems column's
        divider or the Mastering reference row's line. */
    void paint (juce::Graphics& g) override;
    /** Header buttons, tabs, the chip column or reference row and the chat for the
        window's size, the active tab and the chat text size. */
    void resized() override;
    /** The refresh: times itself into the processor's editorTickStats and brings the
        chips up to date. */
    void timerCallback() override;

    //==============================================================================
    /** One tab cell: the active tint, the divider before it, the active underline, the
        label and, when asked, the results dot. */
    void paintTab (juce::Graphics& g, juce::Rectangle<int> cell, const juce::String& label, bool active, bool dot);

    /** A tab chosen: the tab, the chat's mode for it, layout and repaint; Full Mix
        without a live Reader says so on the notice card. */
    void selectTab (EditorTab tab);

    /** Copies the processor's channels, stems and references into the chips, repainting
        the chips that changed and laying the column out again when the set of visible
        chips changed (the tick's work, without its timing). */
    void refreshChips();

    /** The guided tour from its first step, in front with the focus. */
    void startWalkthrough();

    /** The Spectrum button: opens the analysis window (built at the first opening) and
        puts the chat into the spectrum conversation, or closes it when it shows. */
    void toggleAnalysisWindow();
    /** Hides the analysis window, if there is one, and gives the chat back the mode of
        the current tab. The button, the window's close box and both views' "x". */
    void closeAnalysisWindow();

    //==============================================================================
    TonvoAudioProcessor& processor;
    TonvoLookAndFeel lookAndFeel;
    juce::Image logoImage;

    juce::TextButton genreButton;
    juce::String genreName;
    juce::TextButton spectrumButton;
    juce::TextButton settingsButton;
    juce::TextButton helpButton;

    SpectrumPopdown spectrumView;   ///< shown only in the analysis window
    PhasePopdown phaseView;         ///< shown only in the analysis window
    /** The analysis window's content and the window, null until the first opening.
        Declared after the views and the window last, so the window goes first, then
        the container (letting go of the views), then the views. */
    std::unique_ptr<AnalysisCombinedView> analysisView;
    std::unique_ptr<AnalysisFloatingWindow> analysisWindow;

    ContextStripComponent::RefChips refChips;          ///< reference slots 0..2
    ContextStripComponent::ChannelChips channelChips;  ///< Reader or stem slots 0..31
    ContextStripComponent contextStrip;                ///< the column of channel chips
    juce::Viewport chipViewport;                       ///< shows contextStrip (not owned)

    std::int32_t selectedChannel = -1;            ///< the highlighted channel chip; -1 none
    EditorTab currentTab = EditorTab::stems;

    NoticeCardOverlay noticeCard;
    ChatComponent chat;

    std::unique_ptr<juce::FileChooser> fileChooser;   ///< an open stem or reference chooser
    std::atomic<bool> stemsJobRunning { false };      ///< the stems report is being made
    bool stemsResultDot = false;
    bool fullMixResultDot = false;
    bool masteringResultDot = false;

    std::array<juce::Rectangle<int>, 3> tabBounds;   ///< the tabs' cells, by EditorTab
    std::int32_t headerHeight = 64;
    std::int32_t tabRowHeight = 54;
    float layoutScale = 1.0f;

    SettingsPopdown settingsPanel;
    WalkthroughOverlay tour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvoPluginEditor)
};

/** The processor's editor factory: a new window on the processor; the caller owns it. */
juce::AudioProcessorEditor* createTonvoPluginEditor (TonvoAudioProcessor& processor);
