#pragma once

#include "evidence/chain/ChainAgreementReport.h"
#include "evidence/chain/ChainContract.h"
#include "platform/trace/ChainTraceRecord.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonvo::platform
{
class TraceRing;
}

namespace tonvo::evidence
{

//==============================================================================
/** What the Readers handed over in "chain_reader.tsv". */
struct ReaderFileContents
{
    std::vector<platform::ChainTraceRecord> records; ///< the Reader records, in file order
    std::int32_t malformedLines = 0;       ///< lines that could not be read (a file cut short counts one more)
    std::uint64_t droppedSum = 0;          ///< records the Readers' rings refused, from the drop lines
};

/** The chain check of one evidence request as the chat runs it while tracing is on:
    reads the Readers' file, evaluates, counts the file's losses as dropped, switches the
    ring off and writes "chain_report.txt" to the application-data folder.
*/
struct ChainReportFile
{
    /** The report's file name in the application-data folder. */
    static constexpr const char* fileName = "chain_report.txt";

    /** Largest Reader file read; a longer one is read this far and counted malformed. */
    static constexpr std::uintmax_t readerFileLimit = 512u * 1024u * 1024u;

    /** Reads and parses a Reader file, at most `limit` bytes of it. A path that is
        missing, a folder or anything but a regular file gives nothing and zero counts. */
    static ReaderFileContents readReaderFile (const std::filesystem::path& file, std::uintmax_t limit = readerFileLimit);

    /** Runs the check for a request when the ring is enabled and writes the report;
        returns the report, or nothing when tracing was off (nothing is done then). */
    static std::optional<ChainAgreementReport> writeForRequest (platform::TraceRing& ring, std::int32_t generation,
                                                                const ChainContract& contract,
                                                                std::span<const ChainRefusal> refusals);

    /** The text with every line feed written as carriage return and line feed (one
        already preceded by a carriage return stays as it is). */
    static std::string withCarriageReturns (std::string_view text);
};

} // namespace tonvo::evidence
