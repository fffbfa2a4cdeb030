/*
 * Holds the two paths a chain can take and derives the verdicts of a finished report from them.
 * The source key selects the path, and the number of pairs on it decides how many results a chain
 * needs to be complete. The counts, the proof and the blockers all build on isComplete together
 * with the expected and refused flags, so a change there shifts them together. Nothing is cached:
 * each query walks the chains again, and it is meaningful only once the results have been filled
 * in.
 */
#include "evidence/chain/ChainAgreementReport.h"

#include "evidence/chain/ChainTexts.h"

#include <algorithm>

namespace tonvo::evidence
{

using platform::TraceHop;

namespace
{
    // Each pair starts at the stage where the one before it ended, and only the last compares
    // text. hopCoverage takes its first rows from this table, so a new pair here also adds a row
    // there.
    constexpr HopPair chipPairs[] = {
        { TraceHop::PRODUCER,       TraceHop::PUBLISH,        HopCheck::EXACT },
        { TraceHop::PUBLISH,        TraceHop::TRANSPORT_READ, HopCheck::EXACT },
        { TraceHop::TRANSPORT_READ, TraceHop::BOX,            HopCheck::EXACT },
        { TraceHop::BOX,            TraceHop::EVIDENCE,       HopCheck::EXACT },
        { TraceHop::EVIDENCE,       TraceHop::PAYLOAD,        HopCheck::SERIALIZED }
    };

    // This path goes from PRODUCER straight to BOX. Its last two pairs equal those of the chip
    // path, which lets both kinds of chain share coverage rows.
    constexpr HopPair masterPairs[] = {
        { TraceHop::PRODUCER, TraceHop::BOX,      HopCheck::EXACT },
        { TraceHop::BOX,      TraceHop::EVIDENCE, HopCheck::EXACT },
        { TraceHop::EVIDENCE, TraceHop::PAYLOAD,  HopCheck::SERIALIZED }
    };

    template <typename Predicate>
    int countChains (const std::vector<TracedChain>& chains, Predicate predicate)
    {
        return (int) std::count_if (chains.begin(), chains.end(), predicate);
    }
}

const char* hopAgreementName (int agreement) noexcept
{
    switch (agreement)
    {
        case 1: return "AGREES";
        case 2: return "DISAGREES";
        default: return "NOT_OBSERVED";
    }
}

std::span<const HopPair> hopPairsFor (std::string_view source) noexcept
{
    // Only the beginning is compared, so "master2" takes this path too. Any other source, even an
    // empty one, takes the chip path.
    if (source.starts_with ("master"))
        return masterPairs;

    return chipPairs;
}

std::string chainKeyOf (std::string_view source, std::string_view metric)
{
    std::string key (source);
    // The separator keeps different pairs apart: without it "ab" with "c" and "a" with "bc" would
    // share one key. This holds as long as neither part contains the character itself.
    key += '\x1F';
    key += metric;
    return key;
}

//==============================================================================
TracedChain TracedChain::makeExpected (std::string source, std::string metric, std::string unit)
{
    TracedChain chain;
    chain.generation = 7;
    chain.stamp = 99;
    chain.source = std::move (source);
    chain.metric = std::move (metric);
    chain.unit = std::move (unit);
    chain.expected = true;
    return chain;
}

// Text, decimals and sequence stay as they were. For PAYLOAD this is not enough to agree, since
// decimals at -1 counts as missing output; setPayloadText fills in the rest.
void TracedChain::setHopValue (TraceHop stage, double value)
{
    auto& observation = hop (stage);
    observation.observed = true;
    observation.value = value;
}

void TracedChain::setPayloadText (double value, std::string text)
{
    auto& payload = hop (TraceHop::PAYLOAD);
    payload.observed = true;
    payload.value = value;
    payload.text = std::move (text);
    payload.decimals = 1;
}

bool TracedChain::isMaster() const noexcept
{
    return std::string_view (source).starts_with ("master");
}

int TracedChain::stageCount() const noexcept
{
    // A path of n pairs joins n + 1 stages: 5 pairs give 6 stages and 3 pairs give 4.
    return (int) hopPairsFor (source).size() + 1;
}

bool TracedChain::isComplete() const
{
    // A chain that was never checked has no results, and all_of is true for an empty range, so
    // without this test it would count as complete.
    if (results.size() != hopPairsFor (source).size())
        return false;

    return std::all_of (results.begin(), results.end(), [this] (const HopResult& result)
    {
        return result.agreement == HopAgreement::AGREES && hop (result.from).observed && hop (result.to).observed;
    });
}

// A pair that was not observed is no disagreement, so a chain can be incomplete and still give
// false here.
bool TracedChain::hasDisagreement() const
{
    return std::any_of (results.begin(), results.end(), [] (const HopResult& result)
    {
        return result.agreement == HopAgreement::DISAGREES;
    });
}

int TracedChain::observedHopCount() const
{
    // Starts at slot 1 because slot 0 belongs to no stage.
    return (int) std::count_if (hops.begin() + 1, hops.end(), [] (const HopObservation& h) { return h.observed; });
}

//==============================================================================
int ChainAgreementReport::completedCount() const
{
    return countChains (chains, [] (const TracedChain& c) { return c.expected && c.isComplete(); });
}

// Completeness takes precedence: a chain that is refused and yet complete counts as completed.
// Together with completedCount and unexplainedCount this splits the expected chains without
// overlap.
int ChainAgreementReport::refusedCount() const
{
    return countChains (chains, [] (const TracedChain& c) { return c.expected && ! c.isComplete() && c.refused; });
}

int ChainAgreementReport::unexplainedCount() const
{
    return countChains (chains, [] (const TracedChain& c) { return c.expected && ! c.isComplete() && ! c.refused; });
}

// Cuts across the other counts, so a chain counted here is also counted as refused or unexplained.
int ChainAgreementReport::disagreementCount() const
{
    return countChains (chains, [] (const TracedChain& c) { return c.expected && c.hasDisagreement(); });
}

int ChainAgreementReport::undeclaredCount() const
{
    return countChains (chains, [] (const TracedChain& c) { return ! c.expected; });
}

bool ChainAgreementReport::productPathProven (const ChainRules& rules) const
{
    if (! selfTestRan || ! selfTestPassed || dropped != 0)
        return false;

    // A contract that expects nothing was told to look for nothing: whatever it then
    // observed, it cannot prove that the request carried what it had to.
    if (contract.expected.empty() && ! rules.emptyContractCanProve)
        return false;

    // With 3 expected chains, 2 complete and 1 refused, this gives proof. With all 3 refused
    // nothing is unexplained either, but no value was seen to arrive, so the second condition
    // denies it.
    return unexplainedCount() == 0 && completedCount() > 0;
}

std::vector<HopCoverageRow> ChainAgreementReport::hopCoverage() const
{
    std::vector<HopCoverageRow> rows;

    for (const auto& pair : chipPairs)
        rows.push_back ({ pair.from, pair.to });

    // The one master pair that the chip table lacks. One complete chip chain and one complete
    // master chain give agreement counts of 1, 1, 1, 2, 2 and 1 down the rows.
    rows.push_back ({ TraceHop::PRODUCER, TraceHop::BOX });

    for (auto& row : rows)
    {
        for (const auto& chain : chains)
        {
            if (! chain.expected || chain.refused)
                continue;

            const auto result = std::find_if (chain.results.begin(), chain.results.end(), [&row] (const HopResult& r)
            {
                return r.from == row.from && r.to == row.to;
            });

            // The pair is not on this chain's path, so it is left out of the row instead of being
            // counted as not observed.
            if (result == chain.results.end())
                continue;

            switch (result->agreement)
            {
                case HopAgreement::AGREES:    ++row.agrees; break;
                case HopAgreement::DISAGREES: ++row.disagrees; break;
                default:                      ++row.notObserved; break;
            }
        }
    }

    return rows;
}

std::vector<std::string> ChainAgreementReport::blockers() const
{
    using tonvo::evidence::ChainTexts;
    std::vector<std::string> lines;

    // A self test that did not run is reported as such, whatever selfTestPassed holds, so at most
    // one of the two lines appears.
    if (selfTestRan && ! selfTestPassed)
        lines.emplace_back (ChainTexts::selfTestFailed);
    else if (! selfTestRan)
        lines.emplace_back (ChainTexts::selfTestNotRun);

    if (dropped > 0)
        lines.push_back (ChainTexts::droppedRecords (dropped));

    if (chains.empty())
        lines.emplace_back (ChainTexts::noChains);

    if (contract.expected.empty())
        lines.emplace_back (ChainTexts::noExpectation);

    for (const auto& chain : chains)
    {
        // Skips exactly the chains that unexplainedCount leaves out, so the number of blockers
        // added here equals that count.
        if (! chain.expected || chain.isComplete() || chain.refused)
            continue;

        // One blocker per chain; the pairs that did not agree follow it on lines of their
        // own, indented under its text.
        auto blocker = ChainTexts::unexplainedChain (chain.source, chain.metric);

        for (const auto& result : chain.results)
        {
            // Pairs that were not observed are listed along with those that disagree, since either
            // kind keeps the chain from being complete.
            if (result.agreement != HopAgreement::AGREES)
            {
                // The line feed is part of the same string, so one entry of the returned list may
                // print as several lines.
                blocker += '\n';
                blocker += ChainTexts::unexplainedPair (chain.source, chain.metric, result.explanation);
            }
        }

        lines.push_back (std::move (blocker));
    }

    return lines;
}

} // namespace tonvo::evidence
