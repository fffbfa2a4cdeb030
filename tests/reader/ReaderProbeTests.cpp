/*
 * Checks the diagnostic text file a reader writes: its explanatory header, its one-line status
 * format, and the way lines are appended. Fields and a write index go into statusLine, and append
 * puts the finished text into the file, adding the header when it has to create that file. The
 * expected texts are spelled out in full, so a change to the wording or column widths has to be
 * made here as well.
 */
#include "reader/ReaderProbe.h"

#include "tests/evidence/ChainTraceTestSupport.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <unistd.h>

using tonvo::reader::ReaderProbe;
using Fields = tonvo::reader::ReaderPublication::ProbeFields;

namespace
{
    // The header's lines end in CR LF, while the status lines end in a bare LF. The comparison is
    // byte for byte, so both endings must stay as they are.
    const std::string header =
        "# TONVO V14 RUNTIME PROBE -- READER.  Read-only; changes no behaviour.\r\n"
        "#\r\n"
        "# armed     the publication gate: capturing AND transport known AND owner != 0\r\n"
        "# tk        host playhead reported a usable sample position\r\n"
        "# published temporal ERB records written to the ring\r\n"
        "# refusedNotArmed  accepted frames dropped because the gate was closed\r\n"
        "# refusedNoSlot    dropped for no slot / no mapping / short frame\r\n"
        "# writeIndex       the ring's monotonic write counter\r\n"
        "# spectralFrames   the analyzer's accepted-frame count, for comparison:\r\n"
        "#                  published should track it once armed\r\n"
        "#\r\n"
        "# WHAT TO READ:\r\n"
        "#   armed=0 while playing        -> no playhead, or owner/slot not held.\r\n"
        "#                                   V14 publishes nothing; NOT_COMPARABLE.\r\n"
        "#   published flat, spectralFrames climbing -> frames accepted but refused\r\n"
        "#   published climbing, Main frames=0       -> the two are not on the same\r\n"
        "#                                              mapping (check schema/name)\r\n";
}

TEST (ReaderProbe, TheHeaderExplainsTheFieldsInSeventeenLines)
{
    EXPECT_EQ (ReaderProbe::header(), header);
}

TEST (ReaderProbe, StatusLinesAreFixedWidthWhereTheFormatSaysSo)
{
    // The values are given by position and appear in the line in the same order, except that the
    // write index is passed separately and printed before the last one. Here 12 spectral frames
    // are 10 published plus 2 refused.
    const Fields armed { 3, 0xDEADBEEFull, 2, 1, true, true, 48000, 10, 2, 0, 12 };
    const Fields idle; // no slot, no position, nothing published

    // Seconds are padded to eight characters with two decimals, the slot to two and the owner to
    // sixteen hex digits. A longer time such as 123456789.12 widens the field instead of being
    // cut; its .125 is an exact tie and rounds to the even digit. The position 9007199254740993 is
    // 2^53 + 1, which a double cannot hold, so it must be printed as an integer.
    const struct { const char* what; double seconds; Fields fields; std::uint64_t writeIndex; const char* line; } cases[] = {
        { "armed and flowing", 1234.5678, armed, 10,
          "t= 1234.57 slot= 3 owner=00000000deadbeef gen=2 epoch=1 armed=1 tk=1 tpos=48000 | published=10 "
          "refusedNotArmed=2 refusedNoSlot=0 | writeIndex=10 spectralFrames=12\n" },
        { "before the first block", 5.0, idle, 0,
          "t=    5.00 slot=-1 owner=0000000000000000 gen=0 epoch=0 armed=0 tk=0 tpos=-1 | published=0 "
          "refusedNotArmed=0 refusedNoSlot=0 | writeIndex=0 spectralFrames=0\n" },
        { "a long-running machine", 123456789.125, { 31, 0xFFFFFFFFFFFFFFFEull, 4294967295u, 7, false, true, 9007199254740993, 18446744073709551615ull, 1, 2, 4294967295u }, 18446744073709551615ull,
          "t=123456789.12 slot=31 owner=fffffffffffffffe gen=4294967295 epoch=7 armed=0 tk=1 tpos=9007199254740993 | "
          "published=18446744073709551615 refusedNotArmed=1 refusedNoSlot=2 | writeIndex=18446744073709551615 spectralFrames=4294967295\n" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ReaderProbe::statusLine (c.seconds, c.fields, c.writeIndex), c.line) << c.what;
}

TEST (ReaderProbe, ANewFileGetsTheHeaderOnceAndADeletedOneAgain)
{
    const auto file = tonvo::test::TestSandbox::caseFolder() / ReaderProbe::fileName;

    ASSERT_TRUE (ReaderProbe::append (file, "line 1\n"));
    ASSERT_TRUE (ReaderProbe::append (file, "line 2\n"));
    EXPECT_EQ (tonvo::test::fileContents (file), header + "line 1\nline 2\n");

    // Removing the file between two appends shows that the header depends on the file being there
    // and not on a flag kept from the first write.
    std::filesystem::remove (file);
    ASSERT_TRUE (ReaderProbe::append (file, "line 3\n"));
    EXPECT_EQ (tonvo::test::fileContents (file), header + "line 3\n");
}

TEST (ReaderProbe, ALinkAtThePathIsNotFollowed)
{
    const auto folder = tonvo::test::TestSandbox::caseFolder();
    const auto target = folder / "elsewhere.txt";
    const auto file = folder / ReaderProbe::fileName;
    // The link points to a file that does not exist. An ordinary create-and-append open would
    // follow it and make the target, so append has to fail and leave the target absent.
    ASSERT_EQ (::symlink (target.c_str(), file.c_str()), 0);

    EXPECT_FALSE (ReaderProbe::append (file, "line\n"));
    EXPECT_FALSE (std::filesystem::exists (target)) << "nothing was created through the link";
}
