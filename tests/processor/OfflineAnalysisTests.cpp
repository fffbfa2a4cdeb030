// Offline analysis of decoded buffers: the analysed window, the capture identity, the
// genre and skill it is made for, and the key and tempo of a buffer.

#include "tests/processor/AudioFileFixtures.h"
#include "tests/processor/ProcessorTestRig.h"

#include <gtest/gtest.h>

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::SourceKind;
using tonvo::analyzer::ValidLevel;

using tonvo::test::AudioFileFixtures;
using tonvo::test::ProcessorRig;

namespace
{
    /** One second of the C major triad (C4, E4, G4). */
    juce::AudioBuffer<float> triad (int channels, int seconds, double rate)
    {
        // The sample index and the full rate set the phase, so the chord keeps its pitch at any
        // rate. The channel argument is ignored, which makes all channels identical.
        return AudioFileFixtures::signal (channels, seconds * (int) rate, [=] (int i, int) {
            double sum = 0.0;
            // Three tones of 0.2 add up to at most 0.6, so the chord stays below full scale.
            for (double hz : { 261.6256, 329.6276, 391.9954 })
                sum += 0.2 * std::sin (2.0 * M_PI * hz * i / rate);
            return (float) sum;
        });
    }
}

// The buffer holds 26,460,000 samples, and a full window is 30 x 44100 = 1,323,000. Starting at
// 26,000,000 leaves 460,000. A start past the end is pulled back to the last index, 26,459,999,
// while a negative start selects the whole buffer and is kept as -1 in the identity.
TEST (OfflineAnalysis, ThirtySecondsFromTheStartTheLastSampleOrTheWholeBuffer)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;

    // Ten minutes at 44.1 kHz, mono: analysed as one channel.
    const auto tenMinutes = AudioFileFixtures::sine (1, 10 * 60 * 44100, 44100.0, 1000.0, 0.25);

    // The start asked for and the start reported are separate fields because they differ when the
    // request lies past the end.
    struct Case { std::int64_t start; std::uint64_t samples; std::int64_t identityStart; };
    const Case cases[] = {
        { 0, 1'323'000, 0 },
        { 44100, 1'323'000, 44100 },
        { 26'000'000, 460'000, 26'000'000 },          // the window is cut at the end
        { 99'000'000, 1, 26'459'999 },                // past the end: only the last sample
        { -1, 26'460'000, -1 },                       // the whole buffer
    };

    for (const auto& c : cases)
    {
        // A fresh snapshot for each case keeps one case's values from passing for the next one's,
        // as the processor is shared.
        MeasurementCoreV2::Snapshot snapshot;
        processor.analyzeBuffer (tenMinutes, 44100.0, snapshot, SourceKind::referenceFile, "ref:2", c.start);

        EXPECT_EQ (snapshot.sampleCount, c.samples) << c.start;
        EXPECT_EQ (snapshot.numChannels, 1u) << c.start;
        EXPECT_EQ (snapshot.identity.transportStartSample, c.identityStart) << c.start;
        EXPECT_EQ (snapshot.identity.sourceKind, (std::uint8_t) SourceKind::referenceFile);
        EXPECT_EQ (snapshot.identity.sourceId, "ref:2");
        // Both numbers stay zero in every case, so repeated offline analyses on one processor do
        // not count up.
        EXPECT_EQ (snapshot.identity.captureId, 0u);
        EXPECT_EQ (snapshot.identity.generation, 0u);
    }
}

TEST (OfflineAnalysis, TheWindowFollowsTheBuffersOwnRate)
{
    ProcessorRig rig;
    const auto buffer = AudioFileFixtures::sine (2, 40 * 96000, 96000.0, 440.0);

    MeasurementCoreV2::Snapshot snapshot;
    // The window is 30 x 96000 = 2,880,000 of the 3,840,000 samples. A window counted at 48 kHz
    // would give 1,440,000 and fail, and the ten spare seconds keep the buffer's end from cutting
    // it.
    rig.processor->analyzeBuffer (buffer, 96000.0, snapshot, SourceKind::offlineBuffer, {}, 0);
    EXPECT_EQ (snapshot.sampleCount, 30u * 96000u);
    EXPECT_EQ (snapshot.sampleRate, 96000.0);
    EXPECT_EQ (snapshot.numChannels, 2u);
}

TEST (OfflineAnalysis, IsMadeForTheProcessorsGenreAndSkillOnlyWhenThereIsAudio)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;
    // Neither value equals the "Unknown" and "Beginner" expected of an empty result, so the loop
    // can tell defaults from the processor's own settings.
    processor.setGenre ("Techno");
    processor.session().setSkillLevel ("Expert");

    MeasurementCoreV2::Snapshot snapshot;
    // A leftover count makes the reset visible: the zero expected below has to come from the call.
    snapshot.sampleCount = 1234;

    // Audio is missing in four ways: no channels, channels without samples, and a real tone with a
    // zero or a negative rate.
    for (const auto& [buffer, rate] : { std::pair { juce::AudioBuffer<float>(), 48000.0 },
                                        std::pair { juce::AudioBuffer<float> (2, 0), 48000.0 },
                                        std::pair { AudioFileFixtures::sine (2, 4800, 48000.0, 440.0), 0.0 },
                                        std::pair { AudioFileFixtures::sine (2, 4800, 48000.0, 440.0), -44100.0 } })
    {
        const auto empty = processor.analyzeBuffer (buffer, rate, snapshot, SourceKind::offlineBuffer, "x", 0);
        EXPECT_EQ (empty.genre, "Unknown");
        EXPECT_EQ (empty.skillLevel, "Beginner");
        EXPECT_EQ (empty.validityMask, 0u);
        EXPECT_EQ (snapshot.sampleCount, 0u) << "the output is reset to its defaults";
        EXPECT_EQ (snapshot.identity.sourceId, "");
    }

    const auto filled = processor.analyzeBufferToAnalysis (AudioFileFixtures::sine (2, 3 * 48000, 48000.0, 440.0), 48000.0, 0);
    EXPECT_EQ (filled.genre, "Techno");
    EXPECT_EQ (filled.skillLevel, "Expert");
    EXPECT_TRUE (filled.hasValidity (ValidLevel));
    // A peak of 0.5 is 20 log10 (0.5) = -6.02 dB.
    EXPECT_NEAR (filled.samplePeakDb, -6.02f, 0.05f);
    EXPECT_EQ (filled.sourceKind, (std::uint8_t) SourceKind::offlineBuffer);
}

TEST (OfflineAnalysis, KeyAndTempoOfABuffer)
{
    ProcessorRig rig;
    auto& processor = *rig.processor;

    EXPECT_EQ (processor.detectMusicalKey (juce::AudioBuffer<float>(), 48000.0), "Unknown");
    // The same chord gives "C major" below at its true rate, so here the zero rate alone causes
    // the refusal.
    EXPECT_EQ (processor.detectMusicalKey (triad (2, 4, 48000.0), 0.0), "Unknown");
    EXPECT_EQ (processor.detectTempoBpm (juce::AudioBuffer<float>(), 48000.0), 0.0f);
    EXPECT_EQ (processor.detectTempoBpm (triad (2, 4, 48000.0), 0.0), 0.0f);

    EXPECT_EQ (processor.detectMusicalKey (triad (2, 4, 48000.0), 48000.0), "C major");
    // Read as 48 kHz, this buffer would sound about one and a half semitones sharp, so the key
    // depends on the rate passed in.
    EXPECT_EQ (processor.detectMusicalKey (triad (1, 4, 44100.0), 44100.0), "C major");
    // The last argument is the amplitude: four seconds of silence at a valid rate, so "Unknown"
    // comes from the content and not the length.
    EXPECT_EQ (processor.detectMusicalKey (AudioFileFixtures::sine (2, 48000 * 4, 48000.0, 440.0, 0.0), 48000.0), "Unknown");

    // Clicks at 120 BPM: 10 ms bursts every half second.
    const auto clicks = AudioFileFixtures::signal (2, 48000 * 12, [] (int i, int) {
        // A 2 kHz cycle takes 24 samples, so each burst is 20 whole cycles. It starts at a zero
        // crossing and stops at one, and every burst is alike.
        return (i % 24000) < 480 ? (float) (0.8 * std::sin (2.0 * M_PI * 2000.0 * i / 48000.0)) : 0.0f;
    });
    // Twelve seconds hold 24 clicks. The tolerance of 1 BPM also rules out the half and double
    // readings, 60 and 240.
    EXPECT_NEAR (processor.detectTempoBpm (clicks, 48000.0), 120.0f, 1.0f);
    EXPECT_EQ (processor.detectTempoBpm (AudioFileFixtures::sine (2, 24000, 48000.0, 440.0), 48000.0), 0.0f)
        << "half a second is too short for a tempo";
}
