#pragma once

#include "evidence/chain/ChainContract.h"
#include "platform/trace/ChainTraceRecord.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** How a pair of adjacent stages must agree. */
enum class HopCheck : std::uint8_t
{
    EXACT      = 0, ///< both stages pass the number itself: exact equality
    SERIALIZED = 1  ///< the printed text against the value it prints
};

/** The outcome of checking one pair of stages. */
enum class HopAgreement : std::uint8_t
{
    NOT_OBSERVED = 0,
    AGREES       = 1,
    DISAGREES    = 2
};

/** "NOT_OBSERVED", "AGREES" or "DISAGREES"; any other value gives "NOT_OBSERVED". */
const char* hopAgreementName (int agreement) noexcept;

/** The name of an outcome. */
inline const char* hopAgreementName (HopAgreement agreement) noexcept { return hopAgreementName ((int) agreement); }

/** One pair of adjacent stages on a chain's path. */
struct HopPair
{
    platform::TraceHop from; ///< the earlier stage
    platform::TraceHop to;   ///< the later stage
    HopCheck check;          ///< how the two must agree
};

/** The pairs of a chain's path, in order: five for a chip chain, three for a master
    chain (a source key beginning with "master"). */
std::span<const HopPair> hopPairsFor (std::string_view source) noexcept;

/** The key of a chain: source, U+001F, metric. */
std::string chainKeyOf (std::string_view source, std::string_view metric);

//==============================================================================
/** The rules the check judges by. The product judges by product() and nothing else;
    a test swaps one rule for a broken one to show that the self test notices. */
struct ChainRules
{
    double exactTolerance = 0.0;        ///< largest difference an EXACT pair accepts; 0 is exact equality
    bool emptyContractCanProve = false; ///< whether a request that expects nothing may be proven

    /** The rules of the product. */
    static constexpr ChainRules product() noexcept { return {}; }
};

//==============================================================================
/** One stage of one chain, as the trace records showed it. */
struct HopObservation
{
    bool observed = false;                ///< a record of this stage arrived
    double value = 0.0;                   ///< the stage's value
    std::string text;                     ///< printed text of a PAYLOAD record
    std::int32_t decimals = -1;           ///< decimals of the text; -1 = none
    std::uint32_t sequence = 0;           ///< publication sequence; 0 = none
    std::int32_t candidates = 0;          ///< how many publication sequences were traced for the stage
    bool sequenceUnmatched = false;       ///< traced, but never for the publication the transport read
    bool observedWithoutSequence = false; ///< traced only by records without a publication sequence
};

/** The check of one pair of stages. */
struct HopResult
{
    platform::TraceHop from = platform::TraceHop::NONE; ///< the earlier stage
    platform::TraceHop to = platform::TraceHop::NONE;   ///< the later stage
    HopCheck check = HopCheck::EXACT;                ///< how the two must agree
    HopAgreement agreement = HopAgreement::NOT_OBSERVED; ///< the outcome
    double fromValue = 0.0;                          ///< value of the earlier stage
    double toValue = 0.0;                            ///< value of the later stage
    double delta = 0.0;                              ///< toValue - fromValue
    std::int32_t decimals = -1;                      ///< decimals of the printed text (SERIALIZED)
    double permittedDelta = 0.0;                     ///< largest difference the check accepts
    std::string payloadText;                         ///< the printed text (SERIALIZED)
    std::string canonicalText;                       ///< the value printed at the same decimals
    bool textMatches = false;                        ///< payloadText equals canonicalText
    std::string explanation;                         ///< why it does not agree; empty when it does
};

/** One (source, metric) chain through the stages. */
struct TracedChain
{
    std::int32_t generation = 0; ///< from the record or request that created the chain
    std::uint64_t stamp = 0;     ///< capture stamp of the chain's records
    std::string source;          ///< source key
    std::string metric;          ///< metric key
    std::string unit;            ///< unit text of its records
    std::array<HopObservation, 7> hops;                             ///< indexed by TraceHop; slot 0 stays empty
    std::array<std::map<std::uint32_t, HopObservation>, 7> bySequence; ///< per stage: first observation per publication
    bool expected = false;       ///< the contract expects this chain
    bool refused = false;        ///< a refusal names this chain
    std::string refusalReason;   ///< the reason of the last refusal naming it
    std::vector<HopResult> results; ///< one per pair of the path, in path order

    /** An expected chain for seeded checks: generation 7, stamp 99. (The factory the
        self test builds its chains with; `expected` itself is the flag.) */
    static TracedChain makeExpected (std::string source, std::string metric, std::string unit);

    /** Marks a stage observed with a value. */
    void setHopValue (platform::TraceHop hop, double value);

    /** Marks PAYLOAD observed with a value, its printed text and 1 decimal. */
    void setPayloadText (double value, std::string text);

    /** The stage's observation. */
    HopObservation& hop (platform::TraceHop stage) { return hops[(std::size_t) stage]; }
    const HopObservation& hop (platform::TraceHop stage) const { return hops[(std::size_t) stage]; }

    /** True for a chain on the master's path. */
    bool isMaster() const noexcept;

    /** The stages of the chain's path: 6 for a chip chain, 4 for a master chain. */
    int stageCount() const noexcept;

    /** Every pair of the path was checked, agrees, and has both stages observed. */
    bool isComplete() const;

    /** Some pair disagrees. */
    bool hasDisagreement() const;

    /** How many of the stages 1..6 are observed. */
    int observedHopCount() const;
};

/** How one pair of stages fared over the expected, unrefused chains. */
struct HopCoverageRow
{
    platform::TraceHop from = platform::TraceHop::NONE; ///< the earlier stage
    platform::TraceHop to = platform::TraceHop::NONE;   ///< the later stage
    std::int32_t agrees = 0;        ///< chains whose pair agrees
    std::int32_t disagrees = 0;     ///< chains whose pair disagrees
    std::int32_t notObserved = 0;   ///< chains whose pair was not observed
};

//==============================================================================
/** The result of the chain agreement check for one request. */
struct ChainAgreementReport
{
    std::int32_t generation = 0;    ///< the capture generation the check ran for
    std::vector<TracedChain> chains; ///< expected chains in contract order, then the others as they arrived
    std::uint64_t dropped = 0;      ///< trace records lost before the check
    bool selfTestRan = false;       ///< the self test ran for this report
    bool selfTestPassed = false;    ///< every self-test check fired
    ChainContract contract;         ///< the request's contract

    /** Expected chains that are complete. */
    int completedCount() const;

    /** Expected chains not complete but refused by name. */
    int refusedCount() const;

    /** Expected chains neither complete nor refused. */
    int unexplainedCount() const;

    /** Expected chains with a disagreeing pair, refused or not. */
    int disagreementCount() const;

    /** Chains nobody expected. */
    int undeclaredCount() const;

    /** True only when the self test ran and passed, nothing was dropped, the contract
        expects something, every expected chain is complete or refused, and at least one
        is complete. */
    bool productPathProven (const ChainRules& rules = ChainRules::product()) const;

    /** Six rows: the five chip pairs, then PRODUCER -> BOX. */
    std::vector<HopCoverageRow> hopCoverage() const;

    /** The reasons that deny proof, in the report's order. The blocker of an unexplained
        chain goes on over further lines, one indented line per pair that did not agree. */
    std::vector<std::string> blockers() const;
};

} // namespace tonvo::evidence
