#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tonvo::editor
{

//==============================================================================
// The window's file dialogs for stems and references: one audio file to open, listing
// WAV, MP3 and AIFF files. Each is launched asynchronously by the editor, which owns it.
//
// `useDesktopDialog`: the desktop's own dialog program where one is installed (as the
// window uses them), else JUCE's dialog; false always gives JUCE's dialog.

/** "Load stem...", for an empty channel chip. */
std::unique_ptr<juce::FileChooser> makeLoadStemChooser (juce::File startFolder, bool useDesktopDialog = true);
/** "Load reference...", for an empty reference chip. */
std::unique_ptr<juce::FileChooser> makeLoadReferenceChooser (juce::File startFolder, bool useDesktopDialog = true);
/** "Replace reference...", from a reference chip's menu. */
std::unique_ptr<juce::FileChooser> makeReplaceReferenceChooser (juce::File startFolder, bool useDesktopDialog = true);

/** Where the dialogs open: the user's music folder (XDG_MUSIC_DIR, else ~/Music) when
    it exists, else no folder at all. */
juce::File userMusicFolder();

/** The flags the dialogs are launched with: open one file. */
int audioFileChooserFlags();

} // namespace tonvo::editor
