#pragma once

#include "editor/ChipStripView.h"
#include "editor/ContextStripComponent.h"
#include "editor/EditorHeader.h"
#include "editor/EditorTab.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TonvoAudioProcessor;

namespace tonvo::editor
{

//==============================================================================
/**
    The window's chips: the 32 channel chips in their scrollable column (the Stems tab)
    and the 3 reference chips, at the column's foot or in one row under the tabs.

    It owns the chips, the column, its viewport, the selected channel and the view the
    chips show (ChipStripView): refresh reads the processor, describes the view and
    gives each chip what it shows, repainting only the chips whose picture differs and
    laying the column out again only when the set of chips on screen changed. Nothing
    else writes what a chip shows (the window only wires the chips' callbacks); a
    handler that must show a reference before the next tick does so through
    showReference.

    Threads and ownership: message thread only. The chips live as long as the part (a
    member of the window): the reference chips and the viewport are the window's
    children, the channel chips the column's. The chips' menus hold safe pointers to
    their chips; nothing here runs in the background.
*/
class ChipStrip
{
public:
    /** The chips of channels 0..31 and references 0..2, as the window builds them. */
    ChipStrip();
    ~ChipStrip();

    /** Gives each channel chip its instrument lists, adds the reference chips and the
        column's viewport to the window and the channel chips to the column. */
    void attachTo (juce::Component& window);

    //==============================================================================
    /** Places the chips in the body under the tab row: on Stems the column (a third of
        the window wide, scrolling vertically) with the reference row at its foot; on the
        other tabs the column hidden and the reference chips in a row at the body's top. */
    void layOut (EditorTab tab, int width, const EditorHeader::Body& body);

    /** One refresh: the processor's channels, stems and references into the chips.
        `onStemsTab`: the column is on screen, so it takes the viewport's width when it
        is laid out again. True when the set of visible chips changed (the window
        repaints). */
    bool refresh (TonvoAudioProcessor& processor, bool onStemsTab);

    /** The view the chips show, as the last refresh (or showReference) left it. */
    const ChipStripView& shownView() const noexcept                     { return shown; }

    //==============================================================================
    /** The highlighted channel chip; -1 none. */
    int selectedChannel() const noexcept                                { return selected; }
    /** Highlights a channel chip (-1 none); its chip shows it at the next refresh, the
        window repaints. */
    void select (int channel) noexcept                                  { selected = channel; }

    /** Shows a reference on its chip at once, before the next refresh, and repaints it. */
    void showReference (int slot, bool loaded, const juce::String& name, const juce::String& detail);
    /** Repaints reference chip 0..2. */
    void repaintReference (int slot);

    //==============================================================================
    /** Channel chip 0..31. */
    ChannelChip& channelChip (int channel)                              { return *channels[(size_t) channel]; }
    /** Reference chip 0..2. */
    RefChip& refChip (int slot)                                         { return *references[(size_t) slot]; }
    /** Every channel chip, by slot. */
    const ContextStripComponent::ChannelChips& channelChips() const noexcept { return channels; }
    /** Every reference chip, by slot. */
    const ContextStripComponent::RefChips& refChips() const noexcept    { return references; }
    /** The column of channel chips. */
    ContextStripComponent& strip() noexcept                             { return column; }
    const ContextStripComponent& strip() const noexcept                 { return column; }
    /** The viewport that shows the column (not owning it). */
    juce::Viewport& viewport() noexcept                                 { return columnViewport; }
    const juce::Viewport& viewport() const noexcept                     { return columnViewport; }

private:
    ContextStripComponent::RefChips references;
    ContextStripComponent::ChannelChips channels;
    ContextStripComponent column;
    juce::Viewport columnViewport;

    int selected = -1;
    ChipStripView shown = ChipStripView::asBuilt();

    JUCE_DECLARE_NON_COPYABLE (ChipStrip)
};

} // namespace tonvo::editor
