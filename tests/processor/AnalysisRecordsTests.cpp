/*
 * Checks the plain records that carry measurements between parts of the program, and the functions
 * that convert one into another. A core snapshot becomes an AudioAnalysis, either directly or by
 * way of its realtime form, and a wire snapshot becomes a ChannelMeasurement. The tests fix the
 * defaults, the meaning of the validity mask, the clamping of wire values and what copying and
 * moving do to the strings.
 */
#include "processor/state/AnalysisRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using tonvo::processor::AudioAnalysis;
using tonvo::processor::ChannelMeasurement;
using tonvo::processor::makeAudioAnalysis;
using tonvo::processor::makeAudioAnalysisFromRealtime;

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::ReaderWireSnapshot;
using tonvo::analyzer::toRealtimeSnapshot;
using tonvo::analyzer::ValidPerBandCorrelation;
using tonvo::analyzer::ValidPitch;
using tonvo::analyzer::ValidResonance2;
using tonvo::analyzer::ValidThd;

// The defaults differ between the records on purpose of this check: an unfilled noise floor is -96
// in AudioAnalysis but -120 on the wire, and the silence ratio is 0 in one and 1 in the other.
TEST (AnalysisRecords, DefaultsOfRecordsNeverFilled)
{
    const AudioAnalysis a;
    EXPECT_EQ (a.integratedLufs, -70.0f);
    EXPECT_EQ (a.bandDb[6], -70.0f);
    EXPECT_EQ (a.noiseFloorDb, -96.0f);
    EXPECT_EQ (a.silenceRatio, 0.0f);
    EXPECT_EQ (a.genre, "Unknown");
    EXPECT_EQ (a.skillLevel, "Beginner");
    // -1 stands for no position, since sample 0 is a real one.
    EXPECT_EQ (a.transportStartSample, -1);

    const ReaderWireSnapshot w;
    EXPECT_EQ (w.momentary_lufs, -70.0f);
    EXPECT_EQ (w.band_db[0], -70.0f);
    EXPECT_EQ (w.true_peak_db, -120.0f);
    EXPECT_EQ (w.noise_floor_db, -120.0f);
    EXPECT_EQ (w.silence_ratio, 1.0f);
    EXPECT_EQ (w.band_correlation[3], 1.0f);
    EXPECT_EQ (w.take_start_sample, -1);
    // The largest 32-bit unsigned value, so a count never filled cannot be taken for a count of
    // zero.
    EXPECT_EQ (w.attack_usable_count, 4294967295u);
    EXPECT_EQ (w.attack_floor_limited_count, 4294967295u);
    EXPECT_EQ (w.erb_valid, 0u);
    EXPECT_EQ (w.erb_band_db[33], 0.0f);

    const ChannelMeasurement c;
    EXPECT_FALSE (c.present);
    EXPECT_EQ (c.displayLufs, -70.0f);
    EXPECT_EQ (c.oddEvenRatio, 1.0f);
    EXPECT_EQ (c.takeEndSample, -1);
}

TEST (AnalysisRecords, MakeAudioAnalysisCarriesTheSnapshotsValues)
{
    MeasurementCoreV2::Snapshot s;
    const auto fromDefault = makeAudioAnalysis (s, "Techno", "Expert");
    // The snapshot's own default of -120 replaces the record's -70: values are copied even though
    // no validity bit is set.
    EXPECT_EQ (fromDefault.integratedLufs, -120.0f);
    EXPECT_EQ (fromDefault.samplePeakDb, -120.0f);
    EXPECT_EQ (fromDefault.noiseFloorDb, -120.0f);
    EXPECT_EQ (fromDefault.silenceRatio, 1.0f);
    EXPECT_EQ (fromDefault.validityMask, 0u);
    EXPECT_EQ (fromDefault.genre, "Techno");
    EXPECT_EQ (fromDefault.skillLevel, "Expert");

    s.validityFlags.validPerBandCorrelation = 1;
    s.crestFactorDb = 11.5f;
    s.identity.captureId = 9;
    s.identity.transportStartSample = 100;
    s.confidenceNote = "capture under 2 seconds";
    const auto a = makeAudioAnalysis (s, "Pop", "Beginner");
    // The one flag set above becomes bit 18, and 2 to the power 18 is 262144.
    EXPECT_EQ (a.validityMask, 262144u);
    EXPECT_TRUE (a.hasValidity (262144));
    EXPECT_FALSE (a.hasValidity (524288));
    // Asking for several bits is true as soon as one of them is set; here only the per-band
    // correlation is.
    EXPECT_TRUE (a.hasValidity (ValidResonance2 | ValidPerBandCorrelation));
    EXPECT_EQ (a.dynamicRangeDb, 11.5f);
    EXPECT_EQ (a.crestFactorDb, 11.5f);
    EXPECT_EQ (a.captureId, 9u);
    EXPECT_EQ (a.transportStartSample, 100);
    EXPECT_EQ (a.confidenceNote, "capture under 2 seconds");

    // The realtime form gives the same record, without the note.
    const auto r = makeAudioAnalysisFromRealtime (toRealtimeSnapshot (s), "Pop", "Beginner");
    // Compared with the first record rather than with literals, so the two ways of building it
    // cannot drift apart.
    EXPECT_EQ (r.validityMask, a.validityMask);
    EXPECT_EQ (r.dynamicRangeDb, a.dynamicRangeDb);
    EXPECT_EQ (r.captureId, a.captureId);
    EXPECT_EQ (r.transportStartSample, a.transportStartSample);
    EXPECT_TRUE (r.confidenceNote.isEmpty());
}

TEST (AnalysisRecords, ChannelMeasurementFromAWireSnapshot)
{
    ReaderWireSnapshot w;
    // Too low to show, so the momentary value is displayed instead. Further down, -69.0 still
    // falls back and -68.0 is shown.
    w.integrated_lufs = -69.5f;
    w.momentary_lufs = -30.0f;
    // Clamped to the range 0 to 200: 250 becomes 200, and -3 below becomes 0.
    w.thd_percent = 250.0f;
    w.clipping = 1;
    // Flags arrive as numbers, and a nonzero one such as 2 counts as true.
    w.wetness_valid = 2;
    w.validity_mask = ValidPitch;
    w.pitch_stability_cents = 12.5f;
    w.take_start_sample = 480;
    w.publication_count = 12;

    auto m = tonvo::processor::makeChannelMeasurement (w, juce::String::fromUTF8 ("Bass \xc3\xa9"));
    EXPECT_TRUE (m.present);
    EXPECT_EQ (m.channelName, juce::String::fromUTF8 ("Bass \xc3\xa9"));
    EXPECT_EQ (m.displayLufs, -30.0f) << "at -69.5 the integrated value is not shown";
    EXPECT_EQ (m.thdPercent, 200.0f);
    EXPECT_TRUE (m.clipping);
    EXPECT_TRUE (m.wetnessValid);
    EXPECT_TRUE (m.hasValidity (ValidPitch));
    EXPECT_EQ (m.pitchStabilityCents, 12.5f);
    EXPECT_FALSE (m.hasValidity (ValidThd));
    EXPECT_EQ (m.takeStartSample, 480);
    EXPECT_EQ (m.publicationCount, 12u);

    w.integrated_lufs = -68.0f;
    w.thd_percent = -3.0f;
    m = tonvo::processor::makeChannelMeasurement (w, {});
    EXPECT_EQ (m.displayLufs, -68.0f);
    EXPECT_EQ (m.thdPercent, 0.0f);

    w.integrated_lufs = -69.0f;
    // NaN fails both comparisons of an ordinary clamp and would pass through unchanged, so the
    // conversion has to turn it into 0 separately.
    w.thd_percent = std::numeric_limits<float>::quiet_NaN();
    m = tonvo::processor::makeChannelMeasurement (w, {});
    EXPECT_EQ (m.displayLufs, -30.0f);
    EXPECT_EQ (m.thdPercent, 0.0f) << "bytes from the block are untrusted";
}

TEST (AnalysisRecords, CopiesShareAndMovesTakeTheStrings)
{
    AudioAnalysis a;
    a.genre = "Drum & Bass";
    AudioAnalysis copy = a;
    EXPECT_EQ (copy.genre, "Drum & Bass");
    // juce::String counts references, so a copy points at the same characters instead of
    // duplicating them.
    EXPECT_EQ (copy.genre.getCharPointer().getAddress(), a.genre.getCharPointer().getAddress());

    AudioAnalysis moved = std::move (copy);
    EXPECT_EQ (moved.genre, "Drum & Bass");
    EXPECT_TRUE (copy.genre.isEmpty());  // NOLINT: the moved-from state is the point

    AudioAnalysis other;
    other.genre = "Jazz";
    // Unlike the move construction above, which leaves its source empty, this hands the old "Jazz"
    // to the source. Code must not count on a moved-from record being empty.
    other = std::move (moved);
    EXPECT_EQ (other.genre, "Drum & Bass");
    EXPECT_EQ (moved.genre, "Jazz") << "move assignment swaps";  // NOLINT
}
