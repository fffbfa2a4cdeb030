#pragma once

#include "processor/state/AnalysisRecords.h"
#include "evidence/verdicts/VerdictArithmetic.h"
#include "prompts/PromptTolerances.h"

#include <string>

namespace tonvo::prompts
{

//==============================================================================
// The master bus readings block of the text request path: every master metric with its
// validity bit, the genre's band balance verdicts and the master verdict lines. Text is
// UTF-8; message thread.
//
// Two roundings meet here and are kept apart on purpose: a reading prints the binary
// value ("%.*f", so a true peak of -1.25 reads "-1.2"), a verdict line prints the value
// the verdict judged, rounded half away from zero ("shown -1.3").

/** The readings block, or the MASTER MEASUREMENT UNAVAILABLE paragraph alone when the
    master could not be read. Ends with the genre and skill line, without a line feed. */
std::string appendMasterReadings (const processor::AudioAnalysis& master, const PromptTolerances& tolerances);

/** Appends "  <label>: NOT_MEASURED\n". */
void appendNotMeasuredLine (std::string& out, const char* label);

/** Appends one verdict line of the key judged against the genre's master range, or
    nothing when the range is missing or the value is not measured (its bit clear, or
    not a finite number). */
void formatMasterToleranceVerdict (const processor::AudioAnalysis& master, std::string& out, const char* label,
                                   const juce::String& toleranceKey, float value, bool measured, int decimals,
                                   evidence::CharacterPolicy policy, const PromptTolerances& tolerances);

/** The value judged against the genre's master range for the key; measured when the
    analysis has the validity bit and the value is finite. */
evidence::MetricVerdict makeMasterMetricVerdict (const processor::AudioAnalysis& master, const juce::String& genre,
                                                 const juce::String& toleranceKey, float value, std::uint64_t validityBit,
                                                 int decimals, evidence::CharacterPolicy policy, const PromptTolerances& tolerances);

/** The verdict-line word of a zone ("CENTER" ...), "N/A" for none. */
const char* zoneWord (evidence::Zone zone) noexcept;

} // namespace tonvo::prompts
