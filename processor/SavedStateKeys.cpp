/*
 * Ties the suffix of each saved metric attribute to the AudioAnalysis field behind it and to the
 * value that field takes when the attribute is absent. Small function templates turn a member
 * pointer, or an array member plus an index, into a plain function returning a reference, so a row
 * can hold its address and one accessor serves for both reading and assigning. The last two rows
 * carry no accessor because their fields are not floats; code walking the table has to look at the
 * format before it calls field.
 */
#include "processor/SavedStateKeys.h"

namespace tonvo::processor::state
{

namespace
{
    // The member pointer is a template argument, not a parameter, so each field gets its own
    // function with the one signature StateMetricKey::field expects. The reference points into the
    // caller's analysis and lasts no longer than it does.
    template <float AudioAnalysis::* member>
    float& field (AudioAnalysis& analysis) { return analysis.*member; }

    // The size is part of the member's type, so a wrong one does not compile. The index must be
    // below it: operator[] does not check.
    template <std::size_t size, std::array<float, size> AudioAnalysis::* member, std::size_t index>
    float& element (AudioAnalysis& analysis) { return (analysis.*member)[index]; }

    // band<6> becomes element<7, &AudioAnalysis::bandFraction, 6>, the last of the seven entries.
    template <std::size_t index> float& band (AudioAnalysis& a)          { return element<7, &AudioAnalysis::bandFraction, index> (a); }
    template <std::size_t index> float& bandLevel (AudioAnalysis& a)     { return element<7, &AudioAnalysis::bandDb, index> (a); }
    // Four entries here, so the index runs from 0 to 3.
    template <std::size_t index> float& correlation (AudioAnalysis& a)   { return element<4, &AudioAnalysis::bandCorrelation, index> (a); }

    constexpr auto real = MetricFormat::real;
}

// The suffix stands between a prefix and the slot number: DbAir of stem 31 is stemDbAir31, LufsST
// of reference 0 is refLufsST0. Suffixes are thus part of the saved format; after a rename, states
// saved earlier give the absent value. Keep the 49 equal to the number of rows: one row too many
// does not compile, but one too few leaves a zeroed last row, marked real with a null suffix and
// accessor.
const std::array<StateMetricKey, 49> stateMetricKeys {{
    { "LufsST",      real, &field<&AudioAnalysis::momentaryLufs>,          -70.0f },
    { "LufsInt",     real, &field<&AudioAnalysis::integratedLufs>,         -70.0f },
    { "LufsMaxST",   real, &field<&AudioAnalysis::loudestShortTermLufs>,   -70.0f },
    { "LufsMinST",   real, &field<&AudioAnalysis::quietestShortTermLufs>,  -70.0f },
    { "Peak",        real, &field<&AudioAnalysis::samplePeakDb>,           -70.0f },
    { "TruePeak",    real, &field<&AudioAnalysis::truePeakDb>,             -70.0f },
    { "Rms",         real, &field<&AudioAnalysis::activeRmsDb>,            -70.0f },
    { "Lra",         real, &field<&AudioAnalysis::lra>,                      0.0f },
    { "DynRange",    real, &field<&AudioAnalysis::dynamicRangeDb>,           0.0f },
    { "Crest",       real, &field<&AudioAnalysis::crestFactorDb>,            0.0f },
    { "TransRatio",  real, &field<&AudioAnalysis::transientIndexDb>,         0.0f },
    { "StereoCorr",  real, &field<&AudioAnalysis::stereoCorrelation>,        1.0f },
    { "StereoW",     real, &field<&AudioAnalysis::stereoWidth>,              0.0f },
    { "LrImb",       real, &field<&AudioAnalysis::lrImbalanceDb>,            0.0f },
    { "MonoFold",    real, &field<&AudioAnalysis::monoFoldLossDb>,           0.0f },
    { "DcOff",       real, &field<&AudioAnalysis::dcOffset>,                 0.0f },
    { "SpecSlope",   real, &field<&AudioAnalysis::spectralSlopeDbPerOct>,    0.0f },
    { "CorrSub",     real, &correlation<0>,                                  1.0f },
    { "CorrBass",    real, &correlation<1>,                                  1.0f },
    { "CorrMid",     real, &correlation<2>,                                  1.0f },
    { "CorrHigh",    real, &correlation<3>,                                  1.0f },
    { "Thd",         real, &field<&AudioAnalysis::thdPercent>,               0.0f },
    { "OddEven",     real, &field<&AudioAnalysis::oddEvenRatio>,             1.0f },
    { "Sibilance",   real, &field<&AudioAnalysis::sibilanceRatio>,           0.0f },
    { "NoiseFloor",  real, &field<&AudioAnalysis::noiseFloorDb>,           -96.0f },
    { "Res1Hz",      real, &field<&AudioAnalysis::resonance1Hz>,             0.0f },
    { "Res1Db",      real, &field<&AudioAnalysis::resonance1Db>,             0.0f },
    { "Res2Hz",      real, &field<&AudioAnalysis::resonance2Hz>,             0.0f },
    { "Res2Db",      real, &field<&AudioAnalysis::resonance2Db>,             0.0f },
    { "ShortRange",  real, &field<&AudioAnalysis::shortTermLevelRange>,      0.0f },
    { "PitchHz",     real, &field<&AudioAnalysis::pitchHz>,                  0.0f },
    { "PitchStab",   real, &field<&AudioAnalysis::pitchStabilityCents>,      0.0f },
    { "BSub",        real, &band<0>,                                         0.0f },
    { "BMud",        real, &band<1>,                                         0.0f },
    { "BBox",        real, &band<2>,                                         0.0f },
    { "BMid",        real, &band<3>,                                         0.0f },
    { "BPres",       real, &band<4>,                                         0.0f },
    { "BHar",        real, &band<5>,                                         0.0f },
    { "BAir",        real, &band<6>,                                         0.0f },
    { "DbSub",       real, &bandLevel<0>,                                  -70.0f },
    { "DbMud",       real, &bandLevel<1>,                                  -70.0f },
    { "DbBox",       real, &bandLevel<2>,                                  -70.0f },
    { "DbMid",       real, &bandLevel<3>,                                  -70.0f },
    { "DbPres",      real, &bandLevel<4>,                                  -70.0f },
    { "DbHar",       real, &bandLevel<5>,                                  -70.0f },
    { "DbAir",       real, &bandLevel<6>,                                  -70.0f },
    { "AnalysisDur", real, &field<&AudioAnalysis::durationSec>,              0.0f },
    { "SpecFrames",  MetricFormat::count, nullptr,                           0.0f },
    { "Validity",    MetricFormat::mask, nullptr,                            0.0f },
}};

} // namespace tonvo::processor::state
