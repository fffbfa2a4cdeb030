/*
 * Flattens measurement snapshots into the records that the rest of the program reads. Offline and
 * realtime snapshots both become an AudioAnalysis: a shared template copies the metrics, then each
 * function adds the identity fields, which the two types store differently, and the genre and
 * skill texts. A wire snapshot becomes a ChannelMeasurement instead, and there a few values are
 * chosen, limited or turned into flags on the way. The functions keep no state and measure
 * nothing, so a metric added to a snapshot reaches a record only once it is copied here.
 */
#include "processor/state/AnalysisRecords.h"

#include <algorithm>

namespace tonvo::processor
{

using tonvo::analyzer::MeasurementCoreV2;
using tonvo::analyzer::packValidityMask;
using tonvo::analyzer::ReaderWireSnapshot;
using tonvo::analyzer::RealtimeSnapshot;

namespace
{
    // The metric fields share their names between Snapshot and RealtimeSnapshot.
    template <typename Measurement>
    void copyMetrics (AudioAnalysis& a, const Measurement& m)
    {
        a.momentaryLufs = m.momentaryLufs;
        a.integratedLufs = m.integratedLufs;
        a.samplePeakDb = m.samplePeakDb;
        a.truePeakDb = m.truePeakDb;
        a.activeRmsDb = m.activeRmsDb;
        a.bandFraction = m.bandFraction;
        a.bandDb = m.bandDb;
        // Filled from the crest factor, so it holds the same number as crestFactorDb below.
        a.dynamicRangeDb = m.crestFactorDb;
        a.dynamicRangeVariance = m.dynamicRangeVariance;
        a.transientIndexDb = m.transientIndexDb;
        a.stereoCorrelation = m.stereoCorrelation;
        a.stereoWidth = m.stereoWidth;
        a.lrImbalanceDb = m.lrImbalanceDb;
        a.lra = m.lra;
        a.loudestShortTermLufs = m.loudestShortTermLufs;
        a.quietestShortTermLufs = m.quietestShortTermLufs;
        a.monoFoldLossDb = m.monoFoldLossDb;
        a.dcOffset = m.dcOffset;
        a.spectralSlopeDbPerOct = m.spectralSlopeDbPerOct;
        a.bandCorrelation = m.bandCorrelation;
        a.thdPercent = m.thdPercent;
        a.oddEvenRatio = m.oddEvenRatio;
        a.crestFactorDb = m.crestFactorDb;
        a.spectralFlatness = m.spectralFlatness;
        a.clipping = m.clipping;
        a.truePeakClip = m.truePeakClip;
        a.noiseFloorDb = m.noiseFloorDb;
        a.sibilanceRatio = m.sibilanceRatio;
        a.resonance1Hz = m.resonance1Hz;
        a.resonance1Db = m.resonance1Db;
        a.resonance2Hz = m.resonance2Hz;
        a.resonance2Db = m.resonance2Db;
        a.resonance1Q = m.resonance1Q;
        a.resonance2Q = m.resonance2Q;
        a.shortTermLevelRange = m.shortTermLevelRange;
        a.pitchHz = m.pitchHz;
        a.pitchStabilityCents = m.pitchStabilityCents;
        // The record keeps the validity flags as one packed mask, so a metric's validity has to be
        // read from its bit and not guessed from its value.
        a.validityMask = packValidityMask (m.validityFlags);
        a.signalFingerprint = m.signalFingerprint;
        a.durationSec = m.durationSec;
        a.spectralFrames = m.spectralFrames;
        a.silenceRatio = m.silenceRatio;
        a.lowConfidence = m.lowConfidence;
    }
}

AudioAnalysis makeAudioAnalysis (const MeasurementCoreV2::Snapshot& snapshot,
                                 const juce::String& genre, const juce::String& skillLevel)
{
    AudioAnalysis a;
    copyMetrics (a, snapshot);
    // The identity is a nested struct in this snapshot but flat fields in the realtime one, which
    // is why these copies stay outside the template.
    a.captureId = snapshot.identity.captureId;
    a.generation = snapshot.identity.generation;
    a.sourceKind = snapshot.identity.sourceKind;
    a.transportStartSample = snapshot.identity.transportStartSample;
    a.transportEndSample = snapshot.identity.transportEndSample;
    // The length is passed explicitly, so the conversion does not depend on a terminator; an empty
    // note gives an empty string.
    a.confidenceNote = juce::String::fromUTF8 (snapshot.confidenceNote.data(), (int) snapshot.confidenceNote.size());
    a.genre = genre;
    a.skillLevel = skillLevel;
    return a;
}

AudioAnalysis makeAudioAnalysisFromRealtime (const RealtimeSnapshot& snapshot,
                                             const juce::String& genre, const juce::String& skillLevel)
{
    // confidenceNote is not set on this path and keeps the record's default.
    AudioAnalysis a;
    copyMetrics (a, snapshot);
    a.captureId = snapshot.captureId;
    a.generation = snapshot.generation;
    a.sourceKind = snapshot.sourceKind;
    a.transportStartSample = snapshot.transportStartSample;
    a.transportEndSample = snapshot.transportEndSample;
    a.genre = genre;
    a.skillLevel = skillLevel;
    return a;
}

//==============================================================================
ChannelMeasurement makeChannelMeasurement (const ReaderWireSnapshot& w, const juce::String& channelName)
{
    // Below -69 LUFS the integrated value is the gate's floor, not a reading: show the momentary one.
    constexpr float integratedShownAboveLufs = -69.0f;
    // Upper limit for the distortion figure: 350 is stored as 200, and so is infinity, while 12.5
    // passes unchanged.
    constexpr float largestThdPercent = 200.0f;

    ChannelMeasurement m;
    m.present = true;
    m.channelName = channelName;
    // With -14 integrated, -14 is shown; with -70 integrated and -18 momentary, -18 is shown.
    // Exactly -69 also takes the momentary value, and so does NaN, because the comparison is then
    // false.
    m.displayLufs = w.integrated_lufs > integratedShownAboveLufs ? w.integrated_lufs : w.momentary_lufs;
    // Both loudness values are kept as well, so a reader can tell which of them displayLufs came
    // from.
    m.momentaryLufs = w.momentary_lufs;
    m.integratedLufs = w.integrated_lufs;
    m.shortTermLufs = w.short_term_lufs;
    m.samplePeakDb = w.sample_peak_db;
    m.activeRmsDb = w.active_rms_db;
    m.crestFactorDb = w.crest_factor_db;
    m.bandFraction = w.band_fraction;
    m.bandDb = w.band_db;
    m.stereoWidth = w.stereo_width;
    m.stereoCorrelation = w.stereo_correlation;
    m.transientIndexDb = w.transient_index_db;
    m.transientLevelDb = w.transient_level_db;
    m.attackTimeMs = w.attack_time_ms;
    m.decayTimeMs = w.decay_time_ms;
    m.lastAttackTimeMs = w.last_attack_time_ms;
    m.lastDecayTimeMs = w.last_decay_time_ms;
    m.pitchHz = w.pitch_hz;
    m.pitchConfidence = w.pitch_confidence;
    m.pitchStabilityCents = w.pitch_stability_cents;
    m.dynamicRangeVariance = w.dynamic_range_variance;
    // Bytes from the shared block are untrusted: NaN becomes 0 like any value below range.
    m.thdPercent = w.thd_percent > 0.0f ? std::min (w.thd_percent, largestThdPercent) : 0.0f;
    m.oddEvenRatio = w.odd_even_ratio;
    m.spectralFlatness = w.spectral_flatness;
    m.wetnessTailDb = w.wetness_tail_db;
    // The wire carries this flag as a number; any value other than 0 counts as true. The clipping
    // flag below is read the same way.
    m.wetnessValid = w.wetness_valid != 0;
    m.lra = w.lra;
    m.captureSeconds = w.capture_seconds;
    m.silenceRatio = w.silence_ratio;
    m.resonance1Hz = w.resonance1_hz;
    m.resonance1Db = w.resonance1_db;
    m.resonance2Hz = w.resonance2_hz;
    m.resonance2Db = w.resonance2_db;
    m.resonance1Q = w.resonance1_q;
    m.resonance2Q = w.resonance2_q;
    m.clipping = w.clipping != 0;
    // Already packed on the wire, so it is copied as it stands, unlike the flags in copyMetrics.
    m.validityMask = w.validity_mask;
    m.analysisGeneration = w.analysis_generation;
    m.takeStartSample = w.take_start_sample;
    m.takeEndSample = w.take_end_sample;
    m.signalFingerprint = w.signal_fingerprint;
    m.publicationCount = w.publication_count;
    return m;
}

} // namespace tonvo::processor
