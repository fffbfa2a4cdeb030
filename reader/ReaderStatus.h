#pragma once

#include "reader/ChannelSlotMemory.h"

#include <array>
#include <string>
#include <string_view>

namespace tonvo::reader
{

//==============================================================================
/** What the Reader's status card says: whether this channel reaches the main plug-in,
    on which slot, what it measures right now, and what to do when it does not. Built
    afresh for every paint from the processor's state; the card only draws it.

    Connected means the block is mapped, a slot is held and the host runs the Reader's
    audio. Without a slot the card tells a full block from one holding slots whose
    Readers stopped heartbeating; with one whose audio the host does not run (the
    plug-in switched off or bypassed), it says that nothing is sent.
*/
struct ReaderStatus
{
    /** Which of the card's colours a text is drawn in. */
    enum class Tone
    {
        value,    ///< ordinary value text
        label,    ///< labels and the footer
        accent,   ///< the title, "Not connected" and slot problems
        good      ///< "Connected"
    };

    /** One labelled row of the card. */
    struct Row
    {
        std::string_view label;
        std::string value;
        Tone tone = Tone::value;
    };

    /** The card's title. */
    static constexpr std::string_view title = "TONVO READER";

    /** What the processor shows the card. */
    struct Inputs
    {
        const ChannelSlotMemory* memory = nullptr; ///< the Reader's view of the block
        int slot = -1;                             ///< the held slot, or -1
        std::string channelName;                   ///< the channel's name
        float level = -70.0f;                      ///< loudness, LUFS
        float peak = -70.0f;                       ///< sample peak, dBFS
        double nowMs = 0.0;                        ///< the clock, for the age of other slots' heartbeats
        bool audioRunning = true;                  ///< the host ran the Reader's audio within the last 3000 ms
    };

    bool connected = false;            ///< mapped with a slot, and the audio runs
    std::string_view status;           ///< "Connected" or "Not connected"
    Tone statusTone = Tone::accent;    ///< its colour
    std::array<Row, 4> rows;           ///< Channel, Slot, Level, Peak
    std::string_view footer;           ///< what to do next

    /** The card for the given state. */
    static ReaderStatus describe (const Inputs& inputs);
};

} // namespace tonvo::reader
