#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace tonvo::evidence
{

//==============================================================================
// Small readers of the tolerance document. Missing or mistyped members are never
// errors: every reader falls back to void, an empty text or the caller's default.

/** True when the value is a JSON object (the framework counts arrays as objects too). */
inline bool isJsonObject (const juce::var& value) noexcept { return value.getDynamicObject() != nullptr; }

/** Member `key` of an object; void when the value is not an object, the key is empty
    or the member is absent. Keys compare exactly, case-sensitively. */
juce::var memberOf (const juce::var& object, const juce::String& key);

/** True when the value is an object with a member named `key`, of any type. */
bool hasMember (const juce::var& object, const juce::String& key);

/** The document's default genre: `default_genre` as text (a number or other value in
    its text form), "Pop" when the member is absent. */
juce::String defaultGenreOf (const juce::var& document);

/** True when a JSON value is a number: an integer, a 64-bit integer, a floating-point
    number, or a boolean (which counts as 1 or 0). */
bool isNumeric (const juce::var& value) noexcept;

/** The text lower-cased with the fixed tables (never the process locale). */
juce::String lowerCased (const juce::String& text);

/** The code points of a text. */
std::u32string codePointsOf (const juce::String& text);

/** A text from UTF-8 bytes; ill-formed bytes become U+FFFD. */
juce::String fromUtf8Bytes (const std::string& bytes);

} // namespace tonvo::evidence
