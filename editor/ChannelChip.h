#pragma once

#include "editor/InstrumentCatalogue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tonvo::editor
{

//==============================================================================
/**
    One channel of the window's Stems column: a live or stale Reader channel, or a stem
    file loaded into the same slot number. It shows the channel number, its instrument
    (chosen, or found for the channel name), its loudness or state and its name; a
    click on the instrument label opens the instrument menu, any other click and a file
    dropped on it go to the editor.

    The chip keeps nothing but what it shows: the editor's refresh writes every field
    from the processor and repaints the chip when one changed. Message thread only.
*/
class ChannelChip : public juce::Component,
                    public juce::FileDragAndDropTarget
{
public:
    /** The chip of channel slot `slotIndex` (0..31), named "Stem", unused. */
    explicit ChannelChip (int slotIndex);
    ~ChannelChip() override;

    /** The instrument menu on the label (once the column laid the chip out and while
        there are instruments to offer), else onClick. */
    void mouseUp (const juce::MouseEvent& event) override;
    /** Selection tint, status dot, number, instrument label with its chevron, status
        line with the name, bottom line. Sets instrumentLabelBounds. */
    void paint (juce::Graphics& g) override;

    /** True for a drag of at least one file. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    /** Passes the first file on to onStemFileDropped when it is a regular file (see
        firstDroppedFile); everything else is ignored. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    /** The instrument menu as it opens now: "Auto" (with the detected instrument), the
        common instruments from id 2, then "More instruments" with one submenu per
        category, ids going on from n + 2; the current choice ticked. Rebuilds
        menuInstrumentIds. */
    juce::PopupMenu buildInstrumentMenu();
    /** Opens the instrument menu asynchronously: below the viewport's top-left corner
        when the chip sits in one, else at the chip. */
    void showInstrumentMenu();
    /** A result of the instrument menu: 1 automatic, then the common ids, then the
        catalogue's; 0 (dismissed) and anything out of range do nothing. */
    void instrumentMenuResult (int result);

    //==============================================================================
    std::function<void (int)> onClick;                         ///< a click beside the instrument label; the index
    std::function<void (int, juce::File)> onStemFileDropped;   ///< the index and the dropped file

    int index = 0;                      ///< channel slot 0..31; the chip shows index + 1
    juce::String name;                  ///< the Reader's track name or the stem's name
    bool inUse = false;                 ///< a stem file, or a live or stale Reader, holds the slot
    bool analysed = false;              ///< the slot's stem file is analysed
    bool selected = false;              ///< the editor's selected channel
    bool live = false;                  ///< the Reader's heartbeat is fresh
    bool stale = false;                 ///< the Reader went quiet (reader lost)
    float levelLufs = -70.0f;           ///< the live channel's loudness, LUFS
    juce::String manualInstrument;      ///< the user's instrument id; empty: automatic
    juce::String detectedInstrument;    ///< the id found for the channel name

    std::function<void (int, juce::String)> onInstrumentChosen;  ///< the index and the id ("" automatic)
    juce::StringArray commonInstruments;              ///< the menu's first-level ids
    std::vector<InstrumentCategory> catalogue;        ///< the "More instruments" submenus
    juce::StringArray menuInstrumentIds;              ///< the submenus' ids in menu order, as last built
    juce::Rectangle<int> instrumentLabelBounds;       ///< the label's hit area, set by paint
    bool expanded = false;                            ///< laid out in the column; the menu opens only then

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelChip)
};

} // namespace tonvo::editor
