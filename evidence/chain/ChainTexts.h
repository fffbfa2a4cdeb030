#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tonvo::evidence
{

//==============================================================================
/** Every fixed text of the chain agreement check, its report and its self test, in one
    place. Values are inserted as data (never through a format string), and numbers are
    written without the process locale. */
struct ChainTexts
{
    //==============================================================================
    // Explanations of a pair that does not agree.

    /** A stage traced only without a publication identity. */
    static std::string withoutSequence (std::string_view from, std::string_view to, std::uint32_t sequence, std::string_view flagged);

    /** A stage traced, but never for the publication the transport read. */
    static std::string sequenceUnmatched (std::string_view from, std::string_view to, std::int32_t candidates, std::uint32_t sequence);

    /** One or both stages missing; `reason` says which. */
    static std::string notObserved (std::string_view from, std::string_view to, std::string_view reason);

    /** The reason when only one stage is missing. */
    static std::string stageNotObserved (std::string_view stage);

    /** The reason when both stages are missing. */
    static constexpr std::string_view neitherObserved = "neither hop was observed";

    /** An EXACT pair whose values differ. */
    static std::string exactDiffers (std::string_view from, std::string_view to, double fromValue, double toValue,
                                     double delta, std::string_view unit);

    /** A SERIALIZED pair whose payload reported no text or decimals. */
    static std::string noFormatterOutput (std::string_view to);

    /** A SERIALIZED pair whose text is not a number. */
    static std::string unparsable (std::string_view to, std::string_view text);

    /** A SERIALIZED pair whose text reads back outside the permitted precision. */
    static std::string outsidePrecision (std::string_view from, std::string_view to, double parsed, double canonical,
                                         double difference, double permitted, std::int32_t decimals);

    /** A SERIALIZED pair whose text is within precision but not what the formatter prints. */
    static std::string secondSource (std::string_view to, std::string_view text, std::int32_t decimals, std::string_view canonical);

    /** Longest explanation of the sequence and EXACT rules, in bytes. */
    static constexpr std::size_t shortExplanationLimit = 511;

    /** Longest explanation of a value outside the permitted precision, in bytes. */
    static constexpr std::size_t longExplanationLimit = 639;

    //==============================================================================
    // Blockers.

    /** The self test ran and some check did not fire. */
    static constexpr std::string_view selfTestFailed =
        "chain self-test did not fire on every seeded violation: at least one check cannot detect the failure it exists to detect";
    /** The self test did not run. */
    static constexpr std::string_view selfTestNotRun =
        "chain self-test was not run: a negative result is only as trustworthy as the demonstrated ability to produce a positive one";
    /** The report holds no chain. */
    static constexpr std::string_view noChains = "no traced metric reached the evaluator for this capture generation";
    /** The contract expects nothing. */
    static constexpr std::string_view noExpectation =
        "no expectation was declared: this report can describe what it observed, but it cannot prove anything, "
        "because nothing told it what the request was required to carry";

    /** The trace ring lost records. */
    static std::string droppedRecords (std::uint64_t dropped);

    /** An expected chain that neither completed nor was refused. */
    static std::string unexplainedChain (std::string_view source, std::string_view metric);

    /** One pair of an unexplained chain, indented to stand under the chain's blocker. */
    static std::string unexplainedPair (std::string_view source, std::string_view metric, std::string_view explanation);

    //==============================================================================
    // The report: its title, section titles and the labels of its summary lines.

    static constexpr std::string_view reportTitle = "TONVO CHAIN AGREEMENT REPORT";
    static constexpr std::string_view labelGeneration  = "capture generation : ";
    static constexpr std::string_view labelRoute       = "route              : ";
    static constexpr std::string_view labelExpected    = "chains EXPECTED    : ";
    static constexpr std::string_view labelCompleted   = "  completed        : ";
    static constexpr std::string_view labelRefused     = "  refused by name  : ";
    static constexpr std::string_view labelUnexplained = "  UNEXPLAINED      : ";
    static constexpr std::string_view labelDisagreeing = "with disagreement  : ";
    static constexpr std::string_view labelUndeclared  = "observed, not expected : ";
    static constexpr std::string_view labelDropped     = "dropped records    : ";
    static constexpr std::string_view labelSelfTest    = "self test          : ";
    static constexpr std::string_view routeNotDeclared = "(not declared)";
    static constexpr std::string_view selfTestNotRunStatus = "NOT RUN -- this report cannot claim proof";
    static constexpr std::string_view selfTestPassedStatus = "every check fired against its seeded violation";
    static constexpr std::string_view selfTestFailedStatus = "AT LEAST ONE CHECK DID NOT FIRE";
    static constexpr std::string_view labelProven      = "PRODUCT PATH PROVEN : ";
    static constexpr std::string_view coverageTitle    = "HOP COVERAGE";
    static constexpr std::string_view expectedTitle    = "EXPECTED CHAINS";
    static constexpr std::string_view undeclaredTitle  = "OBSERVED BUT NOT DECLARED (informational)";
    /** The note under the title of the undeclared chains, line feeds included. */
    static constexpr std::string_view undeclaredNote =
        "  The box holds everything the product has measured; the request\n"
        "  contract declared only what THIS request must carry. These were\n"
        "  observed and were never expected, so they are not counted for or\n"
        "  against the proof in either direction.\n";
    static constexpr std::string_view blockersTitle    = "BLOCKERS (";
};

/** Cuts a text to at most `limit` bytes without splitting a UTF-8 character. */
std::string cutText (std::string text, std::size_t limit);

} // namespace tonvo::evidence
