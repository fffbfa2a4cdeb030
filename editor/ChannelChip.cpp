/*
 * Paints one channel's chip, turns clicks and dropped files into callbacks that carry the channel
 * index, and runs the instrument menu. Painting also measures the label and stores its hit area,
 * which mouseUp() tests later, so a click can reach the menu only after a paint. The item ids
 * given out by buildInstrumentMenu() are decoded by instrumentMenuResult(), and both have to count
 * them alike. A choice does not change the chip: it goes out through onInstrumentChosen, and the
 * chip shows it once its owner has written the fields and repainted.
 */
#include "editor/ChannelChip.h"

#include "editor/DroppedFile.h"
#include "editor/EditorTexts.h"
#include "platform/NumberText.h"
#include "ui/ThemeColours.h"

#include <cmath>

using namespace tonvo::ui;

namespace texts = tonvo::editor::texts;

namespace tonvo::editor
{

namespace
{
    /** Below this a live channel shows "no signal" (the meters' floor is -70). */
    constexpr float noSignalLufs = -69.0f;

    /** The status line's text and colour, the first rule that applies. */
    std::pair<juce::String, juce::Colour> statusOf (const ChannelChip& chip)
    {
        // The finite test catches plus infinity, which would pass the comparison. A level of
        // exactly -69 counts as no signal too.
        if (chip.live && ! (std::isfinite (chip.levelLufs) && chip.levelLufs > noSignalLufs))
            return { texts::statusNoSignal, ThemeColours::accent.withAlpha (0.95f) };

        if (chip.live)
        {
            // The limits belong to the quieter band: exactly -9 gets the signal colour and exactly
            // -23 the dim one.
            const auto colour = chip.levelLufs > -9.0f    ? juce::Colour (0xffff5555u)
                                : chip.levelLufs > -23.0f ? ThemeColours::signal
                                                          : ThemeColours::textDim;
            return { juce::String (tonvo::platform::NumberText::fixed ((double) chip.levelLufs, 1)) + texts::statusLufs,
                     colour };
        }

        // A lost Reader goes before the stem's state, so a slot that is both stale and analysed
        // reads as lost.
        if (chip.stale)
            return { texts::statusReaderLost, ThemeColours::accent.withAlpha (0.85f) };

        if (chip.analysed)
            return { texts::statusAnalysed, ThemeColours::signal.withAlpha (0.85f) };

        return { chip.inUse ? texts::statusLoaded : texts::statusEmpty, ThemeColours::textDim };
    }
}

//==============================================================================
ChannelChip::ChannelChip (int slotIndex) : index (slotIndex), name (texts::chipDefaultName)
{
}

ChannelChip::~ChannelChip() = default;

//==============================================================================
void ChannelChip::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto c = channelColourFor (index);

    if (selected)
    {
        g.setColour (ThemeColours::accent.withAlpha (0.09f));
        g.fillRect (0, 0, w, h);
    }

    g.setColour (selected ? ThemeColours::accent : ThemeColours::inset);
    g.fillRect (0, 0, 2, h);

    // Status dot.
    const float t = (float) h * 0.5f - 4.0f;

    if (live)
    {
        // The halo and the dot share a centre at x = 17 and half the height: 11 + 12 / 2 = 13 + 8
        // / 2.
        g.setColour (c.withAlpha (0.22f));
        g.fillEllipse (11.0f, t - 2.0f, 12.0f, 12.0f);
        g.setColour (c);
        g.fillEllipse (13.0f, t, 8.0f, 8.0f);
    }
    else if (stale)
    {
        g.setColour (c.withAlpha (0.55f));
        g.drawEllipse (13.0f, t, 8.0f, 8.0f, 1.4f);
    }
    else if (inUse || analysed)
    {
        g.setColour (c.withAlpha (0.7f));
        g.fillEllipse (13.0f, t, 7.0f, 7.0f);
    }
    else
    {
        g.setColour (ThemeColours::divider.brighter (0.5f));
        g.drawEllipse (13.0f, t, 7.0f, 7.0f, 1.0f);
    }

    // Number and instrument label.
    const juce::Font labelFont (13.5f);
    g.setFont (labelFont);
    g.setColour (ThemeColours::textDim);
    g.drawText (juce::String (index + 1), 28, 4, 16, 18, juce::Justification::centredLeft, false);

    juce::String label;

    // The user's choice goes before the detected instrument; the prompt to set one shows only when
    // both are empty.
    if (manualInstrument.isNotEmpty())
    {
        label = prettifyInstrumentId (manualInstrument);
        g.setColour (ThemeColours::text);
    }
    else if (detectedInstrument.isNotEmpty())
    {
        label = texts::autoInstrumentPrefix + prettifyInstrumentId (detectedInstrument);
        g.setColour (inUse || live ? ThemeColours::text : ThemeColours::textDim.darker (0.2f));
    }
    else
    {
        label = texts::setInstrument;
        g.setColour (ThemeColours::accent.withAlpha (0.9f));
    }

    // The 58 are 44 to the left of the label and 14 to its right. The chevron after the longest
    // label then ends at 44 + (w - 58) + 10 = w - 4, still inside the chip.
    const int labelWidth = w - 58;
    g.drawText (label, 44, 4, labelWidth, 18, juce::Justification::centredLeft, true);

    // Chevron after the label, and the label's hit area.
    const float tw = juce::jmin (labelFont.getStringWidthFloat (label), (float) labelWidth);
    // The drawn width is capped at labelWidth, as a longer label is shortened when drawn. A label
    // 60 wide puts the chevron at 109 to 114, and the hit area below, 42 to 116, covers both.
    const float x0 = 44.0f + tw + 5.0f;
    juce::Path chevron;
    chevron.addTriangle (x0, 11.5f, x0 + 5.0f, 11.5f, x0 + 2.5f, 14.5f);
    g.setColour (ThemeColours::border);
    g.fillPath (chevron);
    instrumentLabelBounds = { 42, 2, (int) (tw + 14.0f), 21 };

    // Status line, then the name.
    auto [status, statusColour] = statusOf (*this);

    if (name.isNotEmpty())
        status << texts::statusNameSeparator << name;

    g.setFont (juce::Font (11.5f));
    g.setColour (statusColour);
    g.drawText (status, 28, 22, w - 32, 14, juce::Justification::centredLeft, true);

    // The cast picks the overload that takes alpha as 0 to 255; 0x73 is 115, about 45 percent.
    g.setColour (ThemeColours::divider.withAlpha ((juce::uint8) 0x73));
    g.fillRect (0, h - 1, w, 1);
}

//==============================================================================
void ChannelChip::mouseUp (const juce::MouseEvent& event)
{
    // Before the first paint the label bounds are empty and contain no point, so the click goes to
    // onClick instead.
    if (expanded && ! commonInstruments.isEmpty() && instrumentLabelBounds.contains (event.getPosition()))
    {
        showInstrumentMenu();
        return;
    }

    if (onClick)
        onClick (index);
}

bool ChannelChip::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! files.isEmpty();
}

void ChannelChip::filesDropped (const juce::StringArray& files, int, int)
{
    if (const auto file = firstDroppedFile (files); file && onStemFileDropped)
        onStemFileDropped (index, *file);
}

//==============================================================================
juce::PopupMenu ChannelChip::buildInstrumentMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    juce::String automatic (texts::autoInstrument);

    if (detectedInstrument.isNotEmpty())
        automatic << " (" << prettifyInstrumentId (detectedInstrument) << ")";

    // Ids start at 1 because JUCE reports a dismissed menu as 0.
    menu.addItem (1, automatic, true, manualInstrument.isEmpty());
    menu.addSeparator();

    for (int i = 0; i < commonInstruments.size(); ++i)
        menu.addItem (i + 2, prettifyInstrumentId (commonInstruments[i]), true, commonInstruments[i] == manualInstrument);

    if (! catalogue.empty())
    {
        menu.addSeparator();
        menu.addSectionHeader (texts::moreInstruments);
        // Emptied before the ids are added again, so that an id's position in the list is its item
        // id minus the first catalogue id.
        menuInstrumentIds.clear();
        // With 12 common instruments these take ids 2 to 13 and the catalogue starts at 14. The
        // count runs on across the submenus, which lets one flat list serve them all.
        int itemId = commonInstruments.size() + 2;

        for (const auto& category : catalogue)
        {
            juce::PopupMenu submenu;
            bool holdsChoice = false;

            for (const auto& id : category.instrumentIds)
            {
                const bool chosen = id == manualInstrument;
                submenu.addItem (itemId++, prettifyInstrumentId (id), true, chosen);
                menuInstrumentIds.add (id);
                // Collected over the submenu so that the category's own entry is ticked when the
                // choice lies inside it.
                holdsChoice = holdsChoice || chosen;
            }

            menu.addSubMenu (category.name, submenu, true, nullptr, holdsChoice);
        }
    }

    return menu;
}

void ChannelChip::showInstrumentMenu()
{
    auto menu = buildInstrumentMenu();

    // In the window's scrolling column the menu opens at a fixed place below the
    // column's top, whatever the scroll position.
    auto target = getScreenBounds();

    if (const auto* viewport = findParentComponentOfClass<juce::Viewport>())
        target = juce::Rectangle<int> (1, 1) + viewport->getScreenPosition().translated (0, 32);

    // The call returns at once and the result comes later, when the chip may be gone. The
    // SafePointer is null by then, and the result is dropped.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target),
                        [chip = juce::Component::SafePointer<ChannelChip> (this)] (int result)
                        {
                            if (chip != nullptr)
                                chip->instrumentMenuResult (result);
                        });
}

void ChannelChip::instrumentMenuResult (int result)
{
    if (result == 0 || ! onInstrumentChosen)
        return;

    // The ids are decoded with the count of this moment, so commonInstruments must not change
    // length while the menu is open. ChipStrip::refresh() refills only an empty list, and
    // mouseUp() opens no menu for one.
    const int common = commonInstruments.size();
    juce::String id;

    // With 12 common instruments, 1 gives the empty id for automatic, 13 the last common one, and
    // 14 the first entry of menuInstrumentIds.
    if (result == 1)
        id = {};
    else if (result >= 2 && result <= common + 1)
        id = commonInstruments[result - 2];
    else if (juce::isPositiveAndBelow (result - 2 - common, menuInstrumentIds.size()))
        id = menuInstrumentIds[result - 2 - common];
    else
        return;

    onInstrumentChosen (index, id);
}

} // namespace tonvo::editor
