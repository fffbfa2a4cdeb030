#pragma once

#include "processor/ReaderLink.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tonvo::editor
{

//==============================================================================
/**
    What the window's chips show: for each of the 32 channel chips whether it is on
    screen, its state, name, loudness and instruments, and for each of the 3 reference
    chips its file's base name and note; and, from one view to the next, which channel
    chips must be painted again and whether the set of chips on screen changed.

    Built afresh on every refresh tick from what the tick reads of the processor (the
    Inputs); the chips only paint what it says. Plain data: it needs no window and no
    component, so it is tested headless.
*/
struct ChipStripView
{
    static constexpr int channelCount = 32;
    static constexpr int referenceCount = 3;

    //==============================================================================
    /** What the tick reads of one channel slot. */
    struct ChannelInputs
    {
        processor::ChannelSlotState readerState = processor::ChannelSlotState::gone; ///< the Reader slot's state
        juce::String readerName;                 ///< the Reader's channel name (read while live or stale)
        float momentaryLufs = -70.0f;            ///< the live Reader's momentary loudness, as published
        bool stemLoaded = false;                 ///< a stem file is decoded into the slot
        bool stemAnalysed = false;               ///< its analysis is there
        juce::String stemName;                   ///< the stem slot's display name
        juce::String stemFilePath;               ///< the file loaded into the stem slot; empty: none
        juce::String manualInstrument;           ///< the slot's chosen instrument; empty: automatic
    };

    /** What the tick reads of one reference slot. */
    struct ReferenceInputs
    {
        bool loaded = false;       ///< a reference file is loaded
        juce::String filePath;     ///< its path
        juce::String note;         ///< the user's note on it
    };

    /** Everything one tick reads. */
    struct Inputs
    {
        std::array<ChannelInputs, channelCount> channels;
        std::array<ReferenceInputs, referenceCount> references;
        int selectedChannel = -1;  ///< the window's selected channel; -1 none
    };

    /** The per-name instrument memory the chips read and keep in step with the slots
        (the process-wide tolerance store in the window; a table of its own in a test). */
    class InstrumentNames
    {
    public:
        virtual ~InstrumentNames() = default;
        /** The instrument found for a channel name; empty when none. */
        virtual juce::String detectedFor (const juce::String& channelName) = 0;
        /** Keeps the memory's choice for the name equal to the slot's; an empty choice
            erases it. */
        virtual void remember (const juce::String& channelName, const juce::String& manualInstrument) = 0;
    };

    //==============================================================================
    /** What one channel chip shows. */
    struct Channel
    {
        bool visible = false;               ///< the chip is on screen
        bool inUse = false;                 ///< a stem file, or a live or stale Reader, holds the slot
        bool analysed = false;              ///< the slot's stem file is analysed
        bool selected = false;              ///< the window's selected channel
        juce::String name;                  ///< the Reader's name, "Ch n" for a stale one without, or the stem file's base name
        bool live = false;                  ///< the Reader's heartbeat is fresh
        bool stale = false;                 ///< the Reader went quiet
        juce::String manualInstrument;      ///< the user's instrument id; empty: automatic
        juce::String detectedInstrument;    ///< the id found for the name
        float levelLufs = -70.0f;           ///< a live channel's loudness; -70 otherwise or when it is no number
    };

    /** What one reference chip shows. */
    struct Reference
    {
        bool loaded = false;       ///< the slot holds a reference
        juce::String name;         ///< its file's base name; empty when not loaded
        juce::String detail;       ///< the reference's note (not drawn; a change repaints)
    };

    /** What differs from one view to the next. */
    struct Changes
    {
        std::array<bool, channelCount> repaint {};      ///< the channel chip must be painted again
        std::array<bool, channelCount> visibility {};   ///< the channel chip shows or hides
        bool visibleSetChanged = false;                 ///< some chip shows or hides: the column is laid out again
    };

    std::array<Channel, channelCount> channels;
    std::array<Reference, referenceCount> references;

    //==============================================================================
    /** The chips as the window builds them: named "Stem" and unused, every channel chip
        on screen until the first refresh hides the unused ones. */
    static ChipStripView asBuilt();

    /** The view for one tick's inputs. Channels are described in slot order, and for
        each the instrument found for its name is asked before the slot's choice is
        remembered for that name, so a name two slots share is found as the earlier
        slot left it. */
    static ChipStripView describe (const Inputs& inputs, InstrumentNames& instruments);

    /** What changes when `next` replaces this view: a channel chip is painted again
        when any field it draws differs (strings by content, the level only by more
        than 0.1 LU), and shows or hides when its visibility differs. */
    Changes changesTo (const ChipStripView& next) const;

    /** The view on screen once `next` replaced this one with `changes`: `next`, except
        that a channel chip that is not painted again keeps the level it shows. The next
        tick compares with that level, so one that creeps by less than 0.1 LU a tick is
        painted again as soon as it has moved more than 0.1 LU from the one on screen. */
    ChipStripView shownAfter (const ChipStripView& next, const Changes& changes) const;
};

} // namespace tonvo::editor
