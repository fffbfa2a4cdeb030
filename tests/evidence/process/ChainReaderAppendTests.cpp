/*
 * Forks four processes that append lines to one shared file at the same time, then parses the file
 * to show that no line was damaged, lost or doubled. The parent starts the file before it forks,
 * each child formats a whole batch in memory and hands it over in one append call, and the parent
 * reads only after it has waited for every child. Generation and sequence together identify a
 * record across the processes.
 */
#include "platform/trace/ChainReaderFormat.h"
#include "platform/trace/ChainTraceFiles.h"

#include "tests/evidence/ChainTraceTestSupport.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using tonvo::platform::parseChainReaderTsv;

using tonvo::platform::ChainTraceFiles;

TEST (ChainReaderAppend, ReadersInSeveralProcessesNeverInterleaveTheirLines)
{
    constexpr int processes = 4;
    constexpr int drains = 40;
    constexpr int linesPerDrain = 400; // about 30 kB: several writes per drain

    const auto file = tonvo::test::TestSandbox::caseFolder() / "config" / "TONVO" / "chain_reader.tsv";
    ASSERT_TRUE (ChainTraceFiles::startReaderFile());
    std::vector<pid_t> children;

    for (int p = 0; p < processes; ++p)
    {
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            bool ok = true;

            for (int d = 0; d < drains; ++d)
            {
                std::string text;

                for (int i = 0; i < linesPerDrain; ++i)
                {
                    auto record = tonvo::test::traceRecord ((std::uint32_t) p, -14.5 - i);
                    // Numbers run on across drains, so each process uses 0 to 15999: the last line
                    // is 39 * 400 + 399.
                    record.sequence = (std::uint32_t) (d * linesPerDrain + i);
                    tonvo::platform::appendChainReaderLine (text, record);
                }

                // The append stands left of the && so that it still runs after an earlier one has
                // failed.
                ok = ChainTraceFiles::appendToReaderFile (text) && ok;
            }

            ::_exit (ok ? 0 : 1);
        }

        children.push_back (child);
    }

    for (const auto child : children)
    {
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }

    std::ifstream in (file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();

    // Starting at -1 makes the check below fail if the parser never sets the count.
    std::int32_t malformed = -1;
    const auto records = parseChainReaderTsv (text.str(), &malformed);
    EXPECT_EQ (malformed, 0);
    // 4 processes * 40 drains * 400 lines make 64000 records.
    ASSERT_EQ (records.size(), (std::size_t) (processes * drains * linesPerDrain));

    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;

    for (const auto& record : records)
        seen.insert ({ record.generation, record.sequence });

    // A repeated pair would leave the set smaller than the list.
    EXPECT_EQ (seen.size(), records.size());
}
