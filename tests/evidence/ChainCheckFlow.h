#pragma once

#include "evidence/chain/ChainAgreement.h"
#include "evidence/session/EvidenceSession.h"
#include "platform/trace/ChainReaderFormat.h"
#include "platform/trace/ChainTraceFiles.h"
#include "platform/trace/ChainTraceSwitch.h"
#include "platform/trace/TraceRing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tonvo::test
{

//==============================================================================
// The chat's chain-trace flow around one evidence request, for the end-to-end tests:
// the Analyze press arms the module's ring and starts "chain_reader.tsv"; after the
// request is built, the Readers' file is read and the agreement check runs with the
// request's contract and refusals, the file's own losses added.

/** Switches the chain trace on for the case ("TONVO_V2_CHAIN_TRACE"=1) and off again. */
struct ChainTraceRequested
{
    ChainTraceRequested() { ::setenv (tonvo::platform::ChainTraceSwitch::variableName, "1", 1); }
    ~ChainTraceRequested()
    {
        ::unsetenv (tonvo::platform::ChainTraceSwitch::variableName);
        platform::traceRing().setEnabled (false);
    }
};

/** The records of "chain_reader.tsv" in the application-data folder (none when absent),
    with the file's malformed lines and dropped sum. */
struct ReaderTraceFile
{
    std::vector<platform::ChainTraceRecord> records;
    std::int32_t malformed = 0;
    std::uint64_t dropped = 0;

    static ReaderTraceFile read()
    {
        ReaderTraceFile file;
        const auto path = tonvo::platform::ChainTraceFiles::readerFile();

        if (! path || ! std::filesystem::is_regular_file (*path))
            return file;

        std::ifstream in (*path, std::ios::binary);
        const std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        file.records = platform::parseChainReaderTsv (text, &file.malformed, &file.dropped);
        return file;
    }

    /** A record of the stage, generation, source and publication sequence is in the file. */
    bool holds (platform::TraceHop hop, std::uint32_t generation, const std::string& source, std::uint32_t sequence,
                const std::string& metric) const
    {
        for (const auto& r : records)
            if (r.getHop() == hop && r.generation == generation && r.sourceText() == source && r.sequence == sequence
                && r.metricText() == metric)
                return true;

        return false;
    }
};

/** The check the chat runs after building a request: the module's ring drained, the
    Readers' records appended, the file's losses added; tracing then ends. */
inline evidence::ChainAgreementReport checkRequestChains (std::uint32_t generation, const evidence::EvidenceRequestResult& result)
{
    const auto file = ReaderTraceFile::read();
    auto report = evidence::ChainAgreement::evaluate ((std::int32_t) generation, file.records, result.contract, result.chainRefusals);
    report.dropped += file.dropped;

    if (file.malformed > 0)
        report.dropped += (std::uint64_t) file.malformed;

    platform::traceRing().setEnabled (false);
    return report;
}

/** The report's blockers, one per line, for failure messages. */
inline std::string blockersOf (const evidence::ChainAgreementReport& report)
{
    std::string text;

    for (const auto& line : report.blockers())
        text += line + "\n";

    return text;
}

/** The expected chain of a source and metric; nullptr when there is none. */
inline const evidence::TracedChain* expectedChain (const evidence::ChainAgreementReport& report, const std::string& source,
                                                   const std::string& metric)
{
    for (const auto& chain : report.chains)
        if (chain.expected && chain.source == source && chain.metric == metric)
            return &chain;

    return nullptr;
}

} // namespace tonvo::test
