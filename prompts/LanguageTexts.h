#pragma once

#include <juce_core/juce_core.h>

namespace tonvo::prompts
{

//==============================================================================
// What tells the advice model to answer in the chat's language. Every prompt is written
// in English; for German, Spanish and Dutch the language directive carries the rules
// and the translation tables of the fixed vocabulary, and the output-language line names
// the language once more. Both request paths send both as the slots "lang_directive" and
// "lang_block"; both are empty for English, so an English request carries neither.
//
// The language is compared code point by code point and case-sensitively: "German" and
// "Deutsch" are German, "deutsch" is a language the tables do not know (the model is
// then told to use "the selected language"). Rebuilt at every request; message thread.

/** The language directive for the chat language; empty for "English" and for "". */
juce::String buildLanguageDirective (const juce::String& language);

/** The output-language line for the chat language; empty for "English" and for "". */
juce::String buildOutputLanguageLine (const juce::String& language);

/** The closing reminder of a prompt: its heading, the output-language line and four
    rules (boundaries, verdict stamps, style, field names). No request carries it yet. */
juce::String buildFinalReminder (const juce::String& language);

} // namespace tonvo::prompts
