#pragma once

#include "evidence/box/SaturatingCast.h"
#include "platform/NumberText.h"

#include <juce_core/juce_core.h>

#include <string>

namespace tonvo::processor::reports
{

//==============================================================================
// The number forms of the report texts. The reports are built as UTF-8 byte strings
// (appending to them is cheap) and handed out as framework strings at the end; every
// number goes through the locale-free number text, since a host's locale must never
// put a comma into a prompt.

/** Fixed notation with exactly `decimals` digits after the point, correctly rounded. */
inline std::string fixed (double value, int decimals)     { return platform::NumberText::fixed (value, decimals); }

/** The general form: at most 6 significant digits, no trailing zeros or point. */
inline std::string general (double value)                 { return platform::NumberText::general (value); }

/** The value truncated toward zero, as an integer (saturated; NaN gives 0). */
inline std::string truncated (double value)               { return std::to_string (evidence::saturatingTruncate<long long> (value)); }

/** A framework string's UTF-8 bytes. */
inline std::string utf8 (const juce::String& text)        { return text.toStdString(); }

/** The finished report as a framework string. */
inline juce::String toText (const std::string& report)    { return juce::String::fromUTF8 (report.data(), (int) report.size()); }

} // namespace tonvo::processor::reports
