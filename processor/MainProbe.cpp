/*
 * Writes a diagnostic text log, one line per tick, when an environment switch asks for it.
 * Starting the probe creates the file and puts the explanatory header in it. On each tick the
 * per-tick counters are cleared, the caller's counts are added, and the line writer derives the
 * verdict figures from the event lists before it formats and appends the line. Without an open
 * file the line writer returns at once, so the verdict figures then stand still as well.
 */
#include "processor/MainProbe.h"

#include "analyzer/crosschannel/FindingStatistics.h"
#include "analyzer/spectral/ErbBands.h"
#include "platform/Environment.h"
#include "platform/NumberText.h"
#include "reader/ReaderProbe.h"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <string_view>
#include <system_error>

namespace tonvo::processor
{

using tonvo::analyzer::BuildupEvent;
using tonvo::analyzer::BuildupState;
using tonvo::analyzer::MaskingEvent;
using tonvo::analyzer::MaskingState;
using tonvo::analyzer::maxBuildupSeverityPerBand;
using tonvo::analyzer::maxMaskingSeverityPerBand;

// Clears only what is counted afresh in each pump. The cumulative totals and the held count carry
// on, so this must run before the pump adds its counts and not between the counting and the line.
void MainProbeCounters::beginTick (bool isViewOpen) noexcept
{
    viewOpen = isViewOpen;
    schema = 18;
    activeSlots = 0;
    freshSlots = 0;
    drainedSlots = 0;
    framesTick = 0;
    masterFramesTick = 0;
    cellsTick = 0;
}

namespace
{
    constexpr std::string_view headerLines[] = {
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

    // Pins the number of header lines, so adding or removing one fails to compile until the number
    // here is changed too.
    static_assert (std::size (headerLines) == 27);

    /** A whole number in decimal, right-aligned in at least `width` characters (as
        printf's "%*d" and "%lld" write it). */
    template <typename Integer>
    void appendInteger (std::string& text, Integer value, std::size_t width = 0)
    {
        // 24 characters hold any 64-bit integer, whose longest decimal form with its sign takes
        // 20. No terminator is written, so the length comes from the returned end pointer.
        char digits[24];
        const auto length = (std::size_t) (std::to_chars (digits, digits + sizeof (digits), value).ptr - digits);
        // The width is a minimum: 7 at width 2 becomes " 7", while 123 stays "123". The comparison
        // comes first because the unsigned subtraction would wrap for a longer number.
        text.append (width > length ? width - length : 0, ' ');
        text.append (digits, length);
    }

    /** "%8.2f". */
    void appendSeconds (std::string& text, double seconds)
    {
        // 12.5 seconds becomes "12.50" with three spaces before it; longer values are written in
        // full.
        const auto digits = platform::NumberText::fixed (seconds, 2);
        text.append (digits.size() < 8 ? 8 - digits.size() : 0, ' ');
        text += digits;
    }

    // The label brings its own leading spaces and separators, so the layout of a line is decided
    // entirely by the calls that build it.
    template <typename Integer>
    void appendField (std::string& text, std::string_view label, Integer value, std::size_t width = 0)
    {
        text += label;
        appendInteger (text, value, width);
    }

    /** Named bands whose highest state reaches the given one. */
    std::int32_t bandsAtOrAbove (const std::array<std::int32_t, analyzer::NamedBands::numBands>& highest, std::int32_t state)
    {
        return (std::int32_t) std::count_if (highest.begin(), highest.end(), [state] (auto s) { return s >= state; });
    }

    // Counts events, not bands, so several events in the same band each add to the painted figure
    // but light that band once.
    template <typename Event>
    std::int32_t eventsAtOrAbove (const std::vector<Event>& events, std::int32_t state)
    {
        return (std::int32_t) std::count_if (events.begin(), events.end(), [state] (const Event& e) { return e.state >= state; });
    }
}

//==============================================================================
bool MainProbe::startIfRequested()
{
    // A repeated call returns true here and leaves the open file alone; without the switch the
    // probe stays off and the result is false.
    if (enabled || ! platform::isEnvironmentSwitchOn (reader::ReaderPublication::probeVariable))
        return enabled;

    // Set before the file is attempted, so the result says that the probe was asked for, not that
    // a file is open. Writing a line therefore checks both.
    enabled = true;
    const auto folder = platform::UserFolders::privateTemporary();

    if (! folder)
        return enabled;

    // Deleting first and creating exclusively never writes through a link planted at
    // the path: a link put there in between makes the creation fail.
    std::error_code ignored;
    std::filesystem::remove (*folder / fileName, ignored);
    // O_EXCL refuses a path that already exists, and O_APPEND puts every write at the end of the
    // file.
    file = platform::FileDescriptor (platform::openFileNoFollow (*folder / fileName, O_WRONLY | O_CREAT | O_EXCL | O_APPEND));

    if (file.isOpen())
    {
        const auto text = header();

        // A file without its full header is given up: the empty descriptor makes every later line
        // return early.
        if (! file.writeAll (text.data(), text.size()))
            file = {};
    }

    // The Readers write theirs beside ours; a new main probe starts both afresh.
    std::filesystem::remove (*folder / reader::ReaderProbe::fileName, ignored);
    return enabled;
}

void MainProbe::writeLine (double seconds, bool transportPlaying,
                           const std::vector<MaskingEvent>& windowedMasking,
                           const std::vector<BuildupEvent>& buildup)
{
    if (! enabled || ! file.isOpen())
        return;

    // The four verdict figures are replaced on every line from the lists passed in. Lit counts
    // named bands and can't exceed their number; painted counts events and can be higher.
    figures.maskingLit = bandsAtOrAbove (maxMaskingSeverityPerBand (windowedMasking), (std::int32_t) MaskingState::MASKING_RISK);
    figures.buildupLit = bandsAtOrAbove (maxBuildupSeverityPerBand (buildup), (std::int32_t) BuildupState::BUILDUP_RISK);
    figures.buildupPainted = eventsAtOrAbove (buildup, (std::int32_t) BuildupState::BUILDUP_RISK);
    figures.maskingPainted = eventsAtOrAbove (windowedMasking, (std::int32_t) MaskingState::MASKING_RISK);

    // The comparison is on the number of painted events, not on which ones they are. Painted
    // counts of 3, 3, 3, 2 after a different count give held values of 0, 1, 2, 0.
    if (figures.maskingPainted == figures.lastPainted)
    {
        ++figures.heldTicks;
    }
    else
    {
        figures.heldTicks = 0;
        figures.lastPainted = figures.maskingPainted;
    }

    // A line that cannot be written is lost; the next tick tries again.
    const auto line = formatLine (seconds, transportPlaying, figures);
    file.writeAll (line.data(), line.size());
}

//==============================================================================
std::string MainProbe::header()
{
    std::string text;

    // Every line, the last included, ends in a newline, so the first tick starts on a line of its
    // own.
    for (const auto line : headerLines)
    {
        text += line;
        text += '\n';
    }

    return text;
}

// Builds the whole line from its arguments before anything is written, so the file gets it through
// a single write call. Pairs with a slash are this tick and the running total for frames, master
// and cells, but painted and lit for the verdict. The header text explains these labels, so a
// change to one calls for a change to the other.
std::string MainProbe::formatLine (double seconds, bool transportPlaying, const MainProbeCounters& c)
{
    std::string line;
    // Sets aside room up front so that a line of usual length does not make the string grow field
    // by field; a longer one still fits.
    line.reserve (400);

    line += "t=";
    appendSeconds (line, seconds);
    appendField (line, " play=", transportPlaying ? 1 : 0);
    appendField (line, " open=", c.viewOpen ? 1 : 0);
    appendField (line, " schema=", c.schema);
    // The slot counts get two characters, so the fields after them keep their column when a count
    // goes from 9 to 10.
    appendField (line, " act=", c.activeSlots, 2);
    appendField (line, " fresh=", c.freshSlots, 2);
    appendField (line, " drn=", c.drainedSlots, 2);
    appendField (line, " | frames=", c.framesTick);
    appendField (line, "/", c.framesTotal);
    appendField (line, " master=", c.masterFramesTick);
    appendField (line, "/", c.masterFramesTotal);
    appendField (line, " | cells=", c.cellsTick);
    appendField (line, "/", c.cellsTotal);
    appendField (line, " noSrc=", c.cellsWithoutSources);
    appendField (line, " noMst=", c.cellsWithoutMaster);
    appendField (line, " | mask f=", c.maskingFrames);
    appendField (line, " s=", c.maskingSources);
    appendField (line, "  bld f=", c.buildupFrames);
    appendField (line, " s=", c.buildupSources);
    appendField (line, "  LEGACY=", c.legacyFeeds);
    appendField (line, " | verdict m=", c.maskingPainted);
    appendField (line, "/", c.maskingLit);
    appendField (line, " b=", c.buildupPainted);
    appendField (line, "/", c.buildupLit);
    appendField (line, " held=", c.heldTicks);
    appendField (line, " | loss ovr=", c.overrun);
    appendField (line, " torn=", c.torn);
    appendField (line, " stale=", c.stale);
    appendField (line, " | grid next=", c.nextCell);
    appendField (line, " era=", c.era);
    appendField (line, " restarts=", c.restarts);
    appendField (line, " stranded=", c.stranded);
    line += '\n';
    return line;
}

} // namespace tonvo::processor
