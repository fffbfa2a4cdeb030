/*
 * Assembles the JSON request text by plain concatenation, along two separate paths. The evidence
 * path works in std::string and builds the whole body in one call, escaping with
 * jsonEscapeEvidence; the text path works in juce::String, where writeLegacySlot makes pieces
 * through jsonEscape and writeLegacyTonvoBlock wraps them. Both paths share the convention that a
 * slot piece starts with a comma, so pieces can be joined in any number and one leading comma is
 * removed at the end.
 */
#include "evidence/wire/RequestBody.h"

#include "evidence/wire/WireJson.h"
#include "platform/Utf8Text.h"

#include <string>
#include <string_view>

namespace tonvo::evidence
{

namespace
{
    constexpr char hexDigits[] = "0123456789ABCDEF";

    // Expects a byte that is a whole code point by itself; jsonEscape guarantees this by calling
    // it only for sequences of length 1.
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

std::string buildEvidenceRequestBody (std::string_view evidenceJson, std::string_view kind, std::string_view model,
                                      std::string_view content, std::string_view extraSlots,
                                      std::string_view snapshotJson, std::string_view subjectKey)
{
    // The evidence piece is always appended, so this text is never empty and the front() call
    // further down is valid even without extra slots. The 16 spare bytes cover the 15 characters
    // of the evidence key with its comma, quotes and colon.
    std::string slots;
    slots.reserve (extraSlots.size() + evidenceJson.size() + 16);
    slots.append (extraSlots).append (",\"evidence_v1\":").append (evidenceJson);

    std::string body;
    // The 512 bytes are an allowance for the fixed text and the short values; escaping that needs
    // more just makes the string grow.
    body.reserve (evidenceJson.size() + content.size() + snapshotJson.size() + extraSlots.size() + 512);
    body.append ("{\"model\":\"").append (jsonEscapeEvidence (model));
    body.append ("\",\"temperature\":0,\"seed\":42,\"messages\":[{\"role\":\"user\",\"content\":\"");
    body.append (jsonEscapeEvidence (content));
    body.append ("\"}],\"tonvo\":{\"kind\":\"").append (jsonEscapeEvidence (kind)).append ("\"");

    if (! subjectKey.empty())
        body.append (",\"subject\":\"").append (jsonEscapeEvidence (subjectKey)).append ("\"");

    // Inserted without quotes or escaping, so the snapshot has to be one complete JSON value
    // already.
    if (! snapshotJson.empty())
        body.append (",\"snapshot\":").append (snapshotJson);

    body.append (",\"slots\":{");
    // The view skips the comma without copying the evidence again. Exactly one comma is removed,
    // and extra slots that start without one are kept whole.
    body.append (std::string_view (slots).substr (slots.front() == ',' ? 1 : 0));
    body.append ("}}}");
    return body;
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
        // The step at the loop's end uses this length for ill-formed input too, so the loop
        // advances only because the length is at least 1.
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
    // The test looks at the unescaped value: a lone carriage return is not empty, so it still
    // writes the member, with an empty string.
    if (value.isEmpty())
        return {};

    return ",\"" + name + "\":\"" + jsonEscape (value) + "\"";
}

// The result starts with a comma, so it has to follow an existing member inside an object the
// caller has opened and will close.
juce::String writeLegacyTonvoBlock (const juce::String& kind, const juce::String& slots)
{
    const auto members = slots.startsWithChar (',') ? slots.substring (1) : slots;
    return ",\"tonvo\":{\"kind\":\"" + kind + "\",\"slots\":{" + members + "}}";
}

} // namespace tonvo::evidence
