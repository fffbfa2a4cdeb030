/*
 * Drives one take through a set of sample-by-sample meters and a spectral analyser, and keeps a
 * live result up to date. process cuts each block into runs, replaces non-finite samples, then
 * hands the same run to the true-peak, loudness, envelope and stereo sums and last to the spectral
 * stage. A full 100-ms step or an accepted spectral frame triggers a refresh of the live snapshot.
 * All stages share sampleCount as the position in the take, so it must advance once per run.
 * prepare must come first, and reset begins each further take without changing settings or filter
 * coefficients.
 */
#include "analyzer/MeasurementCoreV2.h"

#include "analyzer/core/KWeighting.h"
#include "analyzer/spectral/SpectralAnalyser.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tonvo::analyzer
{

using namespace tonvo::analyzer;

//==============================================================================
MeasurementCoreV2::MeasurementCoreV2() : spectral (std::make_unique<SpectralAnalyser>()) {}
// Defaulted here because unique_ptr can only delete SpectralAnalyser where its full type is known,
// and the class header merely declares it.
MeasurementCoreV2::~MeasurementCoreV2() = default;

// The order matters: the analyser settles the frame sizes, the loudness meter must know its step
// length before the run buffers are sized from it, and reset comes last because it works on
// prepared stages.
void MeasurementCoreV2::prepare (double newSampleRate, int numChannels, const Config& newConfig)
{
    config = newConfig;
    // Written as "greater than", so a NaN rate also fails the test and falls back: 44100 stays
    // 44100, while 0, 1000 and NaN become 48000.
    sampleRate = newSampleRate > 1000.0 ? newSampleRate : 48000.0;
    channelCount = numChannels < 2 ? 1 : 2;

    spectral->prepare (sampleRate, config);
    // Read back instead of taken from config, since the analyser may round the request: 5000
    // becomes 8192.
    fftSize = spectral->getFftSize();
    hopSize = spectral->getHopSize();

    // Runs never cross a 100-ms step, so a step is the longest run any stage sees.
    loudness.prepare (sampleRate, config.capacitySeconds, config.silenceThresholdDb);
    // Valid only straight after loudness.prepare, when the whole step is still ahead: 4800 samples
    // at 48 kHz.
    const int longestRun = loudness.samplesToStepEnd();
    truePeak.prepare (longestRun);
    silentInput.assign ((std::size_t) longestRun, 0.0f);

    // Sized here so that finiteRun can write a whole run on the audio thread without allocating.
    for (auto& scratch : finiteInput)
        scratch.assign ((std::size_t) longestRun, 0.0f);
    envelope.prepare (sampleRate, config.capacitySeconds);

    const auto k = KWeighting::forSampleRate (sampleRate);

    // Both channels get the same coefficients even for a mono setup, because process accepts two
    // channels whatever count was prepared.
    for (auto& stage : kShelf)
        stage.c = k.shelf;

    for (auto& stage : kHighPass)
        stage.c = k.highPass;

    prepared = true;
    reset (CaptureIdentity {});
}

// Clears everything a take accumulates, filter memory included, so no tail of the previous take
// leaks into the next one. The ERB callback, the configuration and the coefficients stay as they
// are.
void MeasurementCoreV2::reset (const CaptureIdentity& newIdentity)
{
    identity = newIdentity;
    sampleCount = 0;
    powerSum = 0.0;
    stereoSums = {};
    samplePeak = 0.0f;
    stereoSeen = false;
    // The prepared layout stands until the first block arrives; process then overwrites it with
    // the layout of that block.
    blockChannels = (std::uint32_t) channelCount;
    truePeak.reset();

    for (auto& stage : kShelf)
        stage.clearState();

    for (auto& stage : kHighPass)
        stage.clearState();

    loudness.reset();
    envelope.reset();
    spectral->reset();

    // Replacing the whole snapshot returns every field to its default, so the fields that hold
    // before any audio must be set again below.
    live = Snapshot {};
    live.identity = identity;
    live.sampleRate = sampleRate;
    live.numChannels = (std::uint32_t) channelCount;

    // An empty take already reads as low confidence.
    refreshLiveSnapshot();
}

void MeasurementCoreV2::process (const float* const* channels, int numChannels, int numSamples)
{
    if (! prepared || channels == nullptr || numSamples <= 0 || numChannels <= 0)
        return;

    // The count comes from this call, not from prepare; anything above two channels is measured by
    // its first two.
    const int n = numChannels < 2 ? 1 : 2;
    const float* left = channels[0];
    const float* right = n == 2 ? channels[1] : nullptr;
    live.numChannels = blockChannels = (std::uint32_t) n;

    if (right != nullptr)
        stereoSeen = true;

    // Every stage runs over runs that end where a 100-ms step closes or a spectral frame
    // is due, so each sees the same samples in the same order as a per-sample loop, and
    // the step closes (and the live snapshot refreshes) with every stage exactly at that
    // sample.
    for (int done = 0; done < numSamples;)
    {
        // The shortest distance wins: with 512 samples left, 300 to the step end and 700 to the
        // next frame, the run is 300 and the other 212 follow in the next pass. A distance of 0
        // would stall the loop, so a full step has to be closed before the next pass.
        const int run = std::min ({ numSamples - done, loudness.samplesToStepEnd(), spectral->samplesToNextFrame() });
        // The silent buffer needs no offset, since it holds zeros for the longest possible run.
        const float* l = left != nullptr ? left + done : silentInput.data();
        const float* r = right != nullptr ? right + done : l;
        l = finiteRun (l, run, 0);
        // Without a right pointer the cleaned left run serves both sides, so it is checked only
        // once and both sides get the same replaced samples.
        r = right != nullptr ? finiteRun (r, run, 1) : l;

        processRun (l, r, n, run);
        const bool frameAccepted = spectral->pushSamples (l, r, run);
        done += run;

        // The step closes before the frame is reported, so when both fall on the same sample the
        // refresh for the frame already includes the finished step.
        if (loudness.stepIsFull())
        {
            loudness.closeStep();
            refreshLiveSnapshot();
        }

        if (frameAccepted)
            spectralFrameAccepted();
    }

    // Refreshes happen only at step and frame ends, so these two fields are brought up to the
    // block's end here. After 4900 samples at 48 kHz they count the 100 samples beyond the first
    // step.
    live.sampleCount = sampleCount;
    live.durationSec = (float) ((double) sampleCount / sampleRate);
}

// Returns the caller's own pointer when the run is clean, otherwise the channel's scratch buffer,
// which holds until the next call for that channel. Each channel has its own buffer because both
// runs are in use together. numSamples must not exceed one 100-ms step.
const float* MeasurementCoreV2::finiteRun (const float* samples, int numSamples, int channel) noexcept
{
    // A host or an upstream plug-in may hand over NaN or infinity; one such sample
    // would stay in the filters and sums and spoil every figure for the rest of the
    // take, so it is measured as silence instead.
    // An exponent of all ones is infinity or NaN; the test is branch-free, so it vectorises.
    std::uint32_t nonFinite = 0;

    for (int i = 0; i < numSamples; ++i)
        nonFinite |= (std::bit_cast<std::uint32_t> (samples[i]) & 0x7f800000u) == 0x7f800000u ? 1u : 0u;

    if (nonFinite == 0)
        return samples;

    auto& scratch = finiteInput[(std::size_t) channel];

    // Only the bad samples become zero; the others keep their value and place, so timing is
    // unchanged.
    for (int k = 0; k < numSamples; ++k)
        scratch[(std::size_t) k] = std::isfinite (samples[k]) ? samples[k] : 0.0f;

    return scratch.data();
}

// Both branches leave the same three results for the run: the sum of mean channel power, the
// absolute peak and the K-weighted energy. Expects finite input and valid pointers on both sides.
void MeasurementCoreV2::processRun (const float* left, const float* right, int numChannels, int numSamples) noexcept
{
    double power = 0.0;
    float peak = 0.0f;
    double kWeighted = 0.0;

    truePeak.process (left, right, numChannels, numSamples);

    if (numChannels == 1)
    {
        // Mono is the left channel on both sides.
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = left[i];
            power += x * x;
            // Feeding left twice keeps the stereo sums filled for mono, with identical sides.
            stereoSums.add (left[i], left[i]);
            peak = std::max (peak, std::abs (left[i]));
            const double y = kHighPass[0].process (kShelf[0].process (left[i]));
            kWeighted += y * y;
        }
    }
    else
    {
        processStereoRun (left, right, numSamples, power, peak, kWeighted);
    }

    loudness.addToStep (kWeighted, power, peak, numSamples);
    // Passes sampleCount before it advances, so the tracker receives the take position of the
    // run's first sample. Moving the increment above this line would shift its positions by one
    // run.
    envelope.process (left, right, numChannels, numSamples, (std::int64_t) sampleCount);
    samplePeak = std::max (samplePeak, peak);
    powerSum += power;
    sampleCount += (std::uint64_t) numSamples;
}

// Works on local copies of the sums and filter states and stores them back after the loop;
// anything left out there would make the next run start from stale values. power, peak and
// kWeighted are added to or raised, so the caller must initialise them.
void MeasurementCoreV2::processStereoRun (const float* left, const float* right, int numSamples,
                                          double& power, float& peak, double& kWeighted) noexcept
{
    // Left and right run as the two lanes of one vector through the sums and both
    // K-weighting stages: each lane does exactly the arithmetic of its own channel in
    // its own order, so this is the per-channel computation at half the instructions.
    // The filters' recursions bound the loop; the sums ride along in its shadow.
    using Pair = double __attribute__ ((vector_size (16)));
    const auto lanes = [] (double l, double r) { return Pair { l, r }; };

    Pair sums = lanes (stereoSums.sumLeft, stereoSums.sumRight);
    Pair squares = lanes (stereoSums.sumLeftSquared, stereoSums.sumRightSquared);
    Pair midSide = lanes (stereoSums.sumMidSquared, stereoSums.sumSideSquared);
    double leftRight = stereoSums.sumLeftRight;
    const Pair half = lanes (0.5, 0.5);

    auto& shelfL = kShelf[0];
    auto& shelfR = kShelf[1];
    auto& highL = kHighPass[0];
    auto& highR = kHighPass[1];
    const Pair b0 = lanes (shelfL.c.b0, shelfR.c.b0), b1 = lanes (shelfL.c.b1, shelfR.c.b1), b2 = lanes (shelfL.c.b2, shelfR.c.b2);
    const Pair a1 = lanes (shelfL.c.a1, shelfR.c.a1), a2 = lanes (shelfL.c.a2, shelfR.c.a2);
    const Pair hb0 = lanes (highL.c.b0, highR.c.b0), hb1 = lanes (highL.c.b1, highR.c.b1), hb2 = lanes (highL.c.b2, highR.c.b2);
    const Pair ha1 = lanes (highL.c.a1, highR.c.a1), ha2 = lanes (highL.c.a2, highR.c.a2);
    Pair s1 = lanes (shelfL.s1, shelfR.s1), s2 = lanes (shelfL.s2, shelfR.s2);
    Pair hs1 = lanes (highL.s1, highR.s1), hs2 = lanes (highL.s2, highR.s2);

    for (int i = 0; i < numSamples; ++i)
    {
        const Pair x = lanes (left[i], right[i]);
        const Pair sq = x * x;
        // The mean of the two squares keeps power on the mono scale: left 1 and right 1 give 1,
        // left 1 and right 0 give 0.5.
        power += 0.5 * (sq[0] + sq[1]);
        sums += x;
        squares += sq;
        leftRight += x[0] * x[1];
        // Mid and side are half the sum and half the difference: left 0.6 and right 0.2 give 0.4
        // and 0.2, adding 0.16 and 0.04 to the squares.
        const Pair ms = half * lanes (x[0] + x[1], x[0] - x[1]);
        midSide += ms * ms;
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));

        // Transposed direct form II, as Biquad::process: stage one, then stage two.
        const Pair y = b0 * x + s1;
        // Must run before s2 is updated, because it needs the s2 of the previous sample; the same
        // holds for hs1 and hs2.
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        const Pair k = hb0 * y + hs1;
        hs1 = hb1 * y - ha1 * k + hs2;
        hs2 = hb2 * y - ha2 * k;
        // Channel energies are summed here, not averaged as in power, so the same signal on both
        // channels yields twice the energy of mono, about 3 dB more.
        kWeighted += k[0] * k[0] + k[1] * k[1];
    }

    stereoSums.sumLeft = sums[0];
    stereoSums.sumRight = sums[1];
    stereoSums.sumLeftSquared = squares[0];
    stereoSums.sumRightSquared = squares[1];
    stereoSums.sumMidSquared = midSide[0];
    stereoSums.sumSideSquared = midSide[1];
    stereoSums.sumLeftRight = leftRight;
    shelfL.s1 = s1[0];
    shelfR.s1 = s1[1];
    shelfL.s2 = s2[0];
    shelfR.s2 = s2[1];
    highL.s1 = hs1[0];
    highR.s1 = hs1[1];
    highL.s2 = hs2[0];
    highR.s2 = hs2[1];
}

// A reference to the engine's own record, which later process and reset calls change; copy it to
// keep a reading.
const MeasurementCoreV2::Snapshot& MeasurementCoreV2::liveSnapshot() const noexcept
{
    return live;
}

MeasurementCoreV2::Snapshot MeasurementCoreV2::getFinalSnapshot() const
{
    return buildSnapshot();
}

// The callback runs before the refresh, and sampleCount already includes the run that completed
// the frame. An exception from the callback would end the program, as this method is noexcept.
void MeasurementCoreV2::spectralFrameAccepted() noexcept
{
    if (erbCallback != nullptr)
        erbCallback (erbCallbackContext, spectral->getLastErbLevels().data(), numErbBands,
                     spectral->getAcceptedFrames(), (std::int64_t) sampleCount);

    refreshLiveSnapshot();
}

// ERB levels are switched on only while someone listens. The writes are unsynchronised, so call
// this on the thread that runs process or while it is idle.
void MeasurementCoreV2::setErbFrameCallback (ErbFrameCallback function, void* context) noexcept
{
    erbCallback = function;
    erbCallbackContext = context;
    spectral->setErbLevelsEnabled (function != nullptr);
}

MeasurementCoreV2::ErbBandBins MeasurementCoreV2::getErbBandBins (int band, int binCount) const noexcept
{
    return spectral->getErbBandBins (band, binCount);
}

bool MeasurementCoreV2::getErbBandDb (float* levels) const noexcept
{
    return spectral->getErbBandDb (levels);
}

const double* MeasurementCoreV2::getAccumulatedSpectrum() const noexcept
{
    return spectral->getMeanPowerSums();
}

int MeasurementCoreV2::getSpectrumBinCount() const noexcept
{
    // Zero before prepare keeps a loop over the bins from reading anything.
    return prepared ? spectral->getBinCount() : 0;
}

std::uint32_t MeasurementCoreV2::getAcceptedSpectralFrames() const noexcept
{
    return spectral->getAcceptedFrames();
}

MeasurementCoreV2::Snapshot MeasurementCoreV2::analyseBuffer (const float* const* channels, int numChannels,
                                                              std::int64_t numSamples, double rate,
                                                              const CaptureIdentity& takeIdentity, const Config& engineConfig)
{
    MeasurementCoreV2 engine;
    engine.prepare (rate, numChannels, engineConfig);
    // Has to follow prepare, which resets with an empty identity and would wipe this one.
    engine.reset (takeIdentity);

    if (channels != nullptr)
    {
        constexpr std::int64_t chunk = 1024;
        const float* left = channels[0];
        const float* right = numChannels > 1 ? channels[1] : nullptr;

        for (std::int64_t done = 0; done < numSamples; done += chunk)
        {
            // 2500 samples go in as 1024, 1024 and 452; the engine's state carries across the
            // borders, and the small count makes the cast to int lossless.
            const auto count = std::min (chunk, numSamples - done);
            // A missing channel stays null instead of being offset, so process can still recognise
            // it.
            const float* pair[2] = { left != nullptr ? left + done : nullptr,
                                     right != nullptr ? right + done : nullptr };
            engine.process (pair, numChannels, (int) count);
        }
    }

    return engine.buildSnapshot();
}

//==============================================================================
MeasurementCoreV2::Snapshot& MeasurementCoreV2::Snapshot::operator= (const CaptureIdentity& newIdentity)
{
    // Relabels the snapshot only; every measured value stays.
    identity = newIdentity;
    return *this;
}

// Copied by hand, field by field: a field added to both records must be added here too, or the
// copy silently keeps its default. With no strings involved, nothing is allocated.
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

} // namespace tonvo::analyzer
