/*
 * Checks the wording, tones and number format of the Reader's status card. ReaderStatus::describe
 * builds a card from plain inputs: a view of the block, a slot index, a name, two levels and the
 * current time. The tests therefore set up a state in a scratch block, or pass an unmapped view,
 * and compare the resulting texts. When several things are wrong at once, a missing block is
 * reported first, then a missing slot, then stopped audio.
 */
#include "reader/ReaderStatus.h"

#include "tests/reader/support/ScratchBlock.h"

#include <gtest/gtest.h>

using tonvo::reader::ChannelSlotMemory;

using tonvo::reader::ReaderStatus;
using Tone = ReaderStatus::Tone;

namespace
{
    // Time is an input here, so no clock is needed. The value is large enough that subtracting
    // 11000 ms still leaves a heartbeat above 0, which would mean never stamped.
    constexpr double now = 100000.0;

    const char* const connectedFooter = "Leave this here. Your channel now appears in the Stems list of TONVO on your master bus.";
    const char* const unconnectedFooter = "Open TONVO on your master bus, then reload this plugin.";

    class StatusCard : public testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (memory.openForWriting()); }

        // A null `view` stands for the fixture's own mapped block and is never handed on to
        // describe().
        ReaderStatus describe (int slot, float level = -14.25f, float peak = -3.04f, const ChannelSlotMemory* view = nullptr)
        {
            return ReaderStatus::describe ({ view != nullptr ? view : &memory, slot, "Kick In", level, peak, now });
        }

        void occupy (int index, std::uint64_t owner, double heartbeatMs)
        {
            ASSERT_TRUE (memory.claimSlot (index, owner));

            // A heartbeat of 0 leaves the slot claimed but never stamped, a state the abandoned
            // count has to treat separately.
            if (heartbeatMs > 0)
            {
                ASSERT_TRUE (memory.heartbeat (index, owner, heartbeatMs));
            }
        }

        tonvo::test::ScratchBlockName name;
        ChannelSlotMemory memory { name.get() };
    };
}

TEST_F (StatusCard, TheCardsTextsForEachState)
{
    // Carries the name of a block that exists but is never opened, so the card must go by the
    // mapping and not by the name.
    ChannelSlotMemory unmapped { name.get() };

    // Two Readers silent for 11 s, one for 9 s, one claimed but never heartbeated.
    tonvo::test::ScratchBlockName otherName;
    // A block of its own keeps these owners out of the rows that use `memory`, where nothing may
    // look abandoned.
    ChannelSlotMemory abandoned { otherName.get() };
    ASSERT_TRUE (abandoned.openForWriting());

    // Against the 10 s limit, slots 3 and 9 at 11000 ms count, slot 12 at 9000 ms does not, and
    // slot 20 has no heartbeat to age. That gives the 2 in the expected text.
    for (const auto& [index, heartbeat] : { std::pair { 3, now - 11000.0 }, { 9, now - 11000.0 }, { 12, now - 9000.0 }, { 20, 0.0 } })
    {
        ASSERT_TRUE (abandoned.claimSlot (index, 0xD00D + (std::uint64_t) index));

        if (heartbeat > 0)
        {
            ASSERT_TRUE (abandoned.heartbeat (index, 0xD00D + (std::uint64_t) index, heartbeat));
        }
    }

    // No slot in `memory` is claimed, yet index 7 reads as connected and -1 as no free slot: the
    // card trusts the index it is given and does not count free slots itself. Slot numbers are
    // shown from 1, so index 7 becomes slot 8. In the last row the unmapped block outweighs the
    // slot index 3.
    const struct
    {
        const char* what;
        const ChannelSlotMemory* view;
        int slot;
        const char* status;
        Tone statusTone;
        const char* slotText;
        Tone slotTone;
        const char* level;
        const char* peak;
        const char* footer;
    } cases[] = {
        { "slot 7 held",       &memory,     7, "Connected",     Tone::good,   "Sending on slot 8", Tone::value,
          "-14.2 LUFS", "-3.0 dBFS", connectedFooter },
        { "two abandoned",     &abandoned, -1, "Not connected", Tone::accent, "2 slot(s) look abandoned. Save, close and reopen the project.", Tone::accent,
          "n/a", "n/a", unconnectedFooter },
        { "no free slot",      &memory,    -1, "Not connected", Tone::accent, "No free slot. Close another Reader.", Tone::accent,
          "n/a", "n/a", unconnectedFooter },
        { "no block",          &unmapped,  -1, "Not connected", Tone::accent, "Shared memory unavailable", Tone::accent,
          "n/a", "n/a", unconnectedFooter },
        { "no block, a slot",  &unmapped,   3, "Not connected", Tone::accent, "Shared memory unavailable", Tone::accent,
          "n/a", "n/a", unconnectedFooter },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every row gets the same real levels, so "n/a" comes from the state and not from missing
        // numbers.
        const auto card = describe (c.slot, -14.25f, -3.04f, c.view);

        EXPECT_EQ (card.status, c.status);
        EXPECT_EQ (card.statusTone, c.statusTone);
        EXPECT_EQ (card.rows[0].label, "Channel");
        EXPECT_EQ (card.rows[0].value, "Kick In");
        EXPECT_EQ (card.rows[0].tone, Tone::value);
        EXPECT_EQ (card.rows[1].label, "Slot");
        EXPECT_EQ (card.rows[1].value, c.slotText);
        EXPECT_EQ (card.rows[1].tone, c.slotTone);
        EXPECT_EQ (card.rows[2].label, "Level");
        EXPECT_EQ (card.rows[2].value, c.level);
        EXPECT_EQ (card.rows[3].label, "Peak");
        EXPECT_EQ (card.rows[3].value, c.peak);
        EXPECT_EQ (card.footer, c.footer);
    }

    EXPECT_EQ (ReaderStatus::title, "TONVO READER");
}

TEST_F (StatusCard, AHeldSlotWhoseAudioTheHostStoppedSendsNothing)
{
    ReaderStatus::Inputs inputs { &memory, 7, "Kick In", -14.25f, -3.04f, now };
    // The slot stays held, so this flag alone turns the card from connected to not sending.
    inputs.audioRunning = false;
    const auto card = ReaderStatus::describe (inputs);

    EXPECT_FALSE (card.connected);
    EXPECT_EQ (card.status, "No audio from the host");
    EXPECT_EQ (card.statusTone, Tone::accent);
    EXPECT_EQ (card.rows[0].value, "Kick In");
    EXPECT_EQ (card.rows[1].value, "Holding slot 8, sending nothing");
    EXPECT_EQ (card.rows[1].tone, Tone::accent);
    EXPECT_EQ (card.rows[2].value, "n/a");
    EXPECT_EQ (card.rows[3].value, "n/a");
    EXPECT_EQ (card.footer, "The host is not running this plugin. Switch it on (or un-bypass it) to send this channel again.");

    // Without a slot or a block, what is missing there comes first.
    inputs.slot = -1;
    // audioRunning is still false here, but the missing slot decides both the row and the status.
    EXPECT_EQ (ReaderStatus::describe (inputs).rows[1].value, "No free slot. Close another Reader.");
    EXPECT_EQ (ReaderStatus::describe (inputs).status, "Not connected");
}

TEST_F (StatusCard, LevelsShowOneDecimal)
{
    // -14.25 is exact in binary, so it is a true tie and goes to the even digit 2; -14.26 lies
    // past the tie and rounds to -14.3.
    const struct { float level; const char* text; } cases[] = {
        { -14.25f, "-14.2 LUFS" }, // exactly halfway in binary: ties to even
        { -14.26f, "-14.3 LUFS" },
        { -70.0f,  "-70.0 LUFS" }, // before any measurement
        { 0.04f,   "0.0 LUFS" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (0, c.level).rows[2].value, c.text) << c.level;

    // The peak row rounds the same way: -0.96 becomes -1.0, keeping its decimal.
    EXPECT_EQ (describe (0, -20.0f, -0.96f).rows[3].value, "-1.0 dBFS");
}

TEST_F (StatusCard, OnlySlotsSilentForMoreThanTenSecondsLookAbandoned)
{
    occupy (0, 0xA1, now - 10000.0); // exactly 10 s: not yet
    occupy (1, 0xA2, 0.0);           // never heartbeated
    // Read as a plain timestamp, the 0 in slot 1 would be 100000 ms old and count as abandoned, so
    // it must be left out.
    EXPECT_EQ (describe (-1).rows[1].value, "No free slot. Close another Reader.");

    // One millisecond past the limit is enough, and the two slots claimed above still do not
    // count.
    occupy (2, 0xA3, now - 10001.0);
    EXPECT_EQ (describe (-1).rows[1].value, "1 slot(s) look abandoned. Save, close and reopen the project.");
}
