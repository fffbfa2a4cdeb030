/*
 * Names the hops and keeps a record's texts in fixed-size character fields. The setters share one
 * copy routine that repairs and cuts the text, and the getters share one reader that stops at the
 * first zero byte.
 */
#include "platform/trace/ChainTraceRecord.h"

#include "platform/Utf8Text.h"

#include <cstring>

namespace tonvo::platform
{

const char* traceHopName (int hop) noexcept
{
    switch (hop)
    {
        case 1: return "PRODUCER";
        case 2: return "PUBLISH";
        case 3: return "TRANSPORT_READ";
        case 4: return "BOX";
        case 5: return "EVIDENCE";
        case 6: return "PAYLOAD";
        default: return "NONE";
    }
}

std::string_view ChainTraceRecord::sourceText() const noexcept  { return fieldText (source, sourceSize); }
std::string_view ChainTraceRecord::metricText() const noexcept  { return fieldText (metric, metricSize); }
std::string_view ChainTraceRecord::unitText() const noexcept    { return fieldText (unit, unitSize); }
std::string_view ChainTraceRecord::printedText() const noexcept { return fieldText (text, textSize); }

void ChainTraceRecord::setSource (std::string_view newSource) noexcept { copyTextField (source, sourceSize, newSource); }
void ChainTraceRecord::setMetric (std::string_view newMetric) noexcept { copyTextField (metric, metricSize, newMetric); }
void ChainTraceRecord::setUnit (std::string_view newUnit) noexcept     { copyTextField (unit, unitSize, newUnit); }
void ChainTraceRecord::setText (std::string_view newText) noexcept     { copyTextField (text, textSize, newText); }

void copyTextField (char* field, std::size_t capacity, std::string_view text) noexcept
{
    if (field == nullptr || capacity == 0)
        return;

    static constexpr char replacement[] = "\xEF\xBF\xBD";
    // One byte is held back, so a zero always ends the field.
    const std::size_t limit = capacity - 1;
    std::size_t written = 0;

    while (! text.empty())
    {
        const auto sequence = tonvo::platform::Utf8Text::sequenceAt (text, 0);
        const char* bytes = sequence.valid ? text.data() : replacement;
        const std::size_t size = sequence.valid ? sequence.length : sizeof (replacement) - 1;

        // A sequence goes in whole or the copy ends: with capacity 4, "ab" followed by a two-byte
        // character would need 4 of the 3 usable bytes, so the field keeps "ab".
        if (written + size > limit)
            break;

        std::memcpy (field + written, bytes, size);
        written += size;
        // Advances by the length read, not the size written: a single bad byte uses up 1 byte of
        // input but puts 3 in the field.
        text.remove_prefix (sequence.length);
    }

    // Clears the whole remainder, so nothing of a longer earlier text is left behind the new one.
    std::memset (field + written, 0, capacity - written);
}

std::string_view fieldText (const char* field, std::size_t capacity) noexcept
{
    if (field == nullptr)
        return {};

    // A field without a zero byte is read to its full capacity and no further. The view points
    // into the field itself, so it must not outlive the record.
    const void* end = std::memchr (field, 0, capacity);
    return std::string_view (field, end != nullptr ? (std::size_t) (static_cast<const char*> (end) - field) : capacity);
}

} // namespace tonvo::platform
