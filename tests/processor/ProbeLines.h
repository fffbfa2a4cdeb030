/*
 * Reads a probe file back into numbers that tests can check. The lines come from linesOfFile, and
 * each goes to ProbeLine::parse, which fills a whole ProbeLine or returns nothing. The results
 * keep the order of the file, and only the compiled pattern is kept between calls.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/** One line of the main plug-in's probe file, read back by the format it is written in. */
struct ProbeLine
{
    int play = 0, open = 0, schema = 0, active = 0, fresh = 0, drained = 0;
    long long framesTick = 0, framesTotal = 0, masterTick = 0, masterTotal = 0;
    long long cellsTick = 0, cellsTotal = 0, noSources = 0, noMaster = 0;
    long long maskFrames = 0, maskSources = 0, buildupFrames = 0, buildupSources = 0, legacy = 0;
    int maskingPainted = 0, maskingLit = 0, buildupPainted = 0, buildupLit = 0;
    long long held = 0, overrun = 0, torn = 0, stale = 0, next = 0, era = 0, restarts = 0, stranded = 0;

    /** The line's figures, or nothing when it is not a probe line of exactly this form. */
    static std::optional<ProbeLine> parse (const std::string& text)
    {
        // Compiled once, on the first call, as building a std::regex is slow. The time after t= is
        // matched but not captured, so group 1 is play. Spaces count: two stand before bld and two
        // before LEGACY.
        static const std::regex form (
            R"(t= *-?\d+\.\d\d play=([01]) open=([01]) schema=(\d+) act= ?(\d+) fresh= ?(\d+) drn= ?(\d+) )"
            R"(\| frames=(\d+)/(\d+) master=(\d+)/(\d+) \| cells=(\d+)/(\d+) noSrc=(\d+) noMst=(\d+) )"
            R"(\| mask f=(\d+) s=(\d+)  bld f=(\d+) s=(\d+)  LEGACY=(\d+) )"
            R"(\| verdict m=(\d+)/(\d+) b=(\d+)/(\d+) held=(\d+) \| loss ovr=(\d+) torn=(\d+) stale=(\d+) )"
            R"(\| grid next=(-?\d+) era=(\d+) restarts=(\d+) stranded=(\d+))");

        std::smatch m;

        if (! std::regex_match (text, m, form))
            return std::nullopt;

        // The groups hold digits, with a minus sign possible in next alone, so std::stoll throws
        // only when a number is too big for a long long.
        auto n = [&m] (int i) { return std::stoll (m[i].str()); };
        ProbeLine line;
        // Group numbers follow the pattern's brackets from left to right, so a group added there
        // shifts the later numbers here. For example, frames=3/120 puts 3 in framesTick (group 7)
        // and 120 in framesTotal (group 8).
        line.play = (int) n (1);         line.open = (int) n (2);          line.schema = (int) n (3);
        line.active = (int) n (4);       line.fresh = (int) n (5);         line.drained = (int) n (6);
        line.framesTick = n (7);         line.framesTotal = n (8);         line.masterTick = n (9);
        line.masterTotal = n (10);       line.cellsTick = n (11);          line.cellsTotal = n (12);
        line.noSources = n (13);         line.noMaster = n (14);           line.maskFrames = n (15);
        line.maskSources = n (16);       line.buildupFrames = n (17);      line.buildupSources = n (18);
        line.legacy = n (19);            line.maskingPainted = (int) n (20); line.maskingLit = (int) n (21);
        line.buildupPainted = (int) n (22); line.buildupLit = (int) n (23); line.held = n (24);
        line.overrun = n (25);           line.torn = n (26);               line.stale = n (27);
        line.next = n (28);              line.era = n (29);                line.restarts = n (30);
        line.stranded = n (31);
        return line;
    }
};

/** Every line of a text file, without their line feeds. */
inline std::vector<std::string> linesOfFile (const std::string& path)
{
    // A file that cannot be opened gives an empty list, as the first std::getline fails.
    std::ifstream in (path);
    std::vector<std::string> lines;

    for (std::string line; std::getline (in, line);)
        lines.push_back (line);

    return lines;
}

/** The probe lines of a probe file (its header and any torn last line left out). */
inline std::vector<ProbeLine> probeLinesOfFile (const std::string& path)
{
    std::vector<ProbeLine> lines;

    // Lines that do not match are dropped silently, so an index into the result is not a line
    // number.
    for (const auto& text : linesOfFile (path))
        if (auto line = ProbeLine::parse (text))
            lines.push_back (*line);

    return lines;
}

} // namespace tonvo::test
