/*
 * Exercises loading audio into reference and stem slots, by files dropped on the window, by a
 * chip's menu and by file dialogs, and checks what the chat, the chips and the processor say
 * afterwards. JUCE's own dialogs stand in for the desktop's, which lets the helpers find them as
 * components: awaitDialog waits for one by its title and for its listing, and the DialogSeen it
 * returns clicks rows and buttons. Loads and analyses finish later, so the tests pump messages
 * until a flag or a chat message appears. Slots count from 0 in the code but from 1 in the texts,
 * so slot 0 is "Reference 1".
 */
#include "editor/TonvoPluginEditor.h"
#include "ui/ThemeColours.h"

#include "tests/chat/ChatComponentTestAccess.h"
#include "tests/editor/PluginEditorRig.h"
#include "tests/editor/TextPixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ComponentImages.h"
#include "tests/support/ComponentSearch.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <set>

using namespace tonvo::ui;

using namespace tonvo::test;
using Bounds = juce::Rectangle<int>;

namespace
{
    const Bounds windowPlace { 20, 20, 1020, 680 };

    // Writes the same tone whatever the name, and returns the file so that a call can stand inside
    // another expression. A failed write is recorded but does not stop the test.
    juce::File audioFile (const juce::File& file)
    {
        EXPECT_TRUE (AudioFileFixtures::write (file, AudioFileFixtures::sine (2, 48000, 48000.0, 110.0), 48000.0));
        return file;
    }

    juce::String lastMessage (TonvoPluginEditor& editor)
    {
        // An empty chat gives an empty string, so a wait for the beginning of a message simply
        // goes on.
        const auto messages = editor.chatPanel().conversations().messages();
        return messages.empty() ? juce::String() : messages.back().text;
    }

    // Searches depth first, the root itself included, and returns the first button whose text
    // matches exactly, whether or not it is showing.
    juce::TextButton* findButton (juce::Component& root, const juce::String& text)
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (&root); button != nullptr && button->getButtonText() == text)
            return button;

        for (auto* child : root.getChildren())
            if (auto* found = findButton (*child, text))
                return found;

        return nullptr;
    }

    /** JUCE's own file dialog showing on the desktop with that title, or nullptr. */
    juce::FileChooserDialogBox* showingDialog (const juce::String& title)
    {
        // Dialogs are top-level windows, so the desktop's list is searched and not the editor's
        // children. A dialog that still exists but is hidden counts as gone, which is what press
        // waits for.
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                if (dialog->isShowing() && dialog->getName() == title)
                    return dialog;

        return nullptr;
    }

    /** A dialog as its user sees it: where it browses, what it lists, a row to click. */
    struct DialogSeen
    {
        // None of these is owned: they belong to the open dialog and must not be used once it has
        // closed. When awaitDialog fails, dialog is null, so the tests check that one first.
        juce::FileChooserDialogBox* dialog = nullptr;
        juce::FileBrowserComponent* browser = nullptr;
        juce::ListBox* list = nullptr;
        juce::DirectoryContentsList* contents = nullptr;

        // A set, so comparisons ignore the order of the rows. It reads the listing afresh, so a
        // repeated call sees files that arrive later.
        std::set<juce::String> listed() const
        {
            std::set<juce::String> names;

            for (int i = 0; i < contents->getNumFiles(); ++i)
                names.insert (contents->getFile (i).getFileName());

            return names;
        }

        /** Selects the row of that file by a click on it. */
        bool clickFile (const juce::String& name) const
        {
            // The listing and the list box share their numbering, so the index of a file is also
            // its row.
            for (int i = 0; i < contents->getNumFiles(); ++i)
            {
                if (contents->getFile (i).getFileName() == name)
                {
                    // With true, the row's position is relative to the list box, so adding the
                    // box's place on the screen gives the point to click. Nothing is scrolled
                    // here: the row has to be in view already.
                    clickAt (list->getScreenPosition() + list->getRowPosition (i, true).getCentre());
                    // Done when the browser itself reports the file as its one selection, since
                    // that is what the dialog's Open goes by.
                    return pumpMessagesUntil ([&] { return browser->getNumSelectedFiles() == 1
                                                         && browser->getSelectedFile (0).getFileName() == name; });
                }
            }

            return false;
        }

        /** Clicks the dialog's button of that text and waits until the dialog went. */
        bool press (const juce::String& buttonText) const
        {
            auto* button = findButton (*dialog, buttonText);

            if (button == nullptr)
                return false;

            // Copied beforehand, because the dialog may be destroyed during the wait.
            const juce::String title = dialog->getName();
            clickAt (button->getScreenBounds().getCentre());
            return pumpMessagesUntil ([&] { return showingDialog (title) == nullptr; });
        }
    };

    /** Waits for the dialog of that title and for its listing of the start folder. */
    DialogSeen awaitDialog (const juce::String& title)
    {
        DialogSeen seen;

        if (! pumpMessagesUntil ([&] { return showingDialog (title) != nullptr; }))
            return seen;

        seen.dialog = showingDialog (title);
        seen.browser = findChildOfType<juce::FileBrowserComponent> (*seen.dialog);

        // Gives up with an empty result although a dialog was found, so that the caller's null
        // check on dialog covers this case too.
        if (seen.browser == nullptr || seen.browser->getDisplayComponent() == nullptr)
            return {};

        // A cast across the class tree: JUCE's file list is both a ListBox and the display
        // component. With a tree view in its place this would be null.
        seen.list = dynamic_cast<juce::ListBox*> (seen.browser->getDisplayComponent());
        seen.contents = &seen.browser->getDisplayComponent()->directoryContentsList;
        // JUCE scans folders on a background thread, so an empty listing may just mean that it is
        // too early. The result is not checked: for a folder with nothing to list the wait runs
        // out and listed() is empty.
        pumpMessagesUntil ([&] { return ! seen.contents->isStillLoading() && seen.contents->getNumFiles() > 0; });
        flushPaints();
        return seen;
    }

    /** The sandbox's music folder with two audio files and a text file. */
    struct MusicFolder
    {
        // The upper-case extension and the .aiff show that the dialog's filter takes both, while
        // the text file has to be left out: the expected listing is KICK.WAV and take.aiff.
        MusicFolder()
        {
            EXPECT_TRUE (folder.createDirectory());
            audioFile (folder.getChildFile ("KICK.WAV"));
            audioFile (folder.getChildFile ("take.aiff"));
            EXPECT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("not audio"));
        }

        // Initialised before the constructor's body runs, which creates the folder at this path.
        juce::File folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music");
    };

    /** The window on screen, its chat's first cards out of the way, JUCE's dialogs. */
    struct ShownEditor
    {
        // Keeps a reference to the rig, which must therefore outlive this object.
        explicit ShownEditor (PluginEditorRig& r) : rig (r), window (*r.editor, windowPlace)
        {
            // A native dialog would not be a JUCE component, and showingDialog could not find it.
            rig.editor->files().setUseDesktopDialogs (false);
        }

        PluginEditorRig& rig;
        TestWindow window;
    };
}

//==============================================================================
TEST (EditorFilesWindow, DroppedReferencesAreNamedOrRefusedInTheChat)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    PluginEditorRig rig;
    ShownEditor shown (rig);
    auto& editor = *rig.editor;

    // The extra dot checks that just the last extension is dropped: the chip has to show "My
    // Song.final".
    const auto song = audioFile (AudioFileFixtures::file ("My Song.final.wav"));
    const auto text = AudioFileFixtures::file ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    ASSERT_TRUE (dropFiles ({ song.getFullPathName() }, rig.refChip (1).getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.refChip (1).loaded; }));
    EXPECT_EQ (rig.refChip (1).name, "My Song.final");
    EXPECT_EQ (editor.chatPanel().referenceNoteSlot(), 1);
    // The analysis is waited for separately, with a longer limit, because the chip can count as
    // loaded before it has ended.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.processor.sources().getReferenceDisplay (1).analysed; }, 30000));

    // The name line starts 7 px in and 16 px down, with 7 px free on either side. The last
    // rectangle limits the comparison to the first 40 px of the line.
    const auto chip = rig.refChip (1).getBounds();
    EXPECT_TRUE (showsText (shown.window.capture(), { chip.getX() + 7, chip.getY() + 16, chip.getWidth() - 14, 13 },
                            "My Song.final", juce::Font (11.0f), ThemeColours::text, ThemeColours::surface.brighter (0.07f),
                            juce::Justification::centredLeft, 2, { chip.getX() + 7, chip.getY() + 16, 40, 13 }));

    // Goes to the first slot, still empty, so that a refusal shows as a chip that stays unloaded.
    ASSERT_TRUE (dropFiles ({ text.getFullPathName() }, rig.refChip (0).getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lastMessage (editor).startsWith ("Reference 1:"); }));
    EXPECT_EQ (lastMessage (editor), "Reference 1: dropped file could not be loaded. Supported formats are WAV, MP3, AIFF.");
    EXPECT_FALSE (rig.refChip (0).loaded);
}

TEST (EditorFilesWindow, TheReferenceMenuViewsReplacesAndClears)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    MusicFolder music;
    PluginEditorRig rig;
    // Loaded straight through the processor, which leaves the reference without an analysis, as
    // the first menu choice below needs.
    ASSERT_TRUE (rig.processor.loadReferenceFile (1, audioFile (AudioFileFixtures::file ("My Song.final.wav")).getFullPathName()));
    rig.tick();
    ShownEditor shown (rig);
    auto& editor = *rig.editor;
    // Reused for the clicks below, which relies on the chip staying where it is.
    const auto onChip = rig.refChip (1).getScreenBounds().getCentre();

    // The menu: its header, two items, a separator, "Clear".
    clickAt (onChip);
    ASSERT_TRUE (pumpMessagesUntil ([] { return findPopupMenuItem ("Clear") != nullptr; }));
    std::vector<std::pair<juce::String, Bounds>> items;

    for (auto* child : findPopupMenuItem ("Clear")->getParentComponent()->getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && child->isShowing()
                                                              && handler->getRole() == juce::AccessibilityRole::menuItem)
            items.emplace_back (handler->getTitle(), child->getScreenBounds());

    std::sort (items.begin(), items.end(), [] (const auto& a, const auto& b) { return a.second.getY() < b.second.getY(); });
    // The menu's header counts as an item by its role while the separator does not, hence four. A
    // wrong count stops the test before the indices are used.
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].first, "REF 2  |  My Song.final");
    EXPECT_EQ (items[1].first, "View analysis in chat");
    EXPECT_EQ (items[2].first, "Replace file...");
    EXPECT_EQ (items[3].first, "Clear");
    // Rows without a separator touch, so one begins where the other ends. The separator shows as a
    // gap, which is why Clear has to start lower than the end of the row above it.
    EXPECT_EQ (items[1].second.getY(), items[0].second.getBottom());
    EXPECT_EQ (items[2].second.getY(), items[1].second.getBottom());
    EXPECT_GT (items[3].second.getY(), items[2].second.getBottom()) << "a separator before Clear";
    // The menu's own area joined with the lowest 280 px of the window, as 400 + 280 makes its
    // height of 680.
    const auto menuArea = findPopupMenuItem ("Clear")->getTopLevelComponent()->getScreenBounds();
    writeArtefact (captureScreen (menuArea.getUnion ({ windowPlace.getX(), windowPlace.getY() + 400, 500, 280 })),
                   "editor-reference-menu");

    // Not analysed yet: said so, and nothing starts.
    ASSERT_TRUE (clickPopupMenuItem ("View analysis in chat"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lastMessage (editor).startsWith ("Reference 2 has"); }));
    EXPECT_EQ (lastMessage (editor), "Reference 2 has not been analyzed yet. Drop the file again to trigger analysis.");
    // Asking for an analysis that is not there must not start one.
    EXPECT_EQ (rig.processor.runningSourceJobs(), 0u);

    // Analysed: the text in the chat.
    const auto text = rig.processor.analyzeReference (1);
    clickAt (onChip);
    ASSERT_TRUE (clickPopupMenuItem ("View analysis in chat"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lastMessage (editor).startsWith ("Reference 2 analysis:"); }, 30000));
    EXPECT_EQ (lastMessage (editor), "Reference 2 analysis:\n\n" + text);

    // "Replace file...": the dialog in the music folder; cancelled, nothing changes.
    const auto messages = editor.chatPanel().conversations().messages().size();
    clickAt (onChip);
    ASSERT_TRUE (clickPopupMenuItem ("Replace file..."));
    const auto replace = awaitDialog ("Replace reference...");
    ASSERT_NE (replace.dialog, nullptr);
    EXPECT_EQ (replace.browser->getRoot(), music.folder);
    EXPECT_EQ (replace.listed(), (std::set<juce::String> { "KICK.WAV", "take.aiff" }));
    ASSERT_TRUE (replace.press ("Cancel"));
    PluginEditorRig::settle();
    EXPECT_EQ (editor.chatPanel().conversations().messages().size(), messages);
    EXPECT_TRUE (rig.processor.sources().getReferenceDisplay (1).filePath.endsWith ("My Song.final.wav"));

    // "Clear": the chip invites a drop at once, and its next click opens the dialog.
    clickAt (onChip);
    ASSERT_TRUE (clickPopupMenuItem ("Clear"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! rig.refChip (1).loaded; }));
    const auto chip = rig.refChip (1).getBounds();
    // The same line that held the name now holds the empty chip's text, in a brighter border
    // colour on the plain surface.
    EXPECT_TRUE (showsText (shown.window.capture(), { chip.getX() + 7, chip.getY() + 16, chip.getWidth() - 14, 13 },
                            "Drop or click", juce::Font (11.0f), ThemeColours::border.brighter (0.3f), ThemeColours::surface));
    // The chip could show empty while the processor still held the file, so both are asked.
    EXPECT_FALSE (rig.processor.sources().getReferenceDisplay (1).loaded);

    clickAt (onChip);
    // An empty slot opens the dialog without a menu in between, and under another title than the
    // one for replacing.
    const auto load = awaitDialog ("Load reference...");
    ASSERT_NE (load.dialog, nullptr);
    ASSERT_TRUE (load.clickFile ("take.aiff"));
    ASSERT_TRUE (load.press ("Open"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.refChip (1).loaded; }));
    EXPECT_EQ (rig.refChip (1).name, "take");
    EXPECT_EQ (editor.chatPanel().referenceNoteSlot(), 1);
    // Lets the jobs started by the load finish before the rig is torn down.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.processor.runningSourceJobs() == 0; }, 30000));
}

TEST (EditorFilesWindow, DialogsListTheMusicFoldersAudioFilesAndLoadTheChoice)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    MusicFolder music;
    PluginEditorRig rig;
    ShownEditor shown (rig);
    auto& editor = *rig.editor;

    // An empty channel slot (a chip whose Reader has just gone): "Load stem...".
    editor.channelChipClicked (6);
    const auto stem = awaitDialog ("Load stem...");
    ASSERT_NE (stem.dialog, nullptr);
    EXPECT_EQ (stem.browser->getRoot(), music.folder);
    EXPECT_EQ (stem.listed(), (std::set<juce::String> { "KICK.WAV", "take.aiff" }));
    writeArtefact (captureScreen (stem.dialog->getScreenBounds()), "editor-load-stem-dialog");

    // Cancelled: nothing.
    ASSERT_TRUE (stem.press ("Cancel"));
    PluginEditorRig::settle();
    EXPECT_FALSE (rig.processor.sources().getChipReadings().stems[6].loaded);

    editor.channelChipClicked (6);
    const auto again = awaitDialog ("Load stem...");
    ASSERT_NE (again.dialog, nullptr);
    ASSERT_TRUE (again.clickFile ("KICK.WAV"));
    ASSERT_TRUE (again.press ("Open"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.processor.sources().getChipReadings().stems[6].loaded; }));
    // The processor reports the stem first; the tick then brings the chips up to date before one
    // is looked at.
    rig.tick();
    EXPECT_TRUE (rig.chip (6).isVisible());

    // A reference chosen and deleted before the dialog's Open: said so, nothing loaded.
    clickAt (rig.refChip (0).getScreenBounds().getCentre());
    const auto reference = awaitDialog ("Load reference...");
    ASSERT_NE (reference.dialog, nullptr);
    EXPECT_EQ (reference.browser->getRoot(), music.folder);
    EXPECT_EQ (reference.listed(), (std::set<juce::String> { "KICK.WAV", "take.aiff" }));
    ASSERT_TRUE (reference.clickFile ("take.aiff"));
    // Deleted after the row was clicked and before Open, so the dialog hands over a path with no
    // file behind it. The message for this differs from the one for a file that does not decode.
    ASSERT_TRUE (music.folder.getChildFile ("take.aiff").deleteFile());
    ASSERT_TRUE (reference.press ("Open"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lastMessage (editor).startsWith ("Reference 1:"); }));
    EXPECT_EQ (lastMessage (editor), "Reference 1: couldn't access the selected file. Try a different location.");
    EXPECT_FALSE (rig.processor.sources().getReferenceDisplay (0).loaded);
    EXPECT_FALSE (rig.refChip (0).loaded);

    // A chosen file that does not decode: said so, nothing loaded.
    ASSERT_TRUE (music.folder.getChildFile ("broken.wav").replaceWithText ("not audio"));
    clickAt (rig.refChip (0).getScreenBounds().getCentre());
    const auto broken = awaitDialog ("Load reference...");
    ASSERT_NE (broken.dialog, nullptr);
    // Waits for this name in particular: awaitDialog is content with a listing that is not empty,
    // which could still lack the file.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return broken.listed().count ("broken.wav") == 1; }));
    ASSERT_TRUE (broken.clickFile ("broken.wav"));
    ASSERT_TRUE (broken.press ("Open"));
    // The previous message also begins with "Reference 1:", so waiting for that would end at once
    // on the old text.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lastMessage (editor).contains ("file could not be loaded"); }));
    EXPECT_EQ (lastMessage (editor), "Reference 1: file could not be loaded. Supported formats are WAV, MP3, AIFF.");
    EXPECT_FALSE (rig.processor.sources().getReferenceDisplay (0).loaded);
    EXPECT_FALSE (rig.refChip (0).loaded);
}

TEST (EditorFilesWindow, DialogsStartWhereTheLastFileWasChosenNeverInTheWorkingFolder)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The working folder belongs to the whole process, so the old one is kept here and put back at
    // the end.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    const auto working = home.getChildFile ("host folder");
    ASSERT_TRUE (working.createDirectory());
    audioFile (working.getChildFile ("cwd.wav"));
    // Gives the home folder an audio file to list, so that awaitDialog's wait for a filled listing
    // can end.
    audioFile (home.getChildFile ("home.wav"));
    ASSERT_TRUE (working.setAsCurrentWorkingDirectory());

    PluginEditorRig rig;
    ShownEditor shown (rig);
    auto& editor = *rig.editor;

    // No music folder: the home folder, not the host's working folder.
    clickAt (rig.refChip (0).getScreenBounds().getCentre());
    const auto first = awaitDialog ("Load reference...");
    ASSERT_NE (first.dialog, nullptr);
    EXPECT_EQ (first.browser->getRoot(), home);
    // The listing holds one folder's files and not those of the folders below it, so cwd.wav would
    // appear if the dialog had opened in the working folder.
    EXPECT_EQ (first.listed().count ("cwd.wav"), 0u);
    ASSERT_TRUE (first.press ("Cancel"));

    // With a music folder there; a file from another folder chosen by its path.
    MusicFolder music;
    const auto takes = home.getChildFile ("Takes");
    ASSERT_TRUE (takes.createDirectory());
    const auto bass = audioFile (takes.getChildFile ("bass.wav"));
    audioFile (takes.getChildFile ("pad.wav"));

    clickAt (rig.refChip (0).getScreenBounds().getCentre());
    const auto second = awaitDialog ("Load reference...");
    ASSERT_NE (second.dialog, nullptr);
    EXPECT_EQ (second.browser->getRoot(), music.folder);
    // A full path in the name box chooses a file outside the browsed folder, so the next start
    // folder has to come from the file and not from what the dialog was showing.
    second.browser->setFileName (bass.getFullPathName());
    ASSERT_TRUE (second.press ("Open"));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return rig.processor.sources().getReferenceDisplay (0).loaded; }));
    EXPECT_EQ (editor.files().startFolder(), takes);

    // The next dialog, of any kind, starts there; a cancelled one changes nothing.
    editor.channelChipClicked (6);
    const auto third = awaitDialog ("Load stem...");
    ASSERT_NE (third.dialog, nullptr);
    EXPECT_EQ (third.browser->getRoot(), takes);
    EXPECT_EQ (third.listed(), (std::set<juce::String> { "bass.wav", "pad.wav" }));
    writeArtefact (captureScreen (third.dialog->getScreenBounds()), "editor-load-stem-dialog-after-a-choice");
    ASSERT_TRUE (third.press ("Cancel"));
    EXPECT_EQ (editor.files().startFolder(), takes);

    // A folder that went falls back to the music folder.
    ASSERT_TRUE (takes.deleteRecursively());
    // The music folder and not the home folder as at the start, since by now it exists.
    EXPECT_EQ (editor.files().startFolder(), music.folder);
    previous.setAsCurrentWorkingDirectory();
}

TEST (EditorFilesWindow, ChannelChipClicksThroughTheServer)
{
    ASSERT_TRUE (hasTestDisplay()) << "this case needs an X server with XTEST (run under xvfb-run)";
    PluginEditorRig rig;
    // The reference is kept to name this Reader as the one that stays live below.
    auto& kick = rig.liveReader (0, "Kick");
    rig.liveReader (1, "Gone soon");
    ASSERT_TRUE (rig.loadStem (3, "pad.wav"));
    // Time moves on while just Kick is kept live, so the Reader in slot 1 becomes stale although
    // its chip is still there to click.
    rig.advanceKeepingLive (4000.0, { &kick });
    rig.tick();
    ShownEditor shown (rig);
    auto& editor = *rig.editor;
    flushPaints();

    // Beside the instrument label: the chip's own click.
    const auto besideLabel = [&] (int slot)
    {
        // The point is 20 px from the chip's right edge and 10 px from its bottom: in a chip 200
        // wide and 40 high, that is 180, 30.
        auto& chip = rig.chip (slot);
        return chip.getScreenPosition() + juce::Point<int> (chip.getWidth() - 20, chip.getHeight() - 10);
    };

    clickAt (besideLabel (0));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.chips().selectedChannel() == 0; }));
    EXPECT_EQ (editor.chatPanel().mode(), tonvo::chat::ChatMode::stem);
    EXPECT_EQ (editor.chatPanel().chip(), 0);

    // The channel's first visit shows the chat's card over the window; put it away.
    ChatAccess::systemNotice (editor.chatPanel()).dismiss();
    PluginEditorRig::settle();
    // Asserted because a card still lying over the window could take the clicks that follow.
    ASSERT_FALSE (ChatAccess::systemNotice (editor.chatPanel()).isVisible());

    clickAt (besideLabel (1));
    // A stale channel must not be selected, so there is no change to wait for and channel 0 has to
    // remain.
    PluginEditorRig::settle();
    EXPECT_EQ (editor.chips().selectedChannel(), 0) << "a stale channel";

    clickAt (besideLabel (3));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.chips().selectedChannel() == 3; }));
    EXPECT_EQ (editor.chatPanel().chip(), 0) << "the stem keeps the chat where it was";
    // The slot already holds a stem, so the click selects it and opens no dialog, unlike a click
    // on an empty slot.
    EXPECT_EQ (editor.files().openChooser(), nullptr);
}
