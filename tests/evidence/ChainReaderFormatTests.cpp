/*
 * Checks the tab-separated text form of chain trace records in both directions, entirely on
 * strings in memory. Fixed expected strings hold the writer to its layout, a round trip feeds the
 * writer's output to the parser, and hand-written lines show what the parser tolerates, skips or
 * counts. The helpers wrap the two directions: one turns a record into a line, the other gathers
 * the parser's records and its two loss counts into one value. No ring or trace file takes part,
 * so the tests can run in any order.
 */
#include "platform/trace/ChainReaderFormat.h"

#include "tests/evidence/ChainTraceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::parseChainReaderTsv;
using tonvo::platform::TraceHop;

using tonvo::platform::appendChainReaderDropLine;
using tonvo::platform::appendChainReaderLine;

namespace
{
    /** A Reader PUBLISH record as the publication logs it. */
    ChainTraceRecord publishRecord (double value, std::uint32_t sequence)
    {
        // The support helper fills the remaining fields; the first test's expected line shows them
        // as chip:4, integrated_lufs, LUFS, decimals -1 and no printed text.
        auto record = tonvo::test::traceRecord (7, value, TraceHop::PUBLISH);
        // Larger than 32 bits can hold (4294967295), so a stamp narrowed on its way through the
        // writer or the parser would show.
        record.stamp = 123456789012ull;
        record.sequence = sequence;
        return record;
    }

    // The writer appends to the string it is given, so starting from an empty one leaves exactly
    // one line, its line feed included.
    std::string lineOf (const ChainTraceRecord& record)
    {
        std::string text;
        appendChainReaderLine (text, record);
        return text;
    }

    struct Parsed
    {
        std::vector<ChainTraceRecord> records;
        // Neither start value is a count the tests expect, so they pass only when the parser sets
        // both counts itself, even for an empty text.
        std::int32_t malformed = -1;
        std::uint64_t dropped = 99;
    };

    Parsed parse (std::string_view text)
    {
        Parsed parsed;
        parsed.records = parseChainReaderTsv (text, &parsed.malformed, &parsed.dropped);
        return parsed;
    }

    // Ten fields in the order generation, stamp, hop, source, metric, unit, value, decimals,
    // printed text, sequence. The line feed is left off so that cases can add to the end of the
    // line.
    const std::string goodLine = "7\t1\t2\tchip:4\tintegrated_lufs\tLUFS\t-14.5\t-1\t-\t12";
}

//==============================================================================
TEST (ChainReaderFormat, WritesTheTenFieldRecordLine)
{
    // A float32 metric widened: %.17g keeps every digit of the float's value.
    EXPECT_EQ (lineOf (publishRecord ((double) 0.1f, 12)),
               "7\t123456789012\t2\tchip:4\tintegrated_lufs\tLUFS\t0.10000000149011612\t-1\t-\t12\n");

    // Generation and stamp hold their types' largest values, which must print unsigned. The unit
    // is never set and comes out as an empty field between two tabs, unlike a missing printed
    // text, which is written as "-". The value prints as -1 while the text beside it keeps its
    // "-1.0".
    ChainTraceRecord payload;
    payload.generation = 4294967295u;
    payload.stamp = 18446744073709551615ull;
    payload.hop = (std::uint8_t) TraceHop::PAYLOAD;
    payload.setSource ("master");
    payload.setMetric ("true_peak_db");
    payload.value = -1.0;
    payload.setText ("-1.0");
    payload.decimals = 1;
    EXPECT_EQ (lineOf (payload), "4294967295\t18446744073709551615\t6\tmaster\ttrue_peak_db\t\t-1\t1\t-1.0\t0\n");
}

TEST (ChainReaderFormat, WritesDropLines)
{
    std::string text;
    appendChainReaderDropLine (text, 2);
    // A count of zero is written as well, so a caller that wants no such line has to skip the call
    // itself.
    appendChainReaderDropLine (text, 0);
    EXPECT_EQ (text, "# dropped 2\n# dropped 0\n");
}

TEST (ChainReaderFormat, ReadsBackWhatTheReadersWriterWrote)
{
    std::vector<ChainTraceRecord> written;
    written.push_back (publishRecord ((double) 0.1f, 12));
    // Two edges in one record: a zero whose sign must survive, and the largest 32-bit sequence.
    written.push_back (publishRecord (-0.0, 4294967295u));
    written.push_back (publishRecord (1e-300, 1));
    // Infinity is written as a word, not digits, and the parser has to take that word as a valid
    // value.
    written.push_back (publishRecord (-std::numeric_limits<double>::infinity(), 2));

    // The exact value -14.53 and the printed "-14.5" travel in separate fields; reading one must
    // not round or replace the other.
    auto withText = publishRecord (-14.53, 3);
    withText.hop = (std::uint8_t) TraceHop::PAYLOAD;
    withText.setText ("-14.5");
    withText.decimals = 1;
    written.push_back (withText);

    // An empty unit puts two tabs side by side. A parser that merged them would find nine fields
    // and refuse the line.
    auto noUnit = publishRecord (-3.0, 4);
    noUnit.setUnit ("");
    written.push_back (noUnit);

    // The header must pass as a comment: were it taken for a broken record, the malformed count
    // below would be 1.
    std::string text = std::string (tonvo::platform::chainReaderHeaderLine) + "\n";

    for (const auto& record : written)
        appendChainReaderLine (text, record);

    appendChainReaderDropLine (text, 3);

    const auto parsed = parse (text);
    EXPECT_EQ (parsed.malformed, 0);
    EXPECT_EQ (parsed.dropped, 3u);
    // Stops the test on a wrong count, because the loop below indexes the parsed records by the
    // written ones.
    ASSERT_EQ (parsed.records.size(), written.size());

    for (std::size_t i = 0; i < written.size(); ++i)
    {
        const auto& a = written[i];
        const auto& b = parsed.records[i];
        EXPECT_EQ (b.generation, a.generation) << i;
        EXPECT_EQ (b.stamp, a.stamp) << i;
        EXPECT_EQ (b.hop, a.hop) << i;
        EXPECT_EQ (b.sourceText(), a.sourceText()) << i;
        EXPECT_EQ (b.metricText(), a.metricText()) << i;
        EXPECT_EQ (b.unitText(), a.unitText()) << i;
        EXPECT_EQ (b.value, a.value) << i; // bit for bit, -0 included below
        // -0.0 and 0.0 compare equal, so the check above would miss a lost sign; this one catches
        // it.
        EXPECT_EQ (std::signbit (b.value), std::signbit (a.value)) << i;
        EXPECT_EQ (b.decimals, a.decimals) << i;
        EXPECT_EQ (b.printedText(), a.printedText()) << i;
        EXPECT_EQ (b.sequence, a.sequence) << i;
    }
}

TEST (ChainReaderFormat, CountsMalformedLinesAndSkipsThem)
{
    struct Case
    {
        const char* what;
        std::string line;
        bool accepted;
    };

    // Field count, generation, hop and value decide whether a line is kept. Hops 0 and 7 lie just
    // outside the accepted 1 to 6, and 4294967296 is one more than 32 bits can hold. A single
    // trailing tab or carriage return is forgiven, but a second tab makes an eleventh field.
    const Case cases[] = {
        { "a good line",                 goodLine,                                                      true },
        { "one tab after the tenth",     goodLine + "\t",                                               true },
        { "an empty unit field",         "7\t1\t2\tchip:4\tintegrated_lufs\t\t-14.5\t-1\t-\t12",        true },
        { "a carriage return at the end", goodLine + "\r",                                              true },
        { "9 fields",                    "7\t1\t2\tchip:4\tintegrated_lufs\tLUFS\t-14.5\t-1\t-",        false },
        { "11 fields",                   goodLine + "\tx",                                              false },
        { "two tabs after the tenth",    goodLine + "\t\t",                                             false },
        { "hop 7",                       "7\t1\t7\tchip:4\tintegrated_lufs\tLUFS\t-14.5\t-1\t-\t12",    false },
        { "hop 0",                       "7\t1\t0\tchip:4\tintegrated_lufs\tLUFS\t-14.5\t-1\t-\t12",    false },
        { "value x",                     "7\t1\t2\tchip:4\tintegrated_lufs\tLUFS\tx\t-1\t-\t12",        false },
        { "an empty value",              "7\t1\t2\tchip:4\tintegrated_lufs\tLUFS\t\t-1\t-\t12",         false },
        { "a value with junk behind",    "7\t1\t2\tchip:4\tintegrated_lufs\tLUFS\t-14.5dB\t-1\t-\t12",  false },
        { "a generation without digits", "\t1\t2\tchip:4\tintegrated_lufs\tLUFS\t-14.5\t-1\t-\t12",     false },
        { "a negative generation",       "-7\t1\t2\tchip:4\tintegrated_lufs\tLUFS\t-14.5\t-1\t-\t12",   false },
        { "a generation beyond 32 bits", "4294967296\t1\t2\tchip:4\tintegrated_lufs\tLUFS\t-14.5\t-1\t-\t12", false },
        { "spaces for tabs",             "7 1 2 chip:4 integrated_lufs LUFS -14.5 -1 - 12",             false },
    };

    for (const auto& c : cases)
    {
        // Each line is parsed alone, so a refused one must give no record and exactly one
        // malformed count.
        const auto parsed = parse (c.line + "\n");
        EXPECT_EQ (parsed.records.size(), c.accepted ? 1u : 0u) << c.what;
        EXPECT_EQ (parsed.malformed, c.accepted ? 0 : 1) << c.what;
    }

    // Malformed lines cost only themselves.
    const auto mixed = parse (goodLine + "\nnot a record\n" + goodLine + "\n");
    EXPECT_EQ (mixed.records.size(), 2u);
    EXPECT_EQ (mixed.malformed, 1);
}

TEST (ChainReaderFormat, CommentsAddTheirDropCountsAndNeverCountAsMalformed)
{
    // Only the lines with 3 and 5 add up, giving 8; the carriage return behind the 5 does no harm,
    // and blank lines count as nothing.
    const auto parsed = parse ("# TONVO chain trace -- Reader hops PRODUCER and PUBLISH\n"
                               "# dropped 3\n"
                               "# dropped 5\r\n"
                               "# dropped x\n"       // no number: nothing to add
                               "#dropped 4\n"        // not the prefix: a plain comment
                               "# anything else\n"
                               "\n\n");
    EXPECT_TRUE (parsed.records.empty());
    EXPECT_EQ (parsed.malformed, 0);
    EXPECT_EQ (parsed.dropped, 8u);

    // A sum that would wrap stays at the largest count.
    const auto huge = parse ("# dropped 18446744073709551615\n# dropped 2\n# dropped 99999999999999999999999\n");
    // The first line alone reaches the 64-bit maximum; adding 2 would wrap to 1, and the third
    // number does not fit in 64 bits at all.
    EXPECT_EQ (huge.dropped, std::numeric_limits<std::uint64_t>::max());
}

TEST (ChainReaderFormat, ReadsFieldsAsDataCutToTheirSizes)
{
    // Only generation, hop and value are strict. The other fields are read as far as they go, so
    // this line is kept despite its odd stamp, decimals and sequence.
    const auto parsed = parse ("3\tjunk\t1\tchip:4-abcdefghijklmnopqrstuvwxyz\t%s%n%x\tdB\xFF\t0.5\t2x\t-\tnot-a-number");
    ASSERT_EQ (parsed.records.size(), 1u); // the text after the last line feed is a line too
    const auto& r = parsed.records[0];

    EXPECT_EQ (r.generation, 3u);
    EXPECT_EQ (r.stamp, 0u);             // not validated: no digits read as 0
    // The source is cut to 19 characters: "chip:4-" gives 7 and the letters a to l give 12.
    EXPECT_EQ (r.sourceText(), "chip:4-abcdefghijkl");
    EXPECT_EQ (r.metricText(), "%s%n%x"); // kept as text, never used as a format
    // The byte FF cannot occur in UTF-8, so it comes back as the replacement character U+FFFD,
    // which is the three bytes EF BF BD.
    EXPECT_EQ (r.unitText(), "dB\xEF\xBF\xBD");
    // Leading digits are enough here, so "2x" reads as 2, whereas junk behind the value costs the
    // whole line.
    EXPECT_EQ (r.decimals, 2);
    EXPECT_EQ (r.printedText(), "");      // "-" is no text
    EXPECT_EQ (r.sequence, 0u);

    // Numbers too large for stamp, decimals and sequence stop at the limit of their type instead
    // of wrapping, and the line stays. A generation out of range would lose it.
    const auto saturated = parse ("3\t99999999999999999999\t1\tchip:4\tm\tu\t1\t-99999999999\ttext\t99999999999\n");
    ASSERT_EQ (saturated.records.size(), 1u);
    EXPECT_EQ (saturated.records[0].stamp, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ (saturated.records[0].decimals, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ (saturated.records[0].sequence, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ (saturated.records[0].printedText(), "text");
}

TEST (ChainReaderFormat, AnEmptyTextGivesNothingAndTheCountsMayBeLeftOut)
{
    EXPECT_TRUE (parseChainReaderTsv ("").empty());
    // Without count pointers, the malformed line and the drop line must still be passed over, with
    // nowhere to report them.
    EXPECT_EQ (parseChainReaderTsv (goodLine + "\nbad\n# dropped 1\n").size(), 1u);

    const auto parsed = parse ("");
    EXPECT_EQ (parsed.malformed, 0);
    EXPECT_EQ (parsed.dropped, 0u);
}
