#pragma once

#include "platform/NumberText.h"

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
    double seconds = 0.0;   ///< the monotonic clock when the line was written
    int play = 0, open = 0, schema = 0, active = 0, fresh = 0, drained = 0;
    long long framesTick = 0, framesTotal = 0, masterTick = 0, masterTotal = 0;
    long long cellsTick = 0, cellsTotal = 0, noSources = 0, noMaster = 0;
    long long maskFrames = 0, maskSources = 0, buildupFrames = 0, buildupSources = 0, legacy = 0;
    int maskingPainted = 0, maskingLit = 0, buildupPainted = 0, buildupLit = 0;
    long long held = 0, overrun = 0, torn = 0, stale = 0, next = 0, era = 0, restarts = 0, stranded = 0;

    /** The line's figures, or nothing when it is not a probe line of exactly this form. */
    static std::optional<ProbeLine> parse (const std::string& text)
    {
        static const std::regex form (
            R"(t= *(-?\d+\.\d\d) play=([01]) open=([01]) schema=(\d+) act= ?(\d+) fresh= ?(\d+) drn= ?(\d+) )"
            R"(\| frames=(\d+)/(\d+) master=(\d+)/(\d+) \| cells=(\d+)/(\d+) noSrc=(\d+) noMst=(\d+) )"
            R"(\| mask f=(\d+) s=(\d+)  bld f=(\d+) s=(\d+)  LEGACY=(\d+) )"
            R"(\| verdict m=(\d+)/(\d+) b=(\d+)/(\d+) held=(\d+) \| loss ovr=(\d+) torn=(\d+) stale=(\d+) )"
            R"(\| grid next=(-?\d+) era=(\d+) restarts=(\d+) stranded=(\d+))");

        std::smatch m;

        if (! std::regex_match (text, m, form))
            return std::nullopt;

        int group = 1;
        auto next = [&m, &group] { return std::stoll (m[group++].str()); };
        ProbeLine line;
        line.seconds = platform::NumberText::parseDouble (m[group++].str()).value_or (0.0);

        for (int* field : { &line.play, &line.open, &line.schema, &line.active, &line.fresh, &line.drained })
            *field = (int) next();

        for (long long* field : { &line.framesTick, &line.framesTotal, &line.masterTick, &line.masterTotal,
                                  &line.cellsTick, &line.cellsTotal, &line.noSources, &line.noMaster,
                                  &line.maskFrames, &line.maskSources, &line.buildupFrames, &line.buildupSources,
                                  &line.legacy })
            *field = next();

        for (int* field : { &line.maskingPainted, &line.maskingLit, &line.buildupPainted, &line.buildupLit })
            *field = (int) next();

        for (long long* field : { &line.held, &line.overrun, &line.torn, &line.stale, &line.next, &line.era,
                                  &line.restarts, &line.stranded })
            *field = next();

        return line;
    }
};

/** Every line of a text file, without their line feeds. */
inline std::vector<std::string> linesOfFile (const std::string& path)
{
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

    for (const auto& text : linesOfFile (path))
        if (auto line = ProbeLine::parse (text))
            lines.push_back (*line);

    return lines;
}

} // namespace tonvo::test
