#pragma once

#include "analyzer/spectral/ErbBands.h"
#include "processor/ReportTexts.h"

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

namespace tonvo::processor
{

//==============================================================================
// The cross-stem masking and buildup report: which loaded stems compete in which of
// the seven named bands, which bands three or more stems pile up in, a severity-sorted
// masking matrix and a per-pair summary. Built from the stems' offline band levels
// only (the live Readers have the cross-channel report). It goes into prompts, so its
// headings, line formats, thresholds and order are part of what the model reads.

/** One qualifying stem: its name and its seven named band levels. */
struct StemBandRow
{
    juce::String name;                  ///< the stem slot's display name
    std::array<float, tonvo::analyzer::NamedBands::numBands> bandDb {}; ///< Sub, Mud, Box, Mid, Presence, Harsh, Air, dBFS
};

/** The seven bands as the report shows them (the Box band is shown as "Body"). */
inline constexpr const auto& crossStemBandTable = tonvo::processor::texts::crossStemBands;

/** 10 log10 of the summed powers of levels in dB (plus 1e-12, so silence stays finite);
    summed in double precision. */
float sumDecibels (const std::vector<float>& levelsDb);

/** One masking line and its advice line for two stems competing in a band. */
std::string formatStemPairLine (const char* severityWord, const tonvo::processor::texts::CrossStemBand& band,
                                const juce::String& nameA, float levelA, const juce::String& nameB, float levelB);

/** The report for the stems in slot order; empty with fewer than two stems or when no
    band has competing or stacking stems. */
juce::String crossStemMaskingReport (const std::vector<StemBandRow>& stems);

} // namespace tonvo::processor
