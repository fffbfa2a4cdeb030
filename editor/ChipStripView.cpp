#include "editor/ChipStripView.h"

#include "editor/EditorTexts.h"
#include "editor/RefChip.h"

#include <cmath>

using tonvo::processor::ChannelSlotState;

namespace texts = tonvo::editor::texts;

namespace tonvo::editor
{

namespace
{
    /** The loudness a chip shows for a channel that shows none. */
    constexpr float silentLufs = -70.0f;

    /** A chip is repainted for a level that moved by more than this (LU). Two float
        readings 0.1 apart differ by a few millionths more, hence the slack. */
    constexpr float levelRepaintStep = 0.1f + 1.0e-4f;

    /** True when the chip draws the two differently. */
    bool drawsDifferently (const ChipStripView::Channel& a, const ChipStripView::Channel& b)
    {
        return a.inUse != b.inUse || a.analysed != b.analysed || a.selected != b.selected || a.name != b.name
            || a.live != b.live || a.stale != b.stale || a.manualInstrument != b.manualInstrument
            || a.detectedInstrument != b.detectedInstrument || std::abs (a.levelLufs - b.levelLufs) > levelRepaintStep;
    }
}

//==============================================================================
ChipStripView ChipStripView::asBuilt()
{
    ChipStripView view;

    for (auto& channel : view.channels)
    {
        channel.visible = true;
        channel.name = texts::chipDefaultName;
    }

    return view;
}

ChipStripView ChipStripView::describe (const Inputs& inputs, InstrumentNames& instruments)
{
    ChipStripView view;

    for (int i = 0; i < channelCount; ++i)
    {
        const auto& in = inputs.channels[(size_t) i];
        auto& chip = view.channels[(size_t) i];

        chip.live = in.readerState == ChannelSlotState::live;
        chip.stale = in.readerState == ChannelSlotState::stale;
        chip.inUse = in.stemLoaded || chip.live || chip.stale;
        chip.visible = chip.inUse;
        chip.analysed = in.stemAnalysed;
        chip.selected = i == inputs.selectedChannel;

        // A loaded stem is named after its file, which is what the user looks for.
        if (chip.live || chip.stale)
            chip.name = in.readerName;
        else if (in.stemLoaded && in.stemFilePath.isNotEmpty())
            chip.name = referenceBaseName (in.stemFilePath);
        else
            chip.name = in.stemName;

        if (chip.stale && chip.name.isEmpty())
            chip.name = texts::staleChannelPrefix + juce::String (i + 1);

        // The Reader's own bytes: a level that is no number counts as silence.
        if (chip.live)
            chip.levelLufs = std::isfinite (in.momentaryLufs) ? in.momentaryLufs : silentLufs;

        chip.manualInstrument = in.manualInstrument;
        chip.detectedInstrument = instruments.detectedFor (chip.name);

        // The memory's choice for the channel's name follows the slot's own.
        if (chip.name.isNotEmpty())
            instruments.remember (chip.name, chip.manualInstrument);
    }

    for (int k = 0; k < referenceCount; ++k)
    {
        const auto& in = inputs.references[(size_t) k];
        auto& chip = view.references[(size_t) k];
        chip.loaded = in.loaded;
        chip.name = in.loaded ? referenceBaseName (in.filePath) : juce::String();
        chip.detail = in.note;
    }

    return view;
}

ChipStripView::Changes ChipStripView::changesTo (const ChipStripView& next) const
{
    Changes changes;

    for (size_t i = 0; i < (size_t) channelCount; ++i)
    {
        changes.repaint[i] = drawsDifferently (channels[i], next.channels[i]);
        changes.visibility[i] = channels[i].visible != next.channels[i].visible;
        changes.visibleSetChanged = changes.visibleSetChanged || changes.visibility[i];
    }

    return changes;
}

ChipStripView ChipStripView::shownAfter (const ChipStripView& next, const Changes& changes) const
{
    auto onScreen = next;

    for (size_t i = 0; i < (size_t) channelCount; ++i)
        if (! changes.repaint[i])
            onScreen.channels[i].levelLufs = channels[i].levelLufs;

    return onScreen;
}

} // namespace tonvo::editor
