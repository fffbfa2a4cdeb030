/*
 * Runs the chain self test with its default rules and with rules broken on purpose, then drives
 * its building blocks and the pass-pair classifier by hand. A ChainRules value goes into
 * runChainSelfTest, which files check descriptions under fired or failed, and the tests compare
 * those lists with one fixed list of texts. Breaking a single rule has to move a single
 * description, which ties that check to the rule it guards. The classifier test bypasses the self
 * test and builds PassSummary pairs directly.
 */
#include "evidence/chain/ChainSelfTest.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using tonvo::evidence::ChainRules;
using tonvo::evidence::ChainSelfTest;
using tonvo::evidence::ChainSelfTestResult;
using tonvo::evidence::classifyPassPair;
using tonvo::evidence::HopAgreement;
using tonvo::evidence::PassPairClass;
using tonvo::evidence::PassSummary;
using tonvo::evidence::runChainSelfTest;
using tonvo::evidence::TracedChain;

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::TraceHop;

namespace
{
    // These texts must match the self test's own descriptions letter for letter and in running
    // order, because the first test compares the whole vector. Later tests pick entries by index,
    // check n being allChecks[n - 1], so inserting one shifts those lookups. The permitted deltas
    // are half a unit of the last printed decimal: 0.5 at 0 decimals, 0.05 at 1, 0.005 at 2.
    const std::vector<std::string> allChecks {
        "EXACT hop refuses a near-equal value",
        "EXACT hop accepts an identical value",
        "a hop with one end missing is NOT_OBSERVED",
        "SERIALIZED refuses a value outside the derived precision",
        "SERIALIZED accepts correct rounding at the metric's own decimals",
        "SERIALIZED refuses text this formatter would not have printed",
        "SERIALIZED refuses a payload that did not report its decimals",
        "permitted delta at 0 decimals is 0.5",
        "permitted delta at 1 decimal is 0.05",
        "permitted delta at 2 decimals is 0.005",
        "an incomplete chain cannot claim product-path proof",
        "a fully observed, agreeing, DECLARED chain IS provable",
        "a dropped trace record blocks product-path proof",
        "and an UNDECLARED expectation blocks it too -- a gate told to look for nothing cannot prove anything",
        "an unrun self test blocks product-path proof",
        "the declared chain that completed IS proven",
        "an expected chain that never appeared FAILS the gate",
        "and is counted as unexplained, not as out of scope",
        "and the report names it as an unexplained disappearance",
        "the same absence, refused BY NAME, does not fail the gate",
        "and is counted as refused rather than unexplained",
        "a refusal naming a DIFFERENT source does not excuse it",
        "a chain that reached TRANSPORT_READ and stopped still fails",
        "and counts as unexplained",
        "a record from another capture generation is discarded",
        "producer identical + payload differs = PLUMBING_OR_CONSUMER_DEFECT",
        "producer differs on identical content = MEASUREMENT_VARIABILITY",
        "box agrees + payload differs = CONSUMER_NOT_PLUMBED",
        "no producer on both passes = INSUFFICIENT",
    };

    // An empty optional clears the observed flag and stores 0.0, so a missing value and a measured
    // zero differ in the flag alone: pass ({}, 1.0, 1.0) holds producer 0.0 with producerObserved
    // false.
    PassSummary pass (std::optional<double> producer, std::optional<double> payload, std::optional<double> box,
                      bool identical = false)
    {
        PassSummary summary;
        summary.producerObserved = producer.has_value();
        summary.producer = producer.value_or (0.0);
        summary.payloadObserved = payload.has_value();
        summary.payload = payload.value_or (0.0);
        summary.boxObserved = box.has_value();
        summary.box = box.value_or (0.0);
        summary.identicalContent = identical;
        return summary;
    }
}

//==============================================================================
TEST (ChainSelfTest, EveryOneOfTheTwentyNineChecksFiresOnTheRealRules)
{
    const auto result = runChainSelfTest();
    EXPECT_TRUE (result.passed);
    // The streamed front() is evaluated just when the expectation fails, and then the list has at
    // least one entry; a passing run does not touch the empty vector.
    EXPECT_TRUE (result.failed.empty()) << result.failed.front();
    // Comparing the full list also catches a check that was skipped, renamed or run out of order,
    // which passed alone would not reveal.
    EXPECT_EQ (result.fired, allChecks);
}

TEST (ChainSelfTest, ATolerantExactComparisonIsCaughtByCheckOne)
{
    ChainRules broken;
    // With this tolerance an EXACT hop takes a near-equal value for the same one, which is what
    // the first check exists to refuse.
    broken.exactTolerance = 1e-5;

    const auto result = runChainSelfTest (broken);
    EXPECT_FALSE (result.passed);
    EXPECT_EQ (result.failed, std::vector<std::string> { allChecks[0] });
    // The other 28 checks still fire, so a failed check does not end the run.
    EXPECT_EQ (result.fired.size(), allChecks.size() - 1);
}

TEST (ChainSelfTest, ProvingOnAnEmptyContractIsCaughtByCheckFourteen)
{
    ChainRules broken;
    broken.emptyContractCanProve = true;

    const auto result = runChainSelfTest (broken);
    EXPECT_FALSE (result.passed);
    // Index 13 is the fourteenth entry, the one about an undeclared expectation.
    EXPECT_EQ (result.failed, std::vector<std::string> { allChecks[13] });
}

TEST (ChainSelfTest, CheckFilesDescriptionsAndOnlyAFailureFailsTheRun)
{
    ChainSelfTestResult result;
    ChainSelfTest::check (result, "fires", true);
    EXPECT_TRUE (result.passed);
    ChainSelfTest::check (result, "does not fire", false);
    // A success after a failure must not turn passed back to true, though its description still
    // goes into fired.
    ChainSelfTest::check (result, "fires again", true);
    EXPECT_FALSE (result.passed);
    EXPECT_EQ (result.fired, (std::vector<std::string> { "fires", "fires again" }));
    EXPECT_EQ (result.failed, std::vector<std::string> { "does not fire" });
}

TEST (ChainSelfTest, SeededRecordsAndPairs)
{
    std::vector<ChainTraceRecord> records;
    // One metric is recorded at two hops to show what depends on the hop: the payload record
    // carries printed text and its decimal count, while the box record keeps an empty text and -1
    // for decimals.
    ChainSelfTest::addRecord (records, TraceHop::BOX, "integrated_lufs", -14.53);
    ChainSelfTest::addRecord (records, TraceHop::PAYLOAD, "integrated_lufs", -14.53);
    ASSERT_EQ (records.size(), 2u);

    EXPECT_EQ (records[0].generation, 7u);
    EXPECT_EQ (records[0].stamp, 1u);
    EXPECT_EQ (records[0].sourceText(), "chip:4");
    EXPECT_EQ (records[0].unitText(), "LUFS");
    EXPECT_EQ (records[0].sequence, 0u);
    EXPECT_EQ (records[0].printedText(), "");
    EXPECT_EQ (records[0].decimals, -1);
    // -14.53 at one decimal prints as -14.5, a difference of 0.03 and so within the 0.05 permitted
    // at that precision.
    EXPECT_EQ (records[1].printedText(), "-14.5");
    EXPECT_EQ (records[1].decimals, 1);

    auto chain = TracedChain::makeExpected ("chip:4", "integrated_lufs", "LUFS");
    EXPECT_EQ (chain.generation, 7);
    EXPECT_EQ (chain.stamp, 99u);
    EXPECT_TRUE (chain.expected);

    // Just the two ends of hop 4 are filled, so the check has to read exactly this pair to reach
    // AGREES; a hop with one end missing would come out as NOT_OBSERVED.
    chain.setHopValue (TraceHop::EVIDENCE, 2.0);
    chain.setPayloadText (2.0, "2.0");
    const auto result = ChainSelfTest::checkHop (chain, 4);
    EXPECT_EQ (result.from, TraceHop::EVIDENCE);
    EXPECT_EQ (result.to, TraceHop::PAYLOAD);
    EXPECT_EQ (result.agreement, HopAgreement::AGREES);
    EXPECT_EQ (ChainSelfTest::checkHop (chain, 0).from, TraceHop::PRODUCER);
}

//==============================================================================
TEST (ClassifyPassPair, FollowsItsSixRulesInOrder)
{
    // NaN compares unequal even to itself, so two NaN producers count as differing and the pair is
    // settled before payloads or boxes are looked at.
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* what;
        PassSummary a, b;
        PassPairClass expected;
    };

    // Order matters because a row can fit several rules: producers are judged first, so payload
    // and box count just when both producers are present and equal. The third row marks one side
    // alone as identical content, which is not enough for MEASUREMENT_VARIABILITY. Full agreement
    // ends in INSUFFICIENT, since there is no difference to explain.
    const Case cases[] = {
        { "no producer on one side",            pass ({}, 1.0, 1.0),            pass (1.0, 1.0, 1.0),            PassPairClass::INSUFFICIENT },
        { "producers differ, same content",     pass (1.0, 1.0, 1.0, true),     pass (1.5, 1.0, 1.0, true),      PassPairClass::MEASUREMENT_VARIABILITY },
        { "producers differ, other content",    pass (1.0, 1.0, 1.0, true),     pass (1.5, 1.0, 1.0, false),     PassPairClass::CAPTURE_CONTENT_SENSITIVITY },
        { "a NaN producer differs",             pass (nan, 1.0, 1.0, true),     pass (nan, 1.0, 1.0, true),      PassPairClass::MEASUREMENT_VARIABILITY },
        { "payloads differ, boxes equal",       pass (1.0, 1.0, 4.0),           pass (1.0, 1.2, 4.0),            PassPairClass::CONSUMER_NOT_PLUMBED },
        { "payloads differ, boxes differ",      pass (1.0, 1.0, 4.0),           pass (1.0, 1.2, 5.0),            PassPairClass::PLUMBING_OR_CONSUMER_DEFECT },
        { "payloads differ, one box",           pass (1.0, 1.0, 4.0),           pass (1.0, 1.2, {}),             PassPairClass::PLUMBING_OR_CONSUMER_DEFECT },
        { "payloads within 0.05, boxes differ", pass (1.0, 1.0, 4.0),           pass (1.0, 1.04, 5.0),           PassPairClass::PLUMBING_OR_CONSUMER_DEFECT },
        { "payload on one side, boxes differ",  pass (1.0, 1.0, 2.0),           pass (1.0, {}, 3.0),             PassPairClass::PLUMBING_OR_CONSUMER_DEFECT },
        { "payload on one side, one box",       pass (1.0, 1.0, 2.0),           pass (1.0, {}, {}),              PassPairClass::INSUFFICIENT },
        { "everything agrees",                  pass (1.0, 1.0, 2.0),           pass (1.0, 1.0, 2.0),            PassPairClass::INSUFFICIENT },
    };

    for (const auto& c : cases)
        EXPECT_EQ (classifyPassPair (c.a, c.b), c.expected) << c.what;
}
