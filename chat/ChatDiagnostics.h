#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <string>
#include <string_view>

namespace tonvo::chat
{

//==============================================================================
// The chat's diagnostic files in the application-data folder: nothing keeps a running
// log, these files are what is left to find trouble with afterwards. Replaced files go
// through a temporary file renamed over the target (a link planted there is replaced,
// never written through); appended files are opened without following a link. Every
// failure is silent, and without an application-data folder nothing is written.
// Message thread.

/** The number of components below the given one (its children, theirs, and so on). */
int countComponentsRecursive (const juce::Component& component);

/** Replaces a file of the data folder (created when missing) with the bytes. */
bool replaceDataFile (const char* fileName, std::string_view bytes);

/** Appends the bytes to a file of the data folder (created when missing). */
bool appendDataFile (const char* fileName, std::string_view bytes);

/** "last_response.txt" replaced with the text path's raw and shown answer, every line
    feed written as carriage return and line feed. */
void writeTextAnswerDump (const juce::String& raw, const juce::String& shown);

/** A value with exactly that many decimals, never the host's decimal comma. */
juce::String fixedDecimals (double value, int decimals);

} // namespace tonvo::chat
