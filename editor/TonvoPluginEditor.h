#pragma once

#include "chat/ChatComponent.h"
#include "editor/AnalysisWindowHost.h"
#include "editor/ChipStrip.h"
#include "editor/EditorFileDialogs.h"
#include "editor/EditorHeader.h"
#include "editor/EditorTab.h"
#include "editor/NoticeCardOverlay.h"
#include "editor/SettingsPopdown.h"
#include "editor/StemsReport.h"
#include "editor/WalkthroughOverlay.h"
#include "ui/TonvoLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class TonvoAudioProcessor;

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

    The window is a few parts, each owning its state behind its own functions:

    - header():     the header's buttons, the genre, the active tab, the result dots
                    and the header's and tab row's measures (EditorHeader);
    - chips():      the channel and reference chips, their column, the selected
                    channel and the view the chips show (ChipStrip, ChipStripView);
    - analysis():   the live views and the analysis window (AnalysisWindowHost);
    - files():      the open stem or reference dialog (EditorFileDialogs);
    - stemsReport(): the Stems tab's background report (StemsReport);

    and the children it holds as they are: the chat panel, the notice card, the
    settings panel and the tour. What needs two parts (a tab switch, a chip click, a
    loaded file, the tour's steps) is composed here, in the functions below, which keep
    the names the rest of the product uses; the constructor wires every child's
    callbacks to them.

    Threads and ownership: message thread only, except the stems report's and the
    reference analyses' bodies, which run as jobs of the processor's list (its
    destructor waits for them) and reach the window only through messages holding a
    safe pointer. The window's destructor stops the refresh, detaches the look-and-feel
    and then destroys the parts in reverse order: the tour, the settings panel, the
    open dialog (closed without a result), the chat, the notice card, the chips, the
    analysis window with its views, the header. It waits for no job; a job's late
    message finds no window and does nothing.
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
    // The parts and children (for the window's own flows and for tests).

    /** The header and tab row: buttons, genre, active tab, result dots, measures. */
    tonvo::editor::EditorHeader& header() noexcept                      { return windowHeader; }
    const tonvo::editor::EditorHeader& header() const noexcept          { return windowHeader; }
    /** The channel and reference chips with their column and the selected channel. */
    tonvo::editor::ChipStrip& chips() noexcept                          { return chipStrip; }
    const tonvo::editor::ChipStrip& chips() const noexcept              { return chipStrip; }
    /** The analysis window and its live views. */
    tonvo::editor::AnalysisWindowHost& analysis() noexcept              { return analysisHost; }
    const tonvo::editor::AnalysisWindowHost& analysis() const noexcept  { return analysisHost; }
    /** The stem and reference file dialogs. */
    tonvo::editor::EditorFileDialogs& files() noexcept                  { return fileDialogs; }
    const tonvo::editor::EditorFileDialogs& files() const noexcept      { return fileDialogs; }
    /** The Stems tab's background report. */
    const tonvo::editor::StemsReport& stemsReport() const noexcept      { return stemsReportJob; }

    /** The chat panel, filling the rest of the window. */
    tonvo::chat::ChatComponent& chatPanel() noexcept                    { return chat; }
    /** The full-window notice card, hidden until a notice shows. */
    tonvo::editor::NoticeCardOverlay& noticeCard() noexcept             { return notice; }
    /** The settings panel under the header, hidden until the settings button shows it. */
    tonvo::editor::SettingsPopdown& settingsPanel() noexcept            { return settings; }
    /** The guided tour over the whole window, hidden until it starts. */
    tonvo::editor::WalkthroughOverlay& tour() noexcept                  { return walkthrough; }

    //==============================================================================
    /** One tab cell: the active tint, the divider before it, the active underline, the
        label and, when asked, the results dot. */
    void paintTab (juce::Graphics& g, juce::Rectangle<int> cell, const juce::String& label, bool active, bool dot);

    /** A tab chosen: the tab, the chat's mode for it, layout and repaint; Full Mix
        without a live Reader says so on the notice card. */
    void selectTab (tonvo::editor::EditorTab tab);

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
        the current tab (on the Stems tab, the channel a running capture was armed for).
        A capture goes on. The button, the window's close box and both views' "x". */
    void closeAnalysisWindow();

    //==============================================================================
    // What the header, the tabs, the chips, the settings panel and the tour do (the
    // constructor wires their callbacks to these). Message thread, except the stems
    // report's body.

    /** The genre menu under the genre button, at least as wide as it, in one column:
        the 18 genres in order (ids 1..18), the current one ticked. */
    void showGenreMenu();
    /** A result of the genre menu: ids 1..18 choose that genre for the button and the
        processor; 0 or less (dismissed) changes nothing. */
    void genreChosen (int result);

    /** The Stems tab's action: the chat's Analyze while a Reader is connected (none
        while a capture runs: a tab never ends one); else,
        with stems loaded, the stems report made in the background and sent by the
        chat; else the notice that no channel is there. Nothing while a report is
        being made. */
    void openStemsOverview();
    /** The stems report's body, on a thread of its own: the stems and reference texts
        built on the processor, posted to the window's message thread, then the end
        of the report. It reaches the window only through the posted messages, which
        do nothing once the window is gone. */
    static void sendStemsReportToChat (juce::Component::SafePointer<TonvoPluginEditor> editor, juce::String genre,
                                       TonvoAudioProcessor& processorToUse);
    /** The report reached the window: the chat sends it. */
    void deliverStemsReport (juce::String stemsText, juce::String referencesText, juce::String genre);
    /** The report is over: the Stems dot shows, and the Stems action works again. */
    void stemsReportFinished();

    /** The settings panel under the header, 30 px from the right edge, as wide as the
        layout scale makes 240 px and as high as its visible rows; in front, without
        the focus. */
    void placeSettingsPopdown();
    /** A colour scheme chosen (also the active one): applied, stored in
        "colour_scheme", and the window and the chat repainted in it. */
    void colourSchemeChanged (tonvo::ui::TonvoColourScheme scheme);
    /** A chat text size chosen (the panel stored it): the window and the chat laid out
        and painted again. */
    void chatTextScaleChanged (float scale);

    /** A file dropped on channel chip 0..31 goes into its stem slot (a failure shows as
        the chip staying empty). */
    void stemFileDropped (int channel, juce::File file);
    /** The "Load stem..." dialog's result: a chosen regular file goes into the slot;
        nothing else does anything. */
    void stemFileChosen (int channel, const juce::FileChooser& chooser);
    /** An instrument chosen on channel chip 0..31 ("" automatic): the slot's choice,
        remembered by the processor for the channel's name. */
    void instrumentChosen (int channel, juce::String id);

    /** The tour ended: it does not start on its own again. */
    void walkthroughFinished();
    /** A tour step's spotlight in the window's coordinates (empty: none). */
    juce::Rectangle<int> getWalkthroughTarget (int step);
    /** Steps 3 and 4 show the Stems tab (without its action); other steps change nothing. */
    void walkthroughStepChanged (int step);

    //==============================================================================
    // Stem and reference files.

    /** A click on channel chip 0..31: a live channel is selected and gets the chat; a
        stale one does nothing; a loaded stem is selected; an empty slot opens
        "Load stem...". */
    void channelChipClicked (int channel);
    /** A click on reference chip 0..2: the reference's menu when a file is loaded, else
        "Load reference...". */
    void referenceChipClicked (int slot);
    /** A result of the reference menu: 1 the analysis in the chat, 2 "Replace
        reference...", 3 cleared; anything else (dismissed) nothing. */
    void referenceMenuChosen (int itemId, int slot);
    /** A file dropped on reference chip 0..2: loaded, named on the chip, announced to
        the chat and analysed in the background; a failure is said in the chat. */
    void referenceFileDropped (int slot, juce::File file);
    /** The result of "Load reference..." or "Replace reference...": as a drop, for a
        chosen regular file; a cancelled dialog does nothing. */
    void referenceFileChosen (int slot, const juce::FileChooser& chooser);
    /** Analyses reference 0..2 in the background, then repaints its chip or (showInChat)
        shows the analysis in the chat. A job that cannot start leaves the reference as
        it is. */
    void startReferenceAnalysis (int slot, bool showInChat);
    /** Repaints reference chip 0..2. */
    void repaintReferenceChip (int slot);
    /** The analysis of reference 0..2 in the chat, when the window still exists and the
        text is not empty. */
    static void showReferenceAnalysis (juce::Component::SafePointer<TonvoPluginEditor> editor, int slot,
                                       juce::String text);

private:
    /** Fills the callbacks of the header buttons, the chips, the chat, the settings
        panel and the tour. */
    void wireCallbacks();
    /** A reference file loaded into slot 0..2: named on its chip, announced to the chat
        and analysed in the background. */
    void referenceFileLoaded (int slot, const juce::File& file);
    /** Loads a reference file into slot 0..2 off the message thread; once it is in,
        referenceFileLoaded, else the failure text after the reference's number in the
        chat. */
    void loadReferenceFile (int slot, const juce::File& file, const char* failure);
    /** A component's bounds in the window's coordinates, through every parent between. */
    juce::Rectangle<int> boundsInWindow (const juce::Component& component) const;

    // Declared in the order the window is built and destroyed in reverse.
    TonvoAudioProcessor& processor;
    tonvo::ui::TonvoLookAndFeel lookAndFeel;
    tonvo::editor::EditorHeader windowHeader;
    tonvo::editor::AnalysisWindowHost analysisHost;
    tonvo::editor::ChipStrip chipStrip;
    tonvo::editor::NoticeCardOverlay notice;
    tonvo::chat::ChatComponent chat;
    tonvo::editor::EditorFileDialogs fileDialogs;
    tonvo::editor::StemsReport stemsReportJob;
    tonvo::editor::SettingsPopdown settings;
    tonvo::editor::WalkthroughOverlay walkthrough;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvoPluginEditor)
};

/** The processor's editor factory: a new window on the processor; the caller owns it. */
juce::AudioProcessorEditor* createTonvoPluginEditor (TonvoAudioProcessor& processor);
