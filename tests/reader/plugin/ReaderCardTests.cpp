#include "reader/ReaderStatus.h"

#include "tests/reader/support/ReaderProcessorRig.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

using tonvo::reader::ReaderStatus;
using Tone = ReaderStatus::Tone;

namespace
{
/** What the Reader's card says now: the processor's state as the window reads it. */
struct ReaderCard : testing::Test
{
    ReaderStatus card() const { return ReaderStatus::describe (rig.reader->statusInputs()); }

    std::string level() const { return card().rows[2].value; }
    std::string peak() const { return card().rows[3].value; }

    /** The 500 ms timer `ticks` times, no block in between (its heartbeat runs). */
    void timerOnly (int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            clock.advanceMs (500.0);
            rig.reader->timerCallback();
        }
    }

    tonvo::test::FakeClock clock { 100000.0 };
    tonvo::test::ReaderProcessorRig rig;
};

const char* const sendingFooter = "Leave this here. Your channel now appears in the Stems list of TONVO on your master bus.";
const char* const notRunFooter = "The host is not running this plugin. Switch it on (or un-bypass it) to send this channel again.";
}

TEST_F (ReaderCard, WithTheTransportStoppedItShowsNoMeasurementNotTheFloor)
{
    auto& reader = rig.makeReader();
    reader.prepareToPlay (48000.0, 512);
    rig.play (20, false);

    EXPECT_EQ (card().status, "Connected");
    EXPECT_EQ (level(), "-70.0 LUFS") << "nothing measured yet, not the engine's -120 floor";
    EXPECT_EQ (peak(), "-70.0 dBFS");

    // Played: the 997 Hz sine at -20 dBFS in both channels; stopped again, the reading stays.
    rig.play (200);
    EXPECT_EQ (level(), "-20.0 LUFS");
    EXPECT_EQ (peak(), "-20.0 dBFS");
    rig.play (20, false);
    EXPECT_EQ (level(), "-20.0 LUFS");

    // The host prepares again while stopped: a new take with nothing measured.
    reader.prepareToPlay (48000.0, 512);
    rig.play (5, false);
    EXPECT_EQ (level(), "-70.0 LUFS");
    EXPECT_EQ (peak(), "-70.0 dBFS");
}

TEST_F (ReaderCard, DigitalSilenceIsBelowAnyLoudness)
{
    auto& reader = rig.makeReader();
    reader.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    reader.setPlayHead (&rig.playHead);

    for (int b = 0; b < 200; ++b)
    {
        rig.playHead.set (512 * b, true, 48000.0);
        reader.processBlock (silence, midi);
    }

    EXPECT_EQ (level(), "-70.0 LUFS");
    EXPECT_EQ (peak(), "-70.0 dBFS");
}

TEST_F (ReaderCard, AReaderItsHostStoppedRunningSaysSoWhileItKeepsItsSlot)
{
    auto& reader = rig.makeReader();
    reader.prepareToPlay (48000.0, 512);
    rig.play (100);

    auto shown = card();
    ASSERT_EQ (shown.status, "Connected");
    EXPECT_EQ (shown.rows[1].value, "Sending on slot 1");
    EXPECT_EQ (shown.footer, sendingFooter);

    // Switched off in the host while playing: no more blocks, the timer still beats.
    for (int tick = 1; tick <= 32; ++tick)
    {
        timerOnly (1);
        const bool running = tick * 500 <= 3000;
        EXPECT_EQ (card().status, running ? "Connected" : "No audio from the host") << tick;
        EXPECT_EQ (rig.others.slot (0)->heartbeat_ms.load(), (std::uint64_t) clock.nowMs()) << "the lease holds";
    }

    shown = card();
    EXPECT_FALSE (shown.connected);
    EXPECT_EQ (shown.statusTone, Tone::accent);
    EXPECT_EQ (shown.rows[1].value, "Holding slot 1, sending nothing");
    EXPECT_EQ (shown.rows[1].tone, Tone::accent);
    EXPECT_EQ (shown.rows[2].value, "n/a") << "its last level is not current";
    EXPECT_EQ (shown.rows[3].value, "n/a");
    EXPECT_EQ (shown.footer, notRunFooter);
    EXPECT_EQ (reader.getSlot(), 0);

    // Switched on again: the first block sends, and the card says so at once.
    rig.play (1);
    EXPECT_EQ (card().status, "Connected");
}

TEST_F (ReaderCard, AReaderTheHostNeverRanSendsNothing)
{
    rig.makeReader();
    EXPECT_EQ (card().status, "No audio from the host");
    EXPECT_EQ (card().rows[1].value, "Holding slot 1, sending nothing");
}
