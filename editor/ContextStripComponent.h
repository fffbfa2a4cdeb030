#pragma once

#include "editor/ChannelChip.h"
#include "editor/RefChip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace tonvo::editor
{

//==============================================================================
/**
    The Stems tab's column of channel chips, shown in the editor's viewport: a "STEMS"
    header with the number of chips shown, then the visible chips stacked 48 px apart
    in slot order. The chips are its children but the editor owns them (and the
    reference chips, which sit in the editor itself). Hidden mode, for the other tabs,
    moves every chip out of sight. Message thread only.
*/
class ContextStripComponent : public juce::Component
{
public:
    using ChannelChips = std::array<std::unique_ptr<ChannelChip>, 32>;
    using RefChips = std::array<std::unique_ptr<RefChip>, 3>;

    ContextStripComponent();
    ~ContextStripComponent() override;

    /** Vertical: inset fill, header with its badge, right edge line. Hidden: nothing. */
    void paint (juce::Graphics& g) override;
    /** Vertical: every chip expanded, the visible ones stacked from y 32 at (0, y,
        w - 1, 48). Hidden: every chip at (0, h + 4) without a size. */
    void resized() override;

    /** 32 + 48 for every visible channel chip. */
    int getPreferredHeight() const;
    /** The number of visible channel chips. */
    int visibleChipCount() const;

    bool vertical = false;                     ///< the Stems tab's layout
    bool hidden = false;                       ///< the other tabs: the column is not shown
    const RefChips* refChips = nullptr;        ///< the editor's reference chips
    const ChannelChips* channelChips = nullptr;///< the editor's channel chips, this column's children

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContextStripComponent)
};

} // namespace tonvo::editor
