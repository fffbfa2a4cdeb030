#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tonvo::editor
{

//==============================================================================
/**
    The window's file dialogs for stems and references ("Load stem...", "Load
    reference...", "Replace reference..."): at most one is open, and opening another
    replaces and closes it. Each opens asynchronously for one audio file, in the folder
    that startFolder gives (never the process's working folder, which is the host's),
    and hands the finished dialog to the handler it was opened with.

    Threads and ownership: message thread only. The part is a member of the window and
    owns the open dialog, so a dialog's result never arrives after the window went:
    destroying the part closes the dialog without a result. Nothing waits here.
*/
class EditorFileDialogs
{
public:
    /** The three dialogs. */
    enum class Kind
    {
        loadStem,          ///< "Load stem...", for an empty channel chip
        loadReference,     ///< "Load reference...", for an empty reference chip
        replaceReference   ///< "Replace reference...", from a reference chip's menu
    };

    EditorFileDialogs();
    ~EditorFileDialogs();

    /** Replaces the open dialog (if any) by a new one of the kind and launches it; its
        result goes to `chosen`. */
    void open (Kind kind, std::function<void (const juce::FileChooser&)> chosen);

    /** The open (or last finished) dialog; null before the first. */
    const juce::FileChooser* openChooser() const noexcept       { return chooser.get(); }

    /** Where a dialog starts: the folder of the last file chosen in one of them while
        it still exists, else the user's music folder when there is one, else the home
        folder. */
    juce::File startFolder() const;

    /** Whether the desktop's own dialog program is used where one is installed (true at
        construction); false always gives JUCE's own dialog. */
    bool usesDesktopDialogs() const noexcept                    { return desktopDialogs; }
    /** Chooses the dialogs for the next opening. */
    void setUseDesktopDialogs (bool useDesktop) noexcept        { desktopDialogs = useDesktop; }

private:
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File lastChosenFolder;
    bool desktopDialogs = true;

    JUCE_DECLARE_NON_COPYABLE (EditorFileDialogs)
};

} // namespace tonvo::editor
