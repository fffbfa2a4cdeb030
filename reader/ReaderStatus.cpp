#include "reader/ReaderStatus.h"

#include "reader/SlotLease.h"

#include "platform/NumberText.h"

namespace tonvo::reader
{

namespace
{
    std::string withUnit (float value, const char* unit)
    {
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

    ReaderStatus card;
    card.connected = mapped && inputs.slot >= 0;
    card.status = card.connected ? "Connected" : "Not connected";
    card.statusTone = card.connected ? Tone::good : Tone::accent;

    Row slot { "Slot", {}, Tone::accent };

    if (card.connected)
    {
        slot = { "Slot", "Sending on slot " + wholeNumber (inputs.slot + 1), Tone::value };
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

    card.rows = { {
        { "Channel", inputs.channelName, Tone::value },
        slot,
        { "Level", card.connected ? withUnit (inputs.level, " LUFS") : "n/a", Tone::value },
        { "Peak",  card.connected ? withUnit (inputs.peak, " dBFS") : "n/a", Tone::value },
    } };

    card.footer = card.connected ? "Leave this here. Your channel now appears in the Stems list of TONVO on your master bus."
                                 : "Open TONVO on your master bus, then reload this plugin.";
    return card;
}

} // namespace tonvo::reader
