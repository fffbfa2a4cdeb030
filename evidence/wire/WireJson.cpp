/*
 * Turns numbers and texts into JSON fragments and appends them to the one growing text of
 * WireJsonWriter. The needsComma flag carries all the state between calls: completing a value or
 * closing a container sets it, while writing a key or opening a container clears it. No nesting is
 * recorded, so callers must pair each begin with its end and follow each bare key with a value.
 */
#include "evidence/wire/WireJson.h"

#include "platform/NumberText.h"
#include "platform/Utf8Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tonvo::evidence
{

using platform::NumberText;

std::optional<std::string> formatNumber17g (double value)
{
    // JSON has no form for NaN or infinity; the empty result leaves the choice between null and
    // omission to the caller.
    if (! std::isfinite (value))
        return std::nullopt;

    return NumberText::g17 (value);
}

std::string formatFixed (double value, int decimals)
{
    // Only the decimals are limited, so -1 acts as 0 and 20 as 12; the value is passed on
    // untested.
    return NumberText::fixed (value, std::clamp (decimals, 0, 12));
}

namespace
{
    /** Bytes copied as they are: printable ASCII but the quote and the backslash. */
    bool isPlainAscii (unsigned char c) noexcept
    {
        // 0x7F is excluded because it gets an escape, and bytes from 0x80 up because they must
        // pass the UTF-8 check. The parameter is unsigned so that those bytes compare as large
        // values, not negative ones.
        return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    }

    /** The escaped text appended to `out`; see jsonEscapeEvidence. */
    void appendEscapedEvidence (std::string& out, std::string_view text)
    {
        static constexpr char hexDigits[] = "0123456789ABCDEF";

        // Each pass consumes either one plain run or one other sequence. For ab"c the passes
        // append ab, then the escaped quote, then c.
        for (std::size_t i = 0; i < text.size();)
        {
            // Runs of plain ASCII, most of every text, go in whole.
            auto run = i;

            while (run < text.size() && isPlainAscii ((unsigned char) text[run]))
                ++run;

            if (run > i)
            {
                out.append (text.substr (i, run - i));
                i = run;
                continue;
            }

            const auto sequence = platform::Utf8Text::sequenceAt (text, i);

            // The replacement is the UTF-8 form of U+FFFD, and the shared step below then moves
            // past the bad bytes.
            if (! sequence.valid)
            {
                out += "\xEF\xBF\xBD";
            }
            else if (sequence.length > 1)
            {
                out.append (text.substr (i, sequence.length));
            }
            else
            {
                const auto c = (unsigned char) text[i];

                switch (c)
                {
                    case '"':  out += "\\\""; break;
                    case '\\': out += "\\\\"; break;
                    case '\n': out += "\\n"; break;
                    case '\t': out += "\\t"; break;
                    case '\b': out += "\\b"; break;
                    case '\f': out += "\\f"; break;
                    case '\r': break; // dropped: line feeds carry the lines
                    // Plain characters were taken by the run above, so only the remaining control
                    // bytes and 0x7F arrive here and no range test is needed.
                    default:
                        out += "\\u00";
                        out += hexDigits[c >> 4];
                        out += hexDigits[c & 0x0f];
                        break;
                }
            }

            i += sequence.length;
        }
    }
}

std::string jsonEscapeEvidence (std::string_view text)
{
    std::string out;
    out.reserve (text.size() + text.size() / 8 + 8);
    appendEscapedEvidence (out, text);
    return out;
}

//==============================================================================
namespace
{
    void appendInteger (std::string& out, std::int64_t value)
    {
        // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot
        // run out of room and its error code needs no check. No terminator is written, hence the
        // append up to result.ptr.
        char buffer[24];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
        out.append (buffer, result.ptr);
    }
}

// Clears the flag because a value must come next, not a comma. Writing a as 1 and then b as 2
// gives "a":1,"b":2, the comma coming from the second key. The name is not escaped.
void WireJsonWriter::key (std::string_view name)
{
    if (needsComma)
        text += ',';

    text += '"';
    text += name;
    text += "\":";
    needsComma = false;
}

void WireJsonWriter::keyNull (std::string_view name)
{
    key (name);
    text += "null";
    needsComma = true;
}

void WireJsonWriter::keyInteger (std::string_view name, std::int64_t value)
{
    key (name);
    appendInteger (text, value);
    needsComma = true;
}

void WireJsonWriter::keyBool (std::string_view name, bool value)
{
    key (name);
    text += value ? "true" : "false";
    needsComma = true;
}

// Goes in unquoted and unchecked, so the text must already be a valid JSON number.
void WireJsonWriter::keyNumber (std::string_view name, std::string_view formatted)
{
    key (name);
    text += formatted;
    needsComma = true;
}

// Building a string_view from a null pointer is undefined, so null is replaced by an empty view
// first.
void WireJsonWriter::keyText (std::string_view name, const char* value)
{
    keyString (name, value != nullptr ? std::string_view (value) : std::string_view());
}

void WireJsonWriter::keyString (std::string_view name, std::string_view value)
{
    key (name);
    text += '"';
    appendEscapedEvidence (text, value);
    text += '"';
    needsComma = true;
}

void WireJsonWriter::beginObject (std::string_view name)
{
    key (name);
    text += '{';
    needsComma = false;
}

// The cleared flag keeps a comma from appearing before the first element.
void WireJsonWriter::beginArray (std::string_view name)
{
    key (name);
    text += '[';
    needsComma = false;
}

// Sets the flag even if the object stayed empty, since the finished object is itself a member or
// element of whatever encloses it.
void WireJsonWriter::endObject()
{
    text += '}';
    needsComma = true;
}

void WireJsonWriter::endArray()
{
    text += ']';
    needsComma = true;
}

// Unlike beginObject it writes no key. With the flag still at its initial false it also opens the
// document without a leading comma.
void WireJsonWriter::beginElementObject()
{
    if (needsComma)
        text += ',';

    text += '{';
    needsComma = false;
}

// Sets the flag before the element exists, so the caller must append one straight away. Using it
// ahead of beginElementObject would add a stray comma, as that method writes its own.
void WireJsonWriter::separator()
{
    if (needsComma)
        text += ',';

    needsComma = true;
}

void WireJsonWriter::rawElement (std::string_view raw)
{
    separator();
    text += raw;
}

void WireJsonWriter::integerElement (std::int64_t value)
{
    separator();
    appendInteger (text, value);
}

void WireJsonWriter::stringElement (std::string_view value)
{
    separator();
    text += '"';
    appendEscapedEvidence (text, value);
    text += '"';
}

void WireJsonWriter::keyNumberOrNull (std::string_view name, double value)
{
    if (const auto number = formatNumber17g (value))
        keyNumber (name, *number);
    else
        keyNull (name);
}

// A value that is not finite leaves both the text and the flag untouched, so the next member still
// gets the right comma.
void WireJsonWriter::keyFiniteNumber (std::string_view name, double value)
{
    if (const auto number = formatNumber17g (value))
        keyNumber (name, *number);
}

void WireJsonWriter::numberElementOrNull (double value)
{
    // The named local keeps the digits alive while rawElement reads them through a view. Writing
    // null instead of skipping keeps later elements at their index.
    const auto number = formatNumber17g (value);
    rawElement (number ? std::string_view (*number) : std::string_view ("null"));
}

} // namespace tonvo::evidence
