#pragma once

#include "processor/state/AnalysisRecords.h"
#include "processor/ReportTolerances.h"

#include <juce_core/juce_core.h>

#include <string>

namespace tonvo::processor
{

//==============================================================================
// One source's analysis as the fixed, sectioned text block of the reports: title,
// tempo and key, the analysis window, then loudness, spectral balance, dynamics,
// stereo, extended, diagnostic and harmonic readings. A reading whose validity bit is
// missing reads "NOT_MEASURED", never a number; readings that have a genre tolerance
// are followed by its comparison text, asked for with the analysis' genre and the
// block's stem type. Pure text building over the caller's copy of the analysis.

/** The block of an analysis (no trailing blank line; callers add their separators).
    A tempo of 0 or less prints as unknown; the stem type chooses the tolerances
    ("master" for references and the full mix). */
juce::String formatAnalysisBlock (const AudioAnalysis& analysis, const juce::String& title, float bpm,
                                  const juce::String& key, const juce::String& stemType,
                                  const tonvo::processor::ReportTolerances& tolerances
                                      = tonvo::processor::ReportTolerances::processWide());

/** A share 0..1 as the block prints its percentage: one decimal below 10 %, else the
    nearest integer with halves to even ("9.5", "12" for 0.125, "14" for 0.145). */
std::string formatPercent (float fraction);

/** Appends one band share line: the padded label, the share, the level in dBFS and the
    tolerance text of the band's key for the share in percent. */
void appendBandShareLine (std::string& block, const char* label, const char* toleranceKey, float fraction,
                          float levelDb, const AudioAnalysis& analysis, const juce::String& stemType,
                          const tonvo::processor::ReportTolerances& tolerances);

} // namespace tonvo::processor
