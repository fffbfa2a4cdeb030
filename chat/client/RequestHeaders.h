#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace tonvo::chat
{

//==============================================================================
/** The six context values of a request, in the order of their headers (genre,
    context, stem, skill, language, kind). */
using RequestContextValues = std::array<juce::String, 6>;

/** The text reduced to a header-safe value: printable ASCII only (code points 32 to
    126; line breaks, tabs and other letters are dropped), at most the first 60 of
    those, then trimmed at both ends. */
juce::String sanitiseHeaderValue (const juce::String& text);

/** The model text when the user brings an own provider key, else empty. */
juce::String modelHeaderValue (const juce::String& model, bool ownKey);

/** True when the key begins, case-sensitively, with the provider's secret-key prefix:
    the user brings an own provider key. */
bool isOwnProviderKey (const juce::String& key);

/** True when the key is an own provider key that can travel in a header line: one
    holding anything outside printable ASCII would break the header block, so the
    request then goes as without an own key. */
bool isSendableOwnKey (const juce::String& key);

/** The header block of an advice request, every line ending in "\r\n": the content
    type, the model (own key only), the non-empty context values, the client version,
    the own key (only when sendable) and the training opt-out. The model loses every
    character outside printable ASCII, so that no value can start a header of its own. */
juce::String buildRequestHeaders (const juce::String& model,
                                  const RequestContextValues& context,
                                  const juce::String& apiKey,
                                  bool trainingOff);

} // namespace tonvo::chat
