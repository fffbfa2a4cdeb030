#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tonvo::editor
{

//==============================================================================
/**
    One of the window's three reference chips: the reference's number and its file's
    base name, or an invitation to drop a file. A click and a dropped file go to the
    editor. It keeps nothing but what it shows; the editor's refresh sets it.
    Message thread only.
*/
class RefChip : public juce::Component,
                public juce::FileDragAndDropTarget
{
public:
    /** The height the chip's caption and name line need (the name line ends at 29). */
    static constexpr int contentHeight = 30;

    /** The chip of reference slot `referenceSlot` (0..2), empty. */
    explicit RefChip (int referenceSlot);
    ~RefChip() override;

    /** onClick with the slot. */
    void mouseUp (const juce::MouseEvent& event) override;
    /** Background, top line, left bar, "REF n", the name or "Drop or click", right line. */
    void paint (juce::Graphics& g) override;

    /** True for a drag of at least one file. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    /** Passes the first file on to onFileDropped when it is a regular file (see
        firstDroppedFile); everything else is ignored. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Stores what the chip shows; repaints only when a value differs (exactly). */
    void setReference (bool isLoaded, const juce::String& newName, const juce::String& newDetail);

    //==============================================================================
    std::function<void (int)> onClick;                     ///< the slot
    std::function<void (int, juce::File)> onFileDropped;   ///< the slot and the dropped file

    int slot = 0;                ///< reference slot 0..2; shown as slot + 1
    juce::String name;           ///< the file's base name, without its extension
    juce::String detail;         ///< the reference's note; not drawn, but a change repaints
    bool loaded = false;         ///< the slot holds a loaded reference

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefChip)
};

/** A reference file's name as its chip shows it: the text after the last "/" or "\",
    without its last extension when a full stop stands more than one character after
    that separator ("C:\mix\take.final.wav" gives "take.final", ".hidden" stays). Both
    separators count, so that a path saved on another system shows its base name too. */
juce::String referenceBaseName (const juce::String& path);

} // namespace tonvo::editor
