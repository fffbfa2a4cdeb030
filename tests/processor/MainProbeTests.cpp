/*
 * Drives a processor through pumps of 66 ms with two hand-written Readers, then parses the text
 * file its probe leaves behind and compares the figures with what those ticks must have produced.
 * The rig reads the switch and touches the files while it is being built, so the tests set the
 * environment variable and plant their files before constructing it. After that, one pump yields
 * one line, which is why line counts equal tick counts and a line's index is its tick. The
 * formatting test fills the counters directly, and the last test lets the message loop drive the
 * pumps instead.
 */
#include "platform/UserFolders.h"
#include "processor/MainProbe.h"
#include "tests/processor/HandWrittenReaders.h"
#include "tests/processor/ProbeLines.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using tonvo::processor::MainProbeCounters;

using tonvo::processor::MainProbe;
using tonvo::test::LinkRig;
using tonvo::test::ProbeLine;

namespace fs = std::filesystem;

namespace
{
    // The header as a developer reads it at the top of the file.
    const std::vector<std::string> expectedHeader {
        "# TONVO V14 RUNTIME PROBE -- MAIN.  Read-only; changes no behaviour.",
        "#",
        "# play      host transport running",
        "# open      Main has the V14 mapping open;  schema  the version it saw",
        "# act/fresh/drn   slots active / passing the freshness gate / drained this pump",
        "# frames    temporal ERB frames drained this pump / cumulative",
        "# master    master temporal frames drained this pump / cumulative",
        "# cells     COMPLETE 15 Hz cells emitted this pump / cumulative",
        "# noSrc     cells that carried ZERO sources (absent, not silent)",
        "# noMst     cells with no master -- buildup does not advance on those",
        "# mask f=   beginFrame/endFrame pairs fed to MaskingEngineV2",
        "#      s=   addSource calls",
        "# LEGACY    erbBandDb fed to an engine. MUST STAY 0. Non-zero means the",
        "#           capture-average path is still live alongside V14.",
        "# verdict   masking painted/lit and buildup painted/lit",
        "# held      pumps for which the masking verdict has not changed. A number",
        "#           that keeps climbing after STOP is evidence NOT being retired.",
        "# loss      consumer-detected overrun / torn / identity-rejected records",
        "# grid      nextCell cursor, era, discontinuity restarts, stranded frames",
        "#",
        "# WHAT TO READ:",
        "#   frames stays 0 while playing   -> Reader is not publishing V14",
        "#   frames climbs, cells stays 0   -> Main drains but emits no cells",
        "#   cells climbs, mask f= flat     -> cells are not reaching the engine",
        "#   LEGACY != 0                    -> both paths are feeding the engine",
        "#   held climbs after STOP         -> the verdict is frozen, not retired",
        "#   stale large                    -> identity mismatch, records rejected",
    };

    fs::path probeFolder()
    {
        const auto folder = tonvo::platform::UserFolders::privateTemporary();
        EXPECT_TRUE (folder.has_value());
        // EXPECT is used because ASSERT cannot return from a function with a result. Without a
        // folder the path is empty, so the probe names would resolve against the working directory
        // after the recorded failure.
        return folder.value_or (fs::path());
    }

    fs::path mainProbeFile()     { return probeFolder() / MainProbe::fileName; }
    // Spelled out rather than taken from a constant: it must equal the name the processor deletes,
    // or the deletion checks look at the wrong file.
    fs::path readerProbeFile()   { return probeFolder() / "tonvo_v14_probe_reader.txt"; }

    void writeFile (const fs::path& file, const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the caller goes on. Existing content is replaced.
        std::ofstream (file) << text;
    }

    std::string readFile (const fs::path& file)
    {
        // A file that cannot be opened reads as an empty string, not as an error.
        std::ifstream in (file);
        return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }

    using ProbedReaders = tonvo::test::TwoReadersRig;
}

//==============================================================================
TEST (MainProbe, TheFirstPrepareStartsTheFileAfreshAndDeletesTheReadersFile)
{
    ::setenv ("TONVO_V14_PROBE", "1", 1);
    writeFile (mainProbeFile(), "an old run\n");
    writeFile (readerProbeFile(), "the Readers' old run\n");

    ProbedReaders readers;
    // No tick has run yet: building the rig is enough to delete this file and write the header.
    EXPECT_FALSE (fs::exists (readerProbeFile()));

    const auto header = readFile (mainProbeFile());
    EXPECT_EQ (tonvo::test::linesOfFile (mainProbeFile()), expectedHeader);
    EXPECT_EQ (header, MainProbe::header());
    // One newline for each of the 27 expected lines, so the last one is terminated too and the
    // first figures start on a line of their own.
    EXPECT_EQ (std::count (header.begin(), header.end(), '\n'), 27);
    EXPECT_EQ (header.find ('\r'), std::string::npos);

    readers.play (2);
    EXPECT_EQ (tonvo::test::probeLinesOfFile (mainProbeFile()).size(), 2u);

    // A later prepare neither reopens nor truncates it; the lines keep coming.
    writeFile (readerProbeFile(), "a Reader started meanwhile\n");
    readers.link.processor.prepareToPlay (44100.0, 256);
    readers.play (1);
    EXPECT_EQ (tonvo::test::probeLinesOfFile (mainProbeFile()).size(), 3u);
    EXPECT_TRUE (fs::exists (readerProbeFile()));
    // 27 header lines plus 2 + 1 ticks; a second header or a truncation would change the sum.
    EXPECT_EQ (tonvo::test::linesOfFile (mainProbeFile()).size(), 30u);
}

TEST (MainProbe, StoppedWithReadersPresentItCountsSlotsButNoFramesOrCells)
{
    ::setenv ("TONVO_V14_PROBE", "1", 1);
    ProbedReaders readers;

    // The clock moves but the timeline does not, so heartbeats keep both slots fresh while no ring
    // record is written. That separates "drained" slots from drained frames.
    readers.stop (6);

    const auto lines = tonvo::test::probeLinesOfFile (mainProbeFile());
    ASSERT_EQ (lines.size(), 6u);

    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& line = lines[i];
        EXPECT_EQ (line.play, 0);
        EXPECT_EQ (line.open, 1);
        EXPECT_EQ (line.schema, 18);
        EXPECT_EQ (line.active, 2);
        EXPECT_EQ (line.fresh, 2);
        EXPECT_EQ (line.drained, 2);
        EXPECT_EQ (line.framesTotal, 0);
        EXPECT_EQ (line.cellsTotal, 0);
        EXPECT_EQ (line.maskFrames, 0);
        EXPECT_EQ (line.legacy, 0);
        EXPECT_EQ (line.held, (long long) i);   // the first line sets the baseline
    }
}

TEST (MainProbe, PlayingReadersMakeFramesCellsAndVerdictsClimb)
{
    ::setenv ("TONVO_V14_PROBE", "1", 1);
    ProbedReaders readers;

    readers.play (60);

    // One Reader's heartbeat stops: still active, no longer fresh or drained. After
    // both live windows restarted without it (at most 150 cells) nothing is masked.
    readers.playKickAlone (200);

    // 60 ticks with both Readers, then 200 with the kick alone. Those 200 move the timeline by
    // 633,600 samples, or 198 cells of 3,200, which is past the 150 that clear the old verdict.
    const auto lines = tonvo::test::probeLinesOfFile (mainProbeFile());
    ASSERT_EQ (lines.size(), 260u);
    long long frames = 0, cells = 0;

    // Summing the per-tick figures from the first line must reproduce the totals on each line, so
    // a frame or cell counted outside a written tick would show here.
    for (const auto& line : lines)
    {
        frames += line.framesTick;
        cells += line.cellsTick;
        EXPECT_EQ (line.framesTotal, frames);
        EXPECT_EQ (line.cellsTotal, cells);
        EXPECT_EQ (line.legacy, 0);
        EXPECT_EQ (line.maskFrames, line.cellsTotal);
        EXPECT_EQ (line.noMaster, line.cellsTotal);     // no master audio in this case
        EXPECT_EQ (line.buildupFrames, 0);
        EXPECT_EQ (line.masterTotal, 0);
    }

    const auto& playing = lines[59];
    EXPECT_EQ (playing.active, 2);
    EXPECT_EQ (playing.drained, 2);
    // 60 ticks x 3,168 samples = 190,080, or 59.4 cells of 3,200 samples (15 Hz at 48 kHz); the
    // bound leaves room for the cells still incomplete at the end.
    EXPECT_GT (playing.cellsTotal, 50);
    // Both Readers contributed to each cell so far, so no cell went out before the second one's
    // frames had arrived.
    EXPECT_EQ (playing.maskSources, 2 * playing.maskFrames);
    EXPECT_EQ (playing.noSources, 0);
    EXPECT_GT (playing.maskingPainted, 0);
    EXPECT_EQ (playing.maskingLit, 3);                 // the kick masks the bass in Sub, Mud and Box ...
    // A tick is shorter than the 4,096-sample hop, so at most one new record per Reader waits at
    // each pump and none is overwritten unread.
    EXPECT_EQ (playing.overrun + playing.torn + playing.stale, 0);

    const auto& after = lines.back();
    // The bass never gives up its owner id, so its slot stays active; only its heartbeat ages, by
    // 13.2 s here.
    EXPECT_EQ (after.active, 2);
    EXPECT_EQ (after.fresh, 1);
    EXPECT_EQ (after.drained, 1);
    // The silent slot must not hold up the grid: cells go on with the kick as their only source.
    EXPECT_GT (after.cellsTotal, playing.cellsTotal);
    EXPECT_EQ (after.maskingPainted, 0);               // ... until the bass went quiet
}

TEST (MainProbe, WithoutTheSwitchNothingIsCreatedOrDeleted)
{
    // The null entry stands for an unset variable. The others show that neither a word, nor a
    // leading blank before the 1, nor a zero turns the probe on.
    for (const char* value : { (const char*) nullptr, "true", " 1", "0" })
    {
        SCOPED_TRACE (value != nullptr ? value : "unset");

        if (value != nullptr)
            ::setenv ("TONVO_V14_PROBE", value, 1);
        else
            ::unsetenv ("TONVO_V14_PROBE");

        writeFile (readerProbeFile(), "the Readers' run\n");
        ProbedReaders readers;
        readers.play (1);

        EXPECT_FALSE (fs::exists (mainProbeFile()));
        EXPECT_TRUE (fs::exists (readerProbeFile()));
        // Asked of the probe itself, since a missing file could also mean that it is enabled but
        // could not open one.
        EXPECT_FALSE (readers.link.processor.crossChannel().inspect ([] (const auto& analysis, const auto&)
                                                                     { return analysis.probe().isEnabled(); }));
    }
}

TEST (MainProbe, ALinkPlantedAtThePathIsReplacedNotFollowed)
{
    ::setenv ("TONVO_V14_PROBE", "1", 1);
    const auto elsewhere = tonvo::test::TestSandbox::caseFolder() / "elsewhere.txt";
    writeFile (elsewhere, "not the probe's\n");
    fs::create_symlink (elsewhere, mainProbeFile());

    ProbedReaders readers;
    readers.play (1);

    // Opening through the link would have truncated or extended this file.
    EXPECT_EQ (readFile (elsewhere), "not the probe's\n");
    EXPECT_FALSE (fs::is_symlink (mainProbeFile()));
    EXPECT_EQ (tonvo::test::probeLinesOfFile (mainProbeFile()).size(), 1u);
}

TEST (MainProbe, AnUnusableTemporaryFolderLeavesTheProbeCountingWithoutAFile)
{
    ::setenv ("TONVO_V14_PROBE", "1", 1);
    // A plain file under this name keeps a folder from being made there. XDG_RUNTIME_DIR must be
    // set, as a path cannot be built from null, and probeFolder() is avoided because it expects a
    // usable folder.
    const auto blocked = fs::path (std::getenv ("XDG_RUNTIME_DIR")) / "TONVO";
    writeFile (blocked, "a file where the folder belongs\n");

    ProbedReaders readers;

    readers.play (30);

    readers.link.processor.crossChannel().inspect ([] (const auto& analysis, const auto&)
    {
        const auto& probe = analysis.probe();
        EXPECT_TRUE (probe.isEnabled());
        EXPECT_FALSE (probe.hasFile());
        // 30 ticks cover 95,040 samples: 29.7 cells, and 22 frames from each Reader, both well
        // over the bound.
        EXPECT_GT (probe.counters().cellsTotal, 20);
        EXPECT_GT (probe.counters().framesTotal, 20);
    });
}

TEST (MainProbe, ALineCarriesEveryFigureInItsFixedForm)
{
    MainProbeCounters c;
    // Comes before the assignments because it clears the per-tick figures; its argument is what
    // the line prints as open=.
    c.beginTick (true);
    c.activeSlots = 3;       c.freshSlots = 2;          c.drainedSlots = 2;
    // The total exceeds 32 bits, so a narrower counter or format would garble it.
    c.framesTick = 5;        c.framesTotal = 1234567890123;
    c.masterFramesTick = 2;  c.masterFramesTotal = 77;
    c.cellsTick = 3;         c.cellsTotal = 4000;       c.cellsWithoutSources = 1;  c.cellsWithoutMaster = 2;
    c.maskingFrames = 4000;  c.maskingSources = 7999;   c.buildupFrames = 3998;     c.buildupSources = 7996;
    c.maskingPainted = 12;   c.maskingLit = 3;          c.buildupPainted = 2;       c.buildupLit = 1;
    c.heldTicks = 7;         c.overrun = 44;            c.torn = 1;                 c.stale = 10;
    // The cursor can be negative and must print with its sign.
    c.nextCell = -3200;      c.era = 2;                 c.restarts = 5;             c.stranded = 9;

    EXPECT_EQ (MainProbe::formatLine (1234.5, true, c),
               "t= 1234.50 play=1 open=1 schema=18 act= 3 fresh= 2 drn= 2 | frames=5/1234567890123 master=2/77 "
               "| cells=3/4000 noSrc=1 noMst=2 | mask f=4000 s=7999  bld f=3998 s=7996  LEGACY=0 "
               "| verdict m=12/3 b=2/1 held=7 | loss ovr=44 torn=1 stale=10 "
               "| grid next=-3200 era=2 restarts=5 stranded=9\n");

    // Wider numbers push the columns out; a new tick clears the per-tick figures only.
    c.activeSlots = 32;
    // The time is padded to eight characters, and 123456.79 needs nine, so it grows instead of
    // being cut.
    EXPECT_EQ (MainProbe::formatLine (123456.789, false, c).substr (0, 37), "t=123456.79 play=0 open=1 schema=18 a");
    EXPECT_NE (MainProbe::formatLine (1.0, false, c).find ("act=32 "), std::string::npos);

    // The totals 1234567890123, 77 and 4000 survive, while slots, per-tick counts and open= return
    // to zero.
    c.beginTick (false);
    const auto line = MainProbe::formatLine (0.0, false, c);
    EXPECT_NE (line.find ("t=    0.00 play=0 open=0 schema=18 act= 0 fresh= 0 drn= 0 | frames=0/1234567890123 master=0/77 "
                          "| cells=0/4000"), std::string::npos) << line;
}

TEST (MainProbe, TheSpectralClockWritesALineEvery66MsUntilTheProcessorIsGone)
{
    ::setenv ("TONVO_V14_PROBE", "1", 1);
    // Held by pointer so that the processor can be destroyed in the middle of the test.
    auto rig = std::make_unique<tonvo::test::ProcessorRig>();
    const auto lineCount = [] { return tonvo::test::probeLinesOfFile (mainProbeFile()).size(); };

    // The message loop of this thread delivers the clock, as a host's would.
    ASSERT_TRUE (tonvo::test::pumpMessagesUntil ([&] { return lineCount() >= 3; }, 5000));

    rig.reset();
    // Counted after the destruction, or a line written in between would look like a late one.
    const auto written = lineCount();
    // Three periods of 66 ms fit in here, enough for a clock that outlived the processor to show
    // itself.
    tonvo::test::pumpMessages (200);
    EXPECT_EQ (lineCount(), written);
}
