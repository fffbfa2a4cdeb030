// The state saved with the project: what is written (read back with the framework's
// own reader), what a restore gives back, and the reload of the saved files.

#include "processor/SavedState.h"

#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/SavedAnalysisFields.h"
#include "tests/processor/SlotAudio.h"
#include "tests/processor/PostedMessages.h"
#include "tests/processor/ProcessorTestAccess.h"
#include "tests/processor/ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <new>
#include <utility>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::ReferenceSlot;
using tonvo::processor::StemSlot;

using tonvo::processor::SessionRecord;
using tonvo::test::AudioFileFixtures;
using tonvo::test::ProcessorRig;
using tonvo::test::ProcessorTestAccess;
using tonvo::test::recognisableAnalysis;
using tonvo::test::savedFields;

namespace
{
    // The character the state puts between the entries of a list, here so that tests can spell out
    // the stored text.
    const juce::String unitSeparator = juce::String::charToString (0x1f);

    juce::MemoryBlock save (TonvoAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** The saved element as the framework's own reader sees it. */
    std::unique_ptr<juce::XmlElement> savedElement (TonvoAudioProcessor& processor)
    {
        const auto block = save (processor);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    // Keyed by name, so two states can be compared without regard to the order in which their
    // attributes were written.
    std::map<juce::String, juce::String> attributesOf (const juce::XmlElement& xml)
    {
        std::map<juce::String, juce::String> attributes;

        for (int i = 0; i < xml.getNumAttributes(); ++i)
            attributes[xml.getAttributeName (i)] = xml.getAttributeValue (i);

        return attributes;
    }

    // Wraps a hand-made element with the framework's own writer, so it reaches the processor as
    // the bytes a host would pass.
    void restore (TonvoAudioProcessor& processor, const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Half a second at 48 kHz. Tests tell reloaded audio by its 24000 frames, or by the channel
    // count where two files must not be confused.
    juce::File writeTone (const juce::String& name, int channels = 2)
    {
        const auto target = AudioFileFixtures::file (name);
        EXPECT_TRUE (AudioFileFixtures::write (target, AudioFileFixtures::sine (channels, 24000, 48000.0, 330.0), 48000.0));
        return target;
    }
}

//==============================================================================
TEST (SavedState, AnEmptyProcessorWritesItsFiveSessionAttributesInTheFrameworksFraming)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    const auto block = save (processor);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());

    // The framing takes nine bytes, four of magic, four of length and a closing zero, so a larger
    // block has at least one character of text.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string ((const char*) bytes, 4), "VC2!");
    // The length counts the text alone: a block of 200 bytes announces 191.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TONVOState");
    EXPECT_EQ (xml->getNumChildElements(), 0);

    const auto attributes = attributesOf (*xml);
    // Slots that hold nothing add no attributes, which leaves the five of the session.
    ASSERT_EQ (attributes.size(), 5u);
    EXPECT_EQ (xml->getAttributeName (0), "genre");
    EXPECT_EQ (attributes.at ("genre"), "Unknown");
    EXPECT_EQ (attributes.at ("skillLevel"), "Beginner");
    EXPECT_EQ (attributes.at ("chatHistory"), "");
    EXPECT_EQ (attributes.at ("dismissedAdvice"), "");

    const auto id = attributes.at ("sessionId");
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef")) << id;
    // Index 12 is the thirteenth hex digit, the place of the version in a UUID written without
    // dashes.
    EXPECT_EQ (id[12], '4') << "a version-4 UUID";
    EXPECT_EQ (attributesOf (*savedElement (processor)).at ("sessionId"), id) << "created once, then kept";
    EXPECT_EQ (processor.session().getSessionId(), id);
}

// The slot is filled by hand and saved once for each rate, and the attribute texts are compared as
// strings, so a change of notation shows even where the number would read back the same.
TEST (SavedState, NumbersTakeTheFrameworksDoubleForm)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    const auto file = writeTone ("numbers.wav");

    // The stem's sample rate is the one double the state writes unwidened.
    const std::pair<double, const char*> rates[] = {
        { 0.0, "0.0" }, { -70.0, "-70.0" }, { 48000.0, "48000.0" }, { 1.0e-6, "1.0e-6" }, { 44100.5, "44100.5" },
    };

    for (const auto& [rate, text] : rates)
    {
        // The binding gets a capture of its own, because not every compiler lets a lambda capture
        // a structured binding by reference.
        ProcessorTestAccess::editStem (processor.sources(), 4, [&, rate = rate] (StemSlot& stem)
        {
            // A path is enough for the slot to be saved; no audio was loaded into it.
            stem.filePath = file.getFullPathName();
            stem.sampleRate = rate;
            stem.analysed = true;
            // A fresh analysis, so the fields not set here show what a slot writes by default,
            // such as -70.0 and -96.0 below.
            stem.analysis = AudioAnalysis();
            stem.analysis.thdPercent = 0.1f;
            stem.analysis.integratedLufs = 0.0f;
            stem.analysis.validityMask = 0xfffff;
        });

        const auto attributes = attributesOf (*savedElement (processor));
        EXPECT_EQ (attributes.at ("stemSr4"), text);
        // The float nearest to 0.1 widened to a double and written with sixteen significant
        // digits. "0.1" here would mean that the float was printed without widening.
        EXPECT_EQ (attributes.at ("stemThd4"), "0.1000000014901161");
        EXPECT_EQ (attributes.at ("stemLufsInt4"), "0.0");
        EXPECT_EQ (attributes.at ("stemLufsST4"), "-70.0");
        // Masks and counts are whole numbers and carry no decimal point: 0xfffff is 1048575.
        EXPECT_EQ (attributes.at ("stemValidity4"), "1048575");
        EXPECT_EQ (attributes.at ("stemSpecFrames4"), "0");
        EXPECT_EQ (attributes.at ("stemNoiseFloor4"), "-96.0");
    }

    // Values a record should never hold are saved as what an absent attribute gives.
    ProcessorTestAccess::editStem (processor.sources(), 4, [] (StemSlot& stem)
    {
        stem.analysis.pitchHz = std::numeric_limits<float>::quiet_NaN();
        stem.analysis.noiseFloorDb = -std::numeric_limits<float>::infinity();
    });

    const auto attributes = attributesOf (*savedElement (processor));
    // Each field falls back to its own default, which is 0 for the pitch but -96 for the noise
    // floor.
    EXPECT_EQ (attributes.at ("stemPitchHz4"), "0.0");
    EXPECT_EQ (attributes.at ("stemNoiseFloor4"), "-96.0");
}

// Puts one text into a decibel field, a count and a mask at once, because the three are read by
// different rules. One processor serves all cases, so each restore must also replace what the case
// before it left.
TEST (SavedState, NumbersAreReadAsTheFrameworkReadsThemButNeverOutOfTheirFieldsRange)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;

    // The text, then what it must become as a float, as a count and as a mask.
    struct Case { const char* text; float lufs; std::uint32_t frames; std::uint64_t mask; };
    const Case cases[] = {
        { "-12.5",                 -12.5f,    0u,           0u },
        { "  7 and more",          7.0f,      7u,           7u },
        { "junk",                  0.0f,      0u,           0u },
        { "",                      0.0f,      0u,           0u },
        { "1.0e-6",                1.0e-6f,   1u,           1u },
        { "1e999999999999",        -70.0f,    1u,           1u },         // not a finite double: as if absent
        { "4e38",                  std::numeric_limits<float>::max(), 4u, 4u },
        { "nan",                   0.0f,      0u,           0u },
        { "-2147483648",           -2147483648.0f, 0u,      0u },         // counts and masks are never negative
        { "99999999999999999999",  1.0e20f,   0x7fffffffu,  0xfffffu },   // saturated, and only the known bits
        { "1048575",               1048575.0f, 1048575u,    0xfffffu },
        { "2097151",               2097151.0f, 2097151u,    0xfffffu },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement xml ("TONVOState");
        // The slot needs a path to be restored at all. The file does not exist, so the restored
        // numbers are the whole effect.
        xml.setAttribute ("stemPath0", "/nowhere/numbers.wav");
        xml.setAttribute ("stemLufsST0", c.text);
        xml.setAttribute ("stemSpecFrames0", c.text);
        xml.setAttribute ("stemValidity0", c.text);
        restore (processor, xml);

        // Read as a number, "4e38" is beyond the largest float, about 3.4e38, and is held at that
        // limit; read as a whole number it ends at the "e" and gives 4.
        const auto analysis = processor.sources().getStemSlot (0).analysis;
        EXPECT_EQ (analysis.momentaryLufs, c.lufs) << c.text;
        EXPECT_EQ (analysis.spectralFrames, c.frames) << c.text;
        // 2097151 has twenty-one bits set. The count keeps them all, while the mask loses the
        // highest and becomes 0xfffff.
        EXPECT_EQ (analysis.validityMask, c.mask) << c.text;
    }

    tonvo::test::finishProcessorJobs (processor);
}

// Saves from one processor and restores into another, so nothing but the bytes and the files on
// disk links the two. The attributes are checked before the save, the restored fields once before
// and once after the reload jobs.
TEST (SavedState, EverySessionMemberAndSlotComesBackInAnotherProcessor)
{
    const auto referenceFile = writeTone ("reference.wav");
    const auto stemFile = writeTone ("bass.wav", 1);
    juce::MemoryBlock block;
    juce::String id;

    {
        ProcessorRig rig;
        auto& source = *rig.processor;
        source.setGenre ("Drum & Bass");
        ProcessorTestAccess::editSession (source.session(), [] (SessionRecord& session)
        {
            session.genreAndSkill.skillLevel = "Expert";
            session.conversation.chatHistory = { "CTX|stem|3", "MSG|user|\"<loud>\" & 'quiet'\nsecond line", "DIS|mud" };
            session.conversation.dismissedAdvice = { "mud", "harshness" };
            // Forty entries, more than the 32 that are saved, with text at each third index and
            // empty strings between, to show both the limit and the skipping of empty ones.
            for (int i = 0; i < 40; ++i)
                session.baselineStems.add (i % 3 == 0 ? "baseline " + juce::String (i) : juce::String());
            session.baselineFullMix = "full mix baseline";
            session.baselineMaster = "master baseline";
            // One type in the middle and one in the last slot, so a loop that ends too early would
            // lose the second.
            session.stemTypeOverrides[7] = "Kick";
            session.stemTypeOverrides[31] = "Lead Vocal";
        });

        ASSERT_TRUE (source.loadReferenceFile (2, referenceFile.getFullPathName()));
        source.setReferenceNote (2, "the label's master");
        ASSERT_TRUE (source.loadStemFile (9, stemFile.getFullPathName()));
        // Written after the load, which on its own would leave the slot loaded but unanalysed.
        ProcessorTestAccess::editReference (source.sources(), 2, [] (ReferenceSlot& reference)
        {
            reference.analysed = true;
            reference.analysis = recognisableAnalysis (-9.0f);
            reference.bpm = 127.5f;
            reference.keyName = "F# minor";
        });
        ProcessorTestAccess::editStem (source.sources(), 9, [] (StemSlot& stem)
        {
            stem.displayName = "Bass DI";
            stem.analysed = true;
            stem.analysis = recognisableAnalysis (-18.0f);
        });

        const auto attributes = attributesOf (*savedElement (source));
        // Entry 1 is empty and is left out, entry 30 has text, and entry 33 has text too but lies
        // past the limit.
        EXPECT_FALSE (attributes.contains ("baselineStem1"));
        EXPECT_TRUE (attributes.contains ("baselineStem30"));
        EXPECT_FALSE (attributes.contains ("baselineStem33")) << "at most 32 baselines";
        EXPECT_EQ (attributes.at ("stemLoaded9"), "1");
        EXPECT_EQ (attributes.at ("stemAnalyzed9"), "1");
        EXPECT_EQ (attributes.at ("refBpm2"), "127.5");
        EXPECT_EQ (attributes.at ("refKey2"), "F# minor");
        // Five session attributes, eleven baselines (0, 3 and so on up to 30), the two mix
        // baselines and two stem types. The reference adds path, note, tempo and key, the stem
        // path, name, rate and its two flags, and each has 49 analysis values: 127 in all.
        EXPECT_EQ (attributes.size(), 5u + 11u + 2u + 2u + (4u + 49u) + (5u + 49u));

        // Block and id are declared outside the scope because the source processor is gone before
        // they are used.
        block = save (source);
        id = source.session().getSessionId();
    }

    ProcessorRig rig;
    auto& target = *rig.processor;
    target.setStateInformation (block.getData(), (int) block.getSize());

    {
        const auto session = target.session().getRecord();
        EXPECT_EQ (session.genreAndSkill.genre, "Drum & Bass");
        EXPECT_EQ (session.genreAndSkill.skillLevel, "Expert");
        EXPECT_EQ (session.sessionId, id);
        EXPECT_EQ (session.conversation.chatHistory, juce::StringArray ({ "CTX|stem|3", "MSG|user|\"<loud>\" & 'quiet'\nsecond line", "DIS|mud" }));
        EXPECT_EQ (session.conversation.dismissedAdvice, juce::StringArray ({ "mud", "harshness" }));
        // An assertion that stops the test, since the entries are indexed right below.
        ASSERT_EQ (session.baselineStems.size(), 32);
        EXPECT_EQ (session.baselineStems[30], "baseline 30");
        // Entry 31 had no attribute and comes back as an empty string, so the later indexes do not
        // shift.
        EXPECT_EQ (session.baselineStems[31], "");
        EXPECT_EQ (session.baselineFullMix, "full mix baseline");
        EXPECT_EQ (session.baselineMaster, "master baseline");
        EXPECT_EQ (session.stemTypeOverrides[7], "Kick");
        EXPECT_EQ (session.stemTypeOverrides[31], "Lead Vocal");
    }

    // Restored at once, before any file is decoded again.
    {
        // The analysis comes from the bytes alone, so it is there while the audio still waits for
        // its job.
        EXPECT_TRUE (target.sources().getReferenceSlot (2).analysed);
        EXPECT_FALSE (target.sources().getReferenceSlot (2).loaded);
        EXPECT_TRUE (target.sources().getStemSlot (9).analysed);
        EXPECT_FALSE (target.sources().getStemSlot (9).loaded);
    }

    tonvo::test::finishProcessorJobs (target);

    const auto reference = target.sources().getReferenceSlot (2);
    EXPECT_TRUE (reference.loaded);
    EXPECT_EQ (tonvo::test::audioOf (reference.audio).getNumSamples(), 24000);
    EXPECT_EQ (reference.filePath, referenceFile.getFullPathName());
    EXPECT_EQ (reference.note, "the label's master");
    EXPECT_TRUE (reference.analysed) << "the saved analysis is put back after the load";
    EXPECT_EQ (reference.bpm, 127.5f);
    EXPECT_EQ (reference.keyName, "F# minor");
    // Both sides went through the same flattening, so this compares the 49 saved values exactly.
    EXPECT_EQ (savedFields (reference.analysis), savedFields (recognisableAnalysis (-9.0f)));
    // The spectrum and the retained result are not part of the state, so a restored analysis must
    // not claim to have them.
    EXPECT_FALSE (reference.spectrumValid);
    EXPECT_FALSE (reference.retainedResultValid);

    // The copy is given a name because the reference below points into it.
    const auto stems = target.sources().getStemSlots();
    const auto& stem = stems[9];
    EXPECT_TRUE (stem.loaded);
    EXPECT_EQ (tonvo::test::audioOf (stem.audio).getNumChannels(), 1);
    EXPECT_EQ (stem.displayName, "Bass DI");
    EXPECT_TRUE (stem.analysed);
    EXPECT_EQ (savedFields (stem.analysis), savedFields (recognisableAnalysis (-18.0f)));
    EXPECT_EQ (stem.analysis.genre, "Unknown") << "fields the state does not carry keep the slot's own";

    // The other 31 stems keep their default names, which count from 1: slot 0 is "Stem 1".
    for (int i = 0; i < 32; ++i)
    {
        if (i != 9)
        {
            EXPECT_EQ (stems[(size_t) i].displayName, "Stem " + juce::String (i + 1));
        }
    }
}

// Stores a list, looks at the joined text, then restores that same element and compares the lists.
// Chat lines and topics get the same list, since both must be joined and split by the same rule.
TEST (SavedState, ChatLinesAndDismissedTopicsKeepTheirEntries)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;

    struct Case { juce::StringArray lines; juce::String stored; juce::StringArray restored; };
    // Three lines need two separators and two empty lines one, so empty entries survive. A single
    // empty line joins to an empty text, just as no lines at all do, and both read back as an
    // empty list.
    const Case cases[] = {
        { { "a", "", "c" }, "a" + unitSeparator + unitSeparator + "c", { "a", "", "c" } },
        { { "" }, "", {} },
        { {}, "", {} },
        { { "", "" }, unitSeparator, { "", "" } },
        // A separator inside a line would split it: it is written as its printable symbol.
        { { "MSG|a" + unitSeparator + "b", "next" },
          "MSG|a" + juce::String::charToString (0x241f) + "b" + unitSeparator + "next",
          { "MSG|a" + juce::String::charToString (0x241f) + "b", "next" } },
    };

    for (const auto& c : cases)
    {
        processor.session().setConversation ({ c.lines, c.lines });

        const auto xml = savedElement (processor);
        // The stored form is checked apart from the round trip, since a joining and splitting
        // error that cancel each other would otherwise pass.
        EXPECT_EQ (xml->getStringAttribute ("chatHistory"), c.stored);
        EXPECT_EQ (xml->getStringAttribute ("dismissedAdvice"), c.stored);

        restore (processor, *xml);
        const auto conversation = processor.session().getConversation();
        EXPECT_EQ (conversation.chatHistory, c.restored) << c.stored;
        EXPECT_EQ (conversation.dismissedAdvice, c.restored) << c.stored;
    }

    tonvo::test::finishProcessorJobs (processor);
}

// The session is first filled with values other than the defaults, so a restore that left an
// absent attribute alone would keep the old value and be seen.
TEST (SavedState, AbsentAttributesTakeTheirDefaults)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    processor.setGenre ("Techno");
    ProcessorTestAccess::editSession (processor.session(), [] (SessionRecord& session)
    {
        session.genreAndSkill.skillLevel = "Expert";
        session.conversation.chatHistory = { "old" };
        session.baselineMaster = "old";
        session.stemTypeOverrides[3] = "Snare";
    });

    juce::XmlElement bare ("TONVOState");
    // The one attribute given is not 32 hex digits, so even this member must not be taken over.
    bare.setAttribute ("sessionId", "NOT-A-SESSION-ID");
    restore (processor, bare);

    // The genre is "Unknown" again, not "Techno": the restore replaces the whole session and does
    // not merge into it.
    const auto session = processor.session().getRecord();
    EXPECT_EQ (session.genreAndSkill.genre, "Unknown");
    EXPECT_EQ (session.genreAndSkill.skillLevel, "Beginner");
    EXPECT_TRUE (session.conversation.chatHistory.isEmpty());
    EXPECT_EQ (session.baselineMaster, "");
    EXPECT_EQ (session.stemTypeOverrides[3], "");
    EXPECT_EQ (session.baselineStems.size(), 32) << "always 32 entries after a restore";
    EXPECT_EQ (session.sessionId.length(), 32) << "a malformed id is replaced by a new one";
    EXPECT_NE (session.sessionId, "NOT-A-SESSION-ID");
}

//==============================================================================
TEST (SavedState, AReferenceSavedWithoutAnalysisIsReloadedButStaysUnanalysed)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    const auto file = writeTone ("plain-reference.wav");

    juce::XmlElement xml ("TONVOState");
    // Path and note without a single metric, which is how a reference looks when it was loaded but
    // not analysed.
    xml.setAttribute ("refPath0", file.getFullPathName());
    xml.setAttribute ("refNote0", "compare the low end");
    restore (processor, xml);
    tonvo::test::finishProcessorJobs (processor);

    const auto reference = processor.sources().getReferenceSlot (0);
    // The load is checked first, so the missing analysis below cannot merely mean that the job did
    // not run.
    EXPECT_TRUE (reference.loaded);
    EXPECT_FALSE (reference.analysed);
    EXPECT_EQ (reference.note, "compare the low end");
    EXPECT_EQ (reference.bpm, 0.0f);
}

// Saves a loaded stem, removes its file, restores and saves again. What the second state holds
// must match the first but for the loaded flag, so a project opened while a file is away does not
// lose its results.
TEST (SavedState, AStemWhoseFileWasDeletedKeepsItsSavedAnalysisAndIsSavedAgain)
{
    const auto file = writeTone ("deleted.wav");
    juce::MemoryBlock first;

    {
        ProcessorRig rig;
        ASSERT_TRUE (rig.processor->loadStemFile (0, file.getFullPathName()));
        ProcessorTestAccess::editStem (rig.processor->sources(), 0, [] (StemSlot& stem)
        {
            stem.displayName = "Pad";
            stem.analysed = true;
            stem.analysis = recognisableAnalysis (-20.0f);
        });
        first = save (*rig.processor);
    }

    // Deleted after the save and before the restore, so the state names a file that was there when
    // it was written.
    ASSERT_TRUE (file.deleteFile());

    ProcessorRig rig;
    auto& processor = *rig.processor;
    processor.setStateInformation (first.getData(), (int) first.getSize());
    tonvo::test::finishProcessorJobs (processor);

    {
        const auto stem = processor.sources().getStemSlot (0);
        // The failed load leaves the slot without audio but must not clear what the state gave it.
        EXPECT_FALSE (stem.loaded);
        EXPECT_EQ (tonvo::test::audioOf (stem.audio).getNumSamples(), 0);
        // The path has to stay, since a slot without one is not written by the next save.
        EXPECT_EQ (stem.filePath, file.getFullPathName());
        EXPECT_EQ (stem.displayName, "Pad");
        EXPECT_TRUE (stem.analysed);
        EXPECT_EQ (savedFields (stem.analysis), savedFields (recognisableAnalysis (-20.0f)));
    }

    auto before = attributesOf (*juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize()));
    auto after = attributesOf (*savedElement (processor));
    // The flag went from 1 to 0 because the file could not be loaded. It is removed from both
    // sides, and the rest, the session id included, must be equal.
    EXPECT_EQ (after.at ("stemLoaded0"), "0");
    before.erase ("stemLoaded0");
    after.erase ("stemLoaded0");
    EXPECT_EQ (after, before);
}

TEST (SavedState, AStemWithAPathAndNoMetricsGetsItsPathNameAndRateOnly)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;

    juce::XmlElement xml ("TONVOState");
    // The last of the 32 slots, named with an index of two digits.
    xml.setAttribute ("stemPath31", "/nowhere/vocal.wav");
    xml.setAttribute ("stemName31", "Vocal");
    xml.setAttribute ("stemSr31", 96000.0);
    // Both flags claim more than the state can back up: there are no metrics and no file. Neither
    // may reach the slot.
    xml.setAttribute ("stemAnalyzed31", 1);
    xml.setAttribute ("stemLoaded31", 1);
    restore (processor, xml);
    tonvo::test::finishProcessorJobs (processor);

    const auto stem = processor.sources().getStemSlot (31);
    EXPECT_EQ (stem.filePath, "/nowhere/vocal.wav");
    EXPECT_EQ (stem.displayName, "Vocal");
    // The rate comes from the attribute, as no file was decoded that could have supplied it.
    EXPECT_EQ (stem.sampleRate, 96000.0);
    EXPECT_FALSE (stem.analysed) << "without metrics the analysed flag is not read";
    EXPECT_FALSE (stem.loaded) << "the loaded flag is the job's, never the state's";
}

// Slots on both sides of the named one are filled beforehand, so a restore that cleared or shifted
// neighbours would be caught.
TEST (SavedState, AStateNamingOnlyReference1LeavesTheOthersExactlyAsTheyWere)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    ASSERT_TRUE (processor.loadReferenceFile (0, writeTone ("zero.wav").getFullPathName()));
    // One channel here and two in slot 0, so exchanged slots would show by their audio.
    ASSERT_TRUE (processor.loadReferenceFile (2, writeTone ("two.wav", 1).getFullPathName()));
    processor.setReferenceNote (2, "keep me");

    const auto one = writeTone ("one.wav");
    juce::XmlElement xml ("TONVOState");
    xml.setAttribute ("refPath1", one.getFullPathName());
    restore (processor, xml);
    // After the jobs, not before, so a reload that hit the wrong slot would have happened by now.
    tonvo::test::finishProcessorJobs (processor);

    const auto references = processor.sources().getReferenceSlots();
    EXPECT_TRUE (references[0].loaded);
    EXPECT_EQ (tonvo::test::audioOf (references[0].audio).getNumChannels(), 2);
    EXPECT_EQ (references[0].filePath, AudioFileFixtures::file ("zero.wav").getFullPathName());
    EXPECT_TRUE (references[1].loaded);
    EXPECT_TRUE (references[2].loaded);
    EXPECT_EQ (tonvo::test::audioOf (references[2].audio).getNumChannels(), 1);
    EXPECT_EQ (references[2].note, "keep me");
}

// The slot starts loaded and analysed, and the new path leads nowhere. What is left afterwards
// comes from the restore and not from a new load that covered the old content.
TEST (SavedState, ASlotRestoredWithAnotherFileForgetsTheFileItHeld)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    ASSERT_TRUE (processor.loadStemFile (2, writeTone ("held.wav").getFullPathName()));
    // Set so that the false expected at the end is a change and not the starting value.
    ProcessorTestAccess::editStem (processor.sources(), 2, [] (StemSlot& stem) { stem.analysed = true; });

    juce::XmlElement xml ("TONVOState");
    xml.setAttribute ("stemPath2", "/nowhere/other.wav");
    xml.setAttribute ("stemName2", "Other");
    restore (processor, xml);
    tonvo::test::finishProcessorJobs (processor);

    const auto stem = processor.sources().getStemSlot (2);
    EXPECT_FALSE (stem.loaded) << "the held audio is not the restored file's";
    EXPECT_EQ (tonvo::test::audioOf (stem.audio).getNumSamples(), 0);
    EXPECT_FALSE (stem.analysed);
}

// Runs blocks that are empty, foreign or cut short through one processor, and after each looks for
// the values set at the start. The id is the one thing such a call may add.
TEST (SavedState, BytesThatAreNotOurStateChangeNothingButAMissingSessionId)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    processor.setGenre ("Jazz");
    processor.session().setConversation ({ { "MSG|kept" }, {} });

    juce::MemoryBlock ours = save (processor);
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherPluginState"), foreign);

    // An empty block, a well-framed one with another root element, and our own state cut in the
    // middle.
    std::vector<juce::MemoryBlock> blocks { juce::MemoryBlock(), foreign,
                                            juce::MemoryBlock (ours.getData(), ours.getSize() / 2) };

    // Sizes 1 to 8 end inside the header or right after it, so none has a byte of text.
    for (size_t size = 1; size < 9; ++size)
        blocks.emplace_back (ours.getData(), size);

    for (const auto& block : blocks)
    {
        // Cleared before each block, since an id created for the one before would hide a block for
        // which none is made.
        ProcessorTestAccess::editSession (processor.session(), [] (SessionRecord& session) { session.sessionId.clear(); });

        processor.setStateInformation (block.getData(), (int) block.getSize());

        const auto session = processor.session().getRecord();
        EXPECT_EQ (session.genreAndSkill.genre, "Jazz") << block.getSize();
        EXPECT_EQ (session.conversation.chatHistory, juce::StringArray ({ "MSG|kept" }));
        EXPECT_EQ (session.sessionId.length(), 32) << "only the missing id is created";
        // A restore leaves 32 entries here, so an empty list proves that it stopped before the
        // session was written.
        EXPECT_TRUE (session.baselineStems.isEmpty()) << "no restore ran";
    }

    // A null pointer with size 0 must simply return.
    processor.setStateInformation (nullptr, 0);
    tonvo::test::finishProcessorJobs (processor);
}

// Destroys a processor while its reload jobs may still be waiting and builds another at the same
// address. The jobs must notice that their owner is gone, which an address alone cannot tell them.
TEST (SavedState, AJobQueuedForAProcessorThatIsGoneDoesNothing)
{
    const auto file = writeTone ("orphan.wav");
    juce::XmlElement xml ("TONVOState");
    xml.setAttribute ("stemPath0", file.getFullPathName());
    xml.setAttribute ("refPath0", file.getFullPathName());

    // The processors are built by hand here and not by the rig, so the framework has to be started
    // first.
    tonvo::test::ensureJuceInitialised();
    tonvo::test::ScratchBlockName blockName;
    const auto loadedSlots = [] (TonvoAudioProcessor& processor)
    {
        return std::pair (processor.sources().getStemSlot (0).loaded, processor.sources().getReferenceSlot (0).loaded);
    };

    // A second processor is built where the first one was: a job that kept a plain
    // pointer to the first would find it there and load both files into it.
    auto* storage = ::operator new (sizeof (TonvoAudioProcessor), std::align_val_t (alignof (TonvoAudioProcessor)));
    auto* first = new (storage) TonvoAudioProcessor (blockName.get());
    // Names one stem and one reference, so both kinds of reload job are covered.
    restore (*first, xml);
    // Called directly, because the object must end while its storage stays for the next one.
    first->~TonvoAudioProcessor();

    // Built with the same block name in the same storage, so it resembles the first as closely as
    // possible.
    auto* second = new (storage) TonvoAudioProcessor (blockName.get());
    tonvo::test::finishProcessorJobs (*second);
    EXPECT_EQ (loadedSlots (*second), std::pair (false, false));

    // The same restore into a processor that is still there loads both files.
    restore (*second, xml);
    // Without this half the test would also pass if the jobs never loaded anything.
    tonvo::test::finishProcessorJobs (*second);
    EXPECT_EQ (loadedSlots (*second), std::pair (true, true));

    // The object was created by placement new in storage allocated with an explicit alignment, so
    // it is destroyed by hand and the storage then released with the same alignment.
    second->~TonvoAudioProcessor();
    ::operator delete (storage, std::align_val_t (alignof (TonvoAudioProcessor)));
}

//==============================================================================
TEST (SavedState, FramedXmlIsReadWithinTheGivenBytesOnly)
{
    juce::XmlElement xml ("TONVOState");
    xml.setAttribute ("genre", juce::CharPointer_UTF8 ("Caf\xc3\xa9"));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);

    // The framework's reader and ours agree on a well-formed block.
    const auto ours = tonvo::processor::SavedState::readFramedXml (block.getData(), (int) block.getSize());
    ASSERT_NE (ours, nullptr);
    // The false makes the order of the attributes count as well.
    EXPECT_TRUE (ours->isEquivalentTo (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()).get(), false));

    // A header claiming more than there is: the text is cut where the bytes end. The
    // copy has no terminating zero after its last byte, which must not be read.
    const auto withoutZero = block.getSize() - 1;
    // A heap array of exactly this size has nothing behind its last byte, so an address checker
    // would report a reader that looked for the zero.
    std::unique_ptr<char[]> exact (new char[withoutZero]);
    std::memcpy (exact.get(), block.getData(), withoutZero);
    // The largest signed 32-bit length, which also overflows a signed sum if the header size is
    // added to it.
    const std::uint32_t claimed = 0x7fffffff;
    std::memcpy (exact.get() + 4, &claimed, 4);
    EXPECT_NE (tonvo::processor::SavedState::readFramedXml (exact.get(), (int) withoutZero), nullptr);

    // Ill-formed UTF-8 is repaired, not trusted. (The writer sends the accent as a
    // character reference, so the lead byte goes into plain text.)
    juce::XmlElement plain ("TONVOState");
    plain.setAttribute ("genre", "Cafe");
    juce::MemoryBlock bad;
    juce::AudioProcessor::copyXmlToBinary (plain, bad);
    // The text ends in a quote, a slash, a closing bracket and the zero, so the fifth byte from
    // the end is the "e" of "Cafe".
    static_cast<std::uint8_t*> (bad.getData())[bad.getSize() - 5] = 0xc3;    // a lead byte before the closing quote
    const auto repaired = tonvo::processor::SavedState::readFramedXml (bad.getData(), (int) bad.getSize());
    ASSERT_NE (repaired, nullptr);
    // The stray byte becomes U+FFFD, and the quote behind it must survive, or the element could
    // not have been parsed.
    EXPECT_TRUE (repaired->getStringAttribute ("genre").containsChar (0xfffd));

    // Nesting and declarations are not our state and never reach the parser.
    for (const char* markup : { "<!DOCTYPE a [<!ENTITY x \"y\">]><TONVOState genre=\"&x;\"/>",
                                "<TONVOState><a><a><a><a><a><a><a><a><a><a></a></a></a></a></a></a></a></a></a></a></TONVOState>" })
    {
        // The frame is built by hand, because the framework's writer takes an element and not raw
        // markup.
        juce::MemoryBlock framed;
        juce::MemoryOutputStream out (framed, false);
        // Written with its lowest byte first, this number gives the bytes "VC2!".
        out.writeInt (0x21324356);
        // The length leaves out the header and the closing zero, as in a block the framework
        // writes.
        out.writeInt ((int) std::strlen (markup));
        out.write (markup, std::strlen (markup));
        out.writeByte (0);
        // Trims the block to what was written; before that its size may include spare room of the
        // stream.
        out.flush();
        EXPECT_EQ (tonvo::processor::SavedState::readFramedXml (framed.getData(), (int) framed.getSize()), nullptr) << markup;
    }
}

// Each case is a fixed block that must be turned down quickly and leave the session alone. The
// processor holds Jazz while four of the blocks say Rock, so a genre taken from a damaged block
// would be noticed.
TEST (SavedState, DamagedStatesFoundByFuzzingRestoreNothingAndReturnAtOnce)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    processor.setGenre ("Jazz");
    processor.session().setConversation ({ { "MSG|kept" }, {} });

    // The four zeros are given with their count, since a plain literal would end at the first of
    // them. They keep the place of the length, which is known only once the text is complete.
    auto nested = std::string ("VC2!") + std::string ("\x00\x00\x00\x00", 4) + "<TONVOState genre=\"Rock\">";
    for (int i = 0; i < 200000; ++i)
        nested += "<a>";
    // The text runs to the end of the string with no closing zero, so only the eight header bytes
    // are taken off: 25 characters for the outer tag and 600000 for the inner ones.
    const auto length = (std::uint32_t) nested.size() - 8;
    std::memcpy (nested.data() + 4, &length, 4);

    // The strings hold zero bytes and so are given with their sizes: in the first case 8 header
    // bytes, 17 of text and the closing zero make 26. The backslash between the question marks
    // keeps them and the bracket from being read as a trigraph.
    const struct { const char* what; std::string bytes; } cases[] = {
        // 26 bytes: the framework's parser loops for ever on the "<?" inside the element.
        { "a processing instruction inside the element", std::string ("VC2!\x11\x00\x00\x00<TONVOState><?\?>\"\x00", 26) },
        { "the same after a valid attribute",            std::string ("VC2!\x1e\x00\x00\x00<TONVOState genre=\"Rock\"><?\?>\"\x00", 39) },
        // A lead byte at the end of the text: read past the end of the copy before.
        { "a cut UTF-8 sequence at the end",             std::string ("VC2!\x14\x00\x00\x00<TONVOState genre=\"\xf0", 28) },
        { "a document type declaration",                 std::string ("VC2!\x26\x00\x00\x00<!DOCTYPE a><TONVOState genre=\"Rock\"/>\x00", 47) },
        { "200,000 nested elements",                     nested },
    };

    for (const auto& c : cases)
    {
        // Adds the description of the case to each failure below, as the bytes themselves would
        // not print usefully.
        SCOPED_TRACE (c.what);
        const auto start = std::chrono::steady_clock::now();
        processor.setStateInformation (c.bytes.data(), (int) c.bytes.size());
        // The outer parentheses keep the comma between the template arguments from splitting the
        // macro's argument.
        EXPECT_LT ((std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count()), 100.0);

        const auto session = processor.session().getRecord();
        EXPECT_EQ (session.genreAndSkill.genre, "Jazz");
        EXPECT_EQ (session.conversation.chatHistory, juce::StringArray ({ "MSG|kept" }));
        EXPECT_TRUE (session.baselineStems.isEmpty()) << "no restore ran";
    }

    tonvo::test::finishProcessorJobs (processor);
}
