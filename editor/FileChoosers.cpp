/*
 * Builds the audio file dialogs through one helper, so that they differ in title but share the
 * file pattern. The caller owns the returned chooser and must keep it until an asynchronous launch
 * has finished, since destroying it ends the dialog.
 */
#include "editor/FileChoosers.h"

#include "editor/EditorTexts.h"

namespace texts = tonvo::editor::texts;

namespace tonvo::editor
{

namespace
{
    std::unique_ptr<juce::FileChooser> makeChooser (const char* title, const juce::File& startFolder, bool useDesktopDialog)
    {
        return std::make_unique<juce::FileChooser> (title, startFolder, texts::audioFilePattern, useDesktopDialog);
    }
}

std::unique_ptr<juce::FileChooser> makeLoadStemChooser (juce::File startFolder, bool useDesktopDialog)
{
    return makeChooser (texts::loadStemTitle, startFolder, useDesktopDialog);
}

std::unique_ptr<juce::FileChooser> makeLoadReferenceChooser (juce::File startFolder, bool useDesktopDialog)
{
    return makeChooser (texts::loadReferenceTitle, startFolder, useDesktopDialog);
}

std::unique_ptr<juce::FileChooser> makeReplaceReferenceChooser (juce::File startFolder, bool useDesktopDialog)
{
    return makeChooser (texts::replaceReferenceTitle, startFolder, useDesktopDialog);
}

juce::File userMusicFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    // isDirectory() also rejects a plain file at that path.
    return folder.isDirectory() ? folder : juce::File();
}

int audioFileChooserFlags()
{
    // Neither multiple selection nor folders are enabled here, so a launch yields one file at
    // most.
    return juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
}

} // namespace tonvo::editor
