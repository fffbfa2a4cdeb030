#pragma once

#include "evidence/chain/ChainAgreementReport.h"
#include "evidence/chain/ChainContract.h"
#include "platform/trace/ChainTraceRecord.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tonvo::platform
{
class TraceRing;
}

namespace tonvo::evidence
{

//==============================================================================
/** The chain agreement check: did every traced value a request had to carry reach its
    payload unchanged?

    The records of both plug-ins (the main plug-in's own ring and the Reader lines of
    "chain_reader.tsv") are grouped into chains, one per source and metric, and each
    adjacent pair of stages on a chain's path is checked: stages that pass the number
    itself must carry exactly the same number, and the printed payload must be the
    correct rounding of the evidence value. A missing chain is excused only by a refusal
    that names it, and no report claims proof without a passing self test.

    Message thread of the main plug-in only.
*/
struct ChainAgreement
{
    /** The check of one request: drains the module's ring, appends the Reader records,
        checks the chains at `generation`, takes the ring's dropped count and runs the
        self test. The caller adds the Reader file's own losses to the dropped count. */
    static ChainAgreementReport evaluate (std::int32_t generation,
                                          std::span<const platform::ChainTraceRecord> readerRecords,
                                          const ChainContract& contract,
                                          std::span<const ChainRefusal> refusals);

    /** The same over a given ring. */
    static ChainAgreementReport evaluate (platform::TraceRing& ring,
                                          std::int32_t generation,
                                          std::span<const platform::ChainTraceRecord> readerRecords,
                                          const ChainContract& contract,
                                          std::span<const ChainRefusal> refusals);

    /** Fills a cleared report with the chains of the records at `generation`; records
        of other generations or outside the stages 1..6 are discarded. */
    static void checkChains (ChainAgreementReport& report,
                             std::span<const platform::ChainTraceRecord> records,
                             std::int32_t generation,
                             const ChainContract& contract,
                             std::span<const ChainRefusal> refusals,
                             const ChainRules& rules = ChainRules::product());

    /** Checks one pair of stages of a chain. */
    static HopResult checkHop (const TracedChain& chain, const HopPair& pair,
                               const ChainRules& rules = ChainRules::product());

    /** The plain text of a report, lines ended by a single line feed. */
    static std::string formatReport (const ChainAgreementReport& report);
};

/** The value printed with "%.*f" at the decimals clamped to 0..12. */
std::string formatCanonical (double value, int decimals);

/** Half a unit of the last printed decimal, 0.5 x 10^-decimals; 0 for negative decimals. */
double permittedSerializationDelta (int decimals);

} // namespace tonvo::evidence
