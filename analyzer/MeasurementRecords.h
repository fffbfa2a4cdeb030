#pragma once

#include "analyzer/spectral/ErbBands.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace tonvo::analyzer
{

//==============================================================================
/** The kind of source a capture identity names (stored as its byte value). */
enum class SourceKind : std::uint8_t
{
    offlineBuffer = 0,  ///< a stem file or a captured full mix
    readerSlot    = 1,  ///< a Reader's channel
    masterBus     = 3,  ///< the main plug-in's master bus
    referenceFile = 4   ///< a reference track file
};

//==============================================================================
/** Who was measured and when: the head of every measurement and the argument of
    MeasurementCoreV2::reset.
*/
struct CaptureIdentity
{
    /** Capture number chosen by the caller (the master uses its capture generation; Readers and offline analysis pass 0). */
    std::uint64_t captureId = 0;
    /** Capture generation the engine was reset with. */
    std::uint32_t generation = 0;
    /** A SourceKind value. */
    std::uint8_t sourceKind = 0;
    /** "master", "reader-slot-" and the slot number, or the analysed file's name. */
    std::string sourceId;
    /** Host timeline sample of the first analysed sample; -1 when the host gave no position. */
    std::int64_t transportStartSample = -1;
    /** transportStartSample plus the samples analysed; -1 while the start is -1. */
    std::int64_t transportEndSample = -1;

    bool operator== (const CaptureIdentity&) const = default;
};

//==============================================================================
/** The 20 per-metric validity bits. A metric whose bit is clear is never evidence.
    A packed set of them (a validityMask) is a 64-bit word of which the low 20 bits
    are used.

    A plain enum, because the bits are OR-ed into and tested against those 64-bit
    masks everywhere; the enumerators keep the names validityBitName prints.
*/
enum ValidityBit : std::uint64_t
{
    ValidLevel              = 1ull << 0,   ///< samplePeakDb, activeRmsDb, wholeRmsDb, silenceRatio, clipping
    ValidTruePeak           = 1ull << 1,   ///< truePeakDb, truePeakClip
    ValidLoudness           = 1ull << 2,   ///< integratedLufs
    ValidLra                = 1ull << 3,   ///< lra, shortTermLevelRange, loudest and quietest short-term loudness
    ValidBands              = 1ull << 4,   ///< bandFraction, bandDb
    ValidDynamics           = 1ull << 5,   ///< crestFactorDb
    ValidTransient          = 1ull << 6,   ///< transientIndexDb, dynamicRangeVariance
    ValidStereo             = 1ull << 7,   ///< stereo correlation, width, imbalance, mono-fold loss, DC offset
    ValidSpectralSlope      = 1ull << 8,   ///< spectralSlopeDbPerOct
    ValidSpectralFlatness   = 1ull << 9,   ///< spectralFlatness
    ValidSibilance          = 1ull << 10,  ///< sibilanceRatio
    ValidPitch              = 1ull << 11,  ///< pitchHz, pitchStabilityCents
    ValidThd                = 1ull << 12,  ///< thdPercent, oddEvenRatio
    ValidAttack             = 1ull << 13,  ///< attackTimeMs
    ValidDecay              = 1ull << 14,  ///< decayTimeMs
    ValidWetness            = 1ull << 15,  ///< wetnessTailDb
    ValidNoiseFloor         = 1ull << 16,  ///< noiseFloorDb
    ValidResonance          = 1ull << 17,  ///< resonance1Hz, resonance1Db, resonance1Q
    ValidPerBandCorrelation = 1ull << 18,  ///< bandCorrelation
    ValidResonance2         = 1ull << 19   ///< resonance2Hz, resonance2Db, resonance2Q
};

//==============================================================================
/** The validity bits as 20 flag bytes (each 0 or 1), the form in which records
    store them. Bytes 0 to 17 are bits 0 to 17; byte 18 is ValidResonance2 (bit 19)
    and byte 19 is ValidPerBandCorrelation (bit 18). The swap of the last two is part
    of the stored format, so always pack with packValidityMask.
*/
struct ValidityFlags
{
    std::uint8_t validLevel = 0;              ///< byte 0
    std::uint8_t validTruePeak = 0;           ///< byte 1
    std::uint8_t validLoudness = 0;           ///< byte 2
    std::uint8_t validLra = 0;                ///< byte 3
    std::uint8_t validBands = 0;              ///< byte 4
    std::uint8_t validDynamics = 0;           ///< byte 5
    std::uint8_t validTransient = 0;          ///< byte 6
    std::uint8_t validStereo = 0;             ///< byte 7
    std::uint8_t validSpectralSlope = 0;      ///< byte 8
    std::uint8_t validSpectralFlatness = 0;   ///< byte 9
    std::uint8_t validSibilance = 0;          ///< byte 10
    std::uint8_t validPitch = 0;              ///< byte 11
    std::uint8_t validThd = 0;                ///< byte 12
    std::uint8_t validAttack = 0;             ///< byte 13
    std::uint8_t validDecay = 0;              ///< byte 14
    std::uint8_t validWetness = 0;            ///< byte 15
    std::uint8_t validNoiseFloor = 0;         ///< byte 16
    std::uint8_t validResonance = 0;          ///< byte 17
    std::uint8_t validResonance2 = 0;         ///< byte 18 (bit 19)
    std::uint8_t validPerBandCorrelation = 0; ///< byte 19 (bit 18)

    /** Number of flag bytes. */
    static constexpr std::size_t size = 20;

    /** The 20 bytes in their stored order. */
    std::array<std::uint8_t, size> bytes() const noexcept;

    /** Flags from 20 bytes in their stored order. */
    static ValidityFlags fromBytes (const std::array<std::uint8_t, size>& bytes) noexcept;

    bool operator== (const ValidityFlags&) const = default;
};

static_assert (sizeof (ValidityFlags) == ValidityFlags::size);
static_assert (std::is_trivially_copyable_v<ValidityFlags>);

/** The validityMask of 20 flag bytes: byte i sets bit i for i = 0..17, byte 18 sets
    bit 19, byte 19 sets bit 18. A byte counts as set when it is not 0. */
std::uint64_t packValidityMask (const ValidityFlags& flags) noexcept;

/** The enumerator name of one validity bit ("ValidLevel" ...), the text used wherever
    a bit is named; empty for a value that is not exactly one of the 20 bits. */
const char* validityBitName (std::uint64_t bit) noexcept;

//==============================================================================
/** The reasons for a low-confidence capture, the bits of confidenceReasonMask. */
enum class ConfidenceReason : std::uint32_t
{
    truncated    = 1,   ///< a stored-value list reached its capacity
    lraPartial   = 2,   ///< loudness range from fewer than 58 gated short-term values
    under2s      = 4,   ///< shorter than 2 seconds
    mostlySilent = 8,   ///< more than 80 % of the 100-ms steps silent
    fewFrames    = 16   ///< fewer than 4 accepted spectral frames
};

/** The mask bit of one reason. */
constexpr std::uint32_t reasonBit (ConfidenceReason reason) noexcept { return (std::uint32_t) reason; }

/** The fixed message of one reason. */
const char* confidenceReasonMessage (ConfidenceReason reason) noexcept;

/** The confidence note of a mask: the messages of its set bits in bit order, joined
    by "; " (empty for 0). Readers of a RealtimeSnapshot derive its texts this way. */
std::string makeConfidenceNote (std::uint32_t confidenceReasonMask);

//==============================================================================
/** A measurement as one block of plain data without strings: the string-free twin of
    MeasurementCoreV2::Snapshot, copied between threads with a byte copy. Defaults are
    the Snapshot's (levels -120 dB, silence ratio, correlations and odd/even ratio 1,
    transport positions -1, all else 0). Note the attack and decay group comes before
    transientLevelDb here, unlike in the Snapshot.
*/
struct RealtimeSnapshot
{
    ValidityFlags validityFlags;                    ///< same byte order (and swap) as the Snapshot
    std::uint64_t captureId = 0;                    ///< the identity's capture number
    std::uint32_t generation = 0;                   ///< the identity's capture generation
    std::uint8_t sourceKind = 0;                    ///< a SourceKind value
    std::int64_t transportStartSample = -1;         ///< host sample of the first analysed sample, or -1
    std::int64_t transportEndSample = -1;           ///< start plus samples analysed, or -1
    double sampleRate = 0.0;                        ///< Hz
    std::uint32_t numChannels = 0;                  ///< 1 or 2
    std::uint64_t sampleCount = 0;                  ///< samples analysed
    float durationSec = 0.0f;                       ///< s
    float samplePeakDb = -120.0f;                   ///< dBFS
    float truePeakDb = -120.0f;                     ///< dBTP
    float activeRmsDb = -120.0f;                    ///< dBFS over the non-silent steps
    float wholeRmsDb = -120.0f;                     ///< dBFS over the whole take
    float momentaryLufs = -120.0f;                  ///< LUFS, 400-ms block
    float shortTermLufs = -120.0f;                  ///< LUFS, 3-s window
    float integratedLufs = -120.0f;                 ///< LUFS, gated
    float lra = 0.0f;                               ///< LU
    float shortTermLevelRange = 0.0f;               ///< LU, p90 - p10
    float loudestShortTermLufs = -120.0f;           ///< LUFS
    float quietestShortTermLufs = -120.0f;          ///< LUFS
    float crestFactorDb = 0.0f;                     ///< dB
    float dynamicRangeVariance = 0.0f;              ///< dB, spread of the step crest factors
    float transientIndexDb = 0.0f;                  ///< dB, 0..40
    float attackTimeMs = 0.0f;                      ///< ms
    float decayTimeMs = 0.0f;                       ///< ms
    float lastAttackTimeMs = 0.0f;                  ///< ms
    float lastDecayTimeMs = 0.0f;                   ///< ms
    float transientLevelDb = 0.0f;                  ///< dB, 0..40
    std::uint32_t attackUsableCount = 0;            ///< attacks well above the floor
    std::uint32_t attackFloorLimitedCount = 0;      ///< attacks less than 20 dB above the floor
    std::array<float, tonvo::analyzer::NamedBands::numBands> bandFraction {};                                                          ///< Sub, Mud, Box, Mid, Presence, Harsh, Air shares
    std::array<float, tonvo::analyzer::NamedBands::numBands> bandDb { -120.0f, -120.0f, -120.0f, -120.0f, -120.0f, -120.0f, -120.0f }; ///< dBFS per named band
    float spectralSlopeDbPerOct = 0.0f;             ///< dB/oct, -20..10
    float spectralFlatness = 0.0f;                  ///< 0..1
    float sibilanceRatio = 0.0f;                    ///< 0..1
    float noiseFloorDb = -120.0f;                   ///< dBFS
    float silenceRatio = 1.0f;                      ///< 0..1
    float stereoCorrelation = 1.0f;                 ///< -1..1
    float stereoWidth = 0.0f;                       ///< 0..2
    float lrImbalanceDb = 0.0f;                     ///< dB
    float monoFoldLossDb = 0.0f;                    ///< dB, 0..60
    float dcOffset = 0.0f;                          ///< linear
    std::array<float, tonvo::analyzer::CorrelationBands::numBands> bandCorrelation { 1.0f, 1.0f, 1.0f, 1.0f }; ///< 20-120, 120-300, 300-4000, 4000-20000 Hz
    float pitchHz = 0.0f;                           ///< Hz
    float pitchConfidence = 0.0f;                   ///< 0..1
    float pitchStabilityCents = 0.0f;               ///< cents
    float pitchCoverage = 0.0f;                     ///< 0..1
    float thdPercent = 0.0f;                        ///< %, 0..200
    float oddEvenRatio = 1.0f;                      ///< 0..20
    float resonance1Hz = 0.0f;                      ///< Hz
    float resonance1Db = 0.0f;                      ///< dB prominence
    float resonance1Q = 0.0f;                       ///< Q
    float resonance2Hz = 0.0f;                      ///< Hz
    float resonance2Db = 0.0f;                      ///< dB prominence
    float resonance2Q = 0.0f;                       ///< Q
    float wetnessTailDb = 0.0f;                     ///< dB, -100..0
    std::uint32_t spectralFrames = 0;               ///< accepted spectral frames
    bool clipping = false;                          ///< samplePeakDb > -0.3
    bool truePeakClip = false;                      ///< truePeakDb > -1
    bool lowConfidence = false;                     ///< confidenceReasonMask != 0
    std::uint32_t confidenceReasonMask = 0;         ///< ConfidenceReason bits
    std::array<float, tonvo::analyzer::FingerprintBands::numBands> signalFingerprint {}; ///< shares summing to 1

    bool operator== (const RealtimeSnapshot&) const = default;
};

static_assert (std::is_trivially_copyable_v<RealtimeSnapshot>);

} // namespace tonvo::analyzer
