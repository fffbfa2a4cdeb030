#pragma once

#include "prompts/ProcessorReads.h"
#include "prompts/PromptTolerances.h"
#include "prompts/TextRequestChat.h"

#include "analyzer/MeasurementCoreV2.h"
#include "evidence/verdicts/VerdictArithmetic.h"

#include <juce_core/juce_core.h>

#include <string>

namespace tonvo::prompts
{

//==============================================================================
// The Mastering tab's Analyze on the text request path: checks that the capture can
// carry a master verdict, writes the English prompt (master readings, platform
// compliance, mix summary, references, anti-pattern flags, genre) and the slots of the
// conversation's context (what the other tabs addressed, advice since the last
// Analyze, the first-ever baseline, the previous answer, a reanalysis against the
// previous Mastering capture of this run, the language texts), and sends it as an
// "analyze" request. Message thread.

/** One tolerance-calibrated metric of the reanalysis. */
struct ToleranceChangeRow
{
    const char* label;
    const char* toleranceKey;
    std::uint64_t validityBit;
    int decimals;
    double threshold;
    evidence::CharacterPolicy policy;
};

/** One metric of the reanalysis without a tolerance. */
struct MetricChangeRow
{
    const char* label;
    std::uint64_t validityBit;
    float threshold;
    const char* unit;   ///< empty for none
};

/** The Analyze: `mixSummary` is the processor's "FULL MIX ANALYSIS" text, `genre` the
    genre captured when the capture was armed. Its effects are chat messages, chat and
    processor state and at most one request. */
void runMasteringAnalyze (TextRequestChat& chat, ProcessorReads& processor, const PromptTolerances& tolerances,
                          const juce::String& mixSummary, const juce::String& genre);

/** The master analysis of the last Mastering capture: the one the processor stored
    when the capture's take was kept, else the live one. */
processor::AudioAnalysis masteringCaptureAnalysis (const ProcessorReads& processor);

/** The prompt message: opening, master readings, platform compliance, mix summary, the
    anchored reference block and the master anti-pattern flags (each only when not
    empty), and the genre. */
std::string buildMasteringPrompt (const processor::AudioAnalysis& current, const juce::String& mixSummary, const juce::String& genre,
                                  const ProcessorReads& processor, const PromptTolerances& tolerances);

/** A master analysis as a capture result that compareCaptures can compare: source
    "master-bus" of kind master bus, the identity, duration, RMS, width, fingerprint and
    the level, true peak, loudness, LRA and stereo flags; the sample rate stays 0, so
    two such results never differ in it. */
analyzer::MeasurementCoreV2::Snapshot masterSnapshotToCaptureResult (const processor::AudioAnalysis& analysis);

/** The slot "delta": the reanalysis of the current against the previous capture. */
std::string buildMasterReanalysis (const processor::AudioAnalysis& previous, const processor::AudioAnalysis& current,
                                   const juce::String& genre, const PromptTolerances& tolerances);

/** Appends "  <label>: <before> -> <after> | <status>\n" when both values are
    measured, whatever the status. Without a master range for the key a move beyond the
    threshold reads as a plain change, never as a better or worse verdict. */
void appendToleranceChangeLine (const processor::AudioAnalysis& previous, const processor::AudioAnalysis& current, const juce::String& genre,
                                std::string& out, const ToleranceChangeRow& row, float previousValue,
                                float currentValue, const PromptTolerances& tolerances);

/** Appends "  <label>: <before> -> <after>[ <unit>] | CHANGED (...)\n" when both
    analyses carry the row's bit and the value moved by at least its threshold
    (compared in single precision). */
void appendMetricChangeLine (const processor::AudioAnalysis& previous, const processor::AudioAnalysis& current, std::string& out,
                             const MetricChangeRow& row, float previousValue, float currentValue);

} // namespace tonvo::prompts
