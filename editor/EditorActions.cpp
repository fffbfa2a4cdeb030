// The window's actions: the genre menu, the Stems tab's action and its background
// report, the settings panel and its choices, the result dots, the channel chips'
// stems and instruments, and the guided tour, each composed from the window's parts.
// The file paths of the chips are in EditorFiles.cpp.

#include "editor/TonvoPluginEditor.h"

#include "editor/DroppedFile.h"
#include "editor/EditorTexts.h"
#include "evidence/tolerances/GenreNames.h"
#include "processor/SettingsStore.h"
#include "processor/TonvoAudioProcessor.h"
#include "processor/state/SettingsKeys.h"

#include <algorithm>

using tonvo::evidence::genreNames;

namespace texts = tonvo::editor::texts;
using tonvo::chat::ChatMode;
using tonvo::processor::SettingsStore;
using EditorPointer = juce::Component::SafePointer<TonvoPluginEditor>;

//==============================================================================
void TonvoPluginEditor::wireCallbacks()
{
    // Every child is the window's own, so each callback may hold the window itself.
    windowHeader.genreButton().onClick = [this] { showGenreMenu(); };
    windowHeader.spectrumButton().onClick = [this] { toggleAnalysisWindow(); };

    windowHeader.settingsButton().onClick = [this]
    {
        // The panel follows the button's toggle state, so whatever closes the panel by another way
        // must also reset that state, as onReportBug and onClose do below.
        settings.setVisible (windowHeader.settingsButton().getToggleState());

        if (settings.isVisible())
            placeSettingsPopdown();
    };

    windowHeader.helpButton().onClick = [this] { startWalkthrough(); };

    for (auto& chip : chipStrip.refChips())
    {
        chip->onClick = [this] (int slot) { referenceChipClicked (slot); };
        chip->onFileDropped = [this] (int slot, juce::File file) { referenceFileDropped (slot, file); };
    }

    for (auto& chip : chipStrip.channelChips())
    {
        chip->onClick = [this] (int channel) { channelChipClicked (channel); };
        chip->onStemFileDropped = [this] (int channel, juce::File file) { stemFileDropped (channel, file); };
        chip->onInstrumentChosen = [this] (int channel, juce::String id) { instrumentChosen (channel, id); };
    }

    chat.setOnStemsResult ([this]
    {
        // This callback carries no flag, so it can set the Stems dot but not clear it, unlike the
        // two below, which pass on whether a result is shown.
        windowHeader.setResultDot (EditorTab::stems, true);
        repaint();
    });
    chat.setOnFullMixResult ([this] (bool shown)
    {
        windowHeader.setResultDot (EditorTab::fullMix, shown);
        repaint();
    });
    chat.setOnMasteringResult ([this] (bool shown)
    {
        windowHeader.setResultDot (EditorTab::mastering, shown);
        repaint();
    });

    settings.onColourSchemeChanged = [this] (TonvoColourScheme scheme) { colourSchemeChanged (scheme); };
    settings.onProficiencyChanged = [this] (juce::String level) { chat.setProficiency (level, false); };
    settings.onLanguageChanged = [this] (juce::String language) { chat.setLanguage (language, false); };
    settings.onChatTextScaleChanged = [this] (float scale) { chatTextScaleChanged (scale); };
    settings.onAiModelChanged = [this] (juce::String model) { chat.setAiModel (model); };

    // The panel hid itself; the button follows without running its own click again.
    settings.onReportBug = [this]
    {
        windowHeader.settingsButton().setToggleState (false, juce::dontSendNotification);
        chat.showBugReport();
    };
    settings.onClose = [this] { windowHeader.settingsButton().setToggleState (false, juce::dontSendNotification); };

    walkthrough.getTargetBounds = [this] (int step) { return getWalkthroughTarget (step); };
    walkthrough.onStepChanged = [this] (int step) { walkthroughStepChanged (step); };
    walkthrough.onFinished = [this] { walkthroughFinished(); };
}

//==============================================================================
void TonvoPluginEditor::showGenreMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    const auto& genreName = windowHeader.genreName();
    auto& genreButton = windowHeader.genreButton();

    // Item ids start at 1 because a PopupMenu reports 0 when it is dismissed without a choice.
    for (int i = 0; i < (int) genreNames.size(); ++i)
        menu.addItem (i + 1, genreNames[(size_t) i], true, genreName == genreNames[(size_t) i]);

    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&genreButton)
                            .withMinimumWidth (genreButton.getWidth())
                            .withMaximumNumColumns (1),
                        [editor = EditorPointer (this)] (int result)
                        {
                            // The menu is asynchronous and the window may be deleted while it is
                            // open; the safe pointer is then null and the choice is dropped.
                            if (editor != nullptr)
                                editor->genreChosen (result);
                        });
}

void TonvoPluginEditor::genreChosen (int result)
{
    // Maps the menu id back to an index: 1 is genreNames[0], and 0, a dismissed menu, changes
    // nothing.
    if (result <= 0 || result > (int) genreNames.size())
        return;

    windowHeader.showGenre (genreNames[(size_t) (result - 1)]);
    processor.setGenre (windowHeader.genreName());
}

//==============================================================================
void TonvoPluginEditor::openStemsOverview()
{
    // One report at a time: further requests are ignored until stemsReportFinished() marks the job
    // as finished.
    if (stemsReportJob.isRunning())
        return;

    for (int slot = 0; slot < tonvo::editor::ChipStripView::channelCount; ++slot)
    {
        // One connected channel is enough to hand the whole request to the chat, so the background
        // report below is reached only when no channel is connected, even if stems are loaded as
        // well.
        if (processor.isChannelConnected (slot))
        {
            chat.analyzeClicked();
            return;
        }
    }

    const auto slots = processor.sources().getChipReadings();
    const bool anyStem = std::any_of (slots.stems.begin(), slots.stems.end(), [] (const auto& stem) { return stem.loaded; });

    if (! anyStem)
    {
        notice.showNotice (texts::noChannelsTitle, texts::noChannelsBody);
        return;
    }

    stemsReportJob.start (*this, processor, windowHeader.genreName());
}

// Builds both texts on the calling thread, then posts the results to the message thread. The
// window is reached only inside the posted calls and through the safe pointer, so a window closed
// in the meantime just loses its report; the processor is used directly and must outlive this
// call.
void TonvoPluginEditor::sendStemsReportToChat (EditorPointer editor, juce::String genre, TonvoAudioProcessor& processorToUse)
{
    auto stemsText = processorToUse.buildStemsAnalysisText();
    auto referencesText = processorToUse.buildReferenceTracksSection (0.0f);

    // In this order: the request is with the chat before the action works again.
    juce::MessageManager::callAsync ([editor, stemsText = std::move (stemsText), referencesText = std::move (referencesText),
                                      genre = std::move (genre)]
    {
        if (auto* window = editor.getComponent())
            window->deliverStemsReport (stemsText, referencesText, genre);
    });

    juce::MessageManager::callAsync ([editor]
    {
        // Checked again because the window can be deleted between the two posted calls.
        if (auto* window = editor.getComponent())
            window->stemsReportFinished();
    });
}

void TonvoPluginEditor::deliverStemsReport (juce::String stemsText, juce::String referencesText, juce::String genre)
{
    chat.sendStemsRequest (stemsText, referencesText, genre);
}

void TonvoPluginEditor::stemsReportFinished()
{
    windowHeader.setResultDot (EditorTab::stems, true);
    repaint();
    // Reopens openStemsOverview(), which refuses to start while the job counts as running; leaving
    // this out would block later reports from this window.
    stemsReportJob.finished();
}

//==============================================================================
void TonvoPluginEditor::placeSettingsPopdown()
{
    const int w = (int) (240.0f * windowHeader.layoutScale());
    const int rows = (int) settings.getVisibleRows().size();

    // The width follows the layout scale but the row height does not: at scale 1.25 with 5 visible
    // rows the panel is 300 wide and 36 * 5 + 16 = 196 high, its right edge 30 px from the
    // window's. The height is computed from the rows visible now, so a change in their number
    // needs another call.
    settings.setBounds (getWidth() - w - 30, windowHeader.headerHeight(), w, 36 * rows + 16);
    // Raised above its siblings without taking the keyboard focus.
    settings.toFront (false);
}

void TonvoPluginEditor::colourSchemeChanged (TonvoColourScheme scheme)
{
    lookAndFeel.applyColourScheme ((int) scheme);
    // The chat paints its own widgets through a look-and-feel of its own, whose colour
    // ids must follow the same scheme.
    chat.applyColourScheme ((int) scheme);

    SettingsStore::write (tonvo::processor::settings::colourScheme, (int) scheme);

    // Comes after both look-and-feels hold the new colours, because components told of the change
    // may read them again at once.
    sendLookAndFeelChange();
    repaint();
    chat.repaint();
}

void TonvoPluginEditor::chatTextScaleChanged (float)
{
    // The panel has stored the size in chatTextScale already; the header and tab row
    // grow with it.
    resized();
    repaint();
    // JUCE calls resized() from setBounds only when the size changes, so a chat whose bounds
    // stayed the same would keep the layout of the old text size without this call.
    chat.resized();
    chat.repaint();
}

//==============================================================================
void TonvoPluginEditor::stemFileDropped (int channel, juce::File file)
{
    // Channels are slots 0 to 31. Files picked in the chooser arrive here too, through
    // stemFileChosen().
    if (channel < 0 || channel >= tonvo::editor::ChipStripView::channelCount)
        return;

    // Decoded on one of the processor's jobs, never on the message thread; a failure is
    // seen as the chip staying empty at the next tick.
    processor.loadStemFileInBackground (channel, file.getFullPathName());
}

void TonvoPluginEditor::stemFileChosen (int channel, const juce::FileChooser& chooser)
{
    // A cancelled chooser returns an empty File, whose path is empty, and the slot keeps what it
    // has.
    const auto path = chooser.getResult().getFullPathName();

    if (path.isEmpty())
        return;

    // A chosen file passes the same test as a dropped one, so a folder, a device or a file that
    // has vanished since it was picked is ignored.
    if (const auto file = firstDroppedFile ({ path }))
        stemFileDropped (channel, *file);
}

void TonvoPluginEditor::instrumentChosen (int channel, juce::String id)
{
    if (channel < 0 || channel >= tonvo::editor::ChipStripView::channelCount)
        return;

    // The processor stores the slot's choice and remembers it for the channel's
    // current name (the master bus's own record on channel 1 without a Reader); the
    // chip shows it at the next tick.
    processor.setStemTypeOverride (channel, id);
}

//==============================================================================
void TonvoPluginEditor::walkthroughFinished()
{
    // Stored when the tour reports its end, not when it starts, so a tour still under way has not
    // been recorded by this handler.
    SettingsStore::write (tonvo::processor::settings::shownWalkthrough, true);
}

void TonvoPluginEditor::walkthroughStepChanged (int step)
{
    // The channel column and the Analyze steps point at the Stems tab's layout.
    if ((step != 3 && step != 4) || windowHeader.currentTab() == EditorTab::stems)
        return;

    windowHeader.setCurrentTab (EditorTab::stems);

    // A chat already on a single stem stays there; any other mode becomes the stems overview, with
    // -1 for no particular channel.
    if (chat.mode() != ChatMode::stem)
        chat.setMode (ChatMode::stemsOverview, -1);

    // Lays the window out for the new tab, since the target of step 3 is measured from the chips'
    // current bounds.
    resized();
    repaint();
}

juce::Rectangle<int> TonvoPluginEditor::boundsInWindow (const juce::Component& component) const
{
    // Converts through every parent in between, so a chip inside the scrolled column comes out
    // where it currently appears in the window.
    return getLocalArea (&component, component.getLocalBounds());
}

// Gives the area a tour step points at, in the window's coordinates. The header's bounds are used
// unconverted and so must already be in those coordinates, while the chips and the chat's areas
// are converted first. An empty rectangle means the step has no target.
juce::Rectangle<int> TonvoPluginEditor::getWalkthroughTarget (int step)
{
    using Bounds = juce::Rectangle<int>;

    switch (step)
    {
        case 1:
            return windowHeader.genreButton().getBounds();

        case 2:
            // Joining the first and the third tab also covers the one between them.
            return windowHeader.tabBounds()[0].getUnion (windowHeader.tabBounds()[2]);

        case 3:
        {
            // Starts empty, and a union with an empty rectangle returns the other one, so the
            // first chip found sets the area. The width test skips chips that the column's hidden
            // mode has shrunk to nothing.
            Bounds chips;

            for (const auto& chip : chipStrip.channelChips())
                if (chip->isVisible() && chip->getWidth() > 0)
                    chips = chips.getUnion (boundsInWindow (*chip));

            // With no chip on screen the step points at the column itself.
            if (chips.isEmpty())
                chips = boundsInWindow (chipStrip.strip());

            // Adds a 4 px margin on each side: three stacked chips, 144 px high, give a target 152
            // px high that starts 4 px above the first.
            return { chips.getX() - 4, chips.getY() - 4, juce::jmax (0, chips.getWidth() + 8),
                     juce::jmax (0, chips.getHeight() + 8) };
        }

        case 4:
            return getLocalArea (&chat, chat.analyzeButtonArea());

        case 5:
            return getLocalArea (&chat, chat.viewSwitchArea());

        case 6:
        {
            const auto& refChips = chipStrip.refChips();

            if (refChips[0] == nullptr || refChips[2] == nullptr)
                return {};

            // The first and last chip span the middle one whether the three are stacked or in a
            // row.
            return boundsInWindow (*refChips[0]).getUnion (boundsInWindow (*refChips[2]));
        }

        case 7:
        case 8:
        case 9:
            return windowHeader.spectrumButton().getBounds();

        case 10:
            return windowHeader.settingsButton().getBounds();

        default:
            return {};
    }
}
