/*
 * Reads members of a parsed JSON document and converts text between JUCE strings, code points and
 * UTF-8 bytes. The member readers share one lookup that yields a null pointer when nothing is
 * found, which lets them tell an absent member from a void one.
 */
#include "evidence/tolerances/DocumentAccess.h"

#include "platform/CharacterClasses.h"
#include "platform/Utf8Text.h"

namespace tonvo::evidence
{

namespace
{
    // The pointer refers to the object's own storage, so it must be used before the object
    // changes.
    const juce::var* memberPointer (const juce::var& object, const juce::String& key)
    {
        auto* dynamicObject = object.getDynamicObject();

        if (dynamicObject == nullptr || key.isEmpty())
            return nullptr;

        return dynamicObject->getProperties().getVarPointer (juce::Identifier (key));
    }
}

juce::var memberOf (const juce::var& object, const juce::String& key)
{
    if (auto* value = memberPointer (object, key))
        return *value;

    return {};
}

bool hasMember (const juce::var& object, const juce::String& key)
{
    return memberPointer (object, key) != nullptr;
}

juce::String defaultGenreOf (const juce::var& document)
{
    // Only absence selects the fallback; a member that is present but null gives an empty text.
    if (auto* value = memberPointer (document, "default_genre"))
        return value->toString();

    return "Pop";
}

bool isNumeric (const juce::var& value) noexcept
{
    return value.isInt() || value.isInt64() || value.isDouble() || value.isBool();
}

juce::String lowerCased (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    // Maps one code point to one code point, so the count never changes.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result += (juce::juce_wchar) platform::CharacterClasses::toLowerCase ((char32_t) p.getAndAdvance());

    return result;
}

std::u32string codePointsOf (const juce::String& text)
{
    std::u32string result;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result.push_back ((char32_t) p.getAndAdvance());

    return result;
}

juce::String fromUtf8Bytes (const std::string& bytes)
{
    // Cleaned first, because the replacement can change the byte count passed on below.
    const auto clean = platform::Utf8Text::sanitised (bytes);
    return juce::String::fromUTF8 (clean.data(), (int) clean.size());
}

} // namespace tonvo::evidence
