/*
 * Follows one request's trace from the ring to "chain_report.txt" in the sandboxed
 * application-data folder. The ring is armed and filled first, then the report call combines its
 * records with the Readers' file, writes the text and switches tracing off. Tests compare the
 * returned report with the file on disk. Arming has to come first, because with tracing off the
 * call returns nothing and writes nothing. The remaining tests call the file reader and the
 * line-ending conversion directly.
 */
#include "evidence/chain/ChainAgreement.h"
#include "evidence/chain/ChainReportFile.h"
#include "platform/trace/ChainReaderFormat.h"
#include "platform/trace/ChainTraceFiles.h"

#include "tests/evidence/ChainTraceTestSupport.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

using tonvo::evidence::ChainAgreement;
using tonvo::evidence::ChainContract;

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::TraceHop;
using tonvo::platform::TraceRing;

namespace fs = std::filesystem;
using tonvo::evidence::ChainReportFile;
using tonvo::test::applicationDataFolder;
using tonvo::test::fileContents;
using tonvo::test::TestSandbox;

namespace
{
    // The ring's filter, the logged records and the contract share this number, so that all of
    // them meet in one report.
    constexpr std::int32_t generation = 3;

    /** The master's loudness chain logged whole into the ring. */
    void logMasterChain (TraceRing& ring)
    {
        // PUBLISH and TRANSPORT_READ are left out, yet the chain can be proven: the master's value
        // goes from PRODUCER straight to BOX.
        for (const auto hop : { TraceHop::PRODUCER, TraceHop::BOX, TraceHop::EVIDENCE })
            ring.logMetric (hop, generation, 8, "master", "integrated_lufs", "LUFS", -9.0, 0);

        // The payload stage also carries the text shown, "-9.0" at 1 decimal, next to the value
        // itself.
        ring.logPayload (generation, 8, "master", "integrated_lufs", "LUFS", -9.0, "-9.0", 1);
    }

    // Source and metric must match the logged texts exactly; otherwise the logged chain would
    // count as undeclared and the expected one as missing.
    ChainContract masterLoudness()
    {
        ChainContract contract;
        contract.generation = generation;
        contract.route = "mastering";
        contract.expected.push_back ({ "master", "integrated_lufs" });
        return contract;
    }

    // The generation filter is set before the ring is enabled, so recording starts with it in
    // place.
    TraceRing& armedRing()
    {
        auto& ring = tonvo::test::sandboxedTraceRing();
        ring.setGenerationFilter (true, (std::uint32_t) generation);
        ring.setEnabled (true);
        return ring;
    }
}

//==============================================================================
TEST (ChainReportFile, DoesNothingWhileTracingIsOff)
{
    auto& ring = tonvo::test::sandboxedTraceRing();
    EXPECT_FALSE (ChainReportFile::writeForRequest (ring, generation, masterLoudness(), {}));
    EXPECT_FALSE (fs::exists (applicationDataFolder() / "chain_report.txt"));
}

TEST (ChainReportFile, WritesTheReportWithCarriageReturnsAndSwitchesTracingOff)
{
    auto& ring = armedRing();
    logMasterChain (ring);

    const auto report = ChainReportFile::writeForRequest (ring, generation, masterLoudness(), {});
    ASSERT_TRUE (report);
    EXPECT_TRUE (report->productPathProven()); // no Reader file: the ring's own records only
    // One report ends the tracing; a further request needs the ring armed again, as below.
    EXPECT_FALSE (ring.isEnabled());

    const auto written = fileContents (applicationDataFolder() / "chain_report.txt");
    EXPECT_EQ (written, ChainReportFile::withCarriageReturns (ChainAgreement::formatReport (*report)));
    // A search that may only start at position 0 tests for a prefix: the file must begin with the
    // title.
    EXPECT_EQ (written.rfind ("TONVO CHAIN AGREEMENT REPORT\r\n============================\r\n", 0), 0u);
    EXPECT_NE (written.find ("PRODUCT PATH PROVEN : YES\r\n"), std::string::npos);

    // Armed again, the next request replaces the report.
    ring.setEnabled (true);
    // Nothing was logged since the first report, so the expected master chain is now missing and
    // the verdict turns from YES to NO.
    ASSERT_TRUE (ChainReportFile::writeForRequest (ring, generation, masterLoudness(), {}));
    EXPECT_NE (fileContents (applicationDataFolder() / "chain_report.txt").find ("PRODUCT PATH PROVEN : NO\r\n"), std::string::npos);
}

TEST (ChainReportFile, TheReaderFilesLossesAreCountedAsDropped)
{
    auto& ring = armedRing();
    logMasterChain (ring);

    std::string file = std::string (tonvo::platform::chainReaderHeaderLine) + "\n";
    ChainTraceRecord reader;
    reader.generation = (std::uint32_t) generation;
    reader.hop = (std::uint8_t) TraceHop::PUBLISH;
    reader.setSource ("chip:2");
    reader.setMetric ("integrated_lufs");
    reader.sequence = 4;
    tonvo::platform::appendChainReaderLine (file, reader);
    tonvo::platform::appendChainReaderDropLine (file, 5);
    // Two fields instead of ten, so the parser counts this line as malformed; it stands between
    // the drop lines to show that reading goes on after it.
    file += "3\tcut short\n";
    tonvo::platform::appendChainReaderDropLine (file, 5);
    ASSERT_TRUE (tonvo::platform::ChainTraceFiles::appendToReaderFile (file));

    const auto report = ChainReportFile::writeForRequest (ring, generation, masterLoudness(), {});
    ASSERT_TRUE (report);
    EXPECT_EQ (report->dropped, 11u); // two drop lines of 5 and one malformed line
    EXPECT_EQ (report->undeclaredCount(), 1); // the Reader's chip:2 chain arrived
    // The master chain is as complete as in the test above, and an undeclared chain does not count
    // against the proof, so the losses alone deny it.
    EXPECT_FALSE (report->productPathProven());
    EXPECT_NE (fileContents (applicationDataFolder() / "chain_report.txt").find ("dropped records    : 11\r\n"), std::string::npos);
}

TEST (ChainReportFile, OnlyARegularFileIsReadAsTheReaderFile)
{
    fs::create_directories (applicationDataFolder());
    const auto path = applicationDataFolder() / "chain_reader.tsv";

    fs::create_directory (path);
    // A directory at the path gives empty contents, not an error and not a malformed line.
    auto contents = ChainReportFile::readReaderFile (path);
    EXPECT_TRUE (contents.records.empty());
    EXPECT_EQ (contents.malformedLines, 0);
    fs::remove (path);

    ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0); // nobody writes it: a blocking open would hang
    contents = ChainReportFile::readReaderFile (path);
    EXPECT_TRUE (contents.records.empty());
    fs::remove (path);

    contents = ChainReportFile::readReaderFile (path); // absent
    EXPECT_TRUE (contents.records.empty());
    EXPECT_EQ (contents.droppedSum, 0u);
}

TEST (ChainReportFile, AReaderFileBeyondTheLimitCountsItsUnreadRestAsLost)
{
    std::string text;
    ChainTraceRecord reader;
    reader.generation = 1;
    // The parser refuses hop 0, so a valid hop is needed for these lines to count as records.
    reader.hop = 1;

    // Identical records give lines of equal length, so the limits below can be worked out from the
    // first line.
    for (int i = 0; i < 10; ++i)
        tonvo::platform::appendChainReaderLine (text, reader);

    const auto file = TestSandbox::caseFolder() / "reader.tsv";
    { std::ofstream (file, std::ios::binary) << text; }

    // A limit of exactly the file's size loses nothing; this is the boundary case.
    auto contents = ChainReportFile::readReaderFile (file, text.size());
    EXPECT_EQ (contents.records.size(), 10u);
    EXPECT_EQ (contents.malformedLines, 0);

    const auto lineLength = text.find ('\n') + 1;
    // Three whole lines fit, plus two bytes of the fourth. That stump is one malformed line, and
    // everything behind the limit adds a single count however many lines it holds, hence 2 and not
    // 7.
    contents = ChainReportFile::readReaderFile (file, 3 * lineLength + 2);
    EXPECT_EQ (contents.records.size(), 3u);
    EXPECT_EQ (contents.malformedLines, 2); // the line cut in half, and the rest never read
}

TEST (ChainReportFile, LineFeedsBecomeCarriageReturnLineFeedOnce)
{
    // Covers a line feed at the very start, where no character precedes it, a pair that must not
    // gain a second carriage return, and a lone carriage return that stays as it is.
    EXPECT_EQ (ChainReportFile::withCarriageReturns ("\na\nb\r\nc\rd\n"), "\r\na\r\nb\r\nc\rd\r\n");
    EXPECT_EQ (ChainReportFile::withCarriageReturns (""), "");
}
