/*
 * Holds the text of the chain agreement report to its exact wording and layout. Records and a
 * contract are made by hand, run through the chain check, and the resulting report is formatted
 * and compared, mostly as a whole. The self test is marked as passed by hand, so a test can start
 * from a provable report and change just the condition it is about. Neither the ring nor any file
 * is involved.
 */
#include "evidence/chain/ChainAgreement.h"

#include "tests/evidence/ChainTraceTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tonvo::evidence::ChainAgreement;
using tonvo::evidence::ChainAgreementReport;
using tonvo::evidence::ChainContract;
using tonvo::evidence::ChainRefusal;
using tonvo::evidence::ExpectedChain;
using tonvo::evidence::formatCanonical;

using tonvo::platform::ChainTraceRecord;
using tonvo::platform::TraceHop;

namespace
{
    // Given to the records, the contract and the check alike, and printed as the capture
    // generation in the expected texts.
    constexpr std::int32_t generation = 7;

    /** A record at the report's generation; a PAYLOAD record printed at 1 decimal. */
    ChainTraceRecord record (TraceHop hop, double value, const char* source = "chip:4", const char* metric = "integrated_lufs")
    {
        auto r = tonvo::test::traceRecord ((std::uint32_t) generation, value, hop, source, metric);

        if (hop == TraceHop::PAYLOAD)
        {
            // The text is made from the value, so -14.5 gives "-14.5" and the last hop agrees with
            // the ones before it. A test that changes a value later does not change this text.
            r.setText (formatCanonical (value, 1));
            r.decimals = 1;
        }

        return r;
    }

    // Casting 1 to 6 walks the hops from PRODUCER to PAYLOAD in order, so index i holds hop i + 1;
    // the disagreement test relies on this when it picks out BOX. All six carry -14.5, so each
    // neighbouring pair agrees.
    std::vector<ChainTraceRecord> completeChipChain()
    {
        std::vector<ChainTraceRecord> records;

        for (int hop = 1; hop <= 6; ++hop)
            records.push_back (record ((TraceHop) hop, -14.5));

        return records;
    }

    /** A checked report whose self test ran and passed, nothing dropped. */
    ChainAgreementReport report (const std::vector<ChainTraceRecord>& records, std::vector<ExpectedChain> expected,
                                 std::string route, const std::vector<ChainRefusal>& refusals = {})
    {
        ChainContract contract;
        contract.generation = generation;
        contract.expected = std::move (expected);
        contract.route = std::move (route);

        ChainAgreementReport result;
        // The check fills in the report it is handed and is called here without a self test, which
        // is why the two flags are set by hand afterwards.
        ChainAgreement::checkChains (result, records, generation, contract, refusals);
        // Left unset, these flags would add a blocker of their own and no report here could say
        // YES.
        result.selfTestRan = true;
        result.selfTestPassed = true;
        return result;
    }

    // Six hops make five neighbouring pairs, each agreeing once. PRODUCER -> BOX is the direct way
    // past PUBLISH and TRANSPORT_READ; this chain does not use it, so it counts nothing. Its
    // UNPROVEN mark does not keep the report from being proven.
    const std::string cleanCoverage =
        "HOP COVERAGE\n"
        "  PRODUCER -> PUBLISH  agrees 1, disagrees 0, not observed 0   [PROVEN]\n"
        "  PUBLISH -> TRANSPORT_READ  agrees 1, disagrees 0, not observed 0   [PROVEN]\n"
        "  TRANSPORT_READ -> BOX  agrees 1, disagrees 0, not observed 0   [PROVEN]\n"
        "  BOX -> EVIDENCE  agrees 1, disagrees 0, not observed 0   [PROVEN]\n"
        "  EVIDENCE -> PAYLOAD  agrees 1, disagrees 0, not observed 0   [PROVEN]\n"
        "  PRODUCER -> BOX  agrees 0, disagrees 0, not observed 0   [UNPROVEN]\n";
}

//==============================================================================
TEST (ChainReportText, TheCleanProvenCaseHasNeitherObservedNorBlockers)
{
    const auto text = ChainAgreement::formatReport (report (completeChipChain(), { { "chip:4", "integrated_lufs" } }, "stem"));

    // Comparing the whole text also shows what is absent: after the expected chain there is no
    // section for undeclared chains and none for blockers.
    EXPECT_EQ (text,
               "TONVO CHAIN AGREEMENT REPORT\n"
               "============================\n"
               "capture generation : 7\n"
               "route              : stem\n"
               "chains EXPECTED    : 1\n"
               "  completed        : 1\n"
               "  refused by name  : 0\n"
               "  UNEXPLAINED      : 0\n"
               "with disagreement  : 0\n"
               "observed, not expected : 0\n"
               "dropped records    : 0\n"
               "self test          : every check fired against its seeded violation\n"
               "\n"
               "PRODUCT PATH PROVEN : YES\n"
               "\n"
               + cleanCoverage +
               "\n"
               "EXPECTED CHAINS\n"
               "  chip:4 / integrated_lufs (LUFS)  6/6 hops  PROVEN\n");
}

TEST (ChainReportText, AnExpectedChainThatNeverArrivedIsNamedWithEveryPairItMissed)
{
    // No record at all and an empty route: the chain is known from the contract alone, and the
    // route prints as "(not declared)".
    const auto text = ChainAgreement::formatReport (report ({}, { { "chip:4", "attack_time_ms" } }, ""));

    // The contract names only source and metric, so without a record the unit's brackets stay
    // empty. The five neighbouring pairs each count one "not observed", while the direct PRODUCER
    // -> BOX pair is not held against the chain. The blocker heading says 1 although six lines
    // follow, because the indented pair lines are details of that one blocker.
    EXPECT_EQ (text,
               "TONVO CHAIN AGREEMENT REPORT\n"
               "============================\n"
               "capture generation : 7\n"
               "route              : (not declared)\n"
               "chains EXPECTED    : 1\n"
               "  completed        : 0\n"
               "  refused by name  : 0\n"
               "  UNEXPLAINED      : 1\n"
               "with disagreement  : 0\n"
               "observed, not expected : 0\n"
               "dropped records    : 0\n"
               "self test          : every check fired against its seeded violation\n"
               "\n"
               "PRODUCT PATH PROVEN : NO\n"
               "\n"
               "HOP COVERAGE\n"
               "  PRODUCER -> PUBLISH  agrees 0, disagrees 0, not observed 1   [UNPROVEN]\n"
               "  PUBLISH -> TRANSPORT_READ  agrees 0, disagrees 0, not observed 1   [UNPROVEN]\n"
               "  TRANSPORT_READ -> BOX  agrees 0, disagrees 0, not observed 1   [UNPROVEN]\n"
               "  BOX -> EVIDENCE  agrees 0, disagrees 0, not observed 1   [UNPROVEN]\n"
               "  EVIDENCE -> PAYLOAD  agrees 0, disagrees 0, not observed 1   [UNPROVEN]\n"
               "  PRODUCER -> BOX  agrees 0, disagrees 0, not observed 0   [UNPROVEN]\n"
               "\n"
               "EXPECTED CHAINS\n"
               "  chip:4 / attack_time_ms ()  0/6 hops  UNPROVEN\n"
               "      PRODUCER -> PUBLISH: NOT_OBSERVED\n"
               "      PUBLISH -> TRANSPORT_READ: NOT_OBSERVED\n"
               "      TRANSPORT_READ -> BOX: NOT_OBSERVED\n"
               "      BOX -> EVIDENCE: NOT_OBSERVED\n"
               "      EVIDENCE -> PAYLOAD: NOT_OBSERVED\n"
               "\n"
               "BLOCKERS (1)\n"
               "  - chip:4 / attack_time_ms: EXPECTED by the request contract, did not complete, and no refusal names it. "
               "A producer stopped reaching its consumer and nothing said so.\n"
               "    chip:4 / attack_time_ms: PRODUCER -> PUBLISH: UNPROVEN -- neither hop was observed on the real product path\n"
               "    chip:4 / attack_time_ms: PUBLISH -> TRANSPORT_READ: UNPROVEN -- neither hop was observed on the real product path\n"
               "    chip:4 / attack_time_ms: TRANSPORT_READ -> BOX: UNPROVEN -- neither hop was observed on the real product path\n"
               "    chip:4 / attack_time_ms: BOX -> EVIDENCE: UNPROVEN -- neither hop was observed on the real product path\n"
               "    chip:4 / attack_time_ms: EVIDENCE -> PAYLOAD: UNPROVEN -- neither hop was observed on the real product path\n");
}

TEST (ChainReportText, DroppedRecordsDenyProofAndSaySo)
{
    auto dropped = report (completeChipChain(), { { "chip:4", "integrated_lufs" } }, "stem");
    // Set after the check has run, so the chain itself stays PROVEN at 6/6 hops and only the
    // overall verdict changes.
    dropped.dropped = 2;

    // The difference from the clean case is the dropped count, the NO and the blocker. With
    // records lost, the absence of a disagreement no longer shows that there was none.
    EXPECT_EQ (ChainAgreement::formatReport (dropped),
               "TONVO CHAIN AGREEMENT REPORT\n"
               "============================\n"
               "capture generation : 7\n"
               "route              : stem\n"
               "chains EXPECTED    : 1\n"
               "  completed        : 1\n"
               "  refused by name  : 0\n"
               "  UNEXPLAINED      : 0\n"
               "with disagreement  : 0\n"
               "observed, not expected : 0\n"
               "dropped records    : 2\n"
               "self test          : every check fired against its seeded violation\n"
               "\n"
               "PRODUCT PATH PROVEN : NO\n"
               "\n"
               + cleanCoverage +
               "\n"
               "EXPECTED CHAINS\n"
               "  chip:4 / integrated_lufs (LUFS)  6/6 hops  PROVEN\n"
               "\n"
               "BLOCKERS (1)\n"
               "  - the trace ring dropped 2 record(s): this report is not a clean negative\n");
}

TEST (ChainReportText, ChainsNobodyExpectedAreInformationalAndAFailedSelfTestIsABlocker)
{
    // The two values are equal and would make an agreeing PRODUCER -> BOX pair, but the coverage
    // table counts expected chains only, so its rows all stay at 0.
    const std::vector<ChainTraceRecord> records { record (TraceHop::PRODUCER, 6.5, "master", "lra"),
                                                  record (TraceHop::BOX, 6.5, "master", "lra") };
    auto observed = report (records, {}, "mastering");
    // The self test still counts as run; only its result changes. That gives a different line and
    // a different blocker from a self test that never ran.
    observed.selfTestPassed = false;

    // The undeclared chain is listed with its 2 hops but is no blocker. The two blockers are the
    // failed self test and the empty contract: with nothing expected, there is nothing to prove.
    EXPECT_EQ (ChainAgreement::formatReport (observed),
               "TONVO CHAIN AGREEMENT REPORT\n"
               "============================\n"
               "capture generation : 7\n"
               "route              : mastering\n"
               "chains EXPECTED    : 0\n"
               "  completed        : 0\n"
               "  refused by name  : 0\n"
               "  UNEXPLAINED      : 0\n"
               "with disagreement  : 0\n"
               "observed, not expected : 1\n"
               "dropped records    : 0\n"
               "self test          : AT LEAST ONE CHECK DID NOT FIRE\n"
               "\n"
               "PRODUCT PATH PROVEN : NO\n"
               "\n"
               "HOP COVERAGE\n"
               "  PRODUCER -> PUBLISH  agrees 0, disagrees 0, not observed 0   [UNPROVEN]\n"
               "  PUBLISH -> TRANSPORT_READ  agrees 0, disagrees 0, not observed 0   [UNPROVEN]\n"
               "  TRANSPORT_READ -> BOX  agrees 0, disagrees 0, not observed 0   [UNPROVEN]\n"
               "  BOX -> EVIDENCE  agrees 0, disagrees 0, not observed 0   [UNPROVEN]\n"
               "  EVIDENCE -> PAYLOAD  agrees 0, disagrees 0, not observed 0   [UNPROVEN]\n"
               "  PRODUCER -> BOX  agrees 0, disagrees 0, not observed 0   [UNPROVEN]\n"
               "\n"
               "EXPECTED CHAINS\n"
               "\n"
               "OBSERVED BUT NOT DECLARED (informational)\n"
               "  The box holds everything the product has measured; the request\n"
               "  contract declared only what THIS request must carry. These were\n"
               "  observed and were never expected, so they are not counted for or\n"
               "  against the proof in either direction.\n"
               "  master / lra  2 hop(s)\n"
               "\n"
               "BLOCKERS (2)\n"
               "  - chain self-test did not fire on every seeded violation: at least one check cannot detect the "
               "failure it exists to detect\n"
               "  - no expectation was declared: this report can describe what it observed, but it cannot prove "
               "anything, because nothing told it what the request was required to carry\n");
}

TEST (ChainReportText, RefusedDisagreeingAndEmptyReports)
{
    auto records = completeChipChain();
    // One changed hop breaks two pairs, since BOX is compared with the hop before it and the hop
    // after it, both still at -14.5. Both numbers are exact in binary, so the difference prints as
    // plain 0.25.
    records[3].value = -14.25; // BOX differs from TRANSPORT_READ

    // The second chain has no records. The refusal with the same source and metric moves it from
    // unexplained to refused by name, and its reason is printed in place of the missing pairs.
    const auto mixed = report (records, { { "chip:4", "integrated_lufs" }, { "chip:4", "attack_time_ms" } }, "stem",
                               { { "chip:4", "attack_time_ms", "the core did not assert ValidAttack" } });
    const auto text = ChainAgreement::formatReport (mixed);

    // 6/6 hops counts what was observed, not what agreed, so a chain can be complete and still
    // UNPROVEN.
    EXPECT_NE (text.find ("  chip:4 / integrated_lufs (LUFS)  6/6 hops  UNPROVEN\n"
                          "      TRANSPORT_READ -> BOX: DISAGREES\n"
                          "      BOX -> EVIDENCE: DISAGREES\n"
                          "  chip:4 / attack_time_ms  REFUSED -- the core did not assert ValidAttack\n"), std::string::npos) << text;
    // Chains are counted here, not pairs: two disagreeing pairs in one chain still give 1.
    EXPECT_NE (text.find ("with disagreement  : 1\n"), std::string::npos);
    EXPECT_NE (text.find ("  refused by name  : 1\n"), std::string::npos);
    EXPECT_NE (text.find ("  TRANSPORT_READ -> BOX  agrees 0, disagrees 1, not observed 0   [UNPROVEN]\n"), std::string::npos);
    EXPECT_NE (text.find ("    chip:4 / integrated_lufs: TRANSPORT_READ -> BOX: EXACT hop is not exact-value equal "
                          "(-14.5 vs -14.25, delta 0.25 LUFS)."), std::string::npos);

    // Nothing at all: an unrun self test, no chain and no expectation, each said once.
    ChainAgreementReport empty;
    empty.generation = -1;
    const auto blockers = empty.blockers();
    // Stops before the indexing below if an entry is missing. Only the first two texts are
    // compared here; the wording for a missing expectation is checked in full in the test above.
    ASSERT_EQ (blockers.size(), 3u);
    EXPECT_EQ (blockers[0], "chain self-test was not run: a negative result is only as trustworthy as the demonstrated "
                            "ability to produce a positive one");
    EXPECT_EQ (blockers[1], "no traced metric reached the evaluator for this capture generation");

    const auto emptyText = ChainAgreement::formatReport (empty);
    // The generation prints as an unsigned 32-bit number, so -1 appears as 4294967295.
    EXPECT_NE (emptyText.find ("capture generation : 4294967295\n"), std::string::npos);
    // An unrun self test has its own wording, apart from the passed and the failed one.
    EXPECT_NE (emptyText.find ("self test          : NOT RUN -- this report cannot claim proof\n"), std::string::npos);
    EXPECT_NE (emptyText.find ("BLOCKERS (3)\n"), std::string::npos);
}

TEST (ChainReportText, TextsFromTheReaderFileArePrintedAsData)
{
    // All six records get the same new source, so they still form one chain. Used as a printf
    // format, this source or the route "%s" would make the call read or write through arguments
    // that were never passed; both must come out character for character.
    auto records = completeChipChain();

    for (auto& r : records)
        r.setSource ("chip:%s%n%x");

    // Nothing is expected, so the chain appears among the undeclared ones, where a line shows the
    // hop count but no unit.
    const auto text = ChainAgreement::formatReport (report (records, {}, "%s"));
    EXPECT_NE (text.find ("route              : %s\n"), std::string::npos);
    EXPECT_NE (text.find ("  chip:%s%n%x / integrated_lufs  6 hop(s)\n"), std::string::npos);
}
