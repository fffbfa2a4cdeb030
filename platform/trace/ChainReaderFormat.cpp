/*
 * Turns trace records into tab-separated lines and back. Writing appends to the caller's string;
 * reading cuts a text into lines, adds up the drop lines, passes over other comments and hands the
 * rest to one record parser. That parser refuses a line for a wrong field count, generation, hop
 * or value, but takes stamp, decimals and sequence leniently. A refused line is counted and
 * reading goes on.
 */
#include "platform/trace/ChainReaderFormat.h"

#include "platform/NumberText.h"

#include <array>
#include <charconv>
#include <limits>
#include <optional>

namespace tonvo::platform
{

namespace
{
    template <typename Integer>
    void appendDecimal (std::string& text, Integer value)
    {
        // A 64-bit number needs at most 20 characters, sign included, so the conversion cannot run
        // out of room and its error code is not looked at.
        char digits[24];
        const auto end = std::to_chars (digits, digits + sizeof (digits), value).ptr;
        text.append (digits, end);
    }

    // The fixed field sizes keep every line far below the 255 characters a Reader's
    // line buffer holds, so a line is never cut.
    constexpr std::size_t longestLine = 10 + 20 + 3 + (ChainTraceRecord::sourceSize - 1) + (ChainTraceRecord::metricSize - 1)
                                      + (ChainTraceRecord::unitSize - 1) + 24 + 11 + (ChainTraceRecord::textSize - 1) + 10 + 10;
    // The last 10 in the sum covers nine tabs and the line feed. Enlarging a text field of
    // ChainTraceRecord raises the sum and stops the build here once a line could pass 255.
    static_assert (longestLine <= 255);
}

void appendChainReaderLine (std::string& text, const ChainTraceRecord& record)
{
    appendDecimal (text, record.generation);
    text += '\t';
    appendDecimal (text, record.stamp);
    text += '\t';
    appendDecimal (text, (int) record.hop);
    text += '\t';
    text += record.sourceText();
    text += '\t';
    text += record.metricText();
    text += '\t';
    text += record.unitText();
    text += '\t';
    text += platform::NumberText::g17 (record.value);
    text += '\t';
    appendDecimal (text, record.decimals);
    text += '\t';
    text += record.printedText().empty() ? std::string_view ("-") : record.printedText();
    text += '\t';
    appendDecimal (text, record.sequence);
    text += '\n';
}

void appendChainReaderDropLine (std::string& text, std::uint64_t count)
{
    text += chainReaderDroppedPrefix;
    appendDecimal (text, count);
    text += '\n';
}

//==============================================================================
namespace
{
    constexpr std::size_t fieldCount = 10;

    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    /** A field made only of decimal digits, within the type's range; nothing otherwise.
        Used for the fields a malformed line is recognised by. */
    template <typename Unsigned>
    std::optional<Unsigned> strictUnsigned (std::string_view field) noexcept
    {
        if (field.empty() || ! isDigit (field.front()))
            return std::nullopt;

        Unsigned value = 0;
        const auto result = std::from_chars (field.data(), field.data() + field.size(), value);

        // Both tests are needed: "12x" converts to 12 but stops before the end, and 4294967296 is
        // all digits but out of range for 32 bits.
        if (result.ec != std::errc() || result.ptr != field.data() + field.size())
            return std::nullopt;

        return value;
    }

    /** The leading decimal number of a field that is not validated: a minus sign where
        the type allows one, digits, saturated to the type's range; 0 without digits. */
    template <typename Integer>
    Integer leadingInteger (std::string_view field) noexcept
    {
        // For an unsigned type the minus sign is not taken off, so "-5" has no leading digits and
        // gives 0.
        const bool negative = std::numeric_limits<Integer>::is_signed && ! field.empty() && field.front() == '-';

        if (negative)
            field.remove_prefix (1);

        std::size_t length = 0;

        while (length < field.size() && isDigit (field[length]))
            ++length;

        if (length == 0)
            return 0;

        // The digits are converted at 64 bits whatever the target type, so that a value too large
        // for a narrower type can still be compared with its limit.
        std::uint64_t magnitude = 0;
        const auto result = std::from_chars (field.data(), field.data() + length, magnitude);
        const bool overflow = result.ec != std::errc();

        if (negative)
        {
            // The negative range reaches one further than the positive: for 32 bits the limit is
            // 2147483648. Magnitudes from there on return the minimum directly, so the negation
            // below only meets values that fit.
            const auto limit = (std::uint64_t) std::numeric_limits<Integer>::max() + 1;
            return overflow || magnitude >= limit ? std::numeric_limits<Integer>::min()
                                                  : (Integer) -(std::int64_t) magnitude;
        }

        const auto limit = (std::uint64_t) std::numeric_limits<Integer>::max();
        return overflow || magnitude > limit ? std::numeric_limits<Integer>::max() : (Integer) magnitude;
    }

    std::uint64_t saturatingAdd (std::uint64_t a, std::uint64_t b) noexcept
    {
        // Compares a with the room left above b, because the sum itself would wrap around before
        // it could be tested.
        return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
    }

    /** Splits a record line into its ten fields; nothing unless it has exactly ten, or
        ten and one tab directly after the last. */
    std::optional<std::array<std::string_view, fieldCount>> splitFields (std::string_view line) noexcept
    {
        std::array<std::string_view, fieldCount> fields;

        for (std::size_t i = 0; i < fieldCount; ++i)
        {
            const auto tab = line.find ('\t');
            fields[i] = line.substr (0, tab);

            // Without a further tab the rest of the line is the last field, which is right only
            // for the tenth; any earlier and the line has too few.
            if (tab == std::string_view::npos)
                return i == fieldCount - 1 ? std::optional (fields) : std::nullopt;

            line.remove_prefix (tab + 1);

            if (i == fieldCount - 1 && ! line.empty())
                return std::nullopt;
        }

        // Reached only when a tab follows the tenth field and nothing comes after it.
        return fields;
    }

    // The fields are views into `line`, but the setters copy them into the record, so the result
    // does not depend on the text afterwards.
    std::optional<ChainTraceRecord> parseRecordLine (std::string_view line)
    {
        const auto fields = splitFields (line);

        if (! fields)
            return std::nullopt;

        const auto& f = *fields;
        const auto generation = strictUnsigned<std::uint32_t> (f[0]);
        const auto hop = strictUnsigned<std::uint32_t> (f[2]);
        const auto value = tonvo::platform::NumberText::parseDouble (f[6]);

        // The hop is checked at 32 bits, before it is narrowed to 8: a 257 cast first would pass
        // as 1.
        if (! generation || ! hop || *hop < 1 || *hop > 6 || ! value)
            return std::nullopt;

        ChainTraceRecord record;
        record.generation = *generation;
        record.stamp = leadingInteger<std::uint64_t> (f[1]);
        record.hop = (std::uint8_t) *hop;
        record.setSource (f[3]);
        record.setMetric (f[4]);
        record.setUnit (f[5]);
        record.value = *value;
        record.decimals = leadingInteger<std::int32_t> (f[7]);
        record.setText (f[8] == "-" ? std::string_view() : f[8]);
        record.sequence = leadingInteger<std::uint32_t> (f[9]);
        return record;
    }
}

std::vector<ChainTraceRecord> parseChainReaderTsv (std::string_view text, std::int32_t* malformedLines, std::uint64_t* droppedSum)
{
    std::vector<ChainTraceRecord> records;
    std::int32_t malformed = 0;
    std::uint64_t dropped = 0;

    while (! text.empty())
    {
        const auto end = text.find ('\n');
        // A last line without a line feed is still read: `end` is then npos, the line takes
        // everything left and the text becomes empty, which ends the loop.
        auto line = text.substr (0, end);
        text.remove_prefix (end == std::string_view::npos ? text.size() : end + 1);

        // Taken off before the empty test, so a blank line ending in CR LF is skipped and not
        // counted as malformed.
        if (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);

        if (line.empty())
            continue;

        if (line.front() == '#')
        {
            if (line.starts_with (tonvo::platform::chainReaderDroppedPrefix))
                dropped = saturatingAdd (dropped, leadingInteger<std::uint64_t> (line.substr (tonvo::platform::chainReaderDroppedPrefix.size())));

            continue;
        }

        if (auto record = parseRecordLine (line))
            records.push_back (*record);
        else if (malformed < std::numeric_limits<std::int32_t>::max())
            ++malformed;
    }

    // The results replace what the caller's variables held; they are not added to it.
    if (malformedLines != nullptr)
        *malformedLines = malformed;

    if (droppedSum != nullptr)
        *droppedSum = dropped;

    return records;
}

} // namespace tonvo::platform
