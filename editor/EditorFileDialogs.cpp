#include "editor/EditorFileDialogs.h"

#include "editor/FileChoosers.h"

namespace tonvo::editor
{

EditorFileDialogs::EditorFileDialogs() = default;
EditorFileDialogs::~EditorFileDialogs() = default;

juce::File EditorFileDialogs::startFolder() const
{
    if (lastChosenFolder.isDirectory())
        return lastChosenFolder;

    // A dialog without a folder would open in the host's working folder.
    if (const auto music = userMusicFolder(); music != juce::File())
        return music;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

void EditorFileDialogs::open (Kind kind, std::function<void (const juce::FileChooser&)> chosen)
{
    switch (kind)
    {
        case Kind::loadStem:         chooser = makeLoadStemChooser (startFolder(), desktopDialogs); break;
        case Kind::loadReference:    chooser = makeLoadReferenceChooser (startFolder(), desktopDialogs); break;
        case Kind::replaceReference: chooser = makeReplaceReferenceChooser (startFolder(), desktopDialogs); break;
    }

    // The window owns the dialog, so its result never arrives after the window (and
    // this part) went.
    chooser->launchAsync (audioFileChooserFlags(), [this, chosen = std::move (chosen)] (const juce::FileChooser& done)
                          {
        if (const auto file = done.getResult(); file != juce::File())
            lastChosenFolder = file.getParentDirectory();

        chosen (done); });
}

} // namespace tonvo::editor
