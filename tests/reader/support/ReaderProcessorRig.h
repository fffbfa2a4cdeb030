#pragma once

#include "reader/plugin/ReaderAudioProcessor.h"

#include "tests/reader/support/ScratchBlock.h"
#include "tests/support/PluginTestHost.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace tonvo::test
{

//==============================================================================
/** A Reader processor on a scratch block of the case's own, built on the test's
    thread, which is the message thread; `others` is a second view of the same block
    through which the case plays the other Readers and looks at the slots. */
struct ReaderProcessorRig
{
    ReaderProcessorRig()
    {
        ensureJuceInitialised();
        others.openForWriting();
    }

    /** Makes the Reader (after the case has set up the block). */
    ReaderAudioProcessor& makeReader()
    {
        reader = std::make_unique<ReaderAudioProcessor> (blockName.get());
        return *reader;
    }

    /** Another Reader's lease on a slot, heartbeating at `heartbeatMs`. */
    void occupy (int index, std::uint64_t owner, double heartbeatMs)
    {
        others.claimSlot (index, owner);
        others.heartbeat (index, owner, heartbeatMs);
    }

    /** The owner word of a slot as the block shows it. */
    std::uint64_t ownerOf (int index) const { return others.slot (index)->owner_id.load(); }

    /** Blocks of a 997 Hz tone at -20 dBFS peak from the transport's position, which
        moves on while it plays. */
    void play (int blocks, bool playing = true, int blockSize = 512)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        reader->setPlayHead (&playHead);

        for (int b = 0; b < blocks; ++b)
        {
            playHead.set (position, playing, 48000.0);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, (float) (0.1 * std::sin (2.0 * M_PI * 997.0 * (double) (position + i) / 48000.0)));

            reader->processBlock (buffer, midi);

            if (playing)
                position += blockSize;
        }
    }

    ScratchBlockName blockName;
    reader::ChannelSlotMemory others { blockName.get() };
    ManualPlayHead playHead;
    std::int64_t position = 0;
    std::unique_ptr<ReaderAudioProcessor> reader;
};

//==============================================================================
/** Saved-state bytes in the framework's binary XML framing, made by hand: "VC2!", the
    text's length as a little-endian 32-bit number, the text, a NUL. */
inline juce::MemoryBlock framedState (std::string_view xml)
{
    const auto length = (std::uint32_t) xml.size();
    const unsigned char lengthBytes[4] = { (unsigned char) length, (unsigned char) (length >> 8),
                                           (unsigned char) (length >> 16), (unsigned char) (length >> 24) };
    juce::MemoryBlock bytes;
    bytes.append ("VC2!", 4);
    bytes.append (lengthBytes, 4);
    bytes.append (xml.data(), xml.size());
    bytes.append ("", 1);
    return bytes;
}

/** What a Reader saved: the text inside the framing, checked to be framed right;
    empty when it is not. */
inline std::string savedText (const juce::MemoryBlock& state)
{
    const auto* bytes = static_cast<const char*> (state.getData());

    if (state.getSize() < 9 || std::memcmp (bytes, "VC2!", 4) != 0 || bytes[state.getSize() - 1] != '\0')
        return {};

    std::uint32_t length = 0;

    for (int i = 3; i >= 0; --i)
        length = (length << 8) | (unsigned char) bytes[4 + i];

    if (length != state.getSize() - 9)
        return {};

    return std::string (bytes + 8, length);
}

} // namespace tonvo::test
