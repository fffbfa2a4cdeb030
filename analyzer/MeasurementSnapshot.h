#pragma once

#include "analyzer/MeasurementRecords.h"
#include "analyzer/spectral/ErbBands.h"

#include <array>
#include <cstdint>
#include <string>

namespace tonvo::analyzer
{

//==============================================================================
/** The complete measurement of one capture. Values whose validity flag is clear
    are not evidence: in a final Snapshot they hold the defaults below, in the live
    Snapshot their last computed value.
*/
struct MeasurementSnapshot
{
    CaptureIdentity identity;                       ///< who was measured and when
    ValidityFlags validityFlags;                    ///< the 20 flag bytes (bytes 18 and 19 swapped against the bits)
    double sampleRate = 0.0;                        ///< Hz
    std::uint32_t numChannels = 0;                  ///< 1 or 2
    std::uint64_t sampleCount = 0;                  ///< samples analysed
    float durationSec = 0.0f;                       ///< s
    float samplePeakDb = -120.0f;                   ///< dBFS (ValidLevel)
    float truePeakDb = -120.0f;                     ///< dBTP, never below the sample peak (ValidTruePeak)
    float activeRmsDb = -120.0f;                    ///< dBFS over the non-silent steps (ValidLevel)
    float wholeRmsDb = -120.0f;                     ///< dBFS over the whole take (ValidLevel)
    float momentaryLufs = -120.0f;                  ///< LUFS: loudest 400-ms block (final) or latest (live)
    float shortTermLufs = -120.0f;                  ///< LUFS: latest 3-s value, taken once per second
    float integratedLufs = -120.0f;                 ///< LUFS, gated (ValidLoudness)
    float lra = 0.0f;                               ///< LU, p95 - p10 of gated short-term values (ValidLra)
    float shortTermLevelRange = 0.0f;               ///< LU, p90 - p10 (ValidLra)
    float loudestShortTermLufs = -120.0f;           ///< LUFS, largest gated short-term value (ValidLra)
    float quietestShortTermLufs = -120.0f;          ///< LUFS, smallest gated short-term value (ValidLra)
    float crestFactorDb = 0.0f;                     ///< dB, sample peak over active RMS (ValidDynamics)
    float dynamicRangeVariance = 0.0f;              ///< dB, spread of the step crest factors (ValidTransient)
    float transientIndexDb = 0.0f;                  ///< dB, 95th percentile of the fast-over-slow rise (ValidTransient)
    float transientLevelDb = 0.0f;                  ///< dB, smoothed fast-over-slow rise
    float attackTimeMs = 0.0f;                      ///< ms, mean attack (ValidAttack)
    float decayTimeMs = 0.0f;                       ///< ms, mean fall to 10 % (ValidDecay)
    float lastAttackTimeMs = 0.0f;                  ///< ms (ValidAttack)
    float lastDecayTimeMs = 0.0f;                   ///< ms (ValidDecay)
    std::uint32_t attackUsableCount = 0;            ///< attacks well above the floor
    std::uint32_t attackFloorLimitedCount = 0;      ///< attacks less than 20 dB above the floor
    std::array<float, NamedBands::numBands> bandFraction {};                                                          ///< Sub, Mud, Box, Mid, Presence, Harsh, Air shares (ValidBands)
    std::array<float, NamedBands::numBands> bandDb { -120.0f, -120.0f, -120.0f, -120.0f, -120.0f, -120.0f, -120.0f }; ///< dBFS per named band (ValidBands)
    float spectralSlopeDbPerOct = 0.0f;             ///< dB/oct, -20..10 (ValidSpectralSlope)
    float spectralFlatness = 0.0f;                  ///< 0..1 (ValidSpectralFlatness)
    float sibilanceRatio = 0.0f;                    ///< 0..1 (ValidSibilance)
    float noiseFloorDb = -120.0f;                   ///< dBFS (ValidNoiseFloor)
    float silenceRatio = 1.0f;                      ///< share of silent steps (ValidLevel)
    float stereoCorrelation = 1.0f;                 ///< -1..1 (ValidStereo)
    float stereoWidth = 0.0f;                       ///< 0..2 (ValidStereo)
    float lrImbalanceDb = 0.0f;                     ///< dB (ValidStereo)
    float monoFoldLossDb = 0.0f;                    ///< dB, 0..60 (ValidStereo)
    float dcOffset = 0.0f;                          ///< linear (ValidStereo)
    std::array<float, CorrelationBands::numBands> bandCorrelation { 1.0f, 1.0f, 1.0f, 1.0f }; ///< 20-120, 120-300, 300-4000, 4000-20000 Hz (ValidPerBandCorrelation)
    float pitchHz = 0.0f;                           ///< Hz (ValidPitch)
    float pitchConfidence = 0.0f;                   ///< 0..1
    float pitchStabilityCents = 0.0f;               ///< cents (ValidPitch)
    float pitchCoverage = 0.0f;                     ///< 0..1
    float thdPercent = 0.0f;                        ///< %, 0..200 (ValidThd)
    float oddEvenRatio = 1.0f;                      ///< 0..20 (ValidThd)
    float resonance1Hz = 0.0f;                      ///< Hz (ValidResonance)
    float resonance1Db = 0.0f;                      ///< dB prominence (ValidResonance)
    float resonance1Q = 0.0f;                       ///< Q (ValidResonance)
    float resonance2Hz = 0.0f;                      ///< Hz (ValidResonance2)
    float resonance2Db = 0.0f;                      ///< dB prominence (ValidResonance2)
    float resonance2Q = 0.0f;                       ///< Q (ValidResonance2)
    float wetnessTailDb = 0.0f;                     ///< dB, -100..0 (ValidWetness)
    std::uint32_t spectralFrames = 0;               ///< accepted spectral frames
    bool clipping = false;                          ///< samplePeakDb > -0.3 (ValidLevel)
    bool truePeakClip = false;                      ///< truePeakDb > -1 (ValidTruePeak)
    bool lowConfidence = false;                     ///< confidenceReasonMask != 0
    std::uint32_t confidenceReasonMask = 0;         ///< ConfidenceReason bits
    std::string confidenceNote;                     ///< messages of the set reasons (final Snapshot only)
    std::array<float, FingerprintBands::numBands> signalFingerprint {}; ///< shares summing to 1

    MeasurementSnapshot() = default;
    MeasurementSnapshot (const MeasurementSnapshot&) = default;
    MeasurementSnapshot (MeasurementSnapshot&&) noexcept = default;
    MeasurementSnapshot& operator= (const MeasurementSnapshot&) = default;
    MeasurementSnapshot& operator= (MeasurementSnapshot&&) noexcept = default;

    /** Replaces only the identity head. */
    MeasurementSnapshot& operator= (const CaptureIdentity& newIdentity);
};

} // namespace tonvo::analyzer
