#include "analyzer/MeasurementCoreV2.h"

//==============================================================================
MeasurementCoreV2::Snapshot& MeasurementCoreV2::Snapshot::operator= (const CaptureIdentity& newIdentity)
{
    identity = newIdentity;
    return *this;
}

RealtimeSnapshot toRealtimeSnapshot (const MeasurementCoreV2::Snapshot& s) noexcept
{
    RealtimeSnapshot r;
    r.validityFlags = s.validityFlags;
    r.captureId = s.identity.captureId;
    r.generation = s.identity.generation;
    r.sourceKind = s.identity.sourceKind;
    r.transportStartSample = s.identity.transportStartSample;
    r.transportEndSample = s.identity.transportEndSample;
    r.sampleRate = s.sampleRate;
    r.numChannels = s.numChannels;
    r.sampleCount = s.sampleCount;
    r.durationSec = s.durationSec;
    r.samplePeakDb = s.samplePeakDb;
    r.truePeakDb = s.truePeakDb;
    r.activeRmsDb = s.activeRmsDb;
    r.wholeRmsDb = s.wholeRmsDb;
    r.momentaryLufs = s.momentaryLufs;
    r.shortTermLufs = s.shortTermLufs;
    r.integratedLufs = s.integratedLufs;
    r.lra = s.lra;
    r.shortTermLevelRange = s.shortTermLevelRange;
    r.loudestShortTermLufs = s.loudestShortTermLufs;
    r.quietestShortTermLufs = s.quietestShortTermLufs;
    r.crestFactorDb = s.crestFactorDb;
    r.dynamicRangeVariance = s.dynamicRangeVariance;
    r.transientIndexDb = s.transientIndexDb;
    r.attackTimeMs = s.attackTimeMs;
    r.decayTimeMs = s.decayTimeMs;
    r.lastAttackTimeMs = s.lastAttackTimeMs;
    r.lastDecayTimeMs = s.lastDecayTimeMs;
    r.transientLevelDb = s.transientLevelDb;
    r.attackUsableCount = s.attackUsableCount;
    r.attackFloorLimitedCount = s.attackFloorLimitedCount;
    r.bandFraction = s.bandFraction;
    r.bandDb = s.bandDb;
    r.spectralSlopeDbPerOct = s.spectralSlopeDbPerOct;
    r.spectralFlatness = s.spectralFlatness;
    r.sibilanceRatio = s.sibilanceRatio;
    r.noiseFloorDb = s.noiseFloorDb;
    r.silenceRatio = s.silenceRatio;
    r.stereoCorrelation = s.stereoCorrelation;
    r.stereoWidth = s.stereoWidth;
    r.lrImbalanceDb = s.lrImbalanceDb;
    r.monoFoldLossDb = s.monoFoldLossDb;
    r.dcOffset = s.dcOffset;
    r.bandCorrelation = s.bandCorrelation;
    r.pitchHz = s.pitchHz;
    r.pitchConfidence = s.pitchConfidence;
    r.pitchStabilityCents = s.pitchStabilityCents;
    r.pitchCoverage = s.pitchCoverage;
    r.thdPercent = s.thdPercent;
    r.oddEvenRatio = s.oddEvenRatio;
    r.resonance1Hz = s.resonance1Hz;
    r.resonance1Db = s.resonance1Db;
    r.resonance1Q = s.resonance1Q;
    r.resonance2Hz = s.resonance2Hz;
    r.resonance2Db = s.resonance2Db;
    r.resonance2Q = s.resonance2Q;
    r.wetnessTailDb = s.wetnessTailDb;
    r.spectralFrames = s.spectralFrames;
    r.clipping = s.clipping;
    r.truePeakClip = s.truePeakClip;
    r.lowConfidence = s.lowConfidence;
    r.confidenceReasonMask = s.confidenceReasonMask;
    r.signalFingerprint = s.signalFingerprint;
    return r;
}
