/*
 * Assembles the headers of a request as one string, a line at a time. Free text is filtered
 * through printableAscii, which drops line breaks among other characters, while the key is checked
 * as a whole and then sent unchanged or left out. The same key check gates the model line and the
 * key line, so neither appears without a sendable key.
 */
#include "chat/client/RequestHeaders.h"

#include "chat/client/AdviceClientTexts.h"

#include <limits>

namespace tonvo::chat
{

namespace
{
    constexpr int maxHeaderValueLength = 60;
    constexpr const char* lineEnd = "\r\n";

    bool isPrintableAscii (juce::juce_wchar c) noexcept   { return c >= 32 && c <= 126; }

    juce::String printableAscii (const juce::String& text, int maxLength)
    {
        juce::String kept;

        // The cap counts characters kept, not characters read: with maxLength 3, "a", a tab and
        // "bcd" give "abc".
        for (auto p = text.getCharPointer(); ! p.isEmpty() && kept.length() < maxLength;)
        {
            const auto c = p.getAndAdvance();

            if (isPrintableAscii (c))
                kept += juce::String::charToString (c);
        }

        return kept;
    }

    bool isAllPrintableAscii (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (! isPrintableAscii (p.getAndAdvance()))
                return false;

        return true;
    }
}

juce::String sanitiseHeaderValue (const juce::String& text)
{
    // Trimming follows the cut, so leading spaces use up part of the 60.
    return printableAscii (text, maxHeaderValueLength).trim();
}

juce::String modelHeaderValue (const juce::String& model, bool ownKey)
{
    return ownKey ? model : juce::String();
}

bool isOwnProviderKey (const juce::String& key)
{
    return key.startsWith (texts::ownKeyPrefix);
}

bool isSendableOwnKey (const juce::String& key)
{
    return isOwnProviderKey (key) && isAllPrintableAscii (key);
}

juce::String buildRequestHeaders (const juce::String& model,
                                  const RequestContextValues& context,
                                  const juce::String& apiKey,
                                  bool trainingOff)
{
    const bool ownKey = isSendableOwnKey (apiKey);
    juce::String block;

    block << texts::contentTypeHeader << lineEnd;

    // The largest int serves as no cap, so a long model name is not cut at 60.
    if (const auto value = printableAscii (modelHeaderValue (model, ownKey), std::numeric_limits<int>::max()).trim(); value.isNotEmpty())
        block << texts::modelHeader << ": " << value << lineEnd;

    // Values and header names are paired by index alone, so both arrays must keep the same order.
    for (std::size_t i = 0; i < context.size(); ++i)
        if (const auto value = sanitiseHeaderValue (context[i]); value.isNotEmpty())
            block << texts::contextHeaderNames[i] << ": " << value << lineEnd;

    block << texts::versionHeader << ": " << texts::clientVersion << lineEnd;

    if (ownKey)
        block << texts::ownKeyHeader << ": " << apiKey << lineEnd;

    if (trainingOff)
        block << texts::trainingOffHeader << lineEnd;

    return block;
}

} // namespace tonvo::chat
