#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace tonvo::evidence
{

//==============================================================================
// The request body the chat posts to the advice service: a chat-completions request
// ("model", "temperature", "seed", "messages") with one member of our own, "tonvo",
// which names the request kind and carries the request's named texts, its "slots".
//
// A slot travels between the writers as a piece of text: a comma and one complete
// member. The pieces are concatenated in the builder's order, and the block writer
// drops the leading comma. Free functions without state; message thread.

/** The request kinds, written into the block's "kind" and handed to the request
    thread. Plain lower-case words, so the block writes them unescaped. */
namespace requestKind
{
    inline constexpr const char* analyze = "analyze";
    inline constexpr const char* followup = "followup";
    inline constexpr const char* refcompare = "refcompare";
    inline constexpr const char* masterFallback = "master_fallback";
    inline constexpr const char* stems = "stems";
}

//==============================================================================
// The evidence path: the whole body in one call, UTF-8 throughout, every text escaped
// with jsonEscapeEvidence.

/** The body of an evidence request: "model", "temperature" 0, "seed" 42, one user
    message with the content, and "tonvo" with the kind, the subject key (when not
    empty), the box payload snapshot inserted raw (when not empty) and "slots": the
    extra slot pieces, then "evidence_v1" holding the evidence document unchanged.
    Written into one text reserved up front, the evidence being most of it. */
std::string buildEvidenceRequestBody (std::string_view evidenceJson, std::string_view kind, std::string_view model,
                                      std::string_view content, std::string_view extraSlots,
                                      std::string_view snapshotJson, std::string_view subjectKey);

//==============================================================================
// The text request path: each prompt builder writes its own frame and closes it with
// the block below.

/** The text escaped for use between JSON double quotes, code point by code point: a
    quote and a backslash get a backslash; line feed, tab, backspace and form feed
    become \n, \t, \b and \f; a carriage return is dropped; any other code point below
    U+0020, and U+007F, becomes \u and four upper-case hex digits; every other code
    point is copied unchanged. An ill-formed UTF-8 sequence (no source should deliver
    one) goes out as U+FFFD, never as invalid bytes. */
juce::String jsonEscape (const juce::String& text);

/** The slot piece: a comma and the member `name` whose string value is the escaped
    value; empty when the value is empty, so the slot is left out. The name is one of
    our own plain words and is written as it is. */
juce::String writeLegacySlot (const juce::String& name, const juce::String& value);

/** A comma and the member "tonvo": {"kind": the kind (not escaped), "slots": an object
    holding the slot pieces less their leading comma}. Empty slots give "slots":{}. */
juce::String writeLegacyTonvoBlock (const juce::String& kind, const juce::String& slots);

} // namespace tonvo::evidence
