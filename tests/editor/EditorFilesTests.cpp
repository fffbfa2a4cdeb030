/*
 * Drives the plug-in editor through its reference chips, reference menu, channel chips and file
 * dialogs, then checks what the chat, the chips and the processor hold. A dropped file passes from
 * the chip's callback to a background job, which loads it into a processor slot; the result comes
 * back as a message that updates chip and chat, and an analysis follows the load. Tests therefore
 * wait for jobs and their messages before reading an outcome, and call rig.tick() where a change
 * was made directly in the processor. Slots count from 0, while chat messages number references
 * from 1.
 */
#include "editor/FileChoosers.h"
#include "editor/TonvoPluginEditor.h"

#include "tests/editor/ChipRig.h"
#include "tests/editor/GatedTolerances.h"
#include "tests/editor/PluginEditorRig.h"

#include <gtest/gtest.h>

using tonvo::editor::EditorTab;
using tonvo::editor::userMusicFolder;

using tonvo::processor::ChannelSlotState;

using namespace tonvo::test;
using tonvo::chat::ChatMode;

namespace
{
    /** A short stereo WAV in the sandbox under the given name. */
    juce::File audioFile (const juce::String& name)
    {
        // 96000 samples at 48 kHz make two seconds of a 110 Hz sine in both channels. A failed
        // write is recorded by EXPECT_TRUE, yet the file is still returned, so the caller runs on.
        const auto file = AudioFileFixtures::file (name);
        EXPECT_TRUE (AudioFileFixtures::write (file, AudioFileFixtures::sine (2, 96000, 48000.0, 110.0), 48000.0));
        return file;
    }

    // An empty chat gives an empty string, which keeps back() from being called on an empty list.
    juce::String lastMessage (TonvoPluginEditor& editor)
    {
        const auto messages = editor.chatPanel().conversations().messages();
        return messages.empty() ? juce::String() : messages.back().text;
    }

    // Reads the processor's slot rather than the chip, so it also works once the editor is gone.
    bool analysed (PluginEditorRig& rig, int slot) { return rig.processor.sources().getReferenceDisplay (slot).analysed; }

    /** Waits until no background job runs and its messages have arrived. */
    void awaitJobsEnded (PluginEditorRig& rig)
    {
        // A failed ASSERT in a helper returns from the helper only; the calling test goes on. The
        // settle afterwards is needed because the job count can reach zero while a message posted
        // by the job is still queued.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.processor.runningSourceJobs() == 0; }, 30000));
        PluginEditorRig::settle();
    }
}

//==============================================================================
TEST (EditorReferenceFiles, ADroppedFileIsNamedAnnouncedAnalysedInTheBackgroundAndRepainted)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;
    const auto file = audioFile ("My Song.final.wav");
    // Slot 1 is the middle reference, so the checks on slots 0 and 2 at the end show that neither
    // neighbour was touched.
    ScopedRepaintCounter repaints (rig.refChip (1));

    // The file is decoded on a job, never on the message thread; the chip shows it as
    // soon as the load comes back, before a tick.
    rig.refChip (1).onFileDropped (1, file);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return rig.refChip (1).loaded; }, 30000));
    // Only the last extension is dropped: "My Song.final.wav" becomes "My Song.final", with the
    // inner dot kept.
    EXPECT_EQ (rig.refChip (1).name, "My Song.final") << "before a tick";
    EXPECT_GT (repaints.count(), 0);
    EXPECT_EQ (editor.chatPanel().referenceNoteSlot(), 1) << "the chat asks for a note on it";
    EXPECT_TRUE (lastMessage (editor).startsWith ("Reference 2 loaded - My Song.final.")) << lastMessage (editor);

    // The analysis runs on its own thread; its end, posted back, repaints the chip.
    repaints.reset();
    awaitJobsEnded (rig);
    EXPECT_TRUE (analysed (rig, 1));
    EXPECT_GT (repaints.count(), 0);
    EXPECT_FALSE (analysed (rig, 0));
    EXPECT_FALSE (analysed (rig, 2));
}

// Covers failure on an empty slot and on a loaded one. The file exists and can be read, but its
// content is plain text, so it is the decoding that has to fail.
TEST (EditorReferenceFiles, AFileThatCannotBeLoadedIsSaidInTheChatAndLeavesTheChip)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;
    const auto text = AudioFileFixtures::file ("notes.txt");
    ASSERT_TRUE (text.getParentDirectory().createDirectory());
    ASSERT_TRUE (text.replaceWithText ("not audio"));

    rig.refChip (0).onFileDropped (0, text);
    awaitJobsEnded (rig);
    EXPECT_EQ (lastMessage (editor), "Reference 1: dropped file could not be loaded. Supported formats are WAV, MP3, AIFF.");
    EXPECT_FALSE (rig.refChip (0).loaded);
    EXPECT_EQ (rig.refChip (0).name, "");
    // A slot of -1 means the chat is not asking for a note on any reference.
    EXPECT_EQ (editor.chatPanel().referenceNoteSlot(), -1);
    EXPECT_FALSE (analysed (rig, 0)) << "no analysis was started";

    // A loaded reference stays as it was when another file fails.
    rig.refChip (2).onFileDropped (2, audioFile ("keep.wav"));
    awaitJobsEnded (rig);
    rig.refChip (2).onFileDropped (2, text);
    awaitJobsEnded (rig);
    EXPECT_EQ (lastMessage (editor), "Reference 3: dropped file could not be loaded. Supported formats are WAV, MP3, AIFF.");
    EXPECT_EQ (rig.refChip (2).name, "keep");
    // The tick refreshes the chip from the processor, so the second check shows that the slot
    // itself still holds the old reference and not just the chip's text.
    rig.tick();
    EXPECT_EQ (rig.refChip (2).name, "keep");
}

TEST (EditorReferenceFiles, AJobThatCannotStartLeavesTheReferenceUnloadedAndSaysSo)
{
    // The load itself is a job now: without one, nothing is decoded on the message
    // thread instead.
    PluginEditorRig rig;
    // Has to come before the drop, since the drop is what asks for a job. The WAV itself is valid,
    // so the refused job is the only reason for the failure.
    ProcessorTestAccess::refuseSourceJobs (rig.processor);

    rig.refChip (0).onFileDropped (0, audioFile ("ref.wav"));
    // With no job to wait for, delivering the pending messages is enough.
    PluginEditorRig::settle();
    EXPECT_FALSE (rig.refChip (0).loaded);
    EXPECT_EQ (lastMessage (*rig.editor), "Reference 1: dropped file could not be loaded. Supported formats are WAV, MP3, AIFF.");
    EXPECT_FALSE (rig.processor.sources().getReferenceDisplay (0).loaded);
    EXPECT_FALSE (analysed (rig, 0));
}

TEST (EditorReferenceFiles, AWindowClosedWhileItsReferenceLoadsIsNotTouched)
{
    PluginEditorRig rig;
    rig.refChip (0).onFileDropped (0, audioFile ("ref.wav"));
    // The editor goes before any message is pumped, so the result of the load can only arrive
    // after the window is gone. The processor belongs to the rig and lives on, which lets the wait
    // and the last check still use it.
    rig.editor.reset();
    awaitJobsEnded (rig);
    EXPECT_TRUE (rig.processor.sources().getReferenceDisplay (0).loaded) << "the load still put the file into its slot";
}

TEST (EditorReferenceFiles, AWindowClosedWhileItsReferenceIsAnalysedIsNotTouched)
{
    // Declared before the rig so that it is destroyed after it: the processor keeps a pointer to
    // the gate.
    GatedTolerances gate;
    PluginEditorRig rig;
    rig.processor.setReportTolerances (&gate);

    rig.refChip (0).onFileDropped (0, audioFile ("ref.wav"));
    // An arrival shows that the analysis has reached the gate and is under way, so the window
    // closes in the middle of it rather than before or after. The gate must open before the wait
    // below, as a held job would keep the count above zero until the timeout.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return gate.arrivals() > 0; }, 30000));
    rig.editor.reset();
    gate.open();
    awaitJobsEnded (rig);
    EXPECT_TRUE (analysed (rig, 0)) << "the job still finished its analysis in the processor";
}

//==============================================================================
TEST (EditorReferenceMenu, ViewingTheAnalysisNeedsAnAnalysedReference)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;
    // Loading straight through the processor starts no analysis, unlike a drop on the chip, which
    // gives the loaded but unanalysed state this test needs.
    ASSERT_TRUE (rig.processor.loadReferenceFile (1, audioFile ("My Song.final.wav").getFullPathName()));
    rig.tick();

    // The first argument is the chosen menu id and the second the slot: id 1 shows the analysis
    // and id 3 clears the reference.
    editor.referenceMenuChosen (1, 1);
    EXPECT_EQ (lastMessage (editor), "Reference 2 has not been analyzed yet. Drop the file again to trigger analysis.");
    EXPECT_EQ (rig.processor.runningSourceJobs(), 0u) << "no job";
    PluginEditorRig::settle();
    EXPECT_FALSE (analysed (rig, 1));

    // Called directly, the analysis returns its text at once; the menu must then show exactly this
    // text under its heading.
    const auto text = rig.processor.analyzeReference (1);
    ASSERT_TRUE (text.isNotEmpty());
    editor.referenceMenuChosen (1, 1);
    awaitJobsEnded (rig);
    EXPECT_EQ (lastMessage (editor), "Reference 2 analysis:\n\n" + text);

    // Dismissed, or an id the menu does not have: nothing.
    const auto count = editor.chatPanel().conversations().messages().size();
    // Id 0 is a dismissed menu and id 4 is past its entries. The third call has a valid id but
    // slot 3, beyond the references in slots 0 to 2.
    editor.referenceMenuChosen (0, 1);
    editor.referenceMenuChosen (4, 1);
    editor.referenceMenuChosen (1, 3);
    PluginEditorRig::settle();
    EXPECT_EQ (editor.chatPanel().conversations().messages().size(), count);
    EXPECT_EQ (editor.files().openChooser(), nullptr);
}

// The function is static and takes the editor as a pointer, so a late result can be handed over
// with null once the window has closed. Each call here has one reason to show nothing: first the
// empty text, then the null editor.
TEST (EditorReferenceMenu, AnEmptyAnalysisTextOrAGoneWindowShowsNothing)
{
    PluginEditorRig rig;
    const auto count = rig.editor->chatPanel().conversations().messages().size();
    TonvoPluginEditor::showReferenceAnalysis (rig.editor.get(), 0, {});
    TonvoPluginEditor::showReferenceAnalysis (nullptr, 0, "text");
    EXPECT_EQ (rig.editor->chatPanel().conversations().messages().size(), count);
}

TEST (EditorReferenceMenu, ClearEmptiesTheSlotAndItsChipAtOnce)
{
    PluginEditorRig rig;
    ASSERT_TRUE (rig.processor.loadReferenceFile (0, audioFile ("ref one.wav").getFullPathName()));
    ASSERT_TRUE (rig.processor.loadReferenceFile (2, audioFile ("ref three.wav").getFullPathName()));
    rig.tick();
    // Created after the tick, so the repaint that showed the loaded name is not counted.
    ScopedRepaintCounter repaints (rig.refChip (0));

    // No tick follows: the chip has to be emptied by the menu action itself.
    rig.editor->referenceMenuChosen (3, 0);
    EXPECT_FALSE (rig.processor.sources().getReferenceDisplay (0).loaded);
    EXPECT_FALSE (rig.refChip (0).loaded);
    EXPECT_EQ (rig.refChip (0).name, "");
    EXPECT_GT (repaints.count(), 0);
    EXPECT_TRUE (rig.processor.sources().getReferenceDisplay (2).loaded) << "the other slots stay";
    EXPECT_EQ (rig.refChip (2).name, "ref three");
}

//==============================================================================
TEST (EditorChannelChips, ALiveChannelGetsTheChatAStaleOneIsIgnoredAStemIsSelected)
{
    PluginEditorRig rig;
    auto& editor = *rig.editor;
    auto& kick = rig.liveReader (2, "Kick");
    rig.liveReader (5, "Gone soon");
    ASSERT_TRUE (rig.loadStem (7, "pad.wav"));
    // Four seconds pass on the rig's clock while only the Kick Reader is kept live, which lets
    // slot 5 go stale. The assertion below confirms that state before the clicks rely on it.
    rig.advanceKeepingLive (4000.0, { &kick });
    ASSERT_EQ (rig.processor.getChannelState (5), ChannelSlotState::stale);
    rig.tick();

    rig.chip (2).onClick (2);
    EXPECT_EQ (editor.chips().selectedChannel(), 2);
    EXPECT_EQ (editor.chatPanel().mode(), ChatMode::stem);
    EXPECT_EQ (editor.chatPanel().chip(), 2);
    // The chip's highlight is checked only after a tick, while the selected channel was already
    // set by the click.
    rig.tick();
    EXPECT_TRUE (rig.chip (2).selected);

    rig.chip (5).onClick (5);
    EXPECT_EQ (editor.chips().selectedChannel(), 2) << "stale: nothing";
    EXPECT_EQ (editor.chatPanel().chip(), 2);
    EXPECT_EQ (editor.files().openChooser(), nullptr);

    // The click on Kick left the chat in stem mode, so the mode is changed first; otherwise a stem
    // click that wrongly switched to stem mode would go unnoticed.
    editor.selectTab (EditorTab::fullMix);
    rig.chip (7).onClick (7);
    EXPECT_EQ (editor.chips().selectedChannel(), 7);
    EXPECT_EQ (editor.chatPanel().mode(), ChatMode::fullMix) << "a stem keeps the chat's mode";
    EXPECT_EQ (editor.files().openChooser(), nullptr);

    // Indexes past either end are ignored, and the earlier selection of 7 stays.
    editor.channelChipClicked (32);
    editor.channelChipClicked (-1);
    EXPECT_EQ (editor.chips().selectedChannel(), 7);
}

TEST (EditorFileDialogs, TheyStartInTheMusicFolderOrTheHomeFolderNeverTheWorkingOne)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The working directory belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    const auto working = home.getChildFile ("host's working folder");
    ASSERT_TRUE (working.createDirectory());
    ASSERT_TRUE (working.setAsCurrentWorkingDirectory());

    tonvo::editor::EditorFileDialogs dialogs;
    EXPECT_EQ (dialogs.startFolder(), home) << "without a music folder";

    const auto music = home.getChildFile ("Music");
    ASSERT_TRUE (music.createDirectory());
    // The same object is asked again after the folder appears, so the start folder has to be
    // looked up on each call and not kept from the first.
    EXPECT_EQ (dialogs.startFolder(), music);
    previous.setAsCurrentWorkingDirectory();
}

TEST (EditorFileDialogs, TheyStartInTheMusicFolderWhenThereIsOne)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // A default juce::File stands for no folder, which is what leads the dialogs to fall back to
    // the home folder.
    EXPECT_EQ (userMusicFolder(), juce::File()) << "the sandbox has no music folder yet";

    const auto music = home.getChildFile ("Music");
    ASSERT_TRUE (music.createDirectory());
    EXPECT_EQ (userMusicFolder(), music);

    // A folder named in the user's XDG folders file comes first.
    const auto elsewhere = home.getChildFile ("Audio Files");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto dirs = home.getChildFile (".config/user-dirs.dirs");
    ASSERT_TRUE (dirs.getParentDirectory().createDirectory());
    // The Music folder still exists, so this proves precedence. The entry also needs its quotes
    // removed, $HOME expanded and the space in the name kept.
    ASSERT_TRUE (dirs.replaceWithText ("XDG_MUSIC_DIR=\"$HOME/Audio Files\"\n"));
    EXPECT_EQ (userMusicFolder(), elsewhere);
}
