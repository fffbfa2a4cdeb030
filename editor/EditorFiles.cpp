// How audio files come into the window: channel and reference chip clicks, the reference
// menu, the file dialogs, dropped references and their analysis in the background.

#include "editor/TonvoPluginEditor.h"

#include "editor/DroppedFile.h"
#include "editor/EditorTexts.h"
#include "processor/TonvoAudioProcessor.h"

using namespace tonvo::editor;

using tonvo::processor::ChannelSlotState;

namespace texts = tonvo::editor::texts;
using tonvo::chat::ChatMode;
using EditorPointer = juce::Component::SafePointer<TonvoPluginEditor>;
using Dialog = tonvo::editor::EditorFileDialogs::Kind;

namespace
{
    constexpr int referenceMenuView = 1;
    constexpr int referenceMenuReplace = 2;
    constexpr int referenceMenuClear = 3;

    /** "Reference 2" for slot 1. */
    juce::String referenceNumber (int slot)
    {
        return texts::referenceMessagePrefix + juce::String (slot + 1);
    }

    bool isReferenceSlot (int slot) { return slot >= 0 && slot < 3; }
}

//==============================================================================
void TonvoPluginEditor::channelChipClicked (int channel)
{
    if (channel < 0 || channel >= tonvo::editor::ChipStripView::channelCount)
        return;

    if (processor.isChannelConnected (channel))
    {
        chipStrip.select (channel);
        repaint();
        chat.setMode (ChatMode::stem, channel);
        return;
    }

    // A Reader that went quiet keeps its slot until it comes back or is gone.
    if (processor.getChannelState (channel) == ChannelSlotState::stale)
        return;

    if (processor.sources().getChipReadings().stems[(size_t) channel].loaded)
    {
        chipStrip.select (channel);
        repaint();
        return;
    }

    fileDialogs.open (Dialog::loadStem, [this, channel] (const juce::FileChooser& done) { stemFileChosen (channel, done); });
}

//==============================================================================
void TonvoPluginEditor::referenceChipClicked (int slot)
{
    if (! isReferenceSlot (slot))
        return;

    const auto reference = processor.sources().getReferenceDisplay (slot);

    if (! reference.loaded)
    {
        fileDialogs.open (Dialog::loadReference,
                          [this, slot] (const juce::FileChooser& done) { referenceFileChosen (slot, done); });
        return;
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader (texts::referenceCaption + juce::String (slot + 1) + texts::referenceMenuSeparator
                           + referenceBaseName (reference.filePath));
    menu.addItem (referenceMenuView, texts::referenceMenuView);
    menu.addItem (referenceMenuReplace, texts::referenceMenuReplace);
    menu.addSeparator();
    menu.addItem (referenceMenuClear, texts::referenceMenuClear);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&chipStrip.refChip (slot)),
                        [editor = EditorPointer (this), slot] (int result)
                        {
                            if (editor != nullptr)
                                editor->referenceMenuChosen (result, slot);
                        });
}

void TonvoPluginEditor::referenceMenuChosen (int itemId, int slot)
{
    if (! isReferenceSlot (slot))
        return;

    switch (itemId)
    {
        case referenceMenuView:
            if (processor.sources().getReferenceDisplay (slot).analysed)
                startReferenceAnalysis (slot, true);
            else
                chat.addMessage (referenceNumber (slot) + texts::referenceNotAnalysed, false);
            break;

        case referenceMenuReplace:
            fileDialogs.open (Dialog::replaceReference,
                              [this, slot] (const juce::FileChooser& done) { referenceFileChosen (slot, done); });
            break;

        case referenceMenuClear:
            processor.clearReference (slot);
            chipStrip.showReference (slot, false, {}, {});
            break;

        default:
            break;
    }
}

//==============================================================================
void TonvoPluginEditor::referenceFileDropped (int slot, juce::File file)
{
    if (! isReferenceSlot (slot))
        return;

    loadReferenceFile (slot, file, texts::referenceDropFailed);
}

void TonvoPluginEditor::referenceFileChosen (int slot, const juce::FileChooser& chooser)
{
    if (! isReferenceSlot (slot))
        return;

    const auto path = chooser.getResult().getFullPathName();

    if (path.isEmpty())
        return;

    // Only a regular file, as for a drop: a folder, a file gone since it was chosen or
    // a device the decoder would wait on is not one.
    const auto file = firstDroppedFile ({ path });

    if (! file)
    {
        chat.addMessage (referenceNumber (slot) + texts::referenceNotAccessible, false);
        return;
    }

    loadReferenceFile (slot, *file, texts::referenceLoadFailed);
}

void TonvoPluginEditor::loadReferenceFile (int slot, const juce::File& file, const char* failure)
{
    // Decoded on one of the processor's jobs: the window never waits on the file. The
    // result comes back on the message thread, to this window only while it exists.
    const auto loaded = [editor = EditorPointer (this), slot, file, failure] (bool inSlot)
    {
        if (auto* window = editor.getComponent())
        {
            if (inSlot)
                window->referenceFileLoaded (slot, file);
            else
                window->chat.addMessage (referenceNumber (slot) + failure, false);
        }
    };

    if (! processor.loadReferenceFileInBackground (slot, file.getFullPathName(), loaded))
        chat.addMessage (referenceNumber (slot) + failure, false);
}

void TonvoPluginEditor::referenceFileLoaded (int slot, const juce::File& file)
{
    const auto name = referenceBaseName (file.getFullPathName());
    chipStrip.showReference (slot, true, name, {});

    chat.referenceLoaded (slot, name);
    startReferenceAnalysis (slot, false);
}

//==============================================================================
void TonvoPluginEditor::startReferenceAnalysis (int slot, bool showInChat)
{
    auto& owner = processor;

    // The job holds the processor, which waits for its jobs when it goes, and reaches
    // the window only through the message it posts. A job that cannot start leaves the
    // reference unanalysed; the analysis runs again with the next Analyze or drop.
    owner.launchSourceJob ([editor = EditorPointer (this), slot, showInChat, &owner]
    {
        auto text = owner.analyzeReference (slot);

        if (showInChat)
        {
            juce::MessageManager::callAsync ([editor, slot, text = std::move (text)]
                                             { showReferenceAnalysis (editor, slot, text); });
        }
        else
        {
            juce::MessageManager::callAsync ([editor, slot]
            {
                if (auto* window = editor.getComponent())
                    window->repaintReferenceChip (slot);
            });
        }
    });
}

void TonvoPluginEditor::repaintReferenceChip (int slot)
{
    chipStrip.repaintReference (slot);
}

void TonvoPluginEditor::showReferenceAnalysis (EditorPointer editor, int slot, juce::String text)
{
    auto* window = editor.getComponent();

    if (window == nullptr || text.isEmpty())
        return;

    window->chat.addMessage (referenceNumber (slot) + texts::referenceAnalysisHeading + "\n\n" + text, false);
}
