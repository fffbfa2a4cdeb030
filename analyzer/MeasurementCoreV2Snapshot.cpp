/*
 * Turns the engine's running sums, step counters and envelope statistics into the fields of a
 * measurement. Confidence is filled last because it judges values that the earlier steps have
 * written. The helpers write into a Snapshot passed by reference and mostly leave a flag alone
 * when its data is missing, so the caller must hand them cleared flags. The count of gated
 * short-term values travels from the loudness step to the confidence step as a return value.
 */
#include "analyzer/MeasurementCoreV2.h"

#include "analyzer/core/LevelMath.h"
#include "analyzer/spectral/SpectralAnalyser.h"

#include <cmath>

namespace tonvo::analyzer
{

// How the engine turns its sums and lists into Snapshots: buildSnapshot() computes a
// final Snapshot from defaults, refreshLiveSnapshot() updates the live one in place.
// Both apply the same rules and differ only where Build says so.

using namespace tonvo::analyzer;

namespace
{
    constexpr std::uint32_t fullRangeValues = 58;   // gated short-term values of a whole programme
    constexpr float shortTakeSec = 2.0f;
    constexpr float mostlySilentRatio = 0.8f;
    constexpr std::uint32_t minimumSpectralFrames = 4;
}

//==============================================================================
MeasurementCoreV2::Snapshot MeasurementCoreV2::buildSnapshot() const
{
    Snapshot s;
    fillTake (s);

    // An empty take keeps its identity and take data; every other field stays at its default, with
    // all flags clear and no confidence reason set.
    if (sampleCount == 0)
        return s;

    fillLevels (s, Build::final);
    const auto gatedShortTermValues = fillLoudness (s, Build::final);
    SpectralAnalyser::writeStereoFields (stereoSums, sampleCount, stereoSeen, s);
    spectral->writeSpectralFields (s, false);
    fillEnvelope (s, Build::final);
    fillConfidence (s, gatedShortTermValues);
    // Only the final build writes the note. The live refresh sets the same mask but leaves the
    // text alone, as building a string can allocate.
    s.confidenceNote = makeConfidenceNote (s.confidenceReasonMask);
    return s;
}

void MeasurementCoreV2::refreshLiveSnapshot() noexcept
{
    // Fields whose rule does not fire keep their last live value, with the flag clear.
    live.validityFlags = {};
    fillTake (live);
    fillLevels (live, Build::live);
    const auto gatedShortTermValues = fillLoudness (live, Build::live);
    SpectralAnalyser::writeStereoFields (stereoSums, sampleCount, stereoSeen, live);
    spectral->writeSpectralFields (live, true);
    fillEnvelope (live, Build::live);
    fillConfidence (live, gatedShortTermValues);
}

//==============================================================================
void MeasurementCoreV2::fillTake (Snapshot& s) const noexcept
{
    s.identity.captureId = identity.captureId;
    s.identity.generation = identity.generation;
    s.identity.sourceKind = identity.sourceKind;
    s.identity.transportStartSample = identity.transportStartSample;

    // Comparing first skips the string assignment, and any allocation it might need, when a
    // refresh meets an unchanged source.
    if (s.identity.sourceId != identity.sourceId)
        s.identity.sourceId = identity.sourceId;

    // A start of 48000 with 96000 samples ends at 144000, one past the last analysed sample.
    s.identity.transportEndSample = identity.transportStartSample >= 0
        ? identity.transportStartSample + (std::int64_t) sampleCount
        : -1;
    s.sampleRate = sampleRate;
    s.numChannels = blockChannels;
    s.sampleCount = sampleCount;
    s.durationSec = sampleRate > 0.0 ? (float) ((double) sampleCount / sampleRate) : 0.0f;
}

void MeasurementCoreV2::fillLevels (Snapshot& s, Build build) const noexcept
{
    const bool anySample = sampleCount > 0;
    s.validityFlags.validLevel = s.validityFlags.validTruePeak = anySample ? 1 : 0;
    s.samplePeakDb = (float) amplitudeLevelDb (samplePeak);
    s.truePeakDb = (float) amplitudeLevelDb (std::max (samplePeak, truePeak.peak()));
    s.clipping = s.samplePeakDb > -0.3f;
    s.truePeakClip = s.truePeakDb > -1.0f;

    // Stops before the division by sampleCount; in the live Snapshot the RMS, silence and crest
    // fields then keep their previous values.
    if (! anySample)
        return;

    s.wholeRmsDb = (float) powerLevelDb (powerSum / (double) sampleCount);

    // The final build reads the stored steps (which stop at the capacity), the live one
    // the running counters (which never stop).
    const auto& steps = build == Build::final ? loudness.storedSteps() : loudness.runningSteps();
    s.silenceRatio = steps.silenceRatio();

    if (steps.active > 0)
    {
        s.activeRmsDb = (float) powerLevelDb (steps.activePowerSum / steps.active);
        s.validityFlags.validDynamics = 1;
    }
    else
    {
        // With no active step there is nothing to average, so the whole-take RMS stands in. The
        // crest factor is still computed from it, but validDynamics stays clear.
        s.activeRmsDb = s.wholeRmsDb;
    }

    // A peak of -6 dB over an active RMS of -18 dB gives 12 dB; a negative difference becomes 0.
    const float crest = s.samplePeakDb - s.activeRmsDb;
    s.crestFactorDb = crest > 0.0f ? crest : 0.0f;

    // The live value is refreshed with or without transient windows; fillEnvelope() sets the final
    // one only when they exist.
    if (build == Build::live)
        s.dynamicRangeVariance = loudness.crestSpreadDb();
}

// An empty optional leaves its field and flag untouched. The count is returned even when the range
// is invalid, so fillConfidence() checks validLra before using it.
std::uint32_t MeasurementCoreV2::fillLoudness (Snapshot& s, Build build) const noexcept
{
    // The final build reports the loudest 400-ms block of the take, the live one the latest.
    if (const auto m = build == Build::final ? loudness.loudestMomentary() : loudness.latestMomentary())
        s.momentaryLufs = *m;

    if (const auto st = loudness.latestShortTerm())
        s.shortTermLufs = *st;

    if (const auto integrated = loudness.integratedLufs())
    {
        s.integratedLufs = *integrated;
        s.validityFlags.validLoudness = 1;
    }

    const auto range = loudness.loudnessRange();

    if (range.valid)
    {
        s.lra = range.lra;
        s.shortTermLevelRange = range.shortTermLevelRange;
        s.loudestShortTermLufs = range.loudest;
        s.quietestShortTermLufs = range.quietest;
        s.validityFlags.validLra = 1;
    }

    if (const auto floor = loudness.noiseFloorDb())
    {
        s.noiseFloorDb = *floor;
        s.validityFlags.validNoiseFloor = 1;
    }

    return range.gatedCount;
}

void MeasurementCoreV2::fillEnvelope (Snapshot& s, Build build) const noexcept
{
    if (envelope.hasTransientWindows())
    {
        s.transientIndexDb = envelope.transientIndexDb();
        s.validityFlags.validTransient = 1;

        if (build == Build::final)
        {
            s.dynamicRangeVariance = loudness.crestSpreadDb();
            s.transientLevelDb = envelope.transientLevelDb();
        }
    }

    if (build == Build::live)
        s.transientLevelDb = envelope.transientLevelDb();

    s.attackUsableCount = envelope.usableAttackCount();
    s.attackFloorLimitedCount = envelope.floorLimitedAttackCount();

    if (const auto attack = envelope.attack())
    {
        // The times are copied even when the result is not marked valid, so the flag decides
        // whether they count; decay works the same way.
        s.attackTimeMs = attack->meanMs;
        s.lastAttackTimeMs = attack->lastUsableMs;
        s.validityFlags.validAttack = attack->valid ? 1 : 0;
    }

    if (const auto decay = envelope.decay())
    {
        s.decayTimeMs = decay->meanMs;
        s.lastDecayTimeMs = decay->lastMs;
        s.validityFlags.validDecay = decay->valid ? 1 : 0;
    }

    if (const auto tail = envelope.wetnessTailDb())
    {
        s.wetnessTailDb = *tail;
        s.validityFlags.validWetness = 1;
    }
}

// Needs the duration, silence ratio and validLra already filled in. The mask is rebuilt from 0 on
// each call, so a live reason disappears once its condition no longer holds.
void MeasurementCoreV2::fillConfidence (Snapshot& s, std::uint32_t gatedShortTermValues) const noexcept
{
    std::uint32_t mask = 0;

    if (loudness.truncated() || envelope.truncated())
        mask |= reasonBit (ConfidenceReason::truncated);

    // 57 gated values set this reason, 58 do not.
    if (s.validityFlags.validLra != 0 && gatedShortTermValues < fullRangeValues)
        mask |= reasonBit (ConfidenceReason::lraPartial);

    if (s.durationSec < shortTakeSec)
        mask |= reasonBit (ConfidenceReason::under2s);

    if (s.silenceRatio > mostlySilentRatio)
        mask |= reasonBit (ConfidenceReason::mostlySilent);

    if (s.spectralFrames < minimumSpectralFrames)
        mask |= reasonBit (ConfidenceReason::fewFrames);

    s.confidenceReasonMask = mask;
    s.lowConfidence = mask != 0;
}

} // namespace tonvo::analyzer
