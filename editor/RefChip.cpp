/*
 * Draws one reference slot and turns mouse releases and dropped files into callbacks that carry
 * the slot number. It loads nothing itself: after a drop the chip looks the same until
 * setReference hands it new values and asks for a repaint. Shortening a path to a display name is
 * a separate function, which callers apply before passing the name in.
 */
#include "editor/RefChip.h"

#include "editor/DroppedFile.h"
#include "editor/EditorTexts.h"
#include "ui/ThemeColours.h"

using namespace tonvo::ui;

namespace texts = tonvo::editor::texts;

namespace tonvo::editor
{

//==============================================================================
RefChip::RefChip (int referenceSlot) : slot (referenceSlot)
{
}

RefChip::~RefChip() = default;

void RefChip::mouseUp (const juce::MouseEvent&)
{
    if (onClick)
        onClick (slot);
}

void RefChip::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.setColour (loaded ? ThemeColours::surface.brighter (0.07f) : ThemeColours::surface);
    g.fillRect (0, 0, w, h);

    g.setColour (ThemeColours::divider.withAlpha ((juce::uint8) 0x99));
    g.fillRect (0, 0, w, 1);

    g.setColour (loaded ? ThemeColours::accent : ThemeColours::divider.brighter (0.3f));
    g.fillRect (0, 0, 2, h);

    g.setFont (juce::Font (9.0f));
    g.setColour (loaded ? ThemeColours::accentBright : ThemeColours::border.brighter (0.4f));
    g.drawText (texts::referenceCaption + juce::String (slot + 1), 7, 4, 36, 10, juce::Justification::centredLeft, false);

    g.setFont (juce::Font (11.0f));

    if (loaded)
    {
        g.setColour (ThemeColours::text);
        g.drawText (name, 7, 16, w - 14, 13, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (ThemeColours::border.brighter (0.3f));
        g.drawText (texts::referenceEmpty, 7, 16, w - 14, 13, juce::Justification::centredLeft, false);
    }

    g.setColour (ThemeColours::divider.withAlpha ((juce::uint8) 0x66));
    g.fillRect (w - 1, 0, 1, h);
}

bool RefChip::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! files.isEmpty();
}

void RefChip::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop without a usable first file, or with no callback set, ends here without effect.
    if (const auto file = firstDroppedFile (files); file && onFileDropped)
        onFileDropped (slot, *file);
}

void RefChip::setReference (bool isLoaded, const juce::String& newName, const juce::String& newDetail)
{
    if (isLoaded == loaded && newName == name && newDetail == detail)
        return;

    loaded = isLoaded;
    name = newName;
    detail = newDetail;
    repaint();
}

//==============================================================================
juce::String referenceBaseName (const juce::String& path)
{
    // lastIndexOfChar gives -1 for a missing character, so jmax finds the later separator of
    // either kind, and a bare "take.wav" starts at -1 + 1 = 0.
    const int separator = juce::jmax (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/'));
    const int stop = path.lastIndexOfChar ('.');

    // Comparing with the separator ignores a full stop in a folder name: "/mix.v2/take" has its
    // separator at 7 and its stop at 4, so "take" is returned whole.
    if (stop > separator + 1)
        return path.substring (separator + 1, stop);

    return path.substring (separator + 1);
}

} // namespace tonvo::editor
