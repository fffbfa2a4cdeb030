/*
 * Builds the sentences that explain why a pair of stages does not agree, why a chain is
 * unexplained or that records were lost. The functions append their arguments as plain text
 * through one shared join, and the longer explanations then pass through cutText, which holds them
 * to a byte limit set in the header. Nothing here keeps state or decides a case: the caller has
 * already picked the rule that failed and worked out the numbers.
 */
#include "evidence/chain/ChainTexts.h"

#include "platform/NumberText.h"

namespace tonvo::evidence
{

namespace
{
    using platform::NumberText;

    // The text goes between the marks unchanged, with no escaping. An empty text gives two
    // adjacent marks, so it stays visible in the sentence.
    std::string quoted (std::string_view text)
    {
        std::string result = "\"";
        result += text;
        result += '"';
        return result;
    }

    /** Joins the parts into one text. */
    template <typename... Parts>
    std::string join (const Parts&... parts)
    {
        // The fold runs from left to right, each += handing text on to the next, so the parts keep
        // their order. A part must be something std::string can append. A bare integer would
        // compile but be added as a single character, which is why the callers convert numbers to
        // text first.
        std::string text;
        (text += ... += parts);
        return text;
    }
}

// Example: "aé" is the three bytes 61 C3 A9. With a limit of 2, text[2] is A9, a continuation
// byte, so end drops to 1; C3 there starts a character, the loop stops and the result is "a".
std::string cutText (std::string text, std::size_t limit)
{
    // Past this test limit is below the size, so text[end] below reads a byte of the text.
    if (text.size() <= limit)
        return text;

    // Back off continuation bytes so the cut falls on a character boundary.
    std::size_t end = limit;

    // The test on end comes first: a text made of continuation bytes alone ends up empty instead
    // of wrapping the unsigned index below zero.
    while (end > 0 && ((unsigned char) text[end] & 0xC0) == 0x80)
        --end;

    text.resize (end);
    return text;
}

std::string ChainTexts::withoutSequence (std::string_view from, std::string_view to, std::uint32_t sequence, std::string_view flagged)
{
    return cutText (join (from, " -> ", to, ": UNPROVEN -- the read carried publication sequence ", std::to_string (sequence),
                          ", but ", flagged, " was observed WITHOUT a publication identity. That hop is not stamped with "
                          "snapshotSeq, so it cannot be paired to the publication that was read. This is a gap in the "
                          "instrumentation, not a defect in the product, and it is reported rather than papered over with "
                          "whichever record arrived first."),
                    shortExplanationLimit);
}

std::string ChainTexts::sequenceUnmatched (std::string_view from, std::string_view to, std::int32_t candidates, std::uint32_t sequence)
{
    return cutText (join (from, " -> ", to, ": UNPROVEN -- ", std::to_string (candidates),
                          " publication(s) of this metric were traced, none carrying sequence ", std::to_string (sequence),
                          ", which is the publication the read observed. The observer did not sample the publication that "
                          "was read. This is NOT chain disagreement: comparing a different publication would measure "
                          "elapsed time and blame the transport for it."),
                    shortExplanationLimit);
}

std::string ChainTexts::notObserved (std::string_view from, std::string_view to, std::string_view reason)
{
    // The reason must be a clause that can take the ending added here. The result of
    // stageNotObserved fits: "UNPROVEN -- X was not observed on the real product path".
    return join (from, " -> ", to, ": UNPROVEN -- ", reason, " on the real product path");
}

std::string ChainTexts::stageNotObserved (std::string_view stage)
{
    return join (stage, " was not observed");
}

std::string ChainTexts::exactDiffers (std::string_view from, std::string_view to, double fromValue, double toValue,
                                      double delta, std::string_view unit)
{
    // The delta is printed as passed, not worked out from the two values, so the caller must keep
    // the three consistent. An empty unit prints as a dash.
    return cutText (join (from, " -> ", to, ": EXACT hop is not exact-value equal (", NumberText::g17 (fromValue), " vs ",
                          NumberText::g17 (toValue), ", delta ", NumberText::g17 (delta), " ", unit.empty() ? "-" : unit,
                          "). A lossless binary transport that changes a number is recalculation or alternate source "
                          "selection, not formatting."),
                    shortExplanationLimit);
}

std::string ChainTexts::noFormatterOutput (std::string_view to)
{
    return join (to, ": a SERIALIZED hop recorded no formatter output. The permitted delta is derived from the metric's "
                     "own decimal count, so a hop that does not report its decimals cannot be checked at all -- and an "
                     "unchecked hop is not a passing hop.");
}

std::string ChainTexts::unparsable (std::string_view to, std::string_view text)
{
    return join (to, ": serialized text ", quoted (text), " does not parse back to a number in the canonical unit.");
}

std::string ChainTexts::outsidePrecision (std::string_view from, std::string_view to, double parsed, double canonical,
                                          double difference, double permitted, std::int32_t decimals)
{
    // The bound appears twice, as permitted and through decimals, and the two must match: with
    // decimals 2 the text says 0.5 x 10^-2, so permitted has to be 0.005.
    return cutText (join (from, " -> ", to, ": parsed-back value ", NumberText::g17 (parsed), " differs from the canonical ",
                          NumberText::g17 (canonical), " by ", NumberText::g17 (difference),
                          ", outside the permitted serialization precision ", NumberText::g17 (permitted),
                          " (= 0.5 x 10^-", std::to_string (decimals), " derived from this metric's own format call site). "
                          "That is a value outside the permitted precision, which the contract classifies as chain "
                          "disagreement -- not formatting."),
                    longExplanationLimit);
}

std::string ChainTexts::secondSource (std::string_view to, std::string_view text, std::int32_t decimals, std::string_view canonical)
{
    // Example with 2 decimals: the payload says "1.504" and the canonical value is 1.5. The
    // difference of 0.004 is within 0.005, yet the canonical value prints as "1.50", so the two
    // quoted texts differ.
    return join (to, ": the payload printed ", quoted (text), " but formatting the canonical value at the same ",
                 std::to_string (decimals), " decimals produces ", quoted (canonical), ". The value parsed back within "
                 "the permitted precision, so this is not measurement loss -- it is a SECOND SOURCE reaching the "
                 "payload, which is alternate source selection.");
}

std::string ChainTexts::droppedRecords (std::uint64_t dropped)
{
    return join (std::string_view ("the trace ring dropped "), std::to_string (dropped),
                 std::string_view (" record(s): this report is not a clean negative"));
}

std::string ChainTexts::unexplainedChain (std::string_view source, std::string_view metric)
{
    return join (source, " / ", metric, ": EXPECTED by the request contract, did not complete, and no refusal names it. "
                                        "A producer stopped reaching its consumer and nothing said so.");
}

std::string ChainTexts::unexplainedPair (std::string_view source, std::string_view metric, std::string_view explanation)
{
    return join (std::string_view ("    "), source, " / ", metric, ": ", explanation);
}

} // namespace tonvo::evidence
