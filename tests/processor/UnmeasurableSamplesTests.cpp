// Files whose samples no audio can hold: a float WAV with values near 2e38, infinity
// and NaN. They are measured as silence, and the reports say the file held them
// instead of printing "nan" shares and peaks hundreds of dB above full scale.

#include "processor/AudioFileDecoder.h"

#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/EchoTolerances.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/processor/SlotAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

using tonvo::processor::AudioFileDecoder;
using tonvo::test::AudioFileFixtures;

namespace
{
    /** A 440 Hz sine at half scale for three seconds with damage every 997 samples:
        values near the float maximum of both signs, infinity, NaN, and values a million
        and fifteen thousand times full scale (the reports printed "peak 119.3 dBFS"
        and "DC offset 14357.099%" from such: finite, and meaningless). */
    juce::AudioBuffer<float> damagedSine (int channels)
    {
        return AudioFileFixtures::signal (channels, 3 * 48000, [] (int i, int ch) {
            if ((i + ch) % 997 == 0)
            {
                switch ((i / 997) % 6)
                {
                    case 0:  return 2.0e38f;
                    case 1:  return -1.9e38f;
                    case 2:  return std::numeric_limits<float>::infinity();
                    case 3:  return std::numeric_limits<float>::quiet_NaN();
                    case 4:  return 9.23e5f;
                    default: return 1.5e4f;
                }
            }

            return (float) (0.5 * std::sin (2.0 * M_PI * 440.0 * i / 48000.0));
        });
    }

    /** Every number printed before " dBFS" or " dBTP". */
    std::vector<double> levelsIn (const std::string& text)
    {
        std::vector<double> levels;
        const std::regex level ("(-?[0-9]+(\\.[0-9]+)?) dB(FS|TP)");

        for (auto it = std::sregex_iterator (text.begin(), text.end(), level); it != std::sregex_iterator(); ++it)
            levels.push_back (std::stod ((*it)[1].str()));

        return levels;
    }

    bool mentionsNotANumber (const std::string& text)
    {
        return std::regex_search (text, std::regex ("\\b(nan|inf|infinity)\\b", std::regex::icase));
    }

    struct ReportRig : tonvo::test::ProcessorRig
    {
        ReportRig()  { processor->setReportTolerances (&tolerances); }
        ~ReportRig() { processor->setReportTolerances (nullptr); }

        tonvo::test::EchoTolerances tolerances;
    };

    const std::string fileNote = "[FILE NOTE] This file held samples that are not finite or far beyond full scale "
                                 "(damaged or non-audio data); they were measured as silence, so the readings above "
                                 "cover the rest of the file only.";
}

TEST (UnmeasurableSamples, AreDecodedAsSilenceAndCounted)
{
    const auto file = AudioFileFixtures::file ("damaged-float.wav");
    ASSERT_TRUE (AudioFileFixtures::write (file, damagedSine (2), 48000.0, 32));

    const auto result = tonvo::test::decodeWhole (file);
    ASSERT_EQ (result.outcome, AudioFileDecoder::Outcome::decoded);
    EXPECT_EQ (result.unmeasurableSamples, 145 + 144) << "every 997th sample: 0, 997, .. in the left channel, 996, .. in the right";
    EXPECT_LE (result.audio.getMagnitude (0, result.audio.getNumSamples()), 0.5f);

    // Large but plausible floats (a hot mix above full scale) are audio.
    const auto hot = AudioFileFixtures::file ("hot-float.wav");
    ASSERT_TRUE (AudioFileFixtures::write (hot, AudioFileFixtures::sine (1, 4800, 48000.0, 440.0, 4.0), 48000.0, 32));
    const auto hotResult = tonvo::test::decodeWhole (hot);
    EXPECT_EQ (hotResult.unmeasurableSamples, 0);
    EXPECT_NEAR (hotResult.audio.getMagnitude (0, 4800), 4.0f, 1e-3f);
}

TEST (UnmeasurableSamples, TheReferenceReportHasNoNanNoInfinityAndNoLevelAboveFullScale)
{
    ReportRig rig;
    auto& processor = *rig.processor;
    const auto file = AudioFileFixtures::file ("damaged-reference.wav");
    ASSERT_TRUE (AudioFileFixtures::write (file, damagedSine (2), 48000.0, 32));
    ASSERT_TRUE (processor.loadReferenceFile (0, file.getFullPathName()));

    const auto block = processor.analyzeReference (0).toStdString();
    const auto section = processor.buildReferenceTracksSection (-14.0f).toStdString();

    for (const auto& text : { block, section })
    {
        EXPECT_FALSE (mentionsNotANumber (text)) << text;
        EXPECT_NE (text.find (fileNote), std::string::npos) << text;

        const auto levels = levelsIn (text);
        EXPECT_FALSE (levels.empty()) << text;

        for (const double level : levels)
            EXPECT_LE (level, 0.0) << text;
    }

    EXPECT_NE (block.find ("  Sample peak:      -6.0 dBFS"), std::string::npos) << block;
    EXPECT_NE (block.find ("  DC offset:        0.000%"), std::string::npos) << block;

    const auto slot = processor.sources().getReferenceSlot (0);
    ASSERT_TRUE (slot.retainedResultValid);
    EXPECT_TRUE (std::isfinite (slot.retainedResult.samplePeakDb));
    EXPECT_LE (slot.retainedResult.samplePeakDb, 0.0f);

    for (const float share : slot.analysis.bandFraction)
        EXPECT_TRUE (std::isfinite (share) && share >= 0.0f && share <= 1.0f);
}

TEST (UnmeasurableSamples, TheStemReportNotesTheFileAndACleanFileHasNoNote)
{
    ReportRig rig;
    auto& processor = *rig.processor;
    const auto damaged = AudioFileFixtures::file ("damaged-stem.wav");
    const auto clean = AudioFileFixtures::file ("clean-stem.wav");
    ASSERT_TRUE (AudioFileFixtures::write (damaged, damagedSine (1), 48000.0, 32));
    ASSERT_TRUE (AudioFileFixtures::write (clean, AudioFileFixtures::sine (1, 3 * 48000, 48000.0, 440.0), 48000.0, 32));
    ASSERT_TRUE (processor.loadStemFile (0, damaged.getFullPathName()));
    ASSERT_TRUE (processor.loadStemFile (1, clean.getFullPathName()));

    const auto text = processor.buildStemsAnalysisText().toStdString();
    EXPECT_FALSE (mentionsNotANumber (text)) << text;

    const auto first = text.find (fileNote);
    ASSERT_NE (first, std::string::npos) << text;
    EXPECT_EQ (text.find (fileNote, first + 1), std::string::npos) << "only the damaged stem carries the note";
    EXPECT_LT (first, text.find ("=== Stem 2 ===")) << text;

    for (const double level : levelsIn (text))
        EXPECT_LE (level, 0.0) << text;

    // Loading a clean file over the damaged one drops the note.
    ASSERT_TRUE (processor.loadStemFile (0, clean.getFullPathName()));
    EXPECT_EQ (processor.buildStemsAnalysisText().toStdString().find (fileNote), std::string::npos);
}
