#include "editor/EditorFileDialogs.h"

#include "editor/FileChoosers.h"

namespace tonvo::editor
{

EditorFileDialogs::EditorFileDialogs() = default;
EditorFileDialogs::~EditorFileDialogs() = default;

juce::File EditorFileDialogs::startFolder() const
{
    return userMusicFolder();
}

void EditorFileDialogs::open (Kind kind, std::function<void (const juce::FileChooser&)> chosen)
{
    switch (kind)
    {
        case Kind::loadStem:         chooser = makeLoadStemChooser (startFolder(), desktopDialogs); break;
        case Kind::loadReference:    chooser = makeLoadReferenceChooser (startFolder(), desktopDialogs); break;
        case Kind::replaceReference: chooser = makeReplaceReferenceChooser (startFolder(), desktopDialogs); break;
    }

    // The window owns the dialog, so its result never arrives after the window went.
    chooser->launchAsync (audioFileChooserFlags(), [chosen = std::move (chosen)] (const juce::FileChooser& done)
    {
        chosen (done);
    });
}

} // namespace tonvo::editor
