/*
 * Feeds the chain check seeded data with known answers and files each outcome as fired or failed.
 * runChainSelfTest goes from small to large: single hops on hand-built chains, then the proof
 * verdict on hand-built reports, then whole record lists through checkChains, and at the end the
 * comparison of two passes by classifyPassPair. The given rules reach each hop check, chain check
 * and proof verdict, so a changed rule shows up as a failed check. Most blocks break one thing in
 * otherwise good data, so that the refusal can be put down to that one thing.
 */
#include "evidence/chain/ChainSelfTest.h"

#include "evidence/chain/ChainAgreement.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tonvo::evidence
{

using platform::ChainTraceRecord;
using platform::TraceHop;

namespace
{
    // The seeds share this generation, source and metric. A check of how one of them is matched
    // changes just that field, such as generation 6 or source "chip:9" further down.
    constexpr std::int32_t seededGeneration = 7;
    constexpr const char* seededSource = "chip:4";
    constexpr const char* seededMetric = "integrated_lufs";

    TracedChain seededChain()
    {
        return TracedChain::makeExpected (seededSource, seededMetric, "LUFS");
    }

    /** A report whose self test ran and passed and nothing was dropped. */
    ChainAgreementReport seededReport()
    {
        ChainAgreementReport report;
        report.generation = seededGeneration;
        report.selfTestRan = true;
        report.selfTestPassed = true;
        report.contract.generation = seededGeneration;
        return report;
    }

    /** Adds the results of every pair of the chain's path, as checkChains would. */
    void checkEveryPair (TracedChain& chain, const ChainRules& rules)
    {
        for (const auto& pair : hopPairsFor (chain.source))
            chain.results.push_back (ChainAgreement::checkHop (chain, pair, rules));
    }

    /** Stages 1..5 at 1.0 and a payload printed as the formatter prints it. */
    TracedChain provableChain (const ChainRules& rules)
    {
        auto chain = seededChain();

        // The payload is not set in this loop because a bare value is not enough there: the
        // SERIALIZED rule refuses a payload that did not report its decimals, so it goes through
        // setPayloadText.
        for (int hop = 1; hop <= 5; ++hop)
            chain.setHopValue ((TraceHop) hop, 1.0);

        chain.setPayloadText (1.0, formatCanonical (1.0, 1));
        checkEveryPair (chain, rules);
        return chain;
    }

    // Runs records through the real checkChains, then sets the self-test flags and the dropped
    // count by hand. Without that the proof would be blocked for reasons that have nothing to do
    // with the records under test.
    ChainAgreementReport checkedRecords (const std::vector<ChainTraceRecord>& records, const ChainContract& contract,
                                         const std::vector<ChainRefusal>& refusals, const ChainRules& rules)
    {
        ChainAgreementReport report;
        ChainAgreement::checkChains (report, records, seededGeneration, contract, refusals, rules);
        report.selfTestRan = true;
        report.selfTestPassed = true;
        report.dropped = 0;
        return report;
    }

    // Fills `expected` directly. declareSource would expect every traced metric of the source, and
    // those without seeded records would then count as unexplained.
    ChainContract contractExpecting (std::initializer_list<const char*> metrics)
    {
        ChainContract contract;
        contract.generation = seededGeneration;

        for (const char* metric : metrics)
            contract.expected.push_back ({ seededSource, metric });

        return contract;
    }

    // Both texts must stand in the same blocker line, with `after` found at or behind the metric,
    // so two unrelated lines cannot satisfy the check together.
    bool blockerNames (const ChainAgreementReport& report, std::string_view metric, std::string_view after)
    {
        for (const auto& line : report.blockers())
            if (const auto at = line.find (metric); at != std::string::npos && line.find (after, at) != std::string::npos)
                return true;

        return false;
    }

    // A missing payload or box leaves 0.0 as its value, so the observed flag must be read before
    // the number. The producer is marked observed in each summary built here.
    PassSummary pass (double producer, std::optional<double> payload, std::optional<double> box, bool identical = false)
    {
        PassSummary summary;
        summary.producerObserved = true;
        summary.producer = producer;
        summary.payloadObserved = payload.has_value();
        summary.payload = payload.value_or (0.0);
        summary.boxObserved = box.has_value();
        summary.box = box.value_or (0.0);
        summary.identicalContent = identical;
        return summary;
    }
}

//==============================================================================
PassPairClass classifyPassPair (const PassSummary& a, const PassSummary& b)
{
    // Without a producer value on both sides there is no telling whether a later difference arose
    // in the measurement or on the way, so this rule comes before the others.
    if (! a.producerObserved || ! b.producerObserved)
        return PassPairClass::INSUFFICIENT;

    // The producers are compared exactly, with no tolerance. Both passes must be flagged as
    // identical content before a difference is put down to the measurement; one flag alone gives
    // CAPTURE_CONTENT_SENSITIVITY.
    if (! (a.producer == b.producer)) // a NaN counts as different
        return a.identicalContent && b.identicalContent ? PassPairClass::MEASUREMENT_VARIABILITY
                                                        : PassPairClass::CAPTURE_CONTENT_SENSITIVITY;

    // The producers are equal from here on. Payloads are printed values, so they may differ by
    // what one decimal permits, 0.05: -14.5 against -14.46 passes on to the next rule, -14.5
    // against -8.9 does not. Equal boxes then narrow the class down; a missing box counts as not
    // equal.
    if (a.payloadObserved && b.payloadObserved && std::abs (a.payload - b.payload) > permittedSerializationDelta (1))
        return a.boxObserved && b.boxObserved && a.box == b.box ? PassPairClass::CONSUMER_NOT_PLUMBED
                                                                : PassPairClass::PLUMBING_OR_CONSUMER_DEFECT;

    // Reached when the payloads agree within that delta or one of them was not traced, which
    // leaves the box as the last value that can differ.
    if (! a.boxObserved || ! b.boxObserved)
        return PassPairClass::INSUFFICIENT;

    if (! (a.box == b.box))
        return PassPairClass::PLUMBING_OR_CONSUMER_DEFECT;

    // Nothing differs between the passes, so there is nothing to classify.
    return PassPairClass::INSUFFICIENT;
}

// `passed` starts out true and is only ever cleared here, so one failed check fails the whole run
// whatever follows.
void ChainSelfTest::check (ChainSelfTestResult& result, const std::string& description, bool fired)
{
    if (fired)
    {
        result.fired.push_back (description);
    }
    else
    {
        result.failed.push_back (description);
        result.passed = false;
    }
}

void ChainSelfTest::addRecord (std::vector<ChainTraceRecord>& records, TraceHop hop, const char* metric, double value)
{
    ChainTraceRecord record;
    record.generation = (std::uint32_t) seededGeneration;
    record.stamp = 1;
    record.hop = (std::uint8_t) hop;
    record.setSource (seededSource);
    // A null metric is stored as an empty name, so a null pointer never reaches setMetric.
    record.setMetric (metric != nullptr ? metric : "");
    record.setUnit ("LUFS");
    record.value = value;

    // A payload needs its printed text and its decimals as well as the value, or the SERIALIZED
    // rule would refuse the record.
    if (hop == TraceHop::PAYLOAD)
    {
        record.setText (formatCanonical (value, 1));
        record.decimals = 1;
    }

    records.push_back (record);
}

HopResult ChainSelfTest::checkHop (const TracedChain& chain, int pairIndex, const ChainRules& rules)
{
    const auto pairs = hopPairsFor (seededSource);
    // An index outside the range takes the nearest pair: -1 gives the first, 99 the last. The
    // pairs are those of the seeded source, whatever source the chain carries, and there must be
    // at least one.
    return ChainAgreement::checkHop (chain, pairs[(std::size_t) std::clamp (pairIndex, 0, (int) pairs.size() - 1)], rules);
}

//==============================================================================
ChainSelfTestResult runChainSelfTest (const ChainRules& rules)
{
    ChainSelfTestResult result;
    const auto check = [&result] (const char* description, bool fired) { ChainSelfTest::check (result, description, fired); };
    const auto agreementOf = [&rules] (const TracedChain& chain, int pair) { return ChainSelfTest::checkHop (chain, pair, rules).agreement; };

    {
        auto chain = seededChain();
        chain.setHopValue (TraceHop::PRODUCER, -14.5);
        // Off by 0.000001, which any rounding tolerance would let through; an EXACT hop must not.
        chain.setHopValue (TraceHop::PUBLISH, -14.500001);
        check ("EXACT hop refuses a near-equal value", agreementOf (chain, 0) == HopAgreement::DISAGREES);

        // The same chain with the value put right, which shows that the rule does not simply
        // refuse everything.
        chain.setHopValue (TraceHop::PUBLISH, -14.5);
        check ("EXACT hop accepts an identical value", agreementOf (chain, 0) == HopAgreement::AGREES);
    }
    {
        auto chain = seededChain();
        chain.setHopValue (TraceHop::PRODUCER, -14.5);
        check ("a hop with one end missing is NOT_OBSERVED", agreementOf (chain, 0) == HopAgreement::NOT_OBSERVED);
    }
    {
        auto chain = seededChain();
        chain.setHopValue (TraceHop::EVIDENCE, -14.5);
        // The text is 1.1 away from the value, where one decimal permits 0.05.
        chain.setPayloadText (-14.5, "-13.4");
        check ("SERIALIZED refuses a value outside the derived precision", agreementOf (chain, 4) == HopAgreement::DISAGREES);
    }
    {
        auto chain = seededChain();
        chain.setHopValue (TraceHop::EVIDENCE, -14.53);
        // Printed at one decimal the value is -14.5, which is 0.03 away and so within the
        // permitted 0.05.
        chain.setPayloadText (-14.53, formatCanonical (-14.53, 1));
        check ("SERIALIZED accepts correct rounding at the metric's own decimals", agreementOf (chain, 4) == HopAgreement::AGREES);
    }
    {
        auto chain = seededChain();
        chain.setHopValue (TraceHop::EVIDENCE, -14.5);
        // The number is exactly right, so only the comparison of the text can refuse it. That is
        // why textMatches is checked along with the verdict.
        chain.setPayloadText (-14.5, "-14.5000");
        const auto checked = ChainSelfTest::checkHop (chain, 4, rules);
        check ("SERIALIZED refuses text this formatter would not have printed",
               checked.agreement == HopAgreement::DISAGREES && ! checked.textMatches);
    }
    {
        auto chain = seededChain();
        chain.setHopValue (TraceHop::EVIDENCE, -14.5);
        chain.setHopValue (TraceHop::PAYLOAD, -14.5); // observed, but no text and decimals -1
        check ("SERIALIZED refuses a payload that did not report its decimals", agreementOf (chain, 4) == HopAgreement::DISAGREES);
    }

    check ("permitted delta at 0 decimals is 0.5", permittedSerializationDelta (0) == 0.5);
    // 0.05 and 0.005 have no exact binary form, so these two are compared with a tiny tolerance,
    // while 0.5 above is exact.
    check ("permitted delta at 1 decimal is 0.05", std::abs (permittedSerializationDelta (1) - 0.05) <= 1e-15);
    check ("permitted delta at 2 decimals is 0.005", std::abs (permittedSerializationDelta (2) - 0.005) <= 1e-15);

    {
        auto chain = seededChain();
        chain.setHopValue (TraceHop::PRODUCER, -14.5);
        chain.setHopValue (TraceHop::PUBLISH, -14.5);
        // Two stages are set, so the first pair agrees and the pairs after it have no values to
        // compare.
        checkEveryPair (chain, rules);

        auto report = seededReport();
        report.contract.expected.push_back ({ seededSource, seededMetric });
        report.chains.push_back (chain);
        check ("an incomplete chain cannot claim product-path proof", ! report.productPathProven (rules));
    }
    {
        // One report is used three times: it is proven as built, then blocked by a dropped record,
        // then blocked by an empty expectation.
        auto report = seededReport();
        report.contract.expected.push_back ({ seededSource, seededMetric });
        report.chains.push_back (provableChain (rules));
        check ("a fully observed, agreeing, DECLARED chain IS provable", report.productPathProven (rules));

        report.dropped = 1;
        check ("a dropped trace record blocks product-path proof", ! report.productPathProven (rules));

        // Reset first, so that the empty expectation is the only thing left that can block the
        // proof.
        report.dropped = 0;
        report.contract.expected.clear();
        check ("and an UNDECLARED expectation blocks it too -- a gate told to look for nothing cannot prove anything",
               ! report.productPathProven (rules));
    }
    {
        auto report = seededReport();
        report.contract.expected.push_back ({ seededSource, seededMetric });
        report.chains.push_back (provableChain (rules));
        // The chain and the contract stay provable, so the refusal can come only from these flags.
        report.selfTestRan = false;
        report.selfTestPassed = false;
        check ("an unrun self test blocks product-path proof", ! report.productPathProven (rules));
    }

    std::vector<ChainTraceRecord> completed;

    // One record for each of the six hops. The blocks below reuse this list unchanged and vary the
    // contract and the refusals around it.
    for (int hop = 1; hop <= 6; ++hop)
        ChainSelfTest::addRecord (completed, (TraceHop) hop, seededMetric, -14.5);

    {
        const auto report = checkedRecords (completed, contractExpecting ({ seededMetric }), {}, rules);
        check ("the declared chain that completed IS proven", report.productPathProven (rules));
    }

    // Expects a second metric for which `completed` holds no record, so the next three blocks
    // differ only in the refusals they pass.
    const auto withAttack = contractExpecting ({ seededMetric, "attack_time_ms" });
    {
        // Two chains are expected and one completed, which leaves one unexplained. The absence
        // must show in the verdict, in the count and in the text of a blocker.
        const auto report = checkedRecords (completed, withAttack, {}, rules);
        check ("an expected chain that never appeared FAILS the gate", ! report.productPathProven (rules));
        check ("and is counted as unexplained, not as out of scope", report.unexplainedCount() == 1);
        check ("and the report names it as an unexplained disappearance", blockerNames (report, "attack_time_ms", "no refusal names it"));
    }
    {
        // Source and metric both match the absent chain, so it moves from unexplained to refused:
        // the counts go from 0 refused and 1 unexplained to 1 and 0.
        const std::vector<ChainRefusal> refusals {
            { seededSource, "attack_time_ms", "the core did not assert ValidAttack for this capture -- no attack measurement exists" }
        };
        const auto report = checkedRecords (completed, withAttack, refusals, rules);
        check ("the same absence, refused BY NAME, does not fail the gate", report.productPathProven (rules));
        check ("and is counted as refused rather than unexplained", report.refusedCount() == 1 && report.unexplainedCount() == 0);
    }
    {
        // The metric matches but the source does not, which shows that a refusal is matched on
        // both.
        const std::vector<ChainRefusal> refusals { { "chip:9", "attack_time_ms", "different source" } };
        const auto report = checkedRecords (completed, withAttack, refusals, rules);
        check ("a refusal naming a DIFFERENT source does not excuse it", ! report.productPathProven (rules));
    }

    const auto withTruePeak = contractExpecting ({ seededMetric, "true_peak_db" });
    {
        std::vector<ChainTraceRecord> stopped;

        // The records end at the third hop, so the chain appears in the report but never gets as
        // far as a payload.
        for (int hop = 1; hop <= 3; ++hop)
        {
            ChainTraceRecord record;
            record.generation = (std::uint32_t) seededGeneration;
            record.hop = (std::uint8_t) hop;
            record.setSource (seededSource);
            record.setMetric ("true_peak_db");
            record.value = -1.0;
            stopped.push_back (record);
        }

        const auto report = checkedRecords (stopped, withTruePeak, {}, rules);
        check ("a chain that reached TRANSPORT_READ and stopped still fails", ! report.productPathProven (rules));
        // Two, because integrated_lufs is expected but has no records here, and true_peak_db began
        // but stopped on the way.
        check ("and counts as unexplained", report.unexplainedCount() == 2);
    }
    {
        std::vector<ChainTraceRecord> mixed;
        ChainSelfTest::addRecord (mixed, TraceHop::PRODUCER, seededMetric, -14.5);
        ChainSelfTest::addRecord (mixed, TraceHop::PUBLISH, seededMetric, -14.5);
        // Moves only the PUBLISH record to generation 6. The PRODUCER record stays at 7 and so
        // still belongs to the chain.
        mixed.back().generation = (std::uint32_t) seededGeneration - 1;

        const auto report = checkedRecords (mixed, withTruePeak, {}, rules);
        // The emptiness test must come first, since front() on an empty list is undefined.
        check ("a record from another capture generation is discarded",
               ! report.chains.empty() && ! report.chains.front().hop (TraceHop::PUBLISH).observed);
    }

    // The payloads are 2.5 apart and the boxes differ as well; equal boxes would give
    // CONSUMER_NOT_PLUMBED.
    check ("producer identical + payload differs = PLUMBING_OR_CONSUMER_DEFECT",
           classifyPassPair (pass (-14.5, -14.5, 1.0), pass (-14.5, -12.0, 2.0)) == PassPairClass::PLUMBING_OR_CONSUMER_DEFECT);
    // The producer rule decides before the payloads are looked at, although these differ by 0.3
    // too.
    check ("producer differs on identical content = MEASUREMENT_VARIABILITY",
           classifyPassPair (pass (-14.5, -14.5, -14.5, true), pass (-14.2, -14.2, -14.2, true)) == PassPairClass::MEASUREMENT_VARIABILITY);
    check ("box agrees + payload differs = CONSUMER_NOT_PLUMBED",
           classifyPassPair (pass (-14.5, -14.5, -14.5), pass (-14.5, -8.9, -14.5)) == PassPairClass::CONSUMER_NOT_PLUMBED);

    // pass() marks the producer as observed, so the flag is cleared by hand. All values are equal,
    // but the first rule answers before any of them is compared.
    auto withoutProducer = pass (-14.5, -14.5, -14.5);
    withoutProducer.producerObserved = false;
    check ("no producer on both passes = INSUFFICIENT",
           classifyPassPair (pass (-14.5, -14.5, -14.5), withoutProducer) == PassPairClass::INSUFFICIENT);

    return result;
}

} // namespace tonvo::evidence
