#pragma once

#include "editor/EditorTab.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <optional>

class TonvoAudioProcessor;

namespace tonvo::editor
{

//==============================================================================
/**
    The window's header and tab row: the logo, the genre, Spectrum, settings and help
    buttons, the three tabs with their result dots, and what the window paints itself
    under its children (the header band, the dividers, the tabs, the Stems column's
    divider and the Mastering reference row's line).

    It owns the header's state: the genre the window knows, the active tab, the three
    result dots, the tab cells and the header's measures with the layout scale, all
    written only through the functions below. The buttons are the window's children;
    the window wires their clicks and lays the rest of itself out under the body that
    the tab row leaves.

    Threads and ownership: message thread only. The buttons live as long as the part,
    a member of the window, and are added to the window by attachTo; nothing here runs
    in the background or outlives the window.
*/
class EditorHeader
{
public:
    /** Where the body lies under the header and the tab row. */
    struct Body
    {
        int top = 0;             ///< the body's first row
        int height = 0;          ///< its height (may be negative in a tiny window)
        int chipRow = 0;         ///< the reference chips' row height
        int referenceRow = 0;    ///< that row's visible height (no more than the body)
    };

    EditorHeader();
    ~EditorHeader();

    /** Adds the four buttons to the window in their order, with their texts, tooltips and
        colours, and loads the logo. The genre is the processor's when it has one; a
        processor without one ("" or "Unknown") gets the window's "Tech House". */
    void attachTo (juce::Component& window, TonvoAudioProcessor& processor);

    //==============================================================================
    /** The layout scale and the header's and tab row's heights for a window of the size
        at the chat text size, and the header's buttons placed: logo area, genre, then
        help, settings and Spectrum from the right end less a margin, each at least as
        wide as its label needs (the genre button for the longest genre). */
    void layOutHeader (int width, int height, float chatTextScale);
    /** The three tab cells under the header (the division's remainder goes to
        Mastering), and the body that they leave, with a reference row no lower than a
        reference chip's content. Run after layOutHeader. */
    Body layOutTabs (int width, int height, float chatTextScale);

    /** The window's own layer: background, header with logo and dividers, tab row and
        tabs, and the active tab's line in the body. The logo is fetched again, so that
        it follows the colour scheme. */
    void paint (juce::Graphics& g, int width, int height);
    /** One tab cell: the active tint, the divider before it, the active underline, the
        label and, when asked, the results dot. */
    void paintTab (juce::Graphics& g, juce::Rectangle<int> cell, const juce::String& label, bool active, bool dot) const;

    //==============================================================================
    /** The tab whose cell holds the point (in the window's coordinates), if any. */
    std::optional<EditorTab> tabAt (juce::Point<int> point) const;
    /** The active tab; Stems at construction. */
    EditorTab currentTab() const noexcept                                { return activeTab; }
    /** Makes a tab the active one (the window lays out and repaints). */
    void setCurrentTab (EditorTab tab) noexcept                         { activeTab = tab; }

    /** Whether the tab shows its results dot; none at construction. */
    bool resultDot (EditorTab tab) const noexcept                       { return dots[(size_t) tab]; }
    /** Shows or clears the tab's results dot (the window repaints). */
    void setResultDot (EditorTab tab, bool shown) noexcept              { dots[(size_t) tab] = shown; }

    /** The tabs' cells by EditorTab, as the last layout left them; empty before it. */
    const std::array<juce::Rectangle<int>, 3>& tabBounds() const noexcept { return tabCells; }
    /** The header's height; 64 before the first layout. */
    std::int32_t headerHeight() const noexcept                          { return headerRow; }
    /** The tab row's height; 54 before the first layout. */
    std::int32_t tabRowHeight() const noexcept                          { return tabRow; }
    /** The window's scale for layout and painting; 1 before the first layout. */
    float layoutScale() const noexcept                                  { return scale; }

    //==============================================================================
    /** The genre the window knows; "Tech House" at construction. */
    const juce::String& genreName() const noexcept                      { return genre; }
    /** Shows a genre: the window's genre and the button's text (the genre, then "  v"). */
    void showGenre (const juce::String& newGenre);

    /** The header's buttons, for the window's wiring and layout. */
    juce::TextButton& genreButton() noexcept                            { return genreMenuButton; }
    const juce::TextButton& genreButton() const noexcept                { return genreMenuButton; }
    juce::TextButton& spectrumButton() noexcept                         { return spectrumWindowButton; }
    const juce::TextButton& spectrumButton() const noexcept             { return spectrumWindowButton; }
    juce::TextButton& settingsButton() noexcept                         { return settingsPanelButton; }
    const juce::TextButton& settingsButton() const noexcept             { return settingsPanelButton; }
    juce::TextButton& helpButton() noexcept                             { return tourButton; }
    const juce::TextButton& helpButton() const noexcept                 { return tourButton; }

private:
    juce::Image logoImage;

    juce::TextButton genreMenuButton;
    juce::String genre;
    juce::TextButton spectrumWindowButton;
    juce::TextButton settingsPanelButton;
    juce::TextButton tourButton;

    EditorTab activeTab = EditorTab::stems;
    std::array<bool, 3> dots {};                      ///< by EditorTab
    std::array<juce::Rectangle<int>, 3> tabCells;     ///< by EditorTab
    std::int32_t headerRow = 64;
    std::int32_t tabRow = 54;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (EditorHeader)
};

} // namespace tonvo::editor
