#include "reader/ChainTraceDrain.h"

#include "platform/trace/ChainReaderFormat.h"

#include "tests/evidence/ChainTraceTestSupport.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using tonvo::platform::parseChainReaderTsv;
using tonvo::platform::TraceHop;
using tonvo::platform::traceRing;

using tonvo::reader::ChainTraceDrain;

// Readers in two hosts drain their own rings into the one file at the same moment: the
// kernel's appends must leave every line whole.
TEST (ChainTraceDrainProcesses, TwoReadersAppendingAtOnceLeaveEveryLineWhole)
{
    constexpr int readers = 2;
    constexpr int linesPerReader = 20000;
    constexpr int drains = 40; // 500 lines, about 37 kB, per drain: several appends each

    // The ring exists before the fork, so that neither child is late for want of it.
    tonvo::test::sandboxedTraceRing();

    int start[2];
    ASSERT_EQ (::pipe (start), 0);
    std::vector<pid_t> children;

    for (int r = 0; r < readers; ++r)
    {
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);

        if (child == 0)
        {
            ::close (start[1]);
            auto& ring = traceRing();
            ring.setGenerationFilter (false, 0);
            ring.setEnabled (true);
            ChainTraceDrain drain;

            // Both wait for the word to go, so that their appends overlap.
            char go = 0;
            const bool started = ::read (start[0], &go, 1) == 1;

            for (int d = 0; d < drains; ++d)
            {
                for (int i = 0; i < linesPerReader / drains; ++i)
                {
                    const auto sequence = (std::uint32_t) (d * (linesPerReader / drains) + i);
                    ring.logMetric (TraceHop::PRODUCER, (std::uint32_t) r + 1, 1, "chip:1", "integrated_lufs", "LUFS",
                                    -14.0 - sequence * 0.001, sequence);
                }

                drain.drainToFile (ring);
            }

            ::_exit (started ? 0 : 1);
        }

        children.push_back (child);
    }

    ::close (start[0]);
    ASSERT_EQ (::write (start[1], "gg", 2), 2);
    ::close (start[1]);

    for (const auto child : children)
    {
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }

    const auto text = tonvo::test::fileContents (tonvo::test::applicationDataFolder() / "chain_reader.tsv");
    std::int32_t malformed = -1;
    std::uint64_t dropped = 1;
    const auto records = parseChainReaderTsv (text, &malformed, &dropped);

    EXPECT_EQ (malformed, 0);
    EXPECT_EQ (dropped, 0u);
    ASSERT_EQ (records.size(), (std::size_t) (readers * linesPerReader));

    // Each Reader's lines arrive whole and in its own order.
    std::map<std::uint32_t, std::uint32_t> next;

    for (const auto& record : records)
    {
        auto& expected = next[record.generation];
        ASSERT_EQ (record.sequence, expected) << "reader " << record.generation;
        EXPECT_DOUBLE_EQ (record.value, -14.0 - record.sequence * 0.001);
        ++expected;
    }

    EXPECT_EQ (next.size(), (std::size_t) readers);
}
