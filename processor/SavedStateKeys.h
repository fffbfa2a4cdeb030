#pragma once

#include "processor/state/AnalysisRecords.h"

#include <array>

namespace tonvo::processor::state
{

//==============================================================================
// The names of the saved state "TONVOState", side by side. Attribute names are
// case-sensitive; "+ i" keys append the slot number in plain decimal.

inline constexpr const char* rootTag = "TONVOState";

inline constexpr const char* genre = "genre";
inline constexpr const char* skillLevel = "skillLevel";
inline constexpr const char* sessionId = "sessionId";
inline constexpr const char* chatHistory = "chatHistory";
inline constexpr const char* dismissedAdvice = "dismissedAdvice";
inline constexpr const char* baselineStem = "baselineStem";             ///< + stem 0..31
inline constexpr const char* baselineFullMix = "baselineFullMix";
inline constexpr const char* baselineMaster = "baselineMaster";
inline constexpr const char* stemTypeOverride = "stemTypeOverride";     ///< + Reader slot 0..31

inline constexpr const char* refPath = "refPath";                       ///< + reference 0..2
inline constexpr const char* refNote = "refNote";
inline constexpr const char* refBpm = "refBpm";                         ///< present only for an analysed reference
inline constexpr const char* refKey = "refKey";
inline constexpr const char* refMetricPrefix = "ref";                   ///< + metric suffix + reference

inline constexpr const char* stemPath = "stemPath";                     ///< + stem 0..31
inline constexpr const char* stemName = "stemName";
inline constexpr const char* stemLoaded = "stemLoaded";                 ///< informational: restore ignores it
inline constexpr const char* stemSampleRate = "stemSr";
inline constexpr const char* stemAnalysed = "stemAnalyzed";
inline constexpr const char* stemMetricPrefix = "stem";                 ///< + metric suffix + stem

/** Separator of the entries of the chat lines and the dismissed topics. */
inline constexpr juce::juce_wchar listSeparator = 0x1f;
/** What a separator inside an entry is written as, so that the entry comes back whole:
    the printable symbol for the unit separator. */
inline constexpr juce::juce_wchar separatorStandIn = 0x241f;

//==============================================================================
/** How a metric attribute carries its AudioAnalysis field. */
enum class MetricFormat
{
    real,       ///< a float field, written with the framework's double form
    count,      ///< spectralFrames, a signed 32-bit decimal
    mask        ///< validityMask, unsigned decimal text read back as a signed 64-bit decimal
};

/** One metric attribute: its suffix, the field it carries and the field's value when
    the attribute is absent. */
struct StateMetricKey
{
    const char* suffix;                     ///< e.g. "LufsST"
    MetricFormat format;                    ///< see MetricFormat
    float& (*field) (AudioAnalysis&);       ///< the float field (real metrics only)
    float absentValue;                      ///< value on restore when absent (real metrics only)
};

/** The 49 metric attributes, in writing order. */
extern const std::array<StateMetricKey, 49> stateMetricKeys;

/** The validity bits a restored mask may carry (ValidLevel to ValidResonance2). */
inline constexpr std::uint64_t knownValidityBits = (1ull << 20) - 1;

} // namespace tonvo::processor::state
