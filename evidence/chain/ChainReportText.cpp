/*
 * Turns a finished ChainAgreementReport into the text of the report. formatReport passes one
 * ReportWriter through the section writers in a fixed order, and each appends to its shared text,
 * so the order of the calls is the order on the page. The counts and the overall verdict come from
 * the report's own methods; the tag of a coverage row is decided here. The sections for undeclared
 * chains and blockers are left out when they would be empty.
 */
#include "evidence/chain/ChainAgreement.h"

#include "evidence/chain/ChainTexts.h"

namespace tonvo::evidence
{

using platform::traceHopName;

using tonvo::evidence::ChainTexts;

namespace
{
    /** Collects the report's lines, each ended by a single line feed. */
    class ReportWriter
    {
    public:
        // Appends the parts from left to right with a fold over +=, so each part must be something
        // a std::string can append.
        template <typename... Parts>
        void line (const Parts&... parts)
        {
            (text += ... += parts);
            text += '\n';
        }

        void line() { text += '\n'; }

        // Appends the block as it is and adds no line feed, unlike line().
        void raw (std::string_view block) { text += block; }

        std::string text;
    };

    // Numbers must pass through here before line(), since += with an integer would append a single
    // character. Callers cast to one of these two exact types because a plain int would fit both
    // overloads equally well.
    std::string number (std::int64_t value) { return std::to_string (value); }
    std::string number (std::uint64_t value) { return std::to_string (value); }

    std::string_view selfTestStatus (const ChainAgreementReport& report)
    {
        // Tested first, so that a self test that never ran is not reported as a failed one.
        if (! report.selfTestRan)
            return ChainTexts::selfTestNotRunStatus;

        return report.selfTestPassed ? ChainTexts::selfTestPassedStatus : ChainTexts::selfTestFailedStatus;
    }

    void writeSummary (ReportWriter& out, const ChainAgreementReport& report)
    {
        const auto& route = report.contract.route;

        out.line (ChainTexts::reportTitle);
        out.line (std::string (ChainTexts::reportTitle.size(), '='));
        // The cast through 32 bits prints a negative generation as its unsigned 32-bit value: -1
        // becomes 4294967295, not a 20-digit number.
        out.line (ChainTexts::labelGeneration, number ((std::uint64_t) (std::uint32_t) report.generation));
        out.line (ChainTexts::labelRoute, route.empty() ? ChainTexts::routeNotDeclared : std::string_view (route));
        out.line (ChainTexts::labelExpected, number ((std::int64_t) report.contract.expected.size()));
        out.line (ChainTexts::labelCompleted, number ((std::int64_t) report.completedCount()));
        out.line (ChainTexts::labelRefused, number ((std::int64_t) report.refusedCount()));
        out.line (ChainTexts::labelUnexplained, number ((std::int64_t) report.unexplainedCount()));
        out.line (ChainTexts::labelDisagreeing, number ((std::int64_t) report.disagreementCount()));
        out.line (ChainTexts::labelUndeclared, number ((std::int64_t) report.undeclaredCount()));
        out.line (ChainTexts::labelDropped, number (report.dropped));
        out.line (ChainTexts::labelSelfTest, selfTestStatus (report));
        out.line();
        out.line (ChainTexts::labelProven, report.productPathProven() ? "YES" : "NO");
        out.line();
    }

    void writeCoverage (ReportWriter& out, const ChainAgreementReport& report)
    {
        out.line (ChainTexts::coverageTitle);

        // Pairs that were not observed do not count against a row, but one agreement is required:
        // 3 agrees, 0 disagrees and 5 not observed is proven, while 0, 0 and 5 is not.
        for (const auto& row : report.hopCoverage())
            out.line ("  ", traceHopName (row.from), " -> ", traceHopName (row.to),
                      "  agrees ", number ((std::int64_t) row.agrees),
                      ", disagrees ", number ((std::int64_t) row.disagrees),
                      ", not observed ", number ((std::int64_t) row.notObserved),
                      row.agrees >= 1 && row.disagrees == 0 ? "   [PROVEN]" : "   [UNPROVEN]");
    }

    void writeExpectedChains (ReportWriter& out, const ChainAgreementReport& report)
    {
        out.line();
        out.line (ChainTexts::expectedTitle);

        for (const auto& chain : report.chains)
        {
            if (! chain.expected)
                continue;

            // A refused chain shows its reason in place of hop counts, and the continue skips the
            // per-hop lines too.
            if (chain.refused)
            {
                out.line ("  ", chain.source, " / ", chain.metric, "  REFUSED -- ", chain.refusalReason);
                continue;
            }

            out.line ("  ", chain.source, " / ", chain.metric, " (", chain.unit, ")  ",
                      number ((std::int64_t) chain.observedHopCount()), "/", number ((std::int64_t) chain.stageCount()), " hops",
                      chain.isComplete() ? "  PROVEN" : "  UNPROVEN");

            // Only the pairs that keep the chain from being proven get a line of their own.
            for (const auto& result : chain.results)
                if (result.agreement != HopAgreement::AGREES)
                    out.line ("      ", traceHopName (result.from), " -> ", traceHopName (result.to), ": ",
                              hopAgreementName (result.agreement));
        }
    }

    void writeUndeclaredChains (ReportWriter& out, const ChainAgreementReport& report)
    {
        if (report.undeclaredCount() == 0)
            return;

        out.line();
        out.line (ChainTexts::undeclaredTitle);
        out.raw (ChainTexts::undeclaredNote);

        for (const auto& chain : report.chains)
            if (! chain.expected)
                out.line ("  ", chain.source, " / ", chain.metric, "  ", number ((std::int64_t) chain.observedHopCount()), " hop(s)");
    }

    void writeBlockers (ReportWriter& out, const ChainAgreementReport& report)
    {
        // Kept in a variable because the heading needs the count before the lines are written.
        const auto blockers = report.blockers();

        if (blockers.empty())
            return;

        out.line();
        out.line (ChainTexts::blockersTitle, number ((std::int64_t) blockers.size()), ")");

        for (const auto& blocker : blockers)
            out.line ("  - ", blocker);
    }
}

std::string ChainAgreement::formatReport (const ChainAgreementReport& report)
{
    ReportWriter out;
    writeSummary (out, report);
    writeCoverage (out, report);
    writeExpectedChains (out, report);
    writeUndeclaredChains (out, report);
    writeBlockers (out, report);
    // The move is needed: a member of a local object would otherwise be copied on return.
    return std::move (out.text);
}

} // namespace tonvo::evidence
