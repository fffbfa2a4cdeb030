/*
 * Stores short texts in the fixed-size character fields of a trace record and reads them back as
 * views. The setters pass through copyTextField, which repairs invalid UTF-8, cuts only between
 * characters and zero-fills the rest; the getters pass through fieldText, which stops at the first
 * zero byte. Nothing here allocates memory.
 */
#include "evidence/trace/ChainTraceRecord.h"

#include <cstring>

// Hops count from 1; 0, negative and larger numbers all give "NONE". The returned texts are
// literals, so nobody frees them.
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

// The views point into the record itself: they must not outlive it, and a later set call changes
// what they show.
std::string_view ChainTraceRecord::sourceText() const noexcept  { return tonvo::trace::fieldText (source, sourceSize); }
std::string_view ChainTraceRecord::metricText() const noexcept  { return tonvo::trace::fieldText (metric, metricSize); }
std::string_view ChainTraceRecord::unitText() const noexcept    { return tonvo::trace::fieldText (unit, unitSize); }
std::string_view ChainTraceRecord::printedText() const noexcept { return tonvo::trace::fieldText (text, textSize); }

void ChainTraceRecord::setSource (std::string_view newSource) noexcept { tonvo::trace::copyTextField (source, sourceSize, newSource); }
void ChainTraceRecord::setMetric (std::string_view newMetric) noexcept { tonvo::trace::copyTextField (metric, metricSize, newMetric); }
void ChainTraceRecord::setUnit (std::string_view newUnit) noexcept     { tonvo::trace::copyTextField (unit, unitSize, newUnit); }
void ChainTraceRecord::setText (std::string_view newText) noexcept     { tonvo::trace::copyTextField (text, textSize, newText); }

namespace tonvo::trace
{

namespace
{
    /** The UTF-8 sequence at the start of a text: its length, or for an invalid one
        (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut)
        the length of its maximal valid prefix, which is replaced as one character. */
    struct Sequence
    {
        // Input bytes to consume, at least 1, so the copy loop always advances.
        std::size_t length;
        bool valid;
    };

    // The text must not be empty, since the first byte is read without a check.
    Sequence nextSequence (std::string_view text) noexcept
    {
        // Plain char may be signed, which would make bytes from 0x80 up negative and break the
        // comparisons.
        const auto byte = [&] (std::size_t i) { return (unsigned char) text[i]; };
        const auto lead = byte (0);

        if (lead < 0x80)
            return { 1, true };

        std::size_t length = 0;
        // Narrowed for four lead bytes: E0 80 would be overlong and ED A0 a surrogate, so both
        // fail on the second byte.
        unsigned char low = 0x80, high = 0xBF; // bounds of the second byte

        if (lead >= 0xC2 && lead <= 0xDF)      { length = 2; }
        else if (lead == 0xE0)                 { length = 3; low = 0xA0; }
        else if (lead >= 0xE1 && lead <= 0xEC) { length = 3; }
        else if (lead == 0xED)                 { length = 3; high = 0x9F; }
        else if (lead >= 0xEE && lead <= 0xEF) { length = 3; }
        else if (lead == 0xF0)                 { length = 4; low = 0x90; }
        else if (lead >= 0xF1 && lead <= 0xF3) { length = 4; }
        else if (lead == 0xF4)                 { length = 4; high = 0x8F; }
        else                                   { return { 1, false }; }

        for (std::size_t i = 1; i < length; ++i)
        {
            // The size test comes first so that a cut sequence is not read past its end. E2 82 at
            // the end of the text gives length 2, invalid.
            const bool inRange = i < text.size() && byte (i) >= (i == 1 ? low : 0x80) && byte (i) <= (i == 1 ? high : 0xBF);

            if (! inRange)
                return { i, false };
        }

        return { length, true };
    }
}

// The text must not overlap the field, because the bytes are moved with memcpy.
void copyTextField (char* field, std::size_t capacity, std::string_view text) noexcept
{
    if (field == nullptr || capacity == 0)
        return;

    static constexpr char replacement[] = "\xEF\xBF\xBD";
    // One byte stays reserved for the terminating zero.
    const std::size_t limit = capacity - 1;
    std::size_t written = 0;

    while (! text.empty())
    {
        const auto sequence = nextSequence (text);
        const char* bytes = sequence.valid ? text.data() : replacement;
        const std::size_t size = sequence.valid ? sequence.length : sizeof (replacement) - 1;

        // A character goes in whole or not at all: with capacity 4, "ab" plus a two-byte character
        // stores just "ab".
        if (written + size > limit)
            break;

        std::memcpy (field + written, bytes, size);
        written += size;
        // Advances by the input length, which can differ from the three bytes of a replacement.
        text.remove_prefix (sequence.length);
    }

    // Writes the terminator and erases the remains of a longer earlier text.
    std::memset (field + written, 0, capacity - written);
}

std::string_view fieldText (const char* field, std::size_t capacity) noexcept
{
    if (field == nullptr)
        return {};

    // The search is bounded by the capacity, so a completely filled field without a zero byte is
    // returned whole.
    const void* end = std::memchr (field, 0, capacity);
    return std::string_view (field, end != nullptr ? (std::size_t) (static_cast<const char*> (end) - field) : capacity);
}

} // namespace tonvo::trace
