/*
 * Turns one set of inputs into the finished texts and colours of the status card. Two flags,
 * whether a slot is held in mapped memory and whether audio runs, pick the wording of status, rows
 * and footer together, so these cannot contradict each other.
 */
#include "reader/ReaderStatus.h"

#include "reader/SlotLease.h"

#include "platform/NumberText.h"

namespace tonvo::reader
{

namespace
{
    std::string withUnit (float value, const char* unit)
    {
        // The unit brings its own leading space: -14 with " LUFS" reads "-14.0 LUFS".
        return platform::NumberText::fixed ((double) value, 1) + unit;
    }

    std::string wholeNumber (int value)
    {
        return platform::NumberText::fixed ((double) value, 0);
    }
}

ReaderStatus ReaderStatus::describe (const Inputs& inputs)
{
    const bool mapped = inputs.memory != nullptr && inputs.memory->isMapped();

    // Slot 0 is a real slot, and a slot number counts for nothing while the block is unmapped.
    const bool held = mapped && inputs.slot >= 0;

    ReaderStatus card;
    card.connected = held && inputs.audioRunning;
    card.status = card.connected ? "Connected" : held ? "No audio from the host"
                                                      : "Not connected";
    card.statusTone = card.connected ? Tone::good : Tone::accent;

    Row slot { "Slot", {}, Tone::accent };

    if (card.connected)
    {
        // Slots count from 0 but are shown from 1: slot 0 reads "Sending on slot 1".
        slot = { "Slot", "Sending on slot " + wholeNumber (inputs.slot + 1), Tone::value };
    }
    else if (held)
    {
        // The slot is kept for when the host runs the Reader again; the main plug-in
        // shows the channel as lost meanwhile.
        slot.value = "Holding slot " + wholeNumber (inputs.slot + 1) + ", sending nothing";
    }
    else if (mapped)
    {
        // The same age a Reader without a slot reaps at: these slots are what it waits for.
        const int abandoned = inputs.memory->countAbandonedSlots (inputs.nowMs, SlotLease::reapThresholdMs);

        slot.value = abandoned > 0 ? wholeNumber (abandoned) + " slot(s) look abandoned. Save, close and reopen the project."
                                   : "No free slot. Close another Reader.";
    }
    else
    {
        slot.value = "Shared memory unavailable";
    }

    // Without a connection the readings give way to "n/a", so that an old value never passes for a
    // current one.
    card.rows = { {
        { "Channel", inputs.channelName, Tone::value },
        slot,
        { "Level", card.connected ? withUnit (inputs.level, " LUFS") : "n/a", Tone::value },
        { "Peak",  card.connected ? withUnit (inputs.peak, " dBFS") : "n/a", Tone::value },
    } };

    // An unmapped block and a missing slot share the last footer; only the Slot row tells them
    // apart.
    card.footer = card.connected ? "Leave this here. Your channel now appears in the Stems list of TONVO on your master bus."
                  : held         ? "The host is not running this plugin. Switch it on (or un-bypass it) to send this channel again."
                                 : "Open TONVO on your master bus, then reload this plugin.";
    return card;
}

} // namespace tonvo::reader
