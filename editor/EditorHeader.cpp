#include "editor/EditorHeader.h"

#include "editor/EditorTexts.h"
#include "editor/RefChip.h"
#include "editor/shared/ThemeColours.h"
#include "editor/shared/ThemeSettings.h"
#include "evidence/tolerances/GenreNames.h"
#include "processor/TonvoAudioProcessor.h"

using tonvo::evidence::genreNames;

namespace texts = tonvo::editor::texts;

namespace tonvo::editor
{

namespace
{
    /** Bounds whose negative sizes count as none. */
    void place (juce::Component& component, int x, int y, int w, int h)
    {
        component.setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
    }

    int truncated (float value) { return (int) value; }

    /** Kept free at the header's right end, so that the last button never meets the
        window's edge (px). */
    int rightMargin (float scale) { return juce::jmax (4, truncated (6.0f * scale)); }

    /** The narrowest width from `least` up at which the button's label is drawn whole,
        at its natural width, in a button `height` high. The framework's button text
        sits between two indents of up to 0.6 of the font's height, which shrink with a
        narrow button's corners; a label that does not fit is squeezed, then cut short
        ("Spect..."). */
    int widthForLabel (juce::TextButton& button, const juce::String& label, int height, int least)
    {
        const auto font = button.getLookAndFeel().getTextButtonFont (button, height);
        const float textWidth = font.getStringWidthFloat (label);
        const int fontIndent = juce::roundToInt (font.getHeight() * 0.6f);

        for (int w = juce::jmax (least, 0);; ++w)
        {
            const int corner = juce::jmin (height, w) / 2;
            const int indent = juce::jmin (fontIndent, 2 + corner / 2);

            if ((float) (w - 2 * indent) >= textWidth)
                return w;
        }
    }
}

//==============================================================================
EditorHeader::EditorHeader() : genre (texts::defaultGenre)
{
}

EditorHeader::~EditorHeader() = default;

void EditorHeader::attachTo (juce::Component& window, TonvoAudioProcessor& processor)
{
    logoImage = getLogoImage();

    window.addAndMakeVisible (genreMenuButton);
    genreMenuButton.setTooltip (juce::String::fromUTF8 (texts::genreTooltip));
    genreMenuButton.setButtonText (genre + texts::menuMark);

    if (const auto known = processor.getGenre(); known.isNotEmpty() && known != texts::unknownGenre)
        showGenre (known);
    else
        processor.setGenre (genre);

    window.addAndMakeVisible (spectrumWindowButton);
    spectrumWindowButton.setButtonText (texts::spectrumButton);
    spectrumWindowButton.setTooltip (juce::String::fromUTF8 (texts::spectrumTooltip));
    // Its colours are the look-and-feel's (surface and textDim, which the Dark scheme
    // gives as 0xff14161f and 0xff6a728a): colours of its own would stay dark navy in
    // the Light scheme.
    spectrumWindowButton.setClickingTogglesState (false);

    window.addAndMakeVisible (settingsPanelButton);
    settingsPanelButton.setButtonText (texts::settingsButton);
    settingsPanelButton.setTooltip (texts::settingsTooltip);
    settingsPanelButton.setClickingTogglesState (true);

    window.addAndMakeVisible (tourButton);
    tourButton.setButtonText (texts::helpButton);
    tourButton.setTooltip (texts::helpTooltip);
}

void EditorHeader::showGenre (const juce::String& newGenre)
{
    genre = newGenre;
    genreMenuButton.setButtonText (genre + texts::menuMark);
}

//==============================================================================
void EditorHeader::layOutHeader (int W, int H, float chatTextScale)
{
    const float g = juce::jmax (chatTextScale, 1.0f);
    const float s = juce::jmax (juce::jmin ((float) H / 680.0f, (float) W / 1020.0f), 0.65f);
    scale = s;
    headerRow = juce::jmax (truncated (52.0f * g), truncated (64.0f * s));
    tabRow = juce::jmax (truncated (28.0f * g), truncated (40.0f * s));

    // Logo, genre, then help, settings and Spectrum from the right end, less a margin.
    // Each button is at least as wide as its label needs: the window's own share of
    // the width is too narrow for them in a small window (and for "Spectrum" even at
    // the default size), and the row has room to spare between the genre and Spectrum.
    const int hh = juce::jmin ((int) headerRow, H);
    const int logoW = juce::jmin (truncated (95.0f * s), W);

    int genreWidth = truncated (140.0f * s);

    const auto genreLabelWidth = [&] (const juce::String& label)
    {
        return widthForLabel (genreMenuButton, label, hh - 8, 0) + 8;
    };

    for (const auto* name : genreNames)
        genreWidth = juce::jmax (genreWidth, genreLabelWidth (name + juce::String (texts::menuMark)));

    genreWidth = juce::jmax (genreWidth, genreLabelWidth (genreMenuButton.getButtonText()));

    const int gw = juce::jmin (genreWidth, W - logoW);
    place (genreMenuButton, logoW + 4, 4, gw - 8, hh - 8);

    const int x0 = logoW + gw;
    int r = juce::jmax (0, W - logoW - gw - rightMargin (s));

    const int helpWidth = widthForLabel (tourButton, tourButton.getButtonText(), hh - 4, truncated (30.0f * s) - 4) + 4;
    const int hw = juce::jmin (helpWidth, r);
    place (tourButton, x0 + r - hw + 2, 2, hw - 4, hh - 4);
    r -= hw;

    const int sw = juce::jmin (truncated (60.0f * s), r);
    place (settingsPanelButton, x0 + r - sw + 2, 2, sw - 4, hh - 4);
    r -= sw;

    const auto& spectrumLabel = spectrumWindowButton.getButtonText();
    const int spectrumWidth = widthForLabel (spectrumWindowButton, spectrumLabel, hh - 8, truncated (92.0f * s) - 8) + 8;
    const int pw = juce::jmin (spectrumWidth, r);
    place (spectrumWindowButton, x0 + r - pw + 4, 4, pw - 8, hh - 8);
}

EditorHeader::Body EditorHeader::layOutTabs (int W, int H, float chatTextScale)
{
    const float g = juce::jmax (chatTextScale, 1.0f);
    const int hh = juce::jmin ((int) headerRow, H);

    // The division's remainder goes to Mastering.
    const int th = juce::jmin ((int) tabRow, H - hh);
    const int third = W / 3;
    tabCells[0] = { 0, hh, third, juce::jmax (0, th) };
    tabCells[1] = { third, hh, third, juce::jmax (0, th) };
    tabCells[2] = { 2 * third, hh, juce::jmax (0, W - 2 * third), juce::jmax (0, th) };

    Body body;
    // Never lower than a reference chip's caption and name line.
    body.chipRow = juce::jmax (juce::jmax (truncated (24.0f * g), truncated (36.0f * scale)), RefChip::contentHeight);
    body.top = hh + th;
    body.height = H - hh - th;
    body.referenceRow = juce::jmin (body.chipRow, body.height);
    return body;
}

//==============================================================================
void EditorHeader::paint (juce::Graphics& g, int W, int H)
{
    const float s = scale;

    g.fillAll (ThemeColours::background);
    g.setColour (ThemeColours::panel);
    g.fillRect (0, 0, W, headerRow);

    if (W > 0)
    {
        g.setColour (ThemeColours::divider);
        g.fillRect (0, headerRow - 1, W, 1);
    }

    // The logo follows the colour scheme, so it is fetched for every paint.
    logoImage = getLogoImage();
    const int logoArea = truncated (95.0f * s);

    if (logoImage.isValid())
    {
        const int lh = truncated (28.0f * s);
        const int lw = juce::jmin (truncated (90.0f * s), logoImage.getWidth() * lh / logoImage.getHeight());
        const int x = juce::jmax (0, (logoArea - lw) / 2);
        const int y = (headerRow - lh) / 2;

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (logoImage, juce::Rectangle<int> (x, y, lw, lh).toFloat(), juce::RectanglePlacement::centred);
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    }
    else
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (juce::jmax (20.0f * s, 14.0f)));
        g.drawText (texts::logoText, 8, 0, truncated (80.0f * s), headerRow, juce::Justification::centredLeft, true);
    }

    if (headerRow > 0)
    {
        g.setColour (ThemeColours::divider);
        g.fillRect (logoArea, 0, 1, (int) headerRow);
    }

    // Tab row.
    g.setColour (ThemeColours::background);
    g.fillRect (0, (int) headerRow, W, (int) tabRow);

    if (W > 0)
    {
        g.setColour (ThemeColours::divider);
        g.fillRect (0, headerRow + tabRow - 1, W, 1);
    }

    for (int tab = 0; tab < 3; ++tab)
        paintTab (g, tabCells[(size_t) tab], texts::tabNames[(size_t) tab], (int) activeTab == tab, dots[(size_t) tab]);

    if (activeTab == EditorTab::stems && H > headerRow + tabRow)
    {
        g.setColour (ThemeColours::divider);
        g.fillRect (W / 3, headerRow + tabRow, 1, H - headerRow - tabRow);
    }

    if (activeTab == EditorTab::mastering && W > 0)
    {
        g.setColour (ThemeColours::divider);
        g.fillRect (0, truncated (38.0f * s) + headerRow + tabRow - 1, W, 1);
    }
}

void EditorHeader::paintTab (juce::Graphics& g, juce::Rectangle<int> cell, const juce::String& label, bool active,
                             bool dot) const
{
    const int x = cell.getX(), y = cell.getY(), w = cell.getWidth(), h = cell.getHeight();

    if (active)
    {
        g.setColour (ThemeColours::accent.withAlpha ((juce::uint8) 0x12));
        g.fillRect (cell);
    }

    if (x > 0 && h > 16)
    {
        g.setColour (ThemeColours::divider);
        g.fillRect (x, y + 8, 1, h - 16);
    }

    if (active)
    {
        g.setColour (ThemeColours::accent);
        g.fillRect (x, y + h - 2, w, 2);
    }

    g.setFont (juce::Font (juce::jmax (13.0f * scale, 12.0f)));
    g.setColour (active ? ThemeColours::text : ThemeColours::textDim);
    g.drawText (label, cell, juce::Justification::centred, false);

    if (dot)
    {
        g.setColour (ThemeColours::signal);
        g.fillEllipse ((float) (x + w - 14), (float) (y + 8), 6.0f, 6.0f);
    }
}

//==============================================================================
std::optional<EditorTab> EditorHeader::tabAt (juce::Point<int> point) const
{
    for (int tab = 0; tab < 3; ++tab)
        if (tabCells[(size_t) tab].contains (point))
            return (EditorTab) tab;

    return std::nullopt;
}

} // namespace tonvo::editor
