/*
 * Checks how chain trace text reaches the disk and how an environment variable arms the trace
 * ring. The file tests append to or replace a file in the case's own folder and compare its bytes,
 * so lost, reordered or extra text shows. The switch tests share the process-wide ring, which
 * sandboxedTraceRing puts back through a reset hook, and they prepare its state first so that a
 * reset or a changed filter becomes visible. Arming for a capture also restarts the reader file,
 * while arming for the reader leaves it alone.
 */
#include "platform/trace/ChainReaderFormat.h"
#include "platform/trace/ChainTraceFiles.h"
#include "platform/trace/ChainTraceSwitch.h"

#include "tests/evidence/ChainTraceTestSupport.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using tonvo::platform::ChainTraceFiles;
using tonvo::platform::ChainTraceSwitch;
using tonvo::test::applicationDataFolder;
using tonvo::test::fileContents;
using tonvo::test::TestSandbox;

namespace
{
    // A freshly started reader file holds this one line and nothing else, so comparing the whole
    // contents with it also proves that older lines are gone.
    const std::string header = "# TONVO chain trace -- Reader hops PRODUCER and PUBLISH\n";
}

//==============================================================================
TEST (ChainTraceFiles, TheReaderAppendsToTheFileInTheApplicationDataFolder)
{
    EXPECT_EQ (ChainTraceFiles::readerFile(), applicationDataFolder() / "chain_reader.tsv");
    // Asking for the path creates nothing; the first append below has to make the folder itself.
    EXPECT_FALSE (fs::exists (applicationDataFolder()));

    ASSERT_TRUE (ChainTraceFiles::appendToReaderFile ("a\r\nb\n"));
    ASSERT_TRUE (ChainTraceFiles::appendToReaderFile ("c\rd\n"));
    EXPECT_EQ (fileContents (applicationDataFolder() / "chain_reader.tsv"), "a\nb\ncd\n"); // carriage returns never written

    struct stat info {};
    ASSERT_EQ (::stat ((applicationDataFolder() / "chain_reader.tsv").c_str(), &info), 0);
    // The mask drops the file-type bits that st_mode also holds, leaving the permissions: read and
    // write for the owner, nothing for group or others.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST (ChainTraceFiles, ALongAppendArrivesWholeAndInOrder)
{
    std::string text;

    // The value changes with each record, so a chunk written twice or out of order would break the
    // byte comparison below.
    for (int i = 0; i < 2000; ++i) // far more than one write's worth
        tonvo::platform::appendChainReaderLine (text, tonvo::test::traceRecord (7, (double) i));

    // Guards the test itself: if records got shorter or the chunk larger, the text might fit in
    // one write and prove nothing about joining chunks.
    ASSERT_GT (text.size(), 4 * ChainTraceFiles::appendChunkSize);
    const auto file = TestSandbox::caseFolder() / "lines.tsv";
    ASSERT_TRUE (ChainTraceFiles::appendWholeLines (file, text));
    EXPECT_EQ (fileContents (file), text);

    // A single line longer than a chunk goes out whole too.
    const std::string longLine (ChainTraceFiles::appendChunkSize + 10, 'x');
    // The text ends without a line break, so the unfinished last line must be written as well, not
    // held back.
    ASSERT_TRUE (ChainTraceFiles::appendWholeLines (file, longLine + "\nend"));
    EXPECT_EQ (fileContents (file), text + longLine + "\nend");
}

TEST (ChainTraceFiles, LinksPlantedAtTheFileAreNotWrittenThrough)
{
    // The stream on the next line is a temporary that closes at the end of its statement, so
    // "keep" is on disk before the link is made.
    const auto victim = TestSandbox::caseFolder() / "victim";
    { std::ofstream (victim) << "keep"; }
    fs::create_directories (applicationDataFolder());
    fs::create_symlink (victim, applicationDataFolder() / "chain_reader.tsv");

    // An append refuses a link outright and reports false, whereas a replacement below succeeds,
    // because it swaps the directory entry and does not open what the link points to.
    EXPECT_FALSE (ChainTraceFiles::appendToReaderFile ("7\t1\n"));
    EXPECT_EQ (fileContents (victim), "keep");

    // Replacing renames over the link itself: the victim is untouched.
    ASSERT_TRUE (ChainTraceFiles::startReaderFile());
    EXPECT_EQ (fileContents (victim), "keep");
    EXPECT_FALSE (fs::is_symlink (applicationDataFolder() / "chain_reader.tsv"));
    EXPECT_EQ (fileContents (applicationDataFolder() / "chain_reader.tsv"), header);
}

TEST (ChainTraceFiles, ReplacingLeavesNoTemporaryFileBehind)
{
    fs::create_directories (applicationDataFolder());
    { std::ofstream (applicationDataFolder() / "chain_reader.tsv") << "7\told\n"; }

    ASSERT_TRUE (ChainTraceFiles::startReaderFile());
    EXPECT_EQ (fileContents (applicationDataFolder() / "chain_reader.tsv"), header);

    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator (applicationDataFolder()))
        ++entries;
    // The one entry is chain_reader.tsv itself; a leftover temporary file would make it two.
    EXPECT_EQ (entries, 1);

    // A target that cannot be replaced (a folder) leaves no temporary file either.
    fs::create_directories (applicationDataFolder() / "blocked" / "inside");
    // A file cannot be renamed over a folder, so this fails at the last step, when the temporary
    // content already has to be cleaned up.
    EXPECT_FALSE (ChainTraceFiles::replaceFile (applicationDataFolder() / "blocked", "x"));
    EXPECT_TRUE (fs::is_directory (applicationDataFolder() / "blocked" / "inside"));

    entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator (applicationDataFolder()))
        ++entries;
    // The reader file and "blocked" are the two entries; the iterator does not descend, so
    // "inside" is not counted.
    EXPECT_EQ (entries, 2);
}

//==============================================================================
TEST (ChainTraceSwitch, AnyValueButExactlyOneLeavesTheRingAlone)
{
    auto& ring = tonvo::test::sandboxedTraceRing();
    ring.setEnabled (true);
    ring.setGenerationFilter (false, 0);
    // This record makes a reset visible: the write count has to stay 1 through the refused calls
    // below, where a reset would bring it to 0.
    ASSERT_TRUE (ring.push (tonvo::test::traceRecord (2, 1.0)));
    ring.setEnabled (false);

    // The cast gives the braced list one element type, without which it could not be deduced. The
    // null entry stands for an unset variable, and " 1" and "1 " show that the value is compared
    // whole, not parsed as a number.
    for (const char* value : { (const char*) nullptr, "0", "true", " 1", "1 ", "" })
    {
        if (value == nullptr)
            ::unsetenv ("TONVO_V2_CHAIN_TRACE");
        else
            ::setenv ("TONVO_V2_CHAIN_TRACE", value, 1);

        EXPECT_FALSE (ChainTraceSwitch::armCapture (ring, 9)) << (value ? value : "unset");
        EXPECT_FALSE (ChainTraceSwitch::armReader (ring));
        EXPECT_FALSE (ring.isEnabled());
        EXPECT_EQ (ring.getWriteCount(), 1u);
        EXPECT_FALSE (fs::exists (applicationDataFolder() / "chain_reader.tsv"));
    }
}

TEST (ChainTraceSwitch, AnalyzeResetsAndTargetsTheRingAndStartsTheReaderFile)
{
    auto& ring = tonvo::test::sandboxedTraceRing();
    ring.setEnabled (true);
    ring.setGenerationFilter (false, 0);
    ASSERT_TRUE (ring.push (tonvo::test::traceRecord (2, 1.0)));
    // The stale line has to vanish when the capture is armed, which shows that the file is started
    // anew and not appended to.
    ASSERT_TRUE (ChainTraceFiles::appendToReaderFile ("2\tstale line\n"));

    ::setenv ("TONVO_V2_CHAIN_TRACE", "1", 1);
    ASSERT_TRUE (ChainTraceSwitch::armCapture (ring, 9));

    EXPECT_TRUE (ring.isEnabled());
    EXPECT_TRUE (ring.isFilterOn());
    EXPECT_EQ (ring.getFilterGeneration(), 9u);
    EXPECT_EQ (ring.getWriteCount(), 0u);
    EXPECT_EQ (ring.countReady(), 0u);
    EXPECT_EQ (fileContents (applicationDataFolder() / "chain_reader.tsv"), header);

    // With the filter on 9, a record of generation 8 is turned away at the push itself.
    EXPECT_FALSE (ring.push (tonvo::test::traceRecord (8, 1.0)));
    EXPECT_TRUE (ring.push (tonvo::test::traceRecord (9, 1.0)));
}

TEST (ChainTraceSwitch, AReaderPrepareResetsAndAcceptsEveryGenerationWithoutTouchingTheFile)
{
    auto& ring = tonvo::test::sandboxedTraceRing();
    ::setenv ("TONVO_V2_CHAIN_TRACE", "1", 1);
    ASSERT_TRUE (ChainTraceSwitch::armReader (ring));

    EXPECT_TRUE (ring.isEnabled());
    // The reset hook leaves the filter on for generation 0, which would turn away both pushes
    // below; they get in because armReader switches it off.
    EXPECT_FALSE (ring.isFilterOn());
    EXPECT_TRUE (ring.push (tonvo::test::traceRecord (3, 1.0)));
    EXPECT_TRUE (ring.push (tonvo::test::traceRecord (4, 1.0)));
    EXPECT_FALSE (fs::exists (applicationDataFolder() / "chain_reader.tsv"));
}
