#include "evidence/wire/RequestBody.h"

#include "platform/Utf8Text.h"

#include <string>
#include <string_view>

namespace tonvo::evidence
{

namespace
{
    constexpr char hexDigits[] = "0123456789ABCDEF";

    void appendEscapedAscii (std::string& out, unsigned char c)
    {
        switch (c)
        {
            case '"':  out += "\\\""; return;
            case '\\': out += "\\\\"; return;
            case '\n': out += "\\n"; return;
            case '\t': out += "\\t"; return;
            case '\b': out += "\\b"; return;
            case '\f': out += "\\f"; return;
            case '\r': return;   // dropped: answers and questions keep their line feeds
            default:   break;
        }

        if (c < 0x20 || c == 0x7f)
        {
            out += "\\u00";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 0x0f];
            return;
        }

        out += (char) c;
    }
}

juce::String jsonEscape (const juce::String& text)
{
    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    std::string out;
    out.reserve (bytes.size() + bytes.size() / 8 + 8);

    // A multi-byte sequence is one code point of U+0080 or above, which is copied; only
    // single bytes can need an escape.
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto sequence = platform::Utf8Text::sequenceAt (bytes, i);

        if (! sequence.valid)
            out += "\xEF\xBF\xBD";
        else if (sequence.length == 1)
            appendEscapedAscii (out, (unsigned char) bytes[i]);
        else
            out.append (bytes.substr (i, sequence.length));

        i += sequence.length;
    }

    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::String writeLegacySlot (const juce::String& name, const juce::String& value)
{
    if (value.isEmpty())
        return {};

    return ",\"" + name + "\":\"" + jsonEscape (value) + "\"";
}

juce::String writeLegacyTonvoBlock (const juce::String& kind, const juce::String& slots)
{
    const auto members = slots.startsWithChar (',') ? slots.substring (1) : slots;
    return ",\"tonvo\":{\"kind\":\"" + kind + "\",\"slots\":{" + members + "}}";
}

} // namespace tonvo::evidence
