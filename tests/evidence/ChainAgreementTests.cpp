/*
 * Checks that one measured number stays the same number on its way from the producer to the
 * printed payload, and that a report claims proof only when it may. The helpers build chains,
 * records and contracts by hand. The first tests feed a single hop pair to checkHop; the next
 * group passes whole record lists to checkChains, which selects a record per stage and judges the
 * pairs. The last two push records through a real trace ring and call evaluate, which drains the
 * ring, joins the Reader's records and runs the self test.
 */
#include "evidence/chain/ChainAgreement.h"
#include "platform/trace/ChainReaderFormat.h"
#include "platform/trace/TraceRing.h"

#include "tests/evidence/ChainTraceTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using tonvo::evidence::ChainAgreement;
using tonvo::evidence::ChainAgreementReport;
using tonvo::evidence::ChainContract;
using tonvo::evidence::chainKeyOf;
using tonvo::evidence::ChainRefusal;
using tonvo::evidence::ExpectedChain;
using tonvo::evidence::formatCanonical;
using tonvo::evidence::HopAgreement;
using tonvo::evidence::hopAgreementName;
using tonvo::evidence::HopCheck;
using tonvo::evidence::HopPair;
using tonvo::evidence::hopPairsFor;
using tonvo::evidence::HopResult;
using tonvo::evidence::permittedSerializationDelta;
using tonvo::evidence::TracedChain;

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::parseChainReaderTsv;
using tonvo::platform::TraceHop;

namespace
{
    // Kept signed because contracts and checkChains use it so; records and the ring's filter take
    // it cast to unsigned.
    constexpr std::int32_t generation = 7;

    // Starts with no stage observed, so a test sets just the ends it needs, and an end left out
    // gives NOT_OBSERVED.
    TracedChain chipChain() { return TracedChain::makeExpected ("chip:4", "integrated_lufs", "LUFS"); }

    // Returns a reference into the path that hopPairsFor hands out, so that path must live in
    // storage that outlasts the call; were hopPairsFor to return a vector by value, the reference
    // would dangle. For a chip, index 0 is PRODUCER -> PUBLISH, 1 is PUBLISH -> TRANSPORT_READ and
    // 4 is EVIDENCE -> PAYLOAD. The index is not checked.
    const HopPair& chipPair (int index) { return hopPairsFor ("chip:4")[(std::size_t) index]; }

    // Gives both ends the same evidence value, so the verdict depends on the text and the decimal
    // count alone. setPayloadText takes no decimals, hence the separate write to the hop.
    HopResult payloadCheck (double evidence, const std::string& text, int decimals = 1)
    {
        auto chain = chipChain();
        chain.setHopValue (TraceHop::EVIDENCE, evidence);
        chain.setPayloadText (evidence, text);
        chain.hop (TraceHop::PAYLOAD).decimals = decimals;
        return ChainAgreement::checkHop (chain, chipPair (4));
    }

    /** A record of chip 4's loudness chain at the check's generation. */
    ChainTraceRecord record (TraceHop hop, double value, std::uint32_t sequence = 0, const char* source = "chip:4",
                             const char* metric = "integrated_lufs")
    {
        // traceRecord takes its arguments in another order than this helper. A sequence of 0
        // stands for a stage traced without a publication identity, which matters as soon as the
        // transport read carries a sequence of its own.
        return tonvo::test::traceRecord ((std::uint32_t) generation, value, hop, source, metric, sequence);
    }

    ChainTraceRecord payloadRecord (double value, const char* text, int decimals, const char* source = "chip:4")
    {
        // Sequence 0 is enough here: the pairing tests below match PRODUCER and PUBLISH to a
        // publication, not the payload.
        auto r = record (TraceHop::PAYLOAD, value, 0, source);
        r.setText (text);
        r.decimals = decimals;
        return r;
    }

    /** Every stage of a chip chain at one value, the payload printed at 1 decimal. */
    std::vector<ChainTraceRecord> completeChipChain (double value, const char* text)
    {
        std::vector<ChainTraceRecord> records;

        // Stages 1 to 5 are PRODUCER to EVIDENCE, and the payload follows separately because it
        // needs text and decimals. Element i therefore holds stage i + 1, which a later test
        // relies on when it alters records[1] to hit PUBLISH. Keep that order.
        for (int hop = 1; hop <= 5; ++hop)
            records.push_back (record ((TraceHop) hop, value));

        records.push_back (payloadRecord (value, text, 1));
        return records;
    }

    // Fills the expected list directly instead of calling declareSource, so a test can ask for a
    // single chain without also expecting the other seven traced metrics of its source.
    ChainContract expecting (std::vector<ExpectedChain> chains)
    {
        ChainContract contract;
        contract.generation = generation;
        contract.expected = std::move (chains);
        return contract;
    }

    ChainAgreementReport check (const std::vector<ChainTraceRecord>& records, const ChainContract& contract,
                                const std::vector<ChainRefusal>& refusals = {})
    {
        ChainAgreementReport report;
        ChainAgreement::checkChains (report, records, generation, contract, refusals);
        // checkChains is called here without evaluate, so the self test outcome is filled in by
        // hand. Left unset, productPathProven would be false in every test using this helper and
        // the positive cases could not pass.
        report.selfTestRan = true;
        report.selfTestPassed = true;
        return report;
    }

    // Matches the default source and metric of record(), so records built with the defaults land
    // in this expected chain.
    const ExpectedChain chip4Loudness { "chip:4", "integrated_lufs" };
}

//==============================================================================
TEST (ChainContract, ExpectsTheEightTracedMetricsOfEachDeclaredSourceOnce)
{
    ChainContract contract;
    // An empty source is ignored by both calls: it adds neither expected pairs nor a declared
    // source.
    contract.expectTracedMetrics ("");
    contract.declareSource ("");
    EXPECT_TRUE (contract.expected.empty());
    EXPECT_TRUE (contract.declaredSources.empty());

    contract.declareSource ("chip:3");
    contract.declareSource ("chip:3");
    contract.declareSource ("master");
    // Two sources times eight metrics; the repeated chip:3 adds nothing. Indices 0 to 7 belong to
    // chip:3 and 8 to 15 to master, so entry 8 is the first of the second source.
    ASSERT_EQ (contract.expected.size(), 16u);
    EXPECT_EQ (contract.declaredSources, (std::vector<std::string> { "chip:3", "master" }));
    EXPECT_EQ (contract.expected[0].source, "chip:3");
    EXPECT_EQ (contract.expected[0].metric, "integrated_lufs");
    EXPECT_EQ (contract.expected[7].metric, "stereo_correlation");
    EXPECT_EQ (contract.expected[8].source, "master");

    // Expecting again adds the pairs again but declares the source only once.
    contract.expectTracedMetrics ("master");
    // 16 + 8 = 24. The repeated pairs do not double the chains in a report, because checkChains
    // folds equal expectations into one, as the ordering test below shows.
    EXPECT_EQ (contract.expected.size(), 24u);
    EXPECT_EQ (contract.declaredSources.size(), 2u);
}

TEST (HopPaths, ChipChainsPassSixStagesAndMasterChainsFour)
{
    const auto chip = hopPairsFor ("chip:12");
    // Five pairs join six stages: a path has one pair fewer than it has stages.
    ASSERT_EQ (chip.size(), 5u);
    EXPECT_EQ (chip[0].from, TraceHop::PRODUCER);
    EXPECT_EQ (chip[0].to, TraceHop::PUBLISH);
    EXPECT_EQ (chip[4].check, HopCheck::SERIALIZED);

    // The master path is chosen by prefix, so any text after "master" still selects it.
    for (const char* source : { "master", "master:bus", "masterX" })
    {
        const auto master = hopPairsFor (source);
        ASSERT_EQ (master.size(), 3u) << source;
        EXPECT_EQ (master[0].from, TraceHop::PRODUCER);
        EXPECT_EQ (master[0].to, TraceHop::BOX);
        EXPECT_EQ (master[2].check, HopCheck::SERIALIZED);
    }

    // The prefix is case sensitive: a capital M falls through to the chip path with its five
    // pairs.
    EXPECT_EQ (hopPairsFor ("Master").size(), 5u);
    // The key joins source and metric with the control character 0x1F. A hex escape in a literal
    // swallows every hex digit after it, and this one ends properly because 'l' is not such a
    // digit. With a metric like "attack_time_ms" the 'a' would be absorbed, and the literal would
    // have to be split.
    EXPECT_EQ (chainKeyOf ("chip:4", "lra"), std::string ("chip:4\x1Flra"));
    EXPECT_STREQ (hopAgreementName (HopAgreement::DISAGREES), "DISAGREES");
    // 7 is no agreement value, and a number outside the known ones reads as NOT_OBSERVED rather
    // than as a pass.
    EXPECT_STREQ (hopAgreementName (7), "NOT_OBSERVED");
}

TEST (ChainAgreementNumbers, CanonicalTextAndPermittedDelta)
{
    EXPECT_EQ (formatCanonical (-14.53, 1), "-14.5");
    // Decimals are clamped at both ends: -3 acts as 0 and gives "-15", while 20 acts as 12 and
    // cuts the text after twelve places.
    EXPECT_EQ (formatCanonical (-14.53, -3), "-15");
    EXPECT_EQ (formatCanonical (0.123456789012345678, 20), "0.123456789012");
    // The permitted delta is half a unit in the last printed place, 0.5 x 10^-decimals: 0.5 for 0
    // decimals, 0.005 for 2. A negative count is not clamped as in formatCanonical but allows no
    // difference at all.
    EXPECT_EQ (permittedSerializationDelta (0), 0.5);
    EXPECT_NEAR (permittedSerializationDelta (2), 0.005, 1e-15);
    EXPECT_EQ (permittedSerializationDelta (-1), 0.0);
}

//==============================================================================
TEST (ChainCheckHop, ExactPairsAcceptOnlyTheSameNumber)
{
    auto chain = chipChain();
    chain.setHopValue (TraceHop::PRODUCER, -14.5);
    // One millionth away, far below what the payload would show at 1 decimal, yet an EXACT pair
    // has no tolerance.
    chain.setHopValue (TraceHop::PUBLISH, -14.500001);

    auto result = ChainAgreement::checkHop (chain, chipPair (0));
    EXPECT_EQ (result.agreement, HopAgreement::DISAGREES);
    EXPECT_EQ (result.fromValue, -14.5);
    EXPECT_EQ (result.toValue, -14.500001);
    // The delta is the to value minus the from value, so its sign tells the direction of the
    // change. The message prints 17 significant digits, which is why -14.500001 appears there as
    // -14.500000999999999.
    EXPECT_EQ (result.delta, -14.500001 - -14.5);
    EXPECT_EQ (result.permittedDelta, 0.0);
    EXPECT_EQ (result.explanation,
               "PRODUCER -> PUBLISH: EXACT hop is not exact-value equal (-14.5 vs -14.500000999999999, delta "
               "-9.9999999925159955e-07 LUFS). A lossless binary transport that changes a number is recalculation or "
               "alternate source selection, not formatting.");

    chain.setHopValue (TraceHop::PUBLISH, -14.5);
    result = ChainAgreement::checkHop (chain, chipPair (0));
    EXPECT_EQ (result.agreement, HopAgreement::AGREES);
    EXPECT_EQ (result.explanation, "");

    // The two zeros differ in their sign bit but compare equal, so the check must compare values
    // and not bytes.
    chain.setHopValue (TraceHop::PRODUCER, 0.0);
    chain.setHopValue (TraceHop::PUBLISH, -0.0);
    EXPECT_EQ (ChainAgreement::checkHop (chain, chipPair (0)).agreement, HopAgreement::AGREES);

    // NaN is unequal even to itself, so a chain that carries NaN at both ends disagrees instead of
    // passing. The cleared unit shows up as "-" in the message.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    chain.setHopValue (TraceHop::PRODUCER, nan);
    chain.setHopValue (TraceHop::PUBLISH, nan);
    chain.unit.clear();
    result = ChainAgreement::checkHop (chain, chipPair (0));
    EXPECT_EQ (result.agreement, HopAgreement::DISAGREES);
    EXPECT_NE (result.explanation.find ("(nan vs nan, delta nan -)"), std::string::npos) << result.explanation;
}

TEST (ChainCheckHop, APayloadMustBeTheCanonicalRoundingOfTheEvidence)
{
    auto result = payloadCheck (-14.53, "-14.5");
    EXPECT_EQ (result.agreement, HopAgreement::AGREES);
    EXPECT_EQ (result.canonicalText, "-14.5");
    EXPECT_TRUE (result.textMatches);
    EXPECT_EQ (result.decimals, 1);
    EXPECT_EQ (result.permittedDelta, permittedSerializationDelta (1));

    // "-14.5000" reads back as -14.5, only 0.03 from the evidence and inside the permitted 0.05.
    // The text comparison alone catches it, and the message has to say so instead of blaming
    // precision.
    result = payloadCheck (-14.53, "-14.5000");
    EXPECT_EQ (result.agreement, HopAgreement::DISAGREES);
    EXPECT_FALSE (result.textMatches);
    EXPECT_EQ (result.explanation,
               "PAYLOAD: the payload printed \"-14.5000\" but formatting the canonical value at the same 1 decimals "
               "produces \"-14.5\". The value parsed back within the permitted precision, so this is not measurement "
               "loss -- it is a SECOND SOURCE reaching the payload, which is alternate source selection.");

    // Here the number itself is wrong: -13.4 is 1.13 away from -14.53, against a permitted 0.05.
    result = payloadCheck (-14.53, "-13.4");
    EXPECT_EQ (result.agreement, HopAgreement::DISAGREES);
    EXPECT_EQ (result.explanation,
               "EVIDENCE -> PAYLOAD: parsed-back value -13.4 differs from the canonical -14.529999999999999 by "
               "1.129999999999999, outside the permitted serialization precision 0.050000000000000003 (= 0.5 x 10^-1 "
               "derived from this metric's own format call site). That is a value outside the permitted precision, "
               "which the contract classifies as chain disagreement -- not formatting.");

    // Decimals of -1 mean that no formatter output was recorded. Correct text does not help, since
    // without the count neither the permitted delta nor the canonical text can be derived.
    result = payloadCheck (-14.53, "-14.5", -1);
    EXPECT_EQ (result.agreement, HopAgreement::DISAGREES);
    EXPECT_EQ (result.explanation,
               "PAYLOAD: a SERIALIZED hop recorded no formatter output. The permitted delta is derived from the "
               "metric's own decimal count, so a hop that does not report its decimals cannot be checked at all -- and "
               "an unchecked hop is not a passing hop.");

    // Exact ties print correctly rounded (half to even) and read back a hair beyond half
    // a unit in binary: still the canonical rounding.
    EXPECT_EQ (payloadCheck (-9.25, "-9.2").agreement, HopAgreement::AGREES);
    EXPECT_EQ (payloadCheck (-14.75, "-14.8").agreement, HopAgreement::AGREES);
    EXPECT_EQ (payloadCheck (1234.125, "1234.12", 2).agreement, HopAgreement::AGREES);
    // -9.3 lies just as far from -9.25 as the accepted -9.2, so distance cannot tell the two apart
    // and the printed text decides. The -9.4 below is 0.15 away and fails on distance.
    EXPECT_EQ (payloadCheck (-9.25, "-9.3").agreement, HopAgreement::DISAGREES);  // not what the formatter prints
    EXPECT_NE (payloadCheck (-9.25, "-9.4").explanation.find ("outside the permitted"), std::string::npos);

    result = payloadCheck (-14.53, "abc");
    EXPECT_EQ (result.agreement, HopAgreement::DISAGREES);
    EXPECT_EQ (result.explanation, "PAYLOAD: serialized text \"abc\" does not parse back to a number in the canonical unit.");
}

TEST (ChainCheckHop, PayloadTextIsReadBackInPlainDecimalNotationOnly)
{
    struct Case
    {
        const char* text;
        // Says whether the text is read as a number, not whether the hop agrees: every row ends in
        // DISAGREES, since none of them is spelled exactly "-14.5".
        bool parses;
    };

    // strtod on its own would accept "nan", "inf" and "0x1p3", so those rows hold the parser to
    // plain decimal notation.
    const Case cases[] = {
        { "-14.5 \t", true },   // trailing spaces and tabs are allowed (the text then differs: DISAGREES)
        { " \n-14.5", true },   // leading white space is skipped
        { "-1.45e1", true },
        { "-14.5e", false },    // a bare exponent mark is not part of the number, so junk follows it
        { "-14.5x", false },
        { "-14.5\n", false },   // only spaces and tabs may follow
        { "nan", false },
        { "inf", false },
        { "0x1p3", false },
        { ".", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        const auto result = payloadCheck (-14.5, c.text);
        // The verdict is DISAGREES in all rows, so the explanation is what tells a parse failure
        // from a number that was read but printed differently.
        const bool unparsable = result.explanation.find ("does not parse back") != std::string::npos;
        const bool noOutput = result.explanation.find ("no formatter output") != std::string::npos;

        EXPECT_EQ (result.agreement, HopAgreement::DISAGREES) << c.text;

        // Empty text counts as missing formatter output and not as unparsable, so it needs its own
        // check; the general one would take it for a text that parsed.
        if (std::string (c.text).empty())
            EXPECT_TRUE (noOutput);
        else
            EXPECT_EQ (! unparsable, c.parses) << c.text << ": " << result.explanation;
    }

    // A leading plus sign is read as part of the number, so this fails on its value, 29 away from
    // the evidence, and not on its syntax.
    EXPECT_NE (payloadCheck (-14.5, "+14.5").explanation.find ("parsed-back value 14.5 differs"), std::string::npos);
    EXPECT_EQ (payloadCheck (145.0, "1.45e2", 0).agreement, HopAgreement::DISAGREES); // parses, but "145" was printed
}

TEST (ChainCheckHop, AMissingStageIsNotObservedAndSaysWhich)
{
    auto chain = chipChain();
    auto result = ChainAgreement::checkHop (chain, chipPair (1));
    EXPECT_EQ (result.agreement, HopAgreement::NOT_OBSERVED);
    EXPECT_EQ (result.explanation,
               "PUBLISH -> TRANSPORT_READ: UNPROVEN -- neither hop was observed on the real product path");

    // With one end set, the message names only the other one.
    chain.setHopValue (TraceHop::PUBLISH, -14.5);
    result = ChainAgreement::checkHop (chain, chipPair (1));
    EXPECT_EQ (result.explanation,
               "PUBLISH -> TRANSPORT_READ: UNPROVEN -- TRANSPORT_READ was not observed on the real product path");
    EXPECT_EQ (result.fromValue, 0.0); // values stay 0 until both ends are observed

    // PUBLISH is now the to end and observed, so the missing stage named is the from end.
    result = ChainAgreement::checkHop (chain, chipPair (0));
    EXPECT_EQ (result.explanation, "PRODUCER -> PUBLISH: UNPROVEN -- PRODUCER was not observed on the real product path");
}

//==============================================================================
TEST (ChainCheckChains, SixAgreeingStagesOfADeclaredChainAreProven)
{
    const auto report = check (completeChipChain (-14.5, "-14.5"), expecting ({ chip4Loudness }));

    ASSERT_EQ (report.chains.size(), 1u);
    const auto& chain = report.chains[0];
    EXPECT_TRUE (chain.expected);
    EXPECT_EQ (chain.unit, "LUFS");   // taken from the first record
    // Comes from the records; a chain that no record reached keeps 0, as the ordering test shows.
    EXPECT_EQ (chain.stamp, 1u);
    EXPECT_EQ (chain.generation, generation);
    ASSERT_EQ (chain.results.size(), 5u);
    EXPECT_TRUE (chain.isComplete());
    EXPECT_EQ (chain.observedHopCount(), 6);
    EXPECT_EQ (report.completedCount(), 1);
    EXPECT_TRUE (report.productPathProven());

    // Each of the conditions alone denies the proof.
    auto dropped = report;
    // productPathProven works from the report's current fields when called, so changing one field
    // of a copy is enough to test that condition.
    dropped.dropped = 1;
    EXPECT_FALSE (dropped.productPathProven());

    auto unrun = report;
    unrun.selfTestRan = false;
    EXPECT_FALSE (unrun.productPathProven());

    auto failed = report;
    failed.selfTestPassed = false;
    EXPECT_FALSE (failed.productPathProven());
}

TEST (ChainCheckChains, AContractWithNoExpectationNeverProvesAnything)
{
    // With nothing expected, "every expected chain is complete" would hold trivially. The proof
    // must be denied all the same, however good the chain that arrived.
    const auto report = check (completeChipChain (-14.5, "-14.5"), expecting ({}));
    ASSERT_EQ (report.chains.size(), 1u);
    EXPECT_TRUE (report.chains[0].isComplete());
    EXPECT_EQ (report.undeclaredCount(), 1);
    EXPECT_FALSE (report.productPathProven());
}

TEST (ChainCheckChains, RecordsOfOtherGenerationsOrStagesAreDiscarded)
{
    auto records = completeChipChain (-14.5, "-14.5");
    records[1].generation = generation + 1; // PUBLISH of the next capture
    // Neither NONE nor the 7 below is one of the stages 1 to 6. Both use the metric lra so that a
    // record wrongly kept would show up as a second chain.
    records.push_back (record (TraceHop::NONE, 1.0, 0, "chip:4", "lra"));
    auto seven = record (TraceHop::PUBLISH, 1.0, 0, "chip:4", "lra");
    // Written to the raw field, as the enum has no stage of that number.
    seven.hop = 7;
    records.push_back (seven);

    const auto report = check (records, expecting ({ chip4Loudness }));
    ASSERT_EQ (report.chains.size(), 1u);
    EXPECT_FALSE (report.chains[0].hop (TraceHop::PUBLISH).observed);
    EXPECT_FALSE (report.chains[0].isComplete());
    // The chain was expected and lost its PUBLISH stage without a refusal, so it counts as
    // unexplained.
    EXPECT_EQ (report.unexplainedCount(), 1);
}

TEST (ChainCheckChains, TheFirstRecordOfAStageWins)
{
    auto records = completeChipChain (-14.5, "-14.5");
    // Were the last record to win, BOX would hold -99 and the pairs on both sides of it would
    // disagree.
    records.push_back (record (TraceHop::BOX, -99.0));
    const auto report = check (records, expecting ({ chip4Loudness }));
    EXPECT_EQ (report.chains[0].hop (TraceHop::BOX).value, -14.5);
    EXPECT_TRUE (report.chains[0].isComplete());
}

TEST (ChainCheckChains, ReaderStagesArePairedWithThePublicationTheTransportRead)
{
    // PRODUCER and PUBLISH of publications 10, 12 and 14; the transport read 12.
    std::vector<ChainTraceRecord> records;

    for (std::uint32_t sequence : { 10u, 12u, 14u })
    {
        // The value follows from the sequence: 10, 12 and 14 give -10, -8 and -6. Choosing the
        // first record, or the latest, would set -10 or -6 against the -8 that was read and report
        // a false disagreement.
        records.push_back (record (TraceHop::PRODUCER, -20.0 + sequence, sequence));
        records.push_back (record (TraceHop::PUBLISH, -20.0 + sequence, sequence));
    }

    records.push_back (record (TraceHop::TRANSPORT_READ, -8.0, 12));

    const auto report = check (records, expecting ({ chip4Loudness }));
    const auto& chain = report.chains[0];
    EXPECT_EQ (chain.hop (TraceHop::PUBLISH).value, -8.0);
    EXPECT_EQ (chain.hop (TraceHop::PUBLISH).sequence, 12u);
    // Counts all PUBLISH records of the chain, not just the one whose sequence matched.
    EXPECT_EQ (chain.hop (TraceHop::PUBLISH).candidates, 3);
    EXPECT_EQ (chain.results[0].agreement, HopAgreement::AGREES);
    EXPECT_EQ (chain.results[1].agreement, HopAgreement::AGREES);
}

TEST (ChainCheckChains, APublicationTheReaderNeverTracedIsNotObservedNotADisagreement)
{
    // The read saw publication 12, but only 10 and 14 were traced. Their values differ slightly
    // from -14.45, so pairing with the nearest one would look like a change in transport.
    std::vector<ChainTraceRecord> records {
        record (TraceHop::PUBLISH, -14.5, 10),
        record (TraceHop::PUBLISH, -14.4, 14),
        record (TraceHop::TRANSPORT_READ, -14.45, 12)
    };

    const auto report = check (records, expecting ({ chip4Loudness }));
    const auto& chain = report.chains[0];
    const auto& publish = chain.hop (TraceHop::PUBLISH);
    EXPECT_FALSE (publish.observed);
    EXPECT_TRUE (publish.sequenceUnmatched);
    EXPECT_EQ (publish.candidates, 2);
    // Holds the sequence that was looked for, not one that was found; the message quotes it.
    EXPECT_EQ (publish.sequence, 12u);

    EXPECT_EQ (chain.results[1].agreement, HopAgreement::NOT_OBSERVED);
    EXPECT_EQ (chain.results[1].explanation,
               "PUBLISH -> TRANSPORT_READ: UNPROVEN -- 2 publication(s) of this metric were traced, none carrying "
               "sequence 12, which is the publication the read observed. The observer did not sample the publication "
               "that was read. This is NOT chain disagreement: comparing a different publication would measure "
               "elapsed time and blame the transport for it.");
    EXPECT_EQ (report.disagreementCount(), 0);

    // PRODUCER -> PUBLISH: only the to end is flagged; PRODUCER was never traced at all.
    EXPECT_NE (chain.results[0].explanation.find ("none carrying sequence 12"), std::string::npos);
}

TEST (ChainCheckChains, AStageTracedWithoutAPublicationIdentityCannotBePaired)
{
    // All three values are equal, and still no agreement may be reported: without a sequence
    // nothing shows that they belong to the same publication.
    std::vector<ChainTraceRecord> records {
        record (TraceHop::PRODUCER, -14.5, 0),
        record (TraceHop::PUBLISH, -14.5, 0),
        record (TraceHop::TRANSPORT_READ, -14.5, 12)
    };

    const auto report = check (records, expecting ({ chip4Loudness }));
    const auto& chain = report.chains[0];
    // Unlike the unmatched case above, the stage stays observed here, so observed alone does not
    // mean that a pair can be compared.
    EXPECT_TRUE (chain.hop (TraceHop::PUBLISH).observed);
    EXPECT_TRUE (chain.hop (TraceHop::PUBLISH).observedWithoutSequence);
    EXPECT_EQ (chain.hop (TraceHop::PUBLISH).sequence, 12u);

    EXPECT_EQ (chain.results[1].agreement, HopAgreement::NOT_OBSERVED);
    EXPECT_EQ (chain.results[1].explanation,
               "PUBLISH -> TRANSPORT_READ: UNPROVEN -- the read carried publication sequence 12, but PUBLISH was "
               "observed WITHOUT a publication identity. That hop is not stamped with snapshotSeq, so it cannot be "
               "paired to the publication that was read. This is a gap in the instrumentation, not a defect in the "
               "product, and it is reported rather than papered over with whichever record arrived first.");

    // Both ends flagged: the from end is named.
    EXPECT_NE (chain.results[0].explanation.find ("but PRODUCER was observed WITHOUT"), std::string::npos);
}

TEST (ChainCheckChains, OnlyARefusalNamingTheSameChainExcusesIt)
{
    const auto records = completeChipChain (-14.5, "-14.5");
    // No record carries attack_time_ms, so the second expected chain stays empty until a refusal
    // explains it.
    const auto contract = expecting ({ chip4Loudness, { "chip:4", "attack_time_ms" } });

    auto report = check (records, contract);
    EXPECT_EQ (report.unexplainedCount(), 1);
    EXPECT_FALSE (report.productPathProven());

    report = check (records, contract, { { "chip:4", "attack_time_ms", "first" }, { "chip:4", "attack_time_ms", "no attack" } });
    EXPECT_EQ (report.refusedCount(), 1);
    EXPECT_EQ (report.unexplainedCount(), 0);
    EXPECT_EQ (report.chains[1].refusalReason, "no attack"); // a later refusal replaces the reason
    // A refused chain counts as accounted for, and the complete loudness chain supplies the proof.
    EXPECT_TRUE (report.productPathProven());

    report = check (records, contract, { { "chip:9", "attack_time_ms", "different source" } });
    EXPECT_EQ (report.unexplainedCount(), 1);
    EXPECT_FALSE (report.productPathProven());

    // A refusal of a chain nobody expected changes nothing, even when that chain arrives.
    auto extra = records;
    // A single PRODUCER record makes an incomplete chain for chip:5. Nobody expected it, so it is
    // neither marked refused nor able to deny the proof.
    extra.push_back (record (TraceHop::PRODUCER, 3.0, 0, "chip:5", "lra"));
    report = check (extra, expecting ({ chip4Loudness }), { { "chip:5", "lra", "not asked" } });
    ASSERT_EQ (report.chains.size(), 2u);
    EXPECT_FALSE (report.chains[1].refused);
    EXPECT_TRUE (report.productPathProven());
}

TEST (ChainCheckChains, ExpectedChainsComeFirstInContractOrderThenTheRestAsTheyArrived)
{
    std::vector<ChainTraceRecord> records {
        record (TraceHop::BOX, 1.0, 0, "chip:9", "lra"),
        record (TraceHop::BOX, 2.0, 0, "chip:4", "true_peak_db"),
        record (TraceHop::BOX, 3.0, 0, "chip:2", "lra"),
    };
    records[0].setUnit ("LU");

    // The first and third expectations are the same pair and make one chain, so the report holds
    // two expected chains followed by two undeclared ones.
    const auto report = check (records, expecting ({ { "chip:4", "integrated_lufs" }, { "chip:4", "true_peak_db" },
                                                     { "chip:4", "integrated_lufs" } }));
    ASSERT_EQ (report.chains.size(), 4u);
    EXPECT_EQ (report.chains[0].metric, "integrated_lufs");
    EXPECT_EQ (report.chains[0].unit, "");       // no record: the unit stays empty
    EXPECT_EQ (report.chains[0].stamp, 0u);
    EXPECT_EQ (report.chains[1].metric, "true_peak_db");
    EXPECT_EQ (report.chains[1].unit, "LUFS");
    EXPECT_EQ (report.chains[2].source, "chip:9");
    EXPECT_EQ (report.chains[2].unit, "LU");
    EXPECT_FALSE (report.chains[2].expected);
    EXPECT_EQ (report.chains[3].source, "chip:2");
    EXPECT_EQ (report.undeclaredCount(), 2);
}

TEST (ChainCheckChains, MasterChainsFollowTheShorterPath)
{
    std::vector<ChainTraceRecord> records;

    // A master path has no PUBLISH or TRANSPORT_READ stage; leaving them out must not make the
    // chain incomplete.
    for (const auto hop : { TraceHop::PRODUCER, TraceHop::BOX, TraceHop::EVIDENCE })
        records.push_back (record (hop, -9.25, 0, "master"));

    records.push_back (payloadRecord (-9.25, "-9.3", 1, "master")); // %.1f of -9.25 is "-9.2"

    auto report = check (records, expecting ({ { "master", "integrated_lufs" } }));
    ASSERT_EQ (report.chains[0].results.size(), 3u);
    EXPECT_EQ (report.chains[0].stageCount(), 4);
    EXPECT_EQ (report.chains[0].results[2].agreement, HopAgreement::DISAGREES);
    EXPECT_FALSE (report.chains[0].results[2].textMatches);
    EXPECT_EQ (report.disagreementCount(), 1);

    // The payload was pushed last, so back() is the record to correct; the three stages before it
    // stay as they are.
    records.back().setText ("-9.2");
    report = check (records, expecting ({ { "master", "integrated_lufs" } }));
    EXPECT_TRUE (report.chains[0].isComplete());
    EXPECT_TRUE (report.productPathProven());

    const auto rows = report.hopCoverage();
    // Coverage has one row for each distinct pair: the five chip pairs, then PRODUCER -> BOX,
    // which only the master path uses. BOX -> EVIDENCE and EVIDENCE -> PAYLOAD occur in both paths
    // and share rows 3 and 4.
    ASSERT_EQ (rows.size(), 6u);
    EXPECT_EQ (rows[3].agrees, 1); // BOX -> EVIDENCE
    EXPECT_EQ (rows[4].agrees, 1); // EVIDENCE -> PAYLOAD
    EXPECT_EQ (rows[5].from, TraceHop::PRODUCER);
    EXPECT_EQ (rows[5].to, TraceHop::BOX);
    EXPECT_EQ (rows[5].agrees, 1);
    // Pairs outside the master path get no count at all, not even as not observed.
    EXPECT_EQ (rows[0].agrees + rows[0].disagrees + rows[0].notObserved, 0);
}

//==============================================================================
TEST (ChainEvaluate, JoinsTheRingWithTheReaderFileAndRunsTheSelfTest)
{
    auto ring = tonvo::test::makeTraceRing();
    // Set before anything is logged, because the filter acts when a record comes in.
    ring->setGenerationFilter (true, (std::uint32_t) generation);

    // The main plug-in's own stages.
    const auto logMainStages = [&ring]
    {
        // Of the four main stages only the transport read carries a publication sequence; 12 is
        // what the Reader's records are paired with.
        ring->logMetric (TraceHop::TRANSPORT_READ, generation, 31, "chip:4", "integrated_lufs", "LUFS", -14.5, 12);
        ring->logMetric (TraceHop::BOX, generation, 31, "chip:4", "integrated_lufs", "LUFS", -14.5, 0);
        ring->logMetric (TraceHop::EVIDENCE, generation, 31, "chip:4", "integrated_lufs", "LUFS", -14.5, 0);
        ring->logPayload (generation, 31, "chip:4", "integrated_lufs", "LUFS", -14.5, "-14.5", 1);
    };

    logMainStages();
    ring->logMetric (TraceHop::BOX, generation - 1, 30, "chip:4", "integrated_lufs", "LUFS", -1.0, 0); // filtered out

    // The Reader's stages, through the Reader's own line writer and the file parser.
    std::string file = std::string (tonvo::platform::chainReaderHeaderLine) + "\n";

    for (std::uint32_t sequence : { 10u, 12u })
    {
        for (const auto hop : { TraceHop::PRODUCER, TraceHop::PUBLISH })
        {
            // Publication 10 comes first in the file with a different value, so the loudness chain
            // is complete only if pairing picks 12 over the first record. The value also has to
            // survive the trip through text unchanged, as these pairs are EXACT.
            const auto value = sequence == 12 ? -14.5 : -15.0;
            tonvo::platform::appendChainReaderLine (file, record (hop, value, sequence));
        }
    }

    // Starts at -1 so that the 0 asserted below must have been written by the parser.
    std::int32_t malformed = -1;
    const auto readerRecords = parseChainReaderTsv (file, &malformed);
    ASSERT_EQ (malformed, 0);

    ChainContract contract;
    contract.generation = generation;
    contract.declareSource ("chip:4");

    const auto report = ChainAgreement::evaluate (*ring, generation, readerRecords, contract, {});
    EXPECT_TRUE (report.selfTestRan);
    EXPECT_TRUE (report.selfTestPassed);
    // The record of the previous generation was filtered, which does not count as a drop; a drop
    // would deny the proof.
    EXPECT_EQ (report.dropped, 0u);
    EXPECT_EQ (ring->countReady(), 0u); // drained

    ASSERT_EQ (report.chains.size(), 8u);
    // integrated_lufs is the first of the eight metrics that declareSource expects, so the
    // loudness chain is at index 0.
    EXPECT_TRUE (report.chains[0].isComplete());
    EXPECT_EQ (report.completedCount(), 1);
    EXPECT_EQ (report.unexplainedCount(), 7); // the other traced metrics of chip 4 never arrived
    EXPECT_FALSE (report.productPathProven());

    // Refusing the seven by name leaves the loudness chain to prove the request.
    std::vector<ChainRefusal> refusals;

    // Starts at 1 to leave the loudness chain unrefused.
    for (std::size_t i = 1; i < contract.expected.size(); ++i)
        refusals.push_back ({ "chip:4", contract.expected[i].metric, "not measured" });

    logMainStages(); // the first evaluation drained the ring

    const auto refused = ChainAgreement::evaluate (*ring, generation, readerRecords, contract, refusals);
    EXPECT_EQ (refused.refusedCount(), 7);
    EXPECT_TRUE (refused.productPathProven());
}

TEST (ChainEvaluate, ReportsTheRingsDropsAndDrainsTheModuleRing)
{
    auto& ring = tonvo::test::sandboxedTraceRing();
    // The ring has to be enabled and filtered before the first push, since evaluate reads only
    // what was stored by then.
    ring.setEnabled (true);
    ring.setGenerationFilter (true, (std::uint32_t) generation);
    tonvo::test::TraceRingTestAccess::setState (ring, 0, 1); // a slot busy when the first record comes
    // The failed push is what raises the ring's drop count to 1. The pushes after it succeed, so
    // one busy slot does not block the ring.
    EXPECT_FALSE (ring.push (record (TraceHop::BOX, -14.5)));

    for (const auto& r : completeChipChain (-14.5, "-14.5"))
        ASSERT_TRUE (ring.push (r));

    // The slot is marked free again before evaluate drains the ring, undoing the state forced
    // above.
    tonvo::test::TraceRingTestAccess::setState (ring, 0, 0);
    // This overload takes no ring and drains the module's own, here the sandboxed one, as the
    // empty ring at the end confirms.
    const auto report = ChainAgreement::evaluate (generation, {}, expecting ({ chip4Loudness }), {});
    EXPECT_EQ (report.dropped, 1u);
    EXPECT_TRUE (report.chains[0].isComplete());
    // All six stages arrived and agree, yet one lost record is enough to deny the proof: nobody
    // can tell what it would have shown.
    EXPECT_FALSE (report.productPathProven());
    EXPECT_EQ (ring.countReady(), 0u);
}
