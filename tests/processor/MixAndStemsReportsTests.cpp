/*
 * Exercises the mixing of loaded stems and the two report texts built from them. Most cases put
 * buffers into numbered stem slots, build a text through the processor, and compare it with blocks
 * formatted from a separate analysis of the same audio; the mixing cases call mixStems directly
 * and read the result back. The slots are the shared state: the stems text writes its analyses
 * there, whereas the full mix leaves them alone and updates the cached loudness range. One case
 * swaps a slot's audio on the test thread while another thread builds the stems text, using
 * counters to keep the two in step.
 */
#include "evidence/tolerances/GenreToleranceStore.h"
#include "platform/AvailableMemory.h"
#include "processor/AnalysisBlockText.h"
#include "processor/MixAndStemsReports.h"
#include "tests/processor/EchoTolerances.h"
#include "tests/processor/ProcessorTestAccess.h"
#include "tests/processor/ProcessorTestRig.h"
#include "tests/processor/ReportSlots.h"
#include "tests/processor/SlotAudio.h"

#include <gtest/gtest.h>

#include <thread>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::formatAnalysisBlock;
using tonvo::processor::SharedSourceAudio;
using tonvo::processor::StemSlot;

using tonvo::evidence::GenreToleranceStore;

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::SourceKind;
using tonvo::analyzer::ValidLevel;

using tonvo::processor::MixAndStemsReports;
using tonvo::test::AudioFileFixtures;
using tonvo::test::ProcessorRig;
using tonvo::test::ReportSlots;

namespace
{
    /** A processor on a 48 kHz host whose reports echo their tolerance lookups. */
    struct StemsRig : ProcessorRig
    {
        // The processor receives only a pointer to the tolerances, so the stem types can be filled
        // in first and the object must stay alive for as long as the pointer is set.
        StemsRig()
        {
            tolerances.stemTypes = { { "Kick", "kick" }, { "Bass", "bass" } };
            processor->setReportTolerances (&tolerances);
            processor->setGenre ("Techno");
        }

        // Members of this struct are destroyed before its ProcessorRig base, so the pointer has to
        // be withdrawn here; otherwise the processor would outlive the tolerances it points to.
        ~StemsRig() { processor->setReportTolerances (nullptr); }

        AudioAnalysis storedAnalysis (int slot)
        {
            return processor->sources().getStemSlot (slot).analysis;
        }

        tonvo::test::EchoTolerances tolerances;
    };

    // Takes the buffer by value: a caller that passes a named buffer keeps its own copy to compare
    // against, while a temporary is moved along without copying.
    SharedSourceAudio stemAudio (juce::AudioBuffer<float> audio, double rate)
    {
        return ReportSlots::share (std::move (audio), rate);
    }

    /** A tone of the given level only between two times, silence elsewhere. */
    juce::AudioBuffer<float> toneBetween (double rate, double seconds, double fromSec, double toSec, double amplitude)
    {
        // The phase runs from the start of the buffer, not from fromSec, so tones made at
        // different rates line up in time and add in phase when mixed. The interval is half open:
        // the sample at toSec is already silent.
        return AudioFileFixtures::signal (1, (int) (rate * seconds), [=] (int i, int)
        {
            const double t = i / rate;
            return t >= fromSec && t < toSec ? (float) (amplitude * std::sin (2.0 * M_PI * 1000.0 * t)) : 0.0f;
        });
    }

    // Returns the first line that starts with the prefix, without its newline, or an empty string
    // if there is none. The search needs a newline before the prefix, so the very first line of
    // the text is never found.
    std::string line (const std::string& text, const std::string& prefix)
    {
        const auto start = text.find ("\n" + prefix);

        if (start == std::string::npos)
            return {};

        // On a last line with no closing newline, find returns npos; the count is then still huge
        // and substr stops at the end of the text.
        return text.substr (start + 1, text.find ('\n', start + 1) - start - 1);
    }
}

TEST (MixAndStemsReports, WithoutStemsTheTextsSaySo)
{
    StemsRig rig;
    EXPECT_EQ (rig.processor->buildFullMixAnalysisText(), "No stems loaded.");
    EXPECT_EQ (rig.processor->buildStemsAnalysisText(), "STEMS ANALYSIS\n==============\n\n");
}

TEST (MixAndStemsReports, StemsAtTwoRatesMixAtTheHigherByLinearInterpolation)
{
    // A 10-second ramp at 44.1 kHz and a short 48 kHz stem: the mix runs at 48 kHz for
    // as long as the longer stem lasts there.
    const auto ramp = AudioFileFixtures::signal (2, 441000, [] (int i, int ch) { return (float) i * (ch == 0 ? 1e-6f : -1e-6f); });
    // Only the first sample is non-zero, and the ramp is zero there, so sample 0 of the mix shows
    // the click alone and the later samples show the ramp alone.
    const auto click = AudioFileFixtures::signal (1, 4800, [] (int i, int) { return i == 0 ? 0.5f : 0.0f; });

    const auto mixed = MixAndStemsReports::mixStems ({ stemAudio (ramp, 44100.0), stemAudio (click, 48000.0) });
    const auto mix = tonvo::test::audioOf (mixed);

    EXPECT_EQ (mixed->getSampleRate(), 48000.0);
    ASSERT_EQ (mix.getNumChannels(), 2);
    EXPECT_EQ (mix.getNumSamples(), 480000);

    EXPECT_FLOAT_EQ (mix.getSample (0, 0), 0.5f) << "the mono click reaches the left channel";
    EXPECT_FLOAT_EQ (mix.getSample (1, 0), 0.5f) << "and the right one";

    for (const int d : { 1, 7, 1000, 479998 })
    {
        // Mix sample 1 sits at ramp position 0.91875. The last case, 479998, sits at 440998.1625,
        // between the final two ramp samples 440998 and 440999.
        const double position = 44100.0 / 48000.0 * d;   // between two ramp samples
        EXPECT_NEAR (mix.getSample (0, d), position * 1e-6, 1e-7 * position * 1e-6) << d;
        EXPECT_NEAR (mix.getSample (1, d), -position * 1e-6, 1e-7 * position * 1e-6) << d;
    }

    // Mix sample 479999 maps to ramp position 440999.08, which has no right-hand neighbour to
    // interpolate towards.
    EXPECT_EQ (mix.getSample (0, 479999), ramp.getSample (0, 440999)) << "past the last sample the stem holds it";
}

TEST (MixAndStemsReports, UnusableStemsMixToNothing)
{
    const auto none = MixAndStemsReports::mixStems ({});
    EXPECT_EQ (none->getNumSamples(), 0);
    EXPECT_EQ (none->getSampleRate(), 0.0);

    // An empty buffer, a sample rate of zero and a null source each leave nothing to mix, and must
    // give an empty source rather than a null one, since the result is dereferenced at once.
    EXPECT_EQ (MixAndStemsReports::mixStems ({ stemAudio (juce::AudioBuffer<float> (2, 0), 48000.0) })->getNumSamples(), 0);
    EXPECT_EQ (MixAndStemsReports::mixStems ({ stemAudio (AudioFileFixtures::sine (1, 100, 48000.0, 440.0), 0.0) })->getNumSamples(), 0);
    EXPECT_EQ (MixAndStemsReports::mixStems ({ nullptr })->getNumSamples(), 0);
}

TEST (MixAndStemsReports, TheMixIsReadBlockByBlockAndNeedsNoMemoryForItsSamples)
{
    // The mix used to be made whole in memory first (and refused when the memory left
    // could not hold it): two-hour stems took gigabytes more.
    tonvo::platform::AvailableMemory::setSourceForTesting ([] { return std::optional<std::uint64_t> (1000); });
    // The override is set through a static function and would outlast this test, so the hook puts
    // the default source back.
    tonvo::test::TestSandbox::addResetHook ([]
                                            { tonvo::platform::AvailableMemory::setSourceForTesting (nullptr); });

    StemsRig rig;
    // Three seconds of mono float samples take 576000 bytes, far beyond the 1000 reported as
    // available.
    ReportSlots::putStem (*rig.processor, 0, "Kick", AudioFileFixtures::sine (1, 3 * 48000, 48000.0, 440.0), 48000.0);
    const auto text = rig.processor->buildFullMixAnalysisText().toStdString();
    // With a start position of 0, rfind can match only at the beginning, which makes this a
    // starts-with test.
    EXPECT_EQ (text.rfind ("FULL MIX ANALYSIS\n=================\n\n=== Full Mix ===\n", 0), 0u) << text;

    // Read in blocks of any size, the mix gives the same samples.
    const auto ramp = AudioFileFixtures::signal (2, 50000, [] (int i, int ch)
                                                 { return (float) i * (ch == 0 ? 1e-6f : -1e-6f); });
    const auto mixed = MixAndStemsReports::mixStems ({ stemAudio (ramp, 44100.0), stemAudio (AudioFileFixtures::sine (1, 40000, 48000.0, 440.0), 48000.0) });
    const auto whole = tonvo::test::audioOf (mixed);
    // 50000 samples at 44.1 kHz last 54421.77 samples at 48 kHz, rounded up to 54422. The sine has
    // only 40000, so the ramp sets the length.
    ASSERT_EQ (whole.getNumSamples(), (int) std::ceil (50000 * 48000.0 / 44100.0));

    // None of the larger sizes divides 54422: blocks of 777 leave 32 samples for the last read and
    // blocks of 16384 leave 5270, so short final reads are covered too.
    for (const int blockSize : { 1, 777, 16384 })
    {
        const auto reader = mixed->createReader();
        juce::AudioBuffer<float> block (2, blockSize);
        int position = 0;
        bool same = true;

        // The position advances only after the comparison, so it is the index in the whole mix of
        // the block's first sample. A read of zero ends the loop.
        for (int got; (got = reader->read (block.getArrayOfWritePointers(), blockSize)) > 0; position += got)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < got; ++i)
                    same = same && block.getSample (ch, i) == whole.getSample (ch, position + i);

        EXPECT_TRUE (same) << blockSize;
        // The comparison alone would also pass for a reader that stopped early, so the number of
        // samples read is checked as well.
        EXPECT_EQ (position, whole.getNumSamples()) << blockSize;
        EXPECT_FALSE (reader->failed());
    }
}

TEST (MixAndStemsReports, TwoClippingStemsSumAboveFullScaleWithoutNormalising)
{
    StemsRig rig;
    ReportSlots::putStem (*rig.processor, 0, "Kick", AudioFileFixtures::sine (2, 3 * 48000, 48000.0, 1000.0, 0.99), 48000.0);
    ReportSlots::putStem (*rig.processor, 5, "Bass", AudioFileFixtures::sine (2, 3 * 48000, 48000.0, 1000.0, 0.99), 48000.0);

    const auto text = rig.processor->buildFullMixAnalysisText().toStdString();
    ASSERT_EQ (text.rfind ("FULL MIX ANALYSIS\n=================\n\n=== Full Mix ===\n", 0), 0u) << text;

    const auto peak = line (text, "  Sample peak:");
    // 20 * log10 (1.98) is 5.93 dB; a mix scaled back to full scale would read 0.0.
    EXPECT_EQ (peak, "  Sample peak:      5.9 dBFS") << "two in-phase sines of 0.99 peak at 1.98";
    EXPECT_NE (text.find ("  [CLIPPING DETECTED] sample peak 5.9 dBFS\n"), std::string::npos);
    EXPECT_NE (text.find ("<Techno|master|stereo_width|"), std::string::npos) << "the mix is judged as a master";
}

TEST (MixAndStemsReports, ASingleStemGivesTheMixBlockAndNoCrossStemReport)
{
    StemsRig rig;
    auto& processor = *rig.processor;
    const auto audio = AudioFileFixtures::sine (2, 3 * 48000, 48000.0, 220.0, 0.5);
    ReportSlots::putStem (processor, 3, "Kick", audio, 48000.0);
    // A steady sine has next to no loudness range, so a planted 7.0 can't be mistaken for the
    // value the mix build writes.
    tonvo::test::ProcessorTestAccess::masterPath (processor).setLoudnessRangeForPrompts (7.0f);

    // The mix of one 48 kHz stereo stem is the stem itself.
    MeasurementCoreV2::Snapshot snapshot;
    const auto expectedAnalysis = processor.analyzeBuffer (audio, 48000.0, snapshot, SourceKind::offlineBuffer, {}, 0);
    const auto expected = "FULL MIX ANALYSIS\n=================\n\n"
                        + formatAnalysisBlock (expectedAnalysis, "Full Mix", processor.detectTempoBpm (audio, 48000.0),
                                               processor.detectMusicalKey (audio, 48000.0), "master", rig.tolerances)
                        + "\n";

    EXPECT_EQ (processor.buildFullMixAnalysisText(), expected);
    EXPECT_EQ (processor.master().meters().lraForPrompts.load(), expectedAnalysis.lra) << "the mix's loudness range replaces the cached one";
    EXPECT_FALSE (rig.storedAnalysis (3).hasValidity (ValidLevel)) << "the full mix stores nothing in the slots";
}

TEST (MixAndStemsReports, TheStemsTextAnalysesEveryStemAgainWithItsStemType)
{
    StemsRig rig;
    auto& processor = *rig.processor;
    const auto kick = AudioFileFixtures::sine (2, 3 * 48000, 48000.0, 60.0, 0.5);
    const auto bass = AudioFileFixtures::sine (1, 3 * 44100, 44100.0, 62.0, 0.4);
    ReportSlots::putStem (processor, 0, "Kick", kick, 48000.0);
    ReportSlots::putStem (processor, 2, "Bass", bass, 44100.0);
    tonvo::test::ProcessorTestAccess::editStem (processor.sources(), 0, [] (StemSlot& stem)
    {
        stem.analysed = true;   // an earlier analysis, replaced by the fresh one
        // A level the 0.5 sine can't reach, so a leftover from this earlier analysis would show in
        // the comparison of stored values.
        stem.analysis.integratedLufs = 3.0f;
    });

    const auto text = processor.buildStemsAnalysisText().toStdString();

    const auto kickAnalysis = processor.analyzeBufferToAnalysis (kick, 48000.0, 0);
    const auto bassAnalysis = processor.analyzeBufferToAnalysis (bass, 44100.0, 0);
    const auto expectedBlocks = "STEMS ANALYSIS\n==============\n\n"
        + formatAnalysisBlock (kickAnalysis, "Kick", processor.detectTempoBpm (kick, 48000.0),
                               processor.detectMusicalKey (kick, 48000.0), "kick", rig.tolerances).toStdString() + "\n\n"
        + formatAnalysisBlock (bassAnalysis, "Bass", processor.detectTempoBpm (bass, 44100.0),
                               processor.detectMusicalKey (bass, 44100.0), "bass", rig.tolerances).toStdString() + "\n\n";

    EXPECT_EQ (text.substr (0, expectedBlocks.size()), expectedBlocks);
    // The masking report has to be requested after the stems text, because that build is what puts
    // the fresh analyses into the slots.
    EXPECT_EQ (text.substr (expectedBlocks.size()), processor.buildCrossStemMaskingReport().toStdString())
        << "the cross-stem report of the fresh analyses follows";
    EXPECT_NE (text.find ("  1. Bass <-> Kick:"), std::string::npos) << "both stems compete in Sub";

    for (const int slot : { 0, 2 })
    {
        EXPECT_TRUE (processor.sources().getStemSlot (slot).analysed);
    }

    EXPECT_EQ (rig.storedAnalysis (0).integratedLufs, kickAnalysis.integratedLufs);
    EXPECT_EQ (rig.storedAnalysis (2).integratedLufs, bassAnalysis.integratedLufs);
}

TEST (MixAndStemsReports, TheHostPositionIsConvertedToEachBuffersRate)
{
    // The host plays at 48 kHz, 10 seconds in. A 44.1 kHz stem holds a tone from 10.0 to
    // 10.5 s: measured from 441000 it is heard; from 480000 (10.88 s) it would be missed.
    StemsRig rig;
    auto& processor = *rig.processor;
    tonvo::test::ProcessorTestAccess::setTransportPosition (processor, 480000);
    ReportSlots::putStem (processor, 0, "Kick", toneBetween (44100.0, 20.0, 10.0, 10.5, 0.5), 44100.0);

    processor.buildStemsAnalysisText();
    const auto stem = rig.storedAnalysis (0);
    EXPECT_EQ (stem.transportStartSample, 441000);
    ASSERT_TRUE (stem.hasValidity (ValidLevel));
    // An amplitude of 0.5 is -6.02 dBFS, so the measured window did contain the tone.
    EXPECT_NEAR (stem.samplePeakDb, -6.02f, 0.05f);

    // A 96 kHz stem makes a 96 kHz mix, measured from 960000.
    ReportSlots::putStem (processor, 1, "Bass", toneBetween (96000.0, 11.0, 10.0, 10.5, 0.5), 96000.0);
    const auto text = processor.buildFullMixAnalysisText().toStdString();
    EXPECT_NE (text.find ("\nAnalysis window: 10.0s  |"), std::string::npos) << "the last 10 of the mix's 20 seconds";
    const auto peak = line (text, "  Sample peak:");
    ASSERT_FALSE (peak.empty());
    // Two tones of 0.5 in phase peak near 1.0, or 0 dBFS, while one alone would read about -6
    // dBFS; the -1.0 limit separates the two cases. stod skips the padding and stops at the unit.
    EXPECT_GT (std::stod (peak.substr (std::string ("  Sample peak:").size())), -1.0) << "both tones, summed: " << peak;

    EXPECT_EQ (MixAndStemsReports::positionAtRate (480000, 48000.0, 96000.0), 960000);
    EXPECT_EQ (MixAndStemsReports::positionAtRate (480000, 48000.0, 44100.0), 441000);
    EXPECT_EQ (MixAndStemsReports::positionAtRate (123, 48000.0, 48000.0), 123);
    EXPECT_EQ (MixAndStemsReports::positionAtRate (-4096, 48000.0, 44100.0), 0) << "pre-roll counts as the start";
}

TEST (MixAndStemsReports, AStemLoadedDuringTheStemsTextKeepsItsOwnAnalysis)
{
    StemsRig rig;
    auto& processor = *rig.processor;
    const auto shortAudio = AudioFileFixtures::sine (2, 6000, 48000.0, 440.0);
    const auto longAudio = AudioFileFixtures::sine (2, 9000, 48000.0, 880.0);

    // The two buffers differ in length, 6000 and 9000 samples, so the analysed duration tells
    // which one an analysis belongs to: 0.125 s gives 6000. A slot not yet analysed counts as
    // consistent.
    auto consistent = [&]
    {
        const auto slot = processor.sources().getStemSlot (0);
        return ! slot.analysed || std::lround (slot.analysis.durationSec * 48000.0f) == slot.audio->getNumSamples();
    };

    // The text analyses every stem again on each pass, so a stale store would be mended
    // by the next pass: the reporter makes one pass per round here, and each round loads
    // the other audio as soon as its pass has started, then checks when the pass ended.
    std::atomic<bool> done { false };
    // The test thread raises rounds to request a pass; the reporter raises started and finished
    // around it. All three only grow, so waiting for a round number can't miss a signal.
    std::atomic<int> rounds { 0 }, started { 0 }, finished { 0 };

    std::thread reporter ([&]
    {
        for (int handled = 0;; ++handled)
        {
            while (rounds.load() == handled && ! done.load())
                std::this_thread::yield();

            // Checked after the wait, so that setting done releases the reporter without another
            // pass.
            if (done.load())
                return;

            // Raised before the build, so the test thread's second load can land anywhere in the
            // pass or just ahead of it; the slot must be consistent either way.
            started.fetch_add (1);
            processor.buildStemsAnalysisText();
            finished.fetch_add (1);
        }
    });

    auto waitFor = [] (const std::atomic<int>& counter, int target)
    {
        while (counter.load() < target)
            std::this_thread::yield();
    };

    bool allConsistent = true;

    for (int round = 1; round <= 30 && allConsistent; ++round)
    {
        // Round 1 goes from short to long and round 2 from long to short, so the swap is tried in
        // both directions.
        ReportSlots::putStem (processor, 0, "Kick", round % 2 == 0 ? longAudio : shortAudio, 48000.0);
        rounds.store (round);
        waitFor (started, round);
        ReportSlots::putStem (processor, 0, "Kick", round % 2 == 0 ? shortAudio : longAudio, 48000.0);
        // The check waits for the pass to end, when the reporter is idle and can't mend or change
        // the slot until the next round is requested.
        waitFor (finished, round);
        allConsistent = consistent();
    }

    done.store (true);
    // The loop above leaves by its condition rather than by returning, so the thread is joined
    // even after a failed round; destroying a joinable std::thread would end the program.
    reporter.join();
    EXPECT_TRUE (allConsistent);
}

TEST (MixAndStemsReports, WithoutATestStoreTheTextsAskTheProcessWideToleranceStore)
{
    // A plain ProcessorRig, because StemsRig would install its own echo tolerances.
    ProcessorRig rig;
    rig.processor->setGenre ("Techno");
    ReportSlots::putStem (*rig.processor, 0, "Kick", AudioFileFixtures::sine (2, 3 * 48000, 48000.0, 60.0, 0.5), 48000.0);

    const auto expectedRange = GenreToleranceStore::instance().describeMetricRange ("Techno", "master", "stereo_width", 0.0, 2);
    // With an empty range the search below would look for the bare width line and prove nothing
    // about the store.
    ASSERT_TRUE (expectedRange.startsWith (" | range ")) << "the built-in document has a Techno master width range";

    const auto text = rig.processor->buildFullMixAnalysisText().toStdString();
    EXPECT_NE (text.find ("  Width:       0.00" + expectedRange.toStdString() + "\n"), std::string::npos) << text;
}
