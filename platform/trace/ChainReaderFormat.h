#pragma once

#include "platform/trace/ChainTraceRecord.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tonvo::platform
{

//==============================================================================
/*  The line format of "chain_reader.tsv", through which the Readers hand their
    PRODUCER and PUBLISH records to the main plug-in's chain check. The Readers write
    it (appendChainReaderLine, appendChainReaderDropLine) and the check reads it
    (parseChainReaderTsv), so both plug-ins speak exactly one format:

    - a record line: ten fields separated by single tabs and a line feed, as
      "%u\t%llu\t%d\t%s\t%s\t%s\t%.17g\t%d\t%s\t%u\n" of generation, stamp, hop, source,
      metric, unit, value, decimals, text ("-" when empty) and sequence; numbers never
      depend on the process locale;
    - a drop line: "# dropped " and a count of records the Reader's ring refused;
    - comment lines beginning with "#", such as the header the main plug-in writes.
*/

/** The file's name in the application-data folder. */
inline constexpr const char* chainReaderFileName = "chain_reader.tsv";

/** The only line of the file when the main plug-in starts a traced capture. */
inline constexpr std::string_view chainReaderHeaderLine = "# TONVO chain trace -- Reader hops PRODUCER and PUBLISH";

/** What a drop line begins with, before its count. */
inline constexpr std::string_view chainReaderDroppedPrefix = "# dropped ";

/** Appends the record line of one record, line feed included. */
void appendChainReaderLine (std::string& text, const ChainTraceRecord& record);

/** Appends "# dropped " + count and a line feed. */
void appendChainReaderDropLine (std::string& text, std::uint64_t count);

/** Reads the records of a "chain_reader.tsv" text. Comment lines are skipped, drop
    lines add their counts to `droppedSum`, and a line that is not a well-formed record
    line is counted in `malformedLines` and skipped; either count may be null. Texts
    from the file are kept as data, cut to their fields and made valid UTF-8. */
std::vector<ChainTraceRecord> parseChainReaderTsv (std::string_view text,
                                                   std::int32_t* malformedLines = nullptr,
                                                   std::uint64_t* droppedSum = nullptr);

} // namespace tonvo::platform
