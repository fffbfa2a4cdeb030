// The stem and reference file slots: loading, refusing, clearing and noting, and the
// decoder's defence against damaged and lying files.

#include "platform/AvailableMemory.h"

#include "tests/processor/ProcessorTestAccess.h"
#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/processor/SlotAudio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string_view>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::ReferenceSlot;
using tonvo::processor::StemSlot;

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::SourceKind;

using tonvo::test::AudioFileFixtures;
using tonvo::test::ProcessorRig;

namespace
{
    /** What a slot looks like from outside, for "left exactly as it was". */
    struct SlotView
    {
        juce::String displayName, filePath;
        int channels = 0, samples = 0;
        float firstSample = 0.0f;
        double sampleRate = 0.0;
        bool loaded = false, analysed = false;
        float integratedLufs = 0.0f;

        bool operator== (const SlotView&) const = default;
    };

    SlotView viewOf (TonvoAudioProcessor& processor, int stem)
    {
        const auto slot = processor.sources().getStemSlot (stem);
        const auto& audio = tonvo::test::audioOf (slot.audio);
        return { slot.displayName, slot.filePath, audio.getNumChannels(), audio.getNumSamples(),
                 audio.getNumSamples() > 0 ? audio.getSample (0, 1) : 0.0f,
                 slot.sampleRate, slot.loaded, slot.analysed, slot.analysis.integratedLufs };
    }

    std::ostream& operator<< (std::ostream& out, const SlotView& v)
    {
        return out << v.displayName << " '" << v.filePath << "' " << v.channels << "x" << v.samples << " @" << v.sampleRate
                   << (v.loaded ? " loaded" : "") << (v.analysed ? " analysed" : "");
    }

    juce::File writeTone (const juce::String& name, int channels = 2, double rate = 48000.0, int samples = 48000)
    {
        const auto target = AudioFileFixtures::file (name);
        EXPECT_TRUE (AudioFileFixtures::write (target, AudioFileFixtures::sine (channels, samples, rate, 440.0), rate));
        return target;
    }

    /** Marks a stem analysed with a recognisable value, as the stem report would. */
    void markAnalysed (TonvoAudioProcessor& processor, int stem)
    {
        tonvo::test::ProcessorTestAccess::editStem (processor.sources(), stem, [] (StemSlot& slot)
        {
            slot.analysed = true;
            slot.analysis.integratedLufs = -11.5f;
        });
    }

    std::optional<std::uint64_t> oneMegabyte() { return 1u << 20; }
}

//==============================================================================
TEST (StemFiles, RefusedLoadsLeaveTheSlotExactlyAsItWas)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    const auto tone = writeTone ("tone.wav");
    ASSERT_TRUE (processor.loadStemFile (3, tone.getFullPathName()));
    markAnalysed (processor, 3);
    const auto before = viewOf (processor, 3);

    EXPECT_FALSE (processor.loadStemFile (32, tone.getFullPathName()));
    EXPECT_FALSE (processor.loadStemFile (-1, tone.getFullPathName()));

    const juce::String refused[] = {
        "",
        tone.getParentDirectory().getFullPathName(),                    // a folder
        tone.getSiblingFile ("missing.wav").getFullPathName(),
        "tone.wav",                                                     // relative: would follow the host's working folder
        AudioFileFixtures::garbage ("noise.txt", 4000, 1).getFullPathName(),
    };

    for (const auto& path : refused)
    {
        EXPECT_FALSE (processor.loadStemFile (3, path)) << path;
        EXPECT_EQ (viewOf (processor, 3), before) << path;
    }

    EXPECT_EQ (viewOf (processor, 3).displayName, "Stem 4");
}

TEST (StemFiles, EveryBasicFormatLoadsWithItsRateAndChannels)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    const auto tone = AudioFileFixtures::sine (2, 44100, 44100.0, 440.0);

    const auto mp3 = AudioFileFixtures::file ("tone.mp3");
    ASSERT_TRUE (AudioFileFixtures::writeMp3 (mp3, tone, 44100.0)) << "needs ffmpeg with libmp3lame";

    int slot = 0;

    for (const char* name : { "tone.wav", "tone.aiff", "tone.flac", "tone.ogg", "tone.mp3" })
    {
        const auto file = AudioFileFixtures::file (name);

        if (! file.hasFileExtension ("mp3"))
        {
            ASSERT_TRUE (AudioFileFixtures::write (file, tone, 44100.0)) << name;
        }

        ASSERT_TRUE (processor.loadStemFile (slot, file.getFullPathName())) << name;
        const auto view = viewOf (processor, slot);
        EXPECT_TRUE (view.loaded) << name;
        EXPECT_FALSE (view.analysed) << name;
        EXPECT_EQ (view.filePath, file.getFullPathName()) << name;
        EXPECT_EQ (view.channels, 2) << name;
        EXPECT_EQ (view.sampleRate, 44100.0) << name;
        EXPECT_NEAR (view.samples, 44100, 2400) << name << ": lossy formats add their codec's padding";
        ++slot;
    }
}

TEST (StemFiles, ASixChannelFileKeepsItsChannelsAndIsAnalysedByItsFirstTwo)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;

    // Channels 0 and 1 a quiet tone; 2 to 5 loud noise that must not count.
    juce::Random random (7);
    const auto six = AudioFileFixtures::signal (6, 96000, [&] (int i, int ch) {
        return ch < 2 ? (float) (0.1 * std::sin (2.0 * M_PI * 220.0 * i / 48000.0)) : random.nextFloat() * 1.8f - 0.9f;
    });
    const auto file = AudioFileFixtures::file ("six.wav");
    ASSERT_TRUE (AudioFileFixtures::write (file, six, 48000.0, 24));
    ASSERT_TRUE (processor.loadStemFile (0, file.getFullPathName()));

    const auto audio = tonvo::test::audioOf (processor.sources().getStemSlot (0).audio);
    ASSERT_EQ (audio.getNumChannels(), 6);

    juce::AudioBuffer<float> firstTwo (2, audio.getNumSamples());
    firstTwo.copyFrom (0, 0, audio, 0, 0, audio.getNumSamples());
    firstTwo.copyFrom (1, 0, audio, 1, 0, audio.getNumSamples());

    MeasurementCoreV2::Snapshot ofSix, ofTwo;
    const auto analysis = processor.analyzeBuffer (audio, 48000.0, ofSix, SourceKind::offlineBuffer, {}, -1);
    processor.analyzeBuffer (firstTwo, 48000.0, ofTwo, SourceKind::offlineBuffer, {}, -1);

    EXPECT_EQ (ofSix.numChannels, 2u);
    EXPECT_EQ (ofSix.integratedLufs, ofTwo.integratedLufs);
    EXPECT_EQ (ofSix.samplePeakDb, ofTwo.samplePeakDb);
    EXPECT_NEAR (analysis.samplePeakDb, -20.0f, 0.1f) << "the noise channels are not measured";
    EXPECT_EQ (processor.detectTempoBpm (audio, 48000.0), processor.detectTempoBpm (firstTwo, 48000.0));
    EXPECT_EQ (processor.detectMusicalKey (audio, 48000.0), processor.detectMusicalKey (firstTwo, 48000.0));
}

TEST (StemFiles, LoadingOverAnAnalysedStemDropsItsAnalysisAndKeepsItsName)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    ASSERT_TRUE (processor.loadStemFile (5, writeTone ("first.wav").getFullPathName()));
    markAnalysed (processor, 5);
    tonvo::test::ProcessorTestAccess::editStem (processor.sources(), 5, [] (StemSlot& slot) { slot.displayName = "Kick"; });

    const auto second = writeTone ("second.wav", 1, 44100.0, 22050);
    ASSERT_TRUE (processor.loadStemFile (5, second.getFullPathName()));

    const auto view = viewOf (processor, 5);
    EXPECT_EQ (view.displayName, "Kick");
    EXPECT_EQ (view.filePath, second.getFullPathName());
    EXPECT_TRUE (view.loaded);
    EXPECT_FALSE (view.analysed);
    EXPECT_EQ (view.integratedLufs, AudioAnalysis().integratedLufs);
    EXPECT_EQ (view.channels, 1);
    EXPECT_EQ (view.samples, 22050);
    EXPECT_EQ (view.sampleRate, 44100.0);
}

//==============================================================================
TEST (StemFiles, DamagedFilesFailToLoadWithoutACrash)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    const auto tone = AudioFileFixtures::sine (2, 48000, 48000.0, 440.0);

    const auto wav = AudioFileFixtures::file ("good.wav");
    const auto aiff = AudioFileFixtures::file ("good.aiff");
    const auto mp3 = AudioFileFixtures::file ("good.mp3");
    ASSERT_TRUE (AudioFileFixtures::write (wav, tone, 48000.0));
    ASSERT_TRUE (AudioFileFixtures::write (aiff, tone, 48000.0));
    ASSERT_TRUE (AudioFileFixtures::writeMp3 (mp3, tone, 48000.0));

    std::vector<juce::File> damaged;

    for (const auto& good : { wav, aiff })
        for (const std::int64_t bytes : { 0, 4, 12, 40, 60, 1000, 96000 })
            damaged.push_back (AudioFileFixtures::truncated (good, bytes, "cut" + juce::String (bytes) + good.getFileExtension()));

    // An MP3 cut inside its first frame holds no audio to decode.
    for (const std::int64_t bytes : { 0, 3, 10, 200 })
        damaged.push_back (AudioFileFixtures::truncated (mp3, bytes, "cut" + juce::String (bytes) + ".mp3"));

    for (const char* extension : { ".wav", ".aiff", ".mp3", ".flac", ".ogg" })
        for (int seed = 1; seed <= 8; ++seed)
            damaged.push_back (AudioFileFixtures::garbage ("garbage" + juce::String (seed) + extension, 256 * seed * seed, seed));

    for (const auto& file : damaged)
    {
        EXPECT_FALSE (processor.loadStemFile (0, file.getFullPathName())) << file.getFileName();
        EXPECT_EQ (viewOf (processor, 0), (SlotView { "Stem 1", "", 0, 0, 0.0f, 44100.0, false, false, -70.0f }))
            << file.getFileName();
    }
}

TEST (StemFiles, AHeaderThatClaimsMoreAudioThanTheFileHoldsIsRefused)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    const auto wav = writeTone ("honest.wav", 2, 48000.0, 4800);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (wav.loadFileAsData (bytes));
    auto* data = static_cast<std::uint8_t*> (bytes.getData());

    // The "data" chunk's size field (after "RIFF", the size, "WAVE", "fmt " and its 16
    // bytes): claim 1.2 GB of audio in a file of 19 kB.
    const auto dataChunk = std::string_view ((const char*) data, bytes.getSize()).find ("data");
    ASSERT_NE (dataChunk, std::string_view::npos);
    const std::uint32_t claimed = 1200u * 1000u * 1000u;
    std::memcpy (data + dataChunk + 4, &claimed, 4);

    const auto liar = AudioFileFixtures::file ("liar.wav");
    ASSERT_TRUE (liar.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_FALSE (processor.loadStemFile (0, liar.getFullPathName()));
    EXPECT_FALSE (viewOf (processor, 0).loaded);

    ASSERT_TRUE (processor.loadStemFile (0, wav.getFullPathName())) << "the honest file still loads";
}

TEST (StemFiles, AFileLargerThanTheMemoryLeftLoadsForNothingOfItsSamplesIsKept)
{
    // A load used to decode the whole file into memory (and was refused when the
    // memory left could not hold it): a slot now keeps only the means to read it.
    ProcessorRig rig;
    auto& processor = *rig.processor;
    const auto large = writeTone ("large.wav", 2, 48000.0, 480000);      // 3.8 MB of floats

    tonvo::platform::AvailableMemory::setSourceForTesting (&oneMegabyte);
    tonvo::test::TestSandbox::addResetHook ([] { tonvo::platform::AvailableMemory::setSourceForTesting (nullptr); });

    ASSERT_TRUE (processor.loadStemFile (2, large.getFullPathName()));
    const auto view = viewOf (processor, 2);
    EXPECT_TRUE (view.loaded);
    EXPECT_EQ (view.samples, 480000);
    EXPECT_EQ (view.channels, 2);
}

//==============================================================================
TEST (ReferenceFiles, LoadingDropsTheResultsAndKeepsTheNote)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    const auto first = writeTone ("ref-a.wav");
    ASSERT_TRUE (processor.loadReferenceFile (1, first.getFullPathName()));
    processor.setReferenceNote (1, "  the label's master \t");

    tonvo::test::ProcessorTestAccess::editReference (processor.sources(), 1, [] (ReferenceSlot& reference)
    {
        reference.analysed = true;
        reference.spectrum.fill (0.5f);
        reference.spectrumValid = true;
        reference.bpm = 124.0f;
        reference.keyName = "A minor";
        reference.retainedResult.sampleCount = 99;
        reference.retainedResultValid = true;
    });

    ASSERT_TRUE (processor.loadReferenceFile (1, writeTone ("ref-b.wav", 1).getFullPathName()));

    const auto reference = processor.sources().getReferenceSlot (1);
    EXPECT_EQ (reference.slotNumber, 2);
    EXPECT_TRUE (reference.loaded);
    ASSERT_NE (reference.audio, nullptr);
    EXPECT_EQ (reference.audio->getNumChannels(), 1);
    EXPECT_EQ (reference.note, "the label's master");
    EXPECT_FALSE (reference.analysed);
    EXPECT_FALSE (reference.spectrumValid);
    EXPECT_EQ (reference.spectrum[17], 0.0f);
    EXPECT_EQ (reference.bpm, 0.0f);
    EXPECT_EQ (reference.keyName, "");
    EXPECT_FALSE (reference.retainedResultValid);
    EXPECT_EQ (reference.retainedResult.sampleCount, 0u);
    EXPECT_EQ (reference.loadCount, 2u) << "every load counts";

    EXPECT_FALSE (processor.loadReferenceFile (3, first.getFullPathName()));

    // The same path again is another load; a refused file is none.
    ASSERT_TRUE (processor.loadReferenceFile (1, first.getFullPathName()));
    EXPECT_FALSE (processor.loadReferenceFile (1, "relative.wav"));

    // What a live view reads of the slot.
    const auto display = processor.sources().getReferenceDisplay (1);
    EXPECT_EQ (display.filePath, first.getFullPathName());
    EXPECT_EQ (display.loadCount, 3u);
    EXPECT_TRUE (display.loaded);
    EXPECT_FALSE (display.analysed);
    EXPECT_FALSE (display.spectrumValid);
    EXPECT_EQ (processor.sources().getReferenceDisplay (3).filePath, "");
}

TEST (ReferenceFiles, ClearingEmptiesTheSlotPathAndNoteIncluded)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    ASSERT_TRUE (processor.loadReferenceFile (0, writeTone ("ref.wav").getFullPathName()));
    processor.setReferenceNote (0, "brighter than mine");
    tonvo::test::ProcessorTestAccess::editReference (processor.sources(), 0, [] (ReferenceSlot& reference)
    {
        reference.bpm = 128.0f;
        reference.analysed = true;
    });

    processor.clearReference (3);
    processor.clearReference (-1);
    EXPECT_TRUE (processor.sources().getReferenceSlot (0).loaded) << "out-of-range indices do nothing";

    processor.clearReference (0);

    juce::String path, note;
    EXPECT_FALSE (processor.getReferenceInfo (1, path, note)) << "a removed reference is not saved again";

    const auto reference = processor.sources().getReferenceSlot (0);
    EXPECT_EQ (reference.audio, nullptr);
    EXPECT_FALSE (reference.loaded);
    EXPECT_FALSE (reference.analysed);
    EXPECT_EQ (reference.bpm, 0.0f);
    EXPECT_EQ (reference.filePath, "");
    EXPECT_EQ (reference.note, "");
    EXPECT_EQ (reference.slotNumber, 1);
}

TEST (ReferenceFiles, NotesAreTrimmedOfUnicodeWhiteSpaceWhateverTheLocale)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;

    processor.setReferenceNote (2, juce::CharPointer_UTF8 ("\xc2\xa0\xe3\x80\x80 warm  low end\n\xe2\x80\xaf"));
    processor.setReferenceNote (3, "ignored");

    EXPECT_EQ (processor.sources().getReferenceSlot (2).note, "warm  low end");
    EXPECT_EQ (processor.sources().getReferenceSlot (0).note, "");
}
