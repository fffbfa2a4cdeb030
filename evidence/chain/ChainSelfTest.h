#pragma once

#include "evidence/chain/ChainAgreementReport.h"
#include "platform/trace/ChainTraceRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** The outcome of the chain self test. Only `passed` reaches a report. */
struct ChainSelfTestResult
{
    bool passed = true;              ///< every check fired
    std::vector<std::string> fired;  ///< descriptions of the checks that fired
    std::vector<std::string> failed; ///< descriptions of the checks that did not fire
};

/** What one pass of a chain showed, for comparing two passes. */
struct PassSummary
{
    bool producerObserved = false; ///< a PRODUCER value was traced
    double producer = 0.0;         ///< the PRODUCER value
    bool payloadObserved = false;  ///< a PAYLOAD value was traced
    double payload = 0.0;          ///< the PAYLOAD value
    bool boxObserved = false;      ///< a BOX value was traced
    double box = 0.0;              ///< the BOX value
    bool identicalContent = false; ///< the pass measured the same audio as the other pass
};

/** What explains the difference between two passes of one chain. */
enum class PassPairClass : std::uint8_t
{
    INSUFFICIENT                = 0,
    MEASUREMENT_VARIABILITY     = 1,
    PLUMBING_OR_CONSUMER_DEFECT = 2,
    CONSUMER_NOT_PLUMBED        = 3,
    CAPTURE_CONTENT_SENSITIVITY = 4
};

/** Classifies two passes of one chain by the first rule that matches. */
PassPairClass classifyPassPair (const PassSummary& a, const PassSummary& b);

//==============================================================================
/** The pieces the self test seeds its data with.

    A negative chain report is worth something only if the check is known to catch each
    failure it exists to catch, so every evaluation runs runChainSelfTest: it feeds the
    real checkHop, checkChains, productPathProven and blockers with seeded records and
    chains, most of them a seeded violation, and verifies that each rule fires.
*/
struct ChainSelfTest
{
    /** Files a check as fired, or as failed (which fails the self test). */
    static void check (ChainSelfTestResult& result, const std::string& description, bool fired);

    /** Appends a synthetic record: generation 7, stamp 1, source "chip:4", unit "LUFS",
        sequence 0; a PAYLOAD record is printed at 1 decimal. */
    static void addRecord (std::vector<platform::ChainTraceRecord>& records, platform::TraceHop hop, const char* metric, double value);

    /** Runs the check on the chip pair of an index (0 PRODUCER -> PUBLISH ...
        4 EVIDENCE -> PAYLOAD). */
    static HopResult checkHop (const TracedChain& chain, int pairIndex, const ChainRules& rules = ChainRules::product());
};

/** Runs the 29 checks under the given rules (the product's unless a test swaps one). */
ChainSelfTestResult runChainSelfTest (const ChainRules& rules = ChainRules::product());

} // namespace tonvo::evidence
