#pragma once

#include "chat/client/ChatMode.h"
#include "evidence/tolerances/ToleranceTypes.h"
#include "prompts/ChatPromptState.h"
#include "ui/VisualAdvicePanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>
#include <vector>

namespace tonvo::evidence
{
class GenreToleranceStore;
}

namespace tonvo::chat
{

class ChatProcessorAccess;

//==============================================================================
/** What one refresh of the visual view hands to the panel: either a placeholder
    message (the panel is cleared with it) or the whole content. */
struct VisualPicture
{
    juce::String placeholder;                ///< not empty: nothing to show but this message
    juce::String title;
    std::vector<ui::VisualAdviceCard> cards;
    juce::String sectionTitle;
    std::vector<ui::VisualAdviceBar> bars;
    juce::String footer;

    /** The channel picture's wishes for RESET and AVG/PEAK; nothing = keep as they are.
        The master-bus and level-hierarchy pictures never touch them. */
    std::optional<bool> resetVisible;
    std::optional<bool> modeVisible;
};

//==============================================================================
/** A tile number: with decimals above 0 exactly that many (locale-free); with 0 or
    fewer the nearest integer, ties to even, without a point. */
juce::String formatTileNumber (float value, int decimals);

/** One metric card against its tolerance range. A value that is not finite (a damaged
    live reading) counts as not measured. */
ui::VisualAdviceCard formatTileValue (const juce::String& title, float value, int decimals,
                                      const evidence::MetricTolerance& tolerance, bool valid);

/** The master bus of the last Mastering analysis: four cards and the band balance
    against the genre's master targets, or the placeholder before such an analysis. */
VisualPicture buildMasterBusPicture (const tonvo::prompts::ChatPromptState& state, const juce::String& genre,
                                     const evidence::GenreToleranceStore& store);

/** The level of each channel of the last Full Mix analysis against the mix average
    and the genre's stem hierarchy, or a placeholder. */
VisualPicture buildLevelHierarchyPicture (const std::map<int, processor::ChannelMeasurement>& channels,
                                          const juce::String& genre, const evidence::GenreToleranceStore& store);

/** One channel, frozen at its last Stem analysis or live (read once through the seam,
    averages or peaks), as six cards and the band shares, or a placeholder. */
VisualPicture buildChannelPicture (int channel, const tonvo::prompts::ChatPromptState& state, bool peakMode,
                                   const juce::String& genre, ChatProcessorAccess& processor,
                                   const evidence::GenreToleranceStore& store);

/** The picture of the chat mode (nothing for the spectrum and stereo views). */
std::optional<VisualPicture> buildVisualPicture (ChatMode mode, int channel, const tonvo::prompts::ChatPromptState& state,
                                                 bool peakMode, const juce::String& genre,
                                                 ChatProcessorAccess& processor, const evidence::GenreToleranceStore& store);

/** Hands a picture to the panel: its buttons first (each changed only when it
    differs), the peak flag and label when the picture set the buttons, then the
    content or the placeholder. */
void showVisualPicture (ui::VisualAdvicePanel& panel, VisualPicture picture, bool peakMode);

} // namespace tonvo::chat
