/*
 * Stacks the channel chips below a fixed header and paints the header with a badge counting them.
 * The chips' own visible flags drive everything: the count, the preferred height and the stacking
 * all read them, so a chip shown or hidden needs a new height and another resized() before the
 * column matches. With neither layout flag set, nothing is painted and the chips stay where they
 * are.
 */
#include "editor/ContextStripComponent.h"

#include "editor/EditorTexts.h"
#include "ui/ThemeColours.h"

using namespace tonvo::ui;

namespace texts = tonvo::editor::texts;

namespace tonvo::editor
{

namespace
{
    constexpr int headerHeight = 32;
    constexpr int chipHeight = 48;
}

ContextStripComponent::ContextStripComponent() = default;
ContextStripComponent::~ContextStripComponent() = default;

int ContextStripComponent::visibleChipCount() const
{
    int count = 0;

    if (channelChips != nullptr)
        for (const auto& chip : *channelChips)
            if (chip != nullptr && chip->isVisible())
                ++count;

    return count;
}

int ContextStripComponent::getPreferredHeight() const
{
    // Must agree with the stacking in resized(): 5 visible chips give 32 + 48 * 5 = 272, exactly
    // where the last chip ends.
    return headerHeight + chipHeight * visibleChipCount();
}

void ContextStripComponent::paint (juce::Graphics& g)
{
    if (! vertical || hidden)
        return;

    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (ThemeColours::inset);
    g.setColour (ThemeColours::surface);
    g.fillRect (0, 0, w, headerHeight);
    g.setColour (ThemeColours::divider);
    g.fillRect (0, headerHeight - 1, w, 1);

    g.setColour (ThemeColours::textDim);
    g.setFont (juce::Font (10.0f));
    g.drawText (texts::stemsHeader, 12, 0, 60, headerHeight, juce::Justification::centredLeft, true);

    if (const int shown = visibleChipCount(); shown > 0)
    {
        const juce::Rectangle<float> badge ((float) (w - 26), 8.0f, 20.0f, 16.0f);
        g.setColour (ThemeColours::accentDeep);
        g.fillRoundedRectangle (badge, 8.0f);
        g.setColour (ThemeColours::accentBright);
        g.setFont (juce::Font (9.0f));
        g.drawText (juce::String (shown), badge, juce::Justification::centred, false);
    }

    g.setColour (ThemeColours::divider);
    g.fillRect (w - 1, 0, 1, h);
}

void ContextStripComponent::resized()
{
    if (channelChips == nullptr)
        return;

    if (vertical && ! hidden)
    {
        int y = headerHeight;

        for (const auto& chip : *channelChips)
        {
            if (chip == nullptr)
                continue;

            chip->expanded = true;

            if (chip->isVisible())
            {
                // One pixel narrower than the column, because a child paints over its parent and
                // would cover the edge line at w - 1.
                chip->setBounds (0, y, juce::jmax (0, getWidth() - 1), chipHeight);
                y += chipHeight;
            }
        }

        return;
    }

    if (hidden)
        for (const auto& chip : *channelChips)
            if (chip != nullptr)
                chip->setBounds (0, getHeight() + 4, 0, 0);
}

} // namespace tonvo::editor
