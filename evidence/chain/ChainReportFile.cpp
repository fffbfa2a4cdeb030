/*
 * Runs the chain check of one request: it parses the Readers' file, hands those records and the
 * ring to ChainAgreement together with the contract and the refusals, and stores the formatted
 * result as a text file. Losses on the Readers' side, whether malformed lines, a cut file or
 * refused records, are added to the report's dropped count. The evaluation comes before the ring
 * is switched off.
 */
#include "evidence/chain/ChainReportFile.h"

#include "evidence/chain/ChainAgreement.h"
#include "platform/trace/ChainReaderFormat.h"
#include "platform/trace/ChainTraceFiles.h"
#include "platform/trace/TraceRing.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tonvo::evidence
{

using platform::parseChainReaderTsv;
using platform::TraceRing;

namespace
{
    /** Reads a regular file up to `limit` bytes; nothing for anything else. Non-blocking,
        so that a pipe planted at the path cannot hang the message thread. */
    std::optional<std::string> readRegularFile (const std::filesystem::path& file, std::uintmax_t limit, bool& cut)
    {
        cut = false;
        platform::FileDescriptor descriptor (platform::openFileNoFollow (file, O_RDONLY | O_NONBLOCK));
        struct stat info {};

        // The type is checked on the open descriptor and not on the path, so the file tested is
        // the file read.
        if (! descriptor.isOpen() || ::fstat (descriptor.get(), &info) != 0 || ! S_ISREG (info.st_mode))
            return std::nullopt;

        std::string text;
        char buffer[65536];

        while (text.size() < limit)
        {
            // The last read shrinks to what the limit leaves: with a limit of 100000 and full
            // reads, 65536 bytes and then 34464.
            const auto wanted = (std::size_t) std::min<std::uintmax_t> (sizeof (buffer), limit - text.size());
            const auto got = ::read (descriptor.get(), buffer, wanted);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                return text;

            text.append (buffer, (std::size_t) got);
        }

        // Here the text holds exactly `limit` bytes. One more byte tells a longer file, which is
        // cut, from one that ends right at the limit.
        char probe = 0;
        cut = ::read (descriptor.get(), &probe, 1) > 0;
        return text;
    }

    std::uint64_t saturatingAdd (std::uint64_t a, std::uint64_t b) noexcept
    {
        // Comparing with max - b keeps the test itself from wrapping: with a = max - 1 and b = 2
        // the result is max, not 0.
        return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
    }
}

ReaderFileContents ChainReportFile::readReaderFile (const std::filesystem::path& file, std::uintmax_t limit)
{
    ReaderFileContents contents;
    bool cut = false;
    const auto text = readRegularFile (file, limit, cut);

    if (! text)
        return contents;

    contents.records = parseChainReaderTsv (*text, &contents.malformedLines, &contents.droppedSum);

    // Whatever lay beyond the limit is lost, and a loss must deny proof.
    if (cut && contents.malformedLines < std::numeric_limits<std::int32_t>::max())
        ++contents.malformedLines;

    return contents;
}

std::optional<ChainAgreementReport> ChainReportFile::writeForRequest (TraceRing& ring, std::int32_t generation,
                                                                      const ChainContract& contract,
                                                                      std::span<const ChainRefusal> refusals)
{
    if (! ring.isEnabled())
        return std::nullopt;

    ReaderFileContents reader;

    if (const auto file = platform::ChainTraceFiles::readerFile())
        reader = readReaderFile (*file);

    auto report = ChainAgreement::evaluate (ring, generation, reader.records, contract, refusals);
    report.dropped = saturatingAdd (report.dropped, reader.droppedSum);

    if (reader.malformedLines > 0)
        report.dropped = saturatingAdd (report.dropped, (std::uint64_t) reader.malformedLines);

    // The trace of this request is over; the next Analyze press arms a new one.
    ring.setEnabled (false);

    // The caller gets the report even when there is no folder to write it to.
    if (const auto folder = platform::UserFolders::ensureApplicationData())
        platform::ChainTraceFiles::replaceFile (*folder / fileName, withCarriageReturns (ChainAgreement::formatReport (report)));

    return report;
}

std::string ChainReportFile::withCarriageReturns (std::string_view text)
{
    std::string result;
    result.reserve (text.size() + text.size() / 32);

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // The i == 0 test comes first because a leading line feed has no character before it to
        // look at.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result += '\r';

        result += text[i];
    }

    return result;
}

} // namespace tonvo::evidence
