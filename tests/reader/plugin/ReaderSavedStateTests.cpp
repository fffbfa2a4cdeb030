/*
 * Checks what a Reader writes into a host project and what it takes back from one. States are
 * either captured from a Reader or framed by hand, handed to setStateInformation, and judged by
 * the slot lease in the shared block, the channel name and sometimes the name published by the
 * next block. Slot and name are restored separately, so one can be taken while the other stays.
 * The name applies at once on any calling thread, but a slot move happens on the message thread.
 * States that cannot be parsed must leave both as they were.
 */
#include "tests/reader/support/ReaderProcessorRig.h"
#include "tests/support/TestSandbox.h"

#include "reader/SlotName.h"

#include <gtest/gtest.h>

#include <chrono>

#include <thread>

using tonvo::reader::ChannelSlotBlock;

using tonvo::test::framedState;
using tonvo::test::savedText;

namespace
{
    // Owner id of a foreign lease. Tests that need several foreign owners add an offset to keep
    // the ids distinct.
    constexpr std::uint64_t otherReader = 0x0B0B;

    class ReaderState : public testing::Test
    {
    protected:
        juce::MemoryBlock saved (ReaderAudioProcessor& reader)
        {
            juce::MemoryBlock state;
            reader.getStateInformation (state);
            return state;
        }

        void restore (ReaderAudioProcessor& reader, const juce::MemoryBlock& state)
        {
            reader.setStateInformation (state.getData(), (int) state.getSize());
        }

        /** The name the slot carries after one published block. */
        std::string publishedName (int slot)
        {
            // The name reaches the slot with a block, not with the call that set it, so one block
            // has to run before the slot is read.
            rig.play (1);
            return std::string (tonvo::reader::readCurrentName (*rig.others.slot (slot)).view());
        }

        // Declared before the rig, so it is constructed first and outlives it: a Reader is
        // created, ticked and destroyed under the fake time.
        tonvo::test::FakeClock clock { 50000.0 };
        tonvo::test::ReaderProcessorRig rig;
    };
}

//==============================================================================
TEST_F (ReaderState, ANewReaderClaimsTheFirstFreeSlotAndIsNamedAfterItsChip)
{
    // Indices 0 and 1 are leased with fresh heartbeats, which leaves index 2 as the first free
    // slot. Names count from one, hence "Channel 3".
    rig.occupy (0, otherReader, clock.nowMs());
    rig.occupy (1, otherReader + 1, clock.nowMs());
    auto& reader = rig.makeReader();

    EXPECT_EQ (reader.getSlot(), 2);
    EXPECT_EQ (rig.ownerOf (2), reader.getOwnerId());
    EXPECT_EQ (reader.getChannelName(), "Channel 3");
    EXPECT_EQ (reader.getName(), "TONVO Reader");
    EXPECT_TRUE (reader.hasEditor());
    EXPECT_FALSE (reader.acceptsMidi());
    EXPECT_FALSE (reader.producesMidi());
    EXPECT_EQ (reader.getTailLengthSeconds(), 0.0);
}

TEST_F (ReaderState, SavesItsSlotAndNameInTheBinaryXmlFraming)
{
    auto& reader = rig.makeReader();
    // The ampersand and the quotes must be escaped in the XML. The test parses the saved text
    // again and compares the value, so it does not depend on how they are escaped.
    reader.setChannelName ("Kick & \"Snare\"");

    const auto text = savedText (saved (reader));
    ASSERT_FALSE (text.empty()) << "not in the framing";

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_NE (xml, nullptr) << text;
    EXPECT_TRUE (xml->hasTagName ("TONVOReaderState"));
    // Both the count and the order are fixed here: slot first, then name, and nothing else.
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "slot");
    EXPECT_EQ (xml->getAttributeValue (0), "0");
    EXPECT_EQ (xml->getAttributeName (1), "name");
    EXPECT_EQ (xml->getAttributeValue (1), "Kick & \"Snare\"");
}

TEST_F (ReaderState, AReaderWithoutASlotSavesMinusOne)
{
    // Every slot gets its own live owner, so the new Reader finds nothing to claim. It still has a
    // name to save, "Channel 1".
    for (int i = 0; i < ChannelSlotBlock::slotCount; ++i)
        rig.occupy (i, otherReader + (std::uint64_t) i, clock.nowMs());

    auto& reader = rig.makeReader();
    ASSERT_EQ (reader.getSlot(), -1);

    const auto xml = juce::parseXML (juce::String (savedText (saved (reader))));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("slot"), "-1");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Channel 1");
}

//==============================================================================
TEST_F (ReaderState, AReopenedProjectPutsTheChannelBackOnItsSlot)
{
    auto& reader = rig.makeReader();
    ASSERT_EQ (reader.getSlot(), 0);
    reader.prepareToPlay (48000.0, 512);

    restore (reader, framedState (R"(<TONVOReaderState slot="4" name="Kick"/>)"));

    EXPECT_EQ (reader.getSlot(), 4);
    EXPECT_EQ (rig.ownerOf (4), reader.getOwnerId());
    EXPECT_EQ (rig.ownerOf (0), 0u) << "the slot claimed at construction is given back";
    EXPECT_EQ (reader.getChannelName(), "Kick");

    // Plays a block first, so the source id checked next is read after the audio side has met the
    // new slot.
    EXPECT_EQ (publishedName (4), "Kick");
    EXPECT_EQ (reader.getPublication().engine().liveSnapshot().identity.sourceId, "reader-slot-4")
        << "the take restarts under the new slot";

    const auto xml = juce::parseXML (juce::String (savedText (saved (reader))));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("slot"), "4");
    EXPECT_EQ (xml->getStringAttribute ("name"), "Kick");
}

TEST_F (ReaderState, ARestoreOnAHostThreadMovesOnTheMessageThread)
{
    auto& reader = rig.makeReader();
    ASSERT_EQ (reader.getSlot(), 0);

    // A Linux host restores on a thread of its own.
    const auto state = framedState (R"(<TONVOReaderState slot="4" name="Kick"/>)");
    std::thread host ([&] { restore (reader, state); });
    // Joining first means the restore has returned before the checks, so the slot still being 0
    // shows that the move was left pending and not that the thread was slow.
    host.join();

    EXPECT_EQ (reader.getChannelName(), "Kick") << "the name needs no message thread";
    EXPECT_EQ (reader.getSlot(), 0) << "the move waits for the message thread";

    EXPECT_TRUE (tonvo::test::pumpMessagesUntil ([&] { return reader.getSlot() == 4; }));
    EXPECT_EQ (rig.ownerOf (4), reader.getOwnerId());
    EXPECT_EQ (rig.ownerOf (0), 0u);
}

TEST_F (ReaderState, AMovePostedForAReaderThatIsGoneDoesNothing)
{
    auto& reader = rig.makeReader();
    const auto state = framedState (R"(<TONVOReaderState slot="4" name="Kick"/>)");
    std::thread host ([&] { restore (reader, state); });
    host.join();

    // The Reader goes while its move is still queued. Pumping then delivers the message, which
    // must neither touch the dead object nor claim slot 4; slot 0 was given back by the
    // destructor.
    rig.reader.reset();
    tonvo::test::pumpMessages (20);

    EXPECT_EQ (rig.ownerOf (4), 0u);
    EXPECT_EQ (rig.ownerOf (0), 0u);
}

TEST_F (ReaderState, ASavedSlotOwnedByAnotherReaderKeepsTheCurrentSlot)
{
    // The other lease has a fresh heartbeat, so slot 4 cannot be claimed. The Reader must not give
    // up slot 0 before the new claim has succeeded, or it would end with none; the name is
    // restored all the same.
    rig.occupy (4, otherReader, clock.nowMs());
    auto& reader = rig.makeReader();
    ASSERT_EQ (reader.getSlot(), 0);

    restore (reader, framedState (R"(<TONVOReaderState slot="4" name="Kick"/>)"));

    EXPECT_EQ (reader.getSlot(), 0);
    EXPECT_EQ (rig.ownerOf (4), otherReader);
    EXPECT_EQ (reader.getChannelName(), "Kick");
}

TEST_F (ReaderState, TheHostsTrackNameWinsOverTheSavedName)
{
    auto& reader = rig.makeReader();
    reader.updateTrackProperties ({ "Kick In", juce::Colours::red });
    EXPECT_TRUE (reader.isNameFromHost());

    // Only the name is overruled by the host: the saved slot is still taken.
    restore (reader, framedState (R"(<TONVOReaderState slot="4" name="Kick"/>)"));

    EXPECT_EQ (reader.getSlot(), 4);
    EXPECT_EQ (reader.getChannelName(), "Kick In");

    // A later claim does not rename the channel either: the lease is lost at one
    // tick and a free slot claimed at the next.
    rig.others.releaseSlot (4, reader.getOwnerId());
    reader.timerCallback();
    reader.timerCallback();
    EXPECT_EQ (reader.getSlot(), 0);
    EXPECT_EQ (reader.getChannelName(), "Kick In");

    // An empty track name says nothing.
    reader.updateTrackProperties ({});
    EXPECT_EQ (reader.getChannelName(), "Kick In");
}

TEST_F (ReaderState, StateOfAnotherFormatChangesNothing)
{
    auto& reader = rig.makeReader();
    reader.setChannelName ("Bass");

    // Magic, a stated length and the text, as the bytes of a saved state.
    auto framed = [] (std::string_view magic, std::uint32_t length, std::string_view text)
    {
        std::string bytes (magic);

        // The length is stored low byte first: 100000 is 0x000186A0 and becomes A0 86 01 00. The
        // closing zero added below is not part of the stated length.
        for (int i = 0; i < 4; ++i)
            bytes += (char) (length >> (8 * i));

        return bytes.append (text).append (1, '\0');
    };

    const std::string_view xml = R"(<TONVOReaderState slot="4" name="Kick"/>)";
    const std::string_view otherRoot = R"(<TONVOState slot="4" name="Kick"/>)";

    // Each case breaks one thing about an otherwise usable state. A stated length of 12, for
    // instance, leaves just "<TONVOReader", and 16 is the full size of "slot=4 name=Kick". The
    // cases share one Reader, so a state that slipped through would also show in the cases after
    // it.
    const struct { const char* what; std::string bytes; } cases[] = {
        { "empty",                 "" },
        { "header only",           "VC2!" + std::string (4, '\x05') },
        { "another magic",         framed ("XC2!", (std::uint32_t) xml.size(), xml) },
        { "zero length",           framed ("VC2!", 0, xml) },
        { "length above 2^31",     framed ("VC2!", 0x80000001u, xml) },
        { "other root element",    framed ("VC2!", (std::uint32_t) otherRoot.size(), otherRoot) },
        { "cut-off XML",           framed ("VC2!", 12, xml) },
        { "not XML",               framed ("VC2!", 16, "slot=4 name=Kick") },
        { "XML without framing",   std::string (xml) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        reader.setStateInformation (c.bytes.data(), (int) c.bytes.size());

        EXPECT_EQ (reader.getSlot(), 0);
        EXPECT_EQ (reader.getChannelName(), "Bass");
    }

    // A null pointer with a nonzero size must be ignored, not read.
    reader.setStateInformation (nullptr, 100);
    EXPECT_EQ (reader.getChannelName(), "Bass");

    // A stated length beyond the bytes reads only the bytes there are.
    const auto longer = framed ("VC2!", 100000, xml);
    // This state is accepted and changes both slot and name, so it has to come after the cases
    // that expect slot 0 and "Bass".
    reader.setStateInformation (longer.data(), (int) longer.size());
    EXPECT_EQ (reader.getSlot(), 4);
    EXPECT_EQ (reader.getChannelName(), "Kick");
}

TEST_F (ReaderState, DamagedStatesFoundByFuzzingChangeNothingAndReturnAtOnce)
{
    auto& reader = rig.makeReader();
    reader.setChannelName ("Bass");

    // The sizes are passed explicitly because the headers contain zero bytes, at which a plain
    // string literal would end. In the first case 16 is 8 header bytes plus 8 of text; in the
    // second 53 is 8 plus 44 (0x2c) plus the closing zero. Writing "?\?>" keeps the characters
    // from forming a trigraph. When a literal is edited, its length bytes and its size must both
    // follow.
    const struct { const char* what; std::string bytes; } cases[] = {
        // 16 bytes, no terminating zero: the framework's parser loops for ever on "<?".
        { "a processing instruction inside an element", std::string ("VC2!\x08\x00\x00\x00<a><?\?>\"", 16) },
        { "the same inside our element",                std::string ("VC2!\x2c\x00\x00\x00<TONVOReaderState slot=\"4\" name=\"Kick\"><?\?>\"\x00", 53) },
        // A lead byte where the text ends: read past the end of the copy before.
        { "a cut UTF-8 sequence at the end",            std::string ("VC2!\x0f\x00\x00\x00<a name=\"Kick\xf0\x9f", 23) },
        { "a cut sequence inside our element",          std::string ("VC2!\x1a\x00\x00\x00<TONVOReaderState name=\"\xe2\x82", 34) },
        { "an entity of a document type",               std::string ("VC2!\x3f\x00\x00\x00<!DOCTYPE a [<!ENTITY k \"Kick\">]><TONVOReaderState name=\"&k;\"/>\x00", 72) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto start = std::chrono::steady_clock::now();
        reader.setStateInformation (c.bytes.data(), (int) c.bytes.size());
        // The bound catches a slow parse; one that never returned would hang the test here instead
        // of failing it.
        EXPECT_LT ((std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count()), 100.0);

        EXPECT_EQ (reader.getSlot(), 0);
        EXPECT_EQ (reader.getChannelName(), "Bass");
    }
}

TEST_F (ReaderState, AStatePaddedWithThousandsOfAttributesChangesNothingAndReturnsAtOnce)
{
    // No guard counted the attributes on this path: 20,000 took 4.0 s under the address
    // sanitizer in the framework's pool of attribute names.
    auto& reader = rig.makeReader();
    reader.setChannelName ("Bass");

    for (const int padding : { 20'000, 60'000 })
    {
        // Both quote characters are legal around an attribute value, so the guard has to hold for
        // either.
        for (const char quote : { '"', '\'' })
        {
            SCOPED_TRACE (std::to_string (padding) + " quoted with " + quote);
            std::string xml = "<TONVOReaderState";

            for (int i = 0; i < padding; ++i)
                xml += " pad" + std::to_string (i) + "=" + quote + "0" + quote;

            // The real attributes come last, behind all the padding. The state is well-formed, so
            // only its bulk can be the reason for leaving slot 0 and "Bass" alone.
            xml += " slot=\"4\" name=\"Kick\"/>";
            const auto state = framedState (xml);

            const auto start = std::chrono::steady_clock::now();
            restore (reader, state);
            const auto elapsed = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            EXPECT_LT (elapsed, 1000.0) << "a generous guard: the parse took seconds";

            EXPECT_EQ (reader.getSlot(), 0);
            EXPECT_EQ (reader.getChannelName(), "Bass");
        }
    }

    // Two saved attributes and a few thousand more still restore: the limit is far
    // above what any writer of this state appends.
    std::string xml = "<TONVOReaderState";

    for (int i = 0; i < 4000; ++i)
        xml += " pad" + std::to_string (i) + "='0'";

    // 4,001 attributes restore the name while 20,002 were refused, so the limit lies between those
    // sizes. No slot is given here, and only the name is checked.
    restore (reader, framedState (xml + " name='Kick'/>"));
    EXPECT_EQ (reader.getChannelName(), "Kick");
}

TEST_F (ReaderState, OnlySavedSlotsOfTheBlockAreMovedTo)
{
    // The Reader holds slot 1, slot 0 is free.
    rig.occupy (0, otherReader, clock.nowMs());
    auto& reader = rig.makeReader();
    ASSERT_EQ (reader.getSlot(), 1);
    // Freed after the Reader settled on slot 1, so that a saved slot reading as 0 can really be
    // moved to.
    rig.others.releaseSlot (0, otherReader);

    // The rows run in order on one Reader, and each expected slot builds on the row before. The
    // first five leave it on slot 1: 32 and -1 are outside the block, two numbers are too large
    // for an int, and one row has no slot. On slot 3 an empty name becomes "Channel", while a
    // missing one gives "Channel 1" and not a name made from the slot.
    const struct { const char* xml; int slot; const char* name; } cases[] = {
        { R"(<TONVOReaderState slot="32" name="A"/>)",                       1, "A" },
        { R"(<TONVOReaderState slot="-1" name="B"/>)",                       1, "B" },
        { R"(<TONVOReaderState slot="99999999999" name="C"/>)",              1, "C" },
        { R"(<TONVOReaderState slot="99999999999999999999999" name="D"/>)",  1, "D" },
        { R"(<TONVOReaderState name="E"/>)",                                 1, "E" },
        { R"(<TONVOReaderState slot="3" name=""/>)",                         3, "Channel" },
        { R"(<TONVOReaderState slot="3"/>)",                                 3, "Channel 1" },
        { R"(<TONVOReaderState slot="seven" name="F"/>)",                    0, "F" }, // not a number reads as 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        restore (reader, framedState (c.xml));

        EXPECT_EQ (reader.getSlot(), c.slot);
        EXPECT_EQ (reader.getChannelName(), c.name);
    }

    // The last row moved the Reader to slot 0, so the slots it passed through must have no owner
    // left.
    EXPECT_EQ (rig.ownerOf (1), 0u);
    EXPECT_EQ (rig.ownerOf (3), 0u);
}

//==============================================================================
TEST_F (ReaderState, NamesAreCutToWholeCharactersThatFitTheSlot)
{
    auto& reader = rig.makeReader();
    reader.prepareToPlay (48000.0, 512);

    std::string umlauts; // 100 characters, 200 bytes

    for (int i = 0; i < 100; ++i)
        umlauts += "\xC3\xBC";

    // A name may take 63 bytes. 100 ASCII characters are cut to 63, but with two-byte characters
    // the 63rd byte would be half of the 32nd character, so 31 whole ones remain, 62 bytes.
    const struct { const char* what; std::string in; std::string out; } cases[] = {
        { "empty becomes Channel",     "",                   "Channel" },
        { "100 ASCII characters",      std::string (100, 'k'), std::string (63, 'k') },
        { "100 two-byte characters",   umlauts,              umlauts.substr (0, 62) },
        { "plain",                     "Overheads",          "Overheads" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        reader.setChannelName (juce::String::fromUTF8 (c.in.data(), (int) c.in.size()));

        // The cut must be the same in all three places: what the Reader reports, what the slot
        // publishes and what the project saves.
        EXPECT_EQ (reader.getChannelName().toStdString(), c.out);
        EXPECT_EQ (publishedName (0), c.out);

        const auto xml = juce::parseXML (juce::String::fromUTF8 (savedText (saved (reader)).c_str()));
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("name").toStdString(), c.out) << "saved as shown";
    }

    // A track name is cut the same way.
    reader.updateTrackProperties ({ juce::String::fromUTF8 (umlauts.data(), (int) umlauts.size()), {} });
    EXPECT_EQ (reader.getChannelName().toStdString(), umlauts.substr (0, 62));
}
