/*
 * Builds an analysis from known values and flattens an analysis into a list of floats. Tests put
 * the first into a slot, save and restore it, and compare the two flattened lists with ==. The
 * order within the list carries no meaning, but it is the same on each call, so equal positions
 * hold equal fields.
 */
#pragma once

#include "processor/state/AnalysisRecords.h"

#include <vector>

namespace tonvo::test
{

/** An analysis with recognisable values in every saved field. */
inline processor::AudioAnalysis recognisableAnalysis (float base)
{
    // The base moves five level fields and leaves the others fixed, so slots given different bases
    // can be told apart. A base of -9 gives -10 momentary, -9 integrated, -7.5 loudest, -16.25
    // quietest and -12 active RMS.
    processor::AudioAnalysis a;
    a.momentaryLufs = base - 1.0f;
    a.integratedLufs = base;
    a.loudestShortTermLufs = base + 1.5f;
    a.quietestShortTermLufs = base - 7.25f;
    a.samplePeakDb = -0.5f;
    a.truePeakDb = -0.25f;
    a.activeRmsDb = base - 3.0f;
    a.lra = 6.5f;
    a.dynamicRangeDb = 9.0f;
    a.crestFactorDb = 11.0f;
    a.transientIndexDb = 4.0f;
    a.stereoCorrelation = 0.5f;
    a.stereoWidth = 1.25f;
    a.lrImbalanceDb = 0.75f;
    a.monoFoldLossDb = 2.0f;
    a.dcOffset = 0.001f;
    a.spectralSlopeDbPerOct = -4.5f;
    a.bandCorrelation = { 0.9f, 0.8f, 0.7f, 0.6f };
    a.thdPercent = 0.1f;
    a.oddEvenRatio = 1.5f;
    a.sibilanceRatio = 0.25f;
    a.noiseFloorDb = -80.0f;
    a.resonance1Hz = 200.0f;
    a.resonance1Db = 6.0f;
    a.resonance2Hz = 3000.0f;
    a.resonance2Db = 4.0f;
    a.shortTermLevelRange = 5.0f;
    a.pitchHz = 110.0f;
    a.pitchStabilityCents = 12.0f;
    a.bandFraction = { 0.1f, 0.2f, 0.1f, 0.3f, 0.1f, 0.1f, 0.1f };
    a.bandDb = { -20.0f, -18.0f, -22.0f, -15.0f, -25.0f, -30.0f, -35.0f };
    a.durationSec = 42.5f;
    a.spectralFrames = 517;
    // The twenty low bits, 1048575, which a float still holds exactly.
    a.validityMask = 0xfffff;
    return a;
}

/** The fields the state carries, for comparing two analyses. */
inline std::vector<float> savedFields (processor::AudioAnalysis analysis)
{
    // The parameter is a copy, so the pointers taken below stay valid until the return.
    std::vector<float> fields;
    fields.push_back ((float) analysis.spectralFrames);
    fields.push_back ((float) analysis.validityMask);

    for (auto* value : { &analysis.momentaryLufs, &analysis.integratedLufs, &analysis.loudestShortTermLufs,
                         &analysis.quietestShortTermLufs, &analysis.samplePeakDb, &analysis.truePeakDb, &analysis.activeRmsDb,
                         &analysis.lra, &analysis.dynamicRangeDb, &analysis.crestFactorDb, &analysis.transientIndexDb,
                         &analysis.stereoCorrelation, &analysis.stereoWidth, &analysis.lrImbalanceDb, &analysis.monoFoldLossDb,
                         &analysis.dcOffset, &analysis.spectralSlopeDbPerOct, &analysis.thdPercent, &analysis.oddEvenRatio,
                         &analysis.sibilanceRatio, &analysis.noiseFloorDb, &analysis.resonance1Hz, &analysis.resonance1Db,
                         &analysis.resonance2Hz, &analysis.resonance2Db, &analysis.shortTermLevelRange, &analysis.pitchHz,
                         &analysis.pitchStabilityCents, &analysis.durationSec })
        fields.push_back (*value);

    // With four correlations and seven values in each band list the result has 2 + 29 + 4 + 7 + 7
    // = 49 entries.
    fields.insert (fields.end(), analysis.bandCorrelation.begin(), analysis.bandCorrelation.end());
    fields.insert (fields.end(), analysis.bandFraction.begin(), analysis.bandFraction.end());
    fields.insert (fields.end(), analysis.bandDb.begin(), analysis.bandDb.end());
    return fields;
}

} // namespace tonvo::test
