/*
 * Checks how reference tracks are analysed and written up as report text. Audio or a ready-made
 * analysis is put into a reference slot, the processor is asked for one reference's block or for
 * the whole section, and then both the text and the slot's stored results are examined. The
 * display spectrum has tests of its own, with bin sums that can be worked out by hand. The last
 * test loads files while another thread analyses, to show that results stay with the file they
 * were made from.
 */
#include "processor/AnalysisBlockText.h"
#include "processor/ReferenceReports.h"
#include "tests/processor/EchoTolerances.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/processor/ReportSlots.h"
#include "tests/processor/SlotAudio.h"

#include <gtest/gtest.h>

#include <thread>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::bandPowerSum;
using tonvo::processor::formatAnalysisBlock;
using tonvo::processor::referenceBinWidth;
using tonvo::processor::ReferenceSpectrum;

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::SourceKind;
using tonvo::analyzer::ValidBands;
using tonvo::analyzer::ValidLevel;
using tonvo::analyzer::ValidLoudness;
using tonvo::analyzer::ValidTruePeak;

using tonvo::processor::ReferenceReports;
using tonvo::test::AudioFileFixtures;
using tonvo::test::ProcessorRig;
using tonvo::test::ReportSlots;

namespace
{
    /** A measured reference: loudness, levels and bands. */
    AudioAnalysis measuredReference (float integrated)
    {
        // Each level is a fixed distance from the integrated loudness, so the figures expected
        // after a shift can be worked out by hand. With -9 the sample peak is -1, the true peak
        // -0.5, the RMS -12 and the first band -15.
        AudioAnalysis a;
        a.validityMask = ValidLoudness | ValidLevel | ValidTruePeak | ValidBands;
        a.genre = "Pop";
        a.integratedLufs = integrated;
        a.momentaryLufs = integrated + 2.0f;
        a.samplePeakDb = integrated + 8.0f;
        a.truePeakDb = integrated + 8.5f;
        a.activeRmsDb = integrated - 3.0f;
        // The shares are powers of two that add up to exactly 1, so the printed percentages do not
        // depend on float error.
        a.bandFraction = { 0.5f, 0.25f, 0.125f, 0.0625f, 0.0625f, 0.0f, 0.0f };
        a.bandDb = { integrated - 6, integrated - 8, integrated - 10, integrated - 12, integrated - 14,
                     integrated - 16, integrated - 18 };
        return a;
    }

    // Splits at line ends and returns the terminated lines only: "a\nb" gives just "a". A text
    // that ends in a blank line gives an empty last entry, which the line counts below include.
    std::vector<std::string> lines (const std::string& text)
    {
        std::vector<std::string> result;
        size_t start = 0;

        for (auto end = text.find ('\n'); end != std::string::npos; end = text.find ('\n', start))
        {
            result.push_back (text.substr (start, end - start));
            start = end + 1;
        }

        return result;
    }

    // Compares whole lines, spaces included, so a changed indent or an extra tag at the end fails
    // where a substring search would pass.
    bool hasLine (const std::string& text, const std::string& line)
    {
        const auto all = lines (text);
        return std::find (all.begin(), all.end(), line) != all.end();
    }

    // The processor keeps a pointer to the tolerances, which live in this derived part. The base,
    // and the processor with it, is built first and destroyed last.
    struct ReferenceRig : ProcessorRig
    {
        ReferenceRig()  { processor->setReportTolerances (&tolerances); }
        // Runs before the members are destroyed, so the processor lets go of the tolerances while
        // they still exist. Without it the processor would outlive them with a dangling pointer.
        ~ReferenceRig() { processor->setReportTolerances (nullptr); }

        tonvo::test::EchoTolerances tolerances;
    };
}

TEST (ReferenceDisplaySpectrum, AtFortyEightKilohertzSubSumsBinsOneToThreeAndEdgeBinsCountTwice)
{
    // 48000 / 2048 = 23.4375 Hz per bin. A rate of 0 gives the fixed width of 21.5 Hz, so later
    // divisions by the width stay finite.
    EXPECT_EQ (referenceBinWidth (48000.0), 23.4375);
    EXPECT_EQ (referenceBinWidth (0.0), 21.5);

    // With 1 in each bin, the sum is simply the number of bins that a range takes in.
    ReferenceSpectrum ones;
    ones.fill (1.0f);
    // The edges are rounded down to bins and both ends count: 80 / 23.4375 = 3.4 gives bin 3, and
    // 300 / 23.4375 = 12.8 gives bin 12. Bin 3 therefore belongs to both of the first two ranges.
    // The top edge, 24000 / 23.4375 = 1024, is lowered to 1023, which leaves 1023 - 341 + 1 = 683
    // bins.
    EXPECT_EQ (bandPowerSum (ones, 23.4375, 20.0, 80.0), 3.0f) << "bins 1 to 3 (bin 0 never counts)";
    EXPECT_EQ (bandPowerSum (ones, 23.4375, 80.0, 300.0), 10.0f) << "bins 3 to 12";
    EXPECT_EQ (bandPowerSum (ones, 23.4375, 8000.0, 24000.0), 683.0f) << "bins 341 to 1023";
    // A range whose end lies below its start is empty and gives 0.
    EXPECT_EQ (bandPowerSum (ones, 23.4375, 300.0, 250.0), 0.0f);

    ReferenceSpectrum edge {};
    edge[3] = 2.0f;   // 70.3 Hz, the bin of the Sub/Mud edge at 80 Hz
    // The single bin is counted in both bands, so the total is twice its power and each band gets
    // one half. The shares still add up to 1.
    const auto shares = ReferenceReports::bandShares (edge, 48000.0);
    EXPECT_NEAR (shares[0], 0.5f, 1e-6f);
    EXPECT_NEAR (shares[1], 0.5f, 1e-6f);

    ReferenceSpectrum top {};
    top[1023] = 1.0f;   // 23.98 kHz: Air runs to half the rate
    EXPECT_NEAR (ReferenceReports::bandShares (top, 48000.0)[6], 1.0f, 1e-6f);
    EXPECT_NEAR (ReferenceReports::bandShares (top, 44100.0)[6], 1.0f, 1e-6f) << "bin 1024 is lowered to the last bin";
}

TEST (ReferenceDisplaySpectrum, ASineShowsAtItsBinAndTheChannelsAreAveraged)
{
    // Bin 64 at 48 kHz is 1500 Hz; the Hann window halves a centred sine's magnitude.
    const auto sine = AudioFileFixtures::sine (2, 48000, 48000.0, 1500.0, 0.5);
    const auto spectrum = ReferenceReports::displaySpectrum (sine);
    ASSERT_TRUE (spectrum.has_value());

    const auto peak = std::max_element (spectrum->begin(), spectrum->end()) - spectrum->begin();
    EXPECT_EQ (peak, 64);
    // The amplitude of 0.5 is halved by the window and halved again because a real sine shares its
    // magnitude between positive and negative frequency: 0.125.
    EXPECT_NEAR ((*spectrum)[64], 0.5f * 0.5f / 2.0f, 1e-3f);

    auto opposite = sine;
    // The second channel becomes the exact negative of the first, so their mean is silence. An
    // average of the two channels' magnitudes would leave the peak at full height.
    opposite.applyGain (1, 0, opposite.getNumSamples(), -1.0f);
    const auto cancelled = ReferenceReports::displaySpectrum (opposite);
    EXPECT_LT ((*cancelled)[64], 1e-6f) << "mono is the mean of the channels";

    // One transform needs 2048 samples: 2047 give no spectrum, and 2048 are enough even with a
    // single channel.
    EXPECT_FALSE (ReferenceReports::displaySpectrum (AudioFileFixtures::sine (2, 2047, 48000.0, 1500.0)).has_value());
    EXPECT_TRUE (ReferenceReports::displaySpectrum (AudioFileFixtures::sine (1, 2048, 48000.0, 1500.0)).has_value());
}

TEST (ReferenceReports, AnalysingAReferenceStoresItsResultsAndReturnsItsBlock)
{
    ReferenceRig rig;
    auto& processor = *rig.processor;
    rig.processor->setGenre ("Techno");
    ReportSlots::putReference (processor, 0, AudioFileFixtures::sine (2, 3 * 48000, 48000.0, 1500.0, 0.5), 48000.0,
                               "club master");

    const auto text = processor.analyzeReference (0).toStdString();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the heading. Slot 0 is called "Ref 1".
    EXPECT_EQ (text.rfind ("=== Ref 1 (club master) ===\n", 0), 0u) << text;
    EXPECT_NE (text.find ("<Techno|master|stereo_width|"), std::string::npos) << "judged as a master";

    // Fetched after the analysis, because the results are read from the slot and not from the
    // returned text.
    const auto slot = processor.sources().getReferenceSlot (0);
    ASSERT_TRUE (slot.analysed);
    ASSERT_TRUE (slot.spectrumValid);
    ASSERT_TRUE (slot.retainedResultValid);
    EXPECT_EQ (slot.retainedResult.identity.sourceKind, (std::uint8_t) SourceKind::referenceFile);
    EXPECT_EQ (slot.retainedResult.identity.sourceId, "ref:1");
    // A file has no place on the host's timeline, which -1 expresses.
    EXPECT_EQ (slot.retainedResult.identity.transportStartSample, -1);
    // 3 s at 48 kHz are 144000 samples; a lower count would mean that only part of the file was
    // measured.
    EXPECT_EQ (slot.retainedResult.sampleCount, 3u * 48000u) << "a reference is analysed whole";
    EXPECT_EQ (slot.keyName, processor.detectMusicalKey (tonvo::test::audioOf (slot.audio), 48000.0));
    // Recomputing the shares from the stored spectrum ties the two fields together: they have to
    // come from the same pass.
    EXPECT_EQ (slot.analysis.bandFraction, ReferenceReports::bandShares (slot.spectrum, 48000.0))
        << "the display spectrum's shares replace the offline ones";
    EXPECT_GT (slot.analysis.bandFraction[3], 0.99f) << "1500 Hz lies in Mid (600 Hz-2 kHz)";
}

TEST (ReferenceReports, AShortReferenceHasATextButNoDisplaySpectrum)
{
    ReferenceRig rig;
    auto& processor = *rig.processor;
    // One sample too few for the display spectrum, but still audio that the offline analysis can
    // measure.
    const auto audio = AudioFileFixtures::sine (2, 2047, 48000.0, 1500.0, 0.5);
    ReportSlots::putReference (processor, 1, audio, 48000.0);

    MeasurementCoreV2::Snapshot ignored;
    // The same audio is analysed directly, with the source name that slot 1 would have, to learn
    // the band shares the slot should keep. The snapshot is an output that this test does not
    // need.
    const auto offline = processor.analyzeBuffer (audio, 48000.0, ignored, SourceKind::referenceFile, "ref:2", -1);

    const auto text = processor.analyzeReference (1).toStdString();
    // 2047 samples last about 43 ms, far below 2 s. The warning comes first, so the heading is
    // looked for after a line break and not at the start.
    EXPECT_EQ (text.rfind ("[ANALYSIS QUALITY WARNING] capture under 2 seconds", 0), 0u) << text;
    EXPECT_NE (text.find ("\n=== Ref 2 ===\n"), std::string::npos);

    const auto slot = processor.sources().getReferenceSlot (1);
    EXPECT_TRUE (slot.analysed);
    EXPECT_FALSE (slot.spectrumValid);
    // With no display spectrum to take shares from, the offline shares stay in place.
    EXPECT_EQ (slot.analysis.bandFraction, offline.bandFraction);
}

TEST (ReferenceReports, OutOfRangeOrEmptySlotsGiveNoTextAndStoreNothing)
{
    ReferenceRig rig;
    auto& processor = *rig.processor;

    // Indices on both sides of the range are refused, and so is slot 0, which is in range but
    // holds no audio.
    EXPECT_EQ (processor.analyzeReference (3), "");
    EXPECT_EQ (processor.analyzeReference (-1), "");
    EXPECT_EQ (processor.analyzeReference (0), "");
    // With nothing to list, the heading and the notice are left out too, with or without an
    // anchor.
    EXPECT_EQ (processor.buildReferenceTracksSection (-14.0f), "");
    EXPECT_EQ (processor.buildReferenceTracksSection (0.0f), "");

    const auto slot = processor.sources().getReferenceSlot (0);
    EXPECT_FALSE (slot.analysed);
    EXPECT_FALSE (slot.retainedResultValid);
}

TEST (ReferenceReports, AnAnchorShiftsTheLevelsOfACopyAndTheNoticeSaysSo)
{
    ReferenceRig rig;
    auto& processor = *rig.processor;
    // The shift is the anchor minus the integrated loudness: -14 - (-9) = -5 dB.
    ReportSlots::putAnalysedReference (processor, 0, measuredReference (-9.0f), 124.0f, "A minor", "club master");
    // An integrated loudness of -70 counts as not measured. Shifting from it would raise the
    // levels by 56 dB.
    ReportSlots::putAnalysedReference (processor, 2, measuredReference (-70.0f), 0.0f, "Unknown");

    const auto text = processor.buildReferenceTracksSection (-14.0f).toStdString();
    const std::string opening =
        "REFERENCE TRACKS\n================\n\n"
        "[NORMALISATION NOTICE -- the reference loudness has been LEVEL-SHIFTED]\n";
    ASSERT_EQ (text.rfind (opening, 0), 0u) << text;

    // The notice: 13 lines and a blank line, the anchor on the fourth.
    const auto afterHeading = text.substr (std::string ("REFERENCE TRACKS\n================\n\n").size());
    // Cuts at the first blank line and keeps both line breaks. A blank line inside the notice
    // would end the cut early and fail the comparison.
    const auto notice = afterHeading.substr (0, afterHeading.find ("\n\n") + 2);
    EXPECT_EQ (notice,
        "[NORMALISATION NOTICE -- the reference loudness has been LEVEL-SHIFTED]\n"
        "The LUFS, RMS, Peak and per-band dBFS values below have been shifted so that every\n"
        "reference sits at the engineer's current loudness anchor\n"
        "(-14.0 LUFS) for apples-to-apples comparison at the same level.\n"
        "Each reference's true delivery loudness was different; the shift serves this\n"
        "comparison only.\n"
        "  - Do NOT recommend raising or lowering the engineer's level to match a reference.\n"
        "  - Do NOT cite the reference LUFS, RMS or Peak as a loudness target.\n"
        "  - DO use the references for tonal balance (per-band proportions), dynamics\n"
        "    (LRA, crest factor, transient ratio), stereo field (width, correlation, mono\n"
        "    fold loss) and harmonic character (THD, odd/even, spectral slope).\n"
        "Stem and full-mix loudness targets are set by genre and workflow stage, not\n"
        "by what the reference happens to sit at after normalisation.\n\n");
    const auto noticeLines = lines (notice);
    ASSERT_EQ (noticeLines.size(), 14u);
    EXPECT_EQ (noticeLines[3], "(-14.0 LUFS) for apples-to-apples comparison at the same level.");
    EXPECT_EQ (noticeLines[12], "by what the reference happens to sit at after normalisation.");
    EXPECT_EQ (noticeLines[13], "");

    // Reference 1 at -9 LUFS moves 5 dB down; reference 3 is not measured and stays.
    const auto first = text.substr (text.find ("=== Ref 1 (club master) ==="), text.find ("=== Ref 3 ===") - text.find ("=== Ref 1"));
    EXPECT_TRUE (hasLine (first, "BPM: 124  |  Key: A minor"));
    // Each level drops by 5 dB: integrated -9 to -14, momentary -7 to -12, sample peak -1 to -6,
    // RMS -12 to -17 and true peak -0.5 to -5.5.
    EXPECT_TRUE (hasLine (first, "  LUFS integrated: -14.0 LUFS"));
    EXPECT_TRUE (hasLine (first, "  LUFS momentary max (400 ms): -12.0 LUFS"));
    EXPECT_TRUE (hasLine (first, "  Sample peak:      -6.0 dBFS"));
    EXPECT_TRUE (hasLine (first, "  RMS:              -17.0 dBFS"));
    EXPECT_TRUE (hasLine (first, "  True peak:        -5.5 dBTP"));
    // The band level moves from -15 to -20, but the share stays at 50%, because a shift of the
    // whole signal does not change proportions.
    EXPECT_TRUE (hasLine (first, "  Sub (20-80 Hz)      : 50%  [-20.0 dBFS] <Pop|master|sub_pct|50|1>"));

    const auto third = text.substr (text.find ("=== Ref 3 ==="));
    EXPECT_TRUE (hasLine (third, "  LUFS integrated: -70.0 LUFS"));
    // -70 + 8 = -62, the value as it was put in.
    EXPECT_TRUE (hasLine (third, "  Sample peak:      -62.0 dBFS"));
    EXPECT_EQ (text.substr (text.size() - 2), "\n\n");
    EXPECT_EQ (text.find ("=== Ref 2"), std::string::npos) << "an unloaded reference has no block";

    // The shift is applied to a copy. If it were stored, each further section would start from
    // levels already moved.
    const auto slot = processor.sources().getReferenceSlot (0);
    EXPECT_EQ (slot.analysis.integratedLufs, -9.0f) << "the stored analysis keeps its values";
    EXPECT_EQ (slot.analysis.samplePeakDb, -1.0f);
}

TEST (ReferenceReports, WithoutAnAnchorTheReferencesAreRealDeliveryLoudness)
{
    ReferenceRig rig;
    auto& processor = *rig.processor;
    const auto analysis = measuredReference (-9.0f);
    ReportSlots::putAnalysedReference (processor, 1, analysis, 128.0f, "F minor");

    const std::string notice =
        "[MASTERING REFERENCE NOTICE -- the reference loudness is REAL DELIVERY loudness]\n"
        "The values below are the references' actual delivery loudness and have NOT been\n"
        "normalised to the engineer's level.\n"
        "This is the mastering use case: the engineer wants to push the master toward the\n"
        "reference's real LUFS, true peak and spectral slope, so that the track sits\n"
        "alongside it on a streaming platform.\n"
        "  - DO recommend a limiter input-gain push toward the reference's integrated LUFS\n"
        "    when appropriate.\n"
        "  - DO cite the reference LUFS, true peak and LRA as master-bus targets.\n"
        "  - DO compare every other dimension (tonal balance, stereo, harmonic,\n"
        "    dynamics) directly -- both are at delivery loudness now.\n\n";
    // The block is formatted here from the unshifted analysis with the same tolerances, so the
    // comparison covers the whole section down to its final blank line.
    const std::string expected = "REFERENCE TRACKS\n================\n\n" + notice
        + formatAnalysisBlock (analysis, "Ref 2", 128.0f, "F minor", "master", rig.tolerances).toStdString() + "\n\n";
    // An anchor of 0.0 means that there is none; it is not a target of 0 LUFS.
    EXPECT_EQ (processor.buildReferenceTracksSection (0.0f).toStdString(), expected);

    const auto noticeLines = lines (notice);
    ASSERT_EQ (noticeLines.size(), 12u) << "11 lines and a blank line";
    EXPECT_EQ (noticeLines[0], "[MASTERING REFERENCE NOTICE -- the reference loudness is REAL DELIVERY loudness]");
    EXPECT_EQ (noticeLines[10], "    dynamics) directly -- both are at delivery loudness now.");
    EXPECT_EQ (noticeLines[11], "");
}

TEST (ReferenceReports, TheSectionAnalysesAnUnanalysedReferenceWithoutMakingItsSpectrum)
{
    ReferenceRig rig;
    auto& processor = *rig.processor;
    // Long enough for a display spectrum, so its absence below is due to the way the section
    // analyses and not to short audio.
    ReportSlots::putReference (processor, 0, AudioFileFixtures::sine (2, 2 * 48000, 48000.0, 440.0, 0.5), 48000.0);

    // The slot has audio but no analysis yet, and asking for the section is enough to have it
    // measured and stored.
    EXPECT_NE (processor.buildReferenceTracksSection (-14.0f).toStdString().find ("=== Ref 1 ===\n"), std::string::npos);

    const auto slot = processor.sources().getReferenceSlot (0);
    EXPECT_TRUE (slot.analysed);
    EXPECT_TRUE (slot.retainedResultValid);
    EXPECT_FALSE (slot.spectrumValid);
}

TEST (ReferenceReports, AFileLoadedDuringAnAnalysisNeverReceivesTheOldFilesResults)
{
    ReferenceRig rig;
    auto& processor = *rig.processor;
    const auto shortFile = AudioFileFixtures::file ("short.wav");
    const auto longFile = AudioFileFixtures::file ("long.wav");
    // The files differ in length, 6000 against 9000 samples, so the sample count of a stored
    // result tells which file it came from.
    ASSERT_TRUE (AudioFileFixtures::write (shortFile, AudioFileFixtures::sine (2, 6000, 48000.0, 440.0), 48000.0));
    ASSERT_TRUE (AudioFileFixtures::write (longFile, AudioFileFixtures::sine (2, 9000, 48000.0, 880.0), 48000.0));
    // Loaded before the thread starts, so that its first pass already has audio to work on.
    ASSERT_TRUE (processor.loadReferenceFile (0, shortFile.getFullPathName()));

    // The analyser runs pass after pass. Each round loads one file, lets a pass start
    // analysing it, loads the other file while that analysis runs, then waits for two
    // whole passes, so the analysis of the first file has ended (and stored, if it
    // would) before the slot is checked.
    std::atomic<bool> done { false };
    std::atomic<int> started { 0 }, finished { 0 };
    std::thread analyser ([&]
    {
        while (! done.load())
        {
            // Counted before the work, while the other counter follows it, so a pass in progress
            // shows as started but not finished.
            started.fetch_add (1);
            processor.analyzeReference (0);
            processor.buildReferenceTracksSection (-14.0f);
            finished.fetch_add (1);
        }
    });

    auto waitFor = [] (const std::atomic<int>& counter, int target)
    {
        while (counter.load() < target)
            std::this_thread::yield();
    };

    auto consistent = [&]
    {
        // One copy of the slot supplies both the result and the audio, so a load between two reads
        // cannot cause a false mismatch. A slot with no result passes, since a new file may still
        // be waiting for its analysis.
        const auto slot = processor.sources().getReferenceSlot (0);
        return ! slot.retainedResultValid || slot.retainedResult.sampleCount == (std::uint64_t) slot.audio->getNumSamples();
    };

    bool allConsistent = true;

    // Stops at the first mismatch, so a later good round cannot cover it.
    for (int i = 0; i < 30 && allConsistent; ++i)
    {
        // These checks let the test go on after a failure. One that returned from here would
        // destroy a thread not yet joined, which ends the program.
        EXPECT_TRUE (processor.loadReferenceFile (0, longFile.getFullPathName()));
        waitFor (started, started.load() + 1);
        EXPECT_TRUE (processor.loadReferenceFile (0, shortFile.getFullPathName()));
        // The first pass to finish may have begun before the load; the second began after the
        // first had ended.
        waitFor (finished, finished.load() + 2);
        allConsistent = consistent();
    }

    done.store (true);
    // The thread uses locals of this test by reference, so it has to end before they go. The last
    // check then looks at a slot that no analysis is changing.
    analyser.join();
    EXPECT_TRUE (allConsistent && consistent());
}
