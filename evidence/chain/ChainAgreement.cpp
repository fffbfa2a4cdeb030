/*
 * Turns raw trace records into a report that says, for each chain, whether its value stayed the
 * same from stage to stage. Control runs from evaluate, which gathers the records, through
 * checkChains, which sorts them into chains and aligns their publications, to checkHop, which
 * judges one pair of stages. The order inside checkChains matters: expected chains are created
 * first, refusals are attached to them, records are filed, and only then are stages paired and
 * checked. The number printed in the payload is judged by its text, the other stages by the number
 * they carried. The report is cleared at the start of checkChains, so evaluate adds the dropped
 * count and the self-test outcome afterwards.
 */
#include "evidence/chain/ChainAgreement.h"

#include "evidence/chain/ChainSelfTest.h"
#include "evidence/chain/ChainTexts.h"
#include "platform/trace/TraceRing.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace tonvo::evidence
{

using platform::ChainTraceRecord;
using platform::TraceHop;
using platform::traceHopName;
using platform::TraceRing;
using platform::traceRing;

using tonvo::evidence::ChainTexts;

namespace
{
    // A plain range test does not depend on the locale and accepts a negative char, for which
    // std::isdigit would be undefined.
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    /** Reads a printed payload back: after leading white space, the longest prefix in
        plain decimal notation (sign, digits with an optional point, optional exponent),
        followed by nothing but spaces and tabs. */
    std::optional<double> readPrintedNumber (std::string_view text)
    {
        const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };

        while (! text.empty() && isSpace (text.front()))
            text.remove_prefix (1);

        std::size_t end = 0;
        const auto digitsFrom = [&] (std::size_t i) { while (i < text.size() && isDigit (text[i])) ++i; return i; };

        if (end < text.size() && (text[end] == '+' || text[end] == '-'))
            ++end;

        // For "-9.2" the sign moves end to 1, the integer digits stop at 2, and the point with its
        // digits takes mantissaEnd to 4.
        const auto integerEnd = digitsFrom (end);
        std::size_t mantissaEnd = integerEnd;

        if (mantissaEnd < text.size() && text[mantissaEnd] == '.')
            mantissaEnd = digitsFrom (mantissaEnd + 1);

        // Digits on one side of the point are enough. ".5" has integerEnd 0 and mantissaEnd 2,
        // which is more than 1, so it passes; a lone "." gives mantissaEnd 1 and fails, as do an
        // empty text and words such as "nan".
        const bool hasDigits = integerEnd > end || mantissaEnd > integerEnd + 1;

        if (! hasDigits)
            return std::nullopt;

        end = mantissaEnd;

        // An exponent belongs to the number only with at least one digit.
        if (end < text.size() && (text[end] == 'e' || text[end] == 'E'))
        {
            auto exponent = end + 1;

            if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
                ++exponent;

            // For "1e" no digit follows, so end stays before the 'e' and the tail check below
            // rejects the whole text instead of reading it as 1.
            if (const auto exponentEnd = digitsFrom (exponent); exponentEnd > exponent)
                end = exponentEnd;
        }

        // The tail is stricter than the start: a line feed may lead the text but not follow it,
        // and a unit after the number, as in "9.2 dB", makes the text unreadable.
        for (auto i = end; i < text.size(); ++i)
            if (text[i] != ' ' && text[i] != '\t')
                return std::nullopt;

        return platform::NumberText::parseDouble (text.substr (0, end));
    }

    // The first comparison also lets two equal infinities agree; their difference is NaN and would
    // fail the tolerance test. With a tolerance of 0 the second half is switched off.
    bool exactlyEqual (double a, double b, const ChainRules& rules)
    {
        // Plain comparison: a NaN never agrees, and 0 equals -0.
        return a == b || (rules.exactTolerance > 0.0 && std::abs (b - a) <= rules.exactTolerance);
    }

    // Judges the payload by its text alone; the payload's own value plays no part. The caller must
    // have set result.fromValue. With 9.24 at 1 decimal the canonical text is "9.2": the payload
    // "9.2" agrees, "9.3" is 0.06 away and lies outside the permitted 0.05, and "9.20" is close
    // enough but still disagrees because its characters differ.
    void checkSerialized (HopResult& result, const HopObservation& to, const char* fromName, const char* toName)
    {
        result.decimals = to.decimals;
        result.payloadText = to.text;

        // A payload stage that was seen without a text arrives here with decimals at -1. That
        // counts as a disagreement, not as a stage that was not observed.
        if (to.decimals < 0 || to.text.empty())
        {
            result.agreement = HopAgreement::DISAGREES;
            result.explanation = ChainTexts::noFormatterOutput (toName);
            return;
        }

        result.permittedDelta = permittedSerializationDelta (to.decimals);
        result.canonicalText = formatCanonical (result.fromValue, to.decimals);
        // Recorded before the parse so that the result holds both texts even when the payload
        // cannot be read. A match alone does not make the pair agree: the text must also parse and
        // lie within the precision.
        result.textMatches = result.canonicalText == result.payloadText;

        const auto parsed = readPrintedNumber (to.text);

        if (! parsed)
        {
            result.agreement = HopAgreement::DISAGREES;
            result.explanation = ChainTexts::unparsable (toName, to.text);
            return;
        }

        const double difference = std::abs (*parsed - result.fromValue);

        // A value exactly half-way between two printed texts (-9.25 at 1 decimal) is
        // correctly printed as "-9.2", yet -9.2 parses to a double a few units in the
        // last place beyond half a unit away. That binary noise is not a value outside
        // the precision; anything larger is.
        const double noise = 8.0 * std::numeric_limits<double>::epsilon() * std::max (std::abs (*parsed), std::abs (result.fromValue));

        // The negated form matters: if the evidence value is NaN, the difference is NaN, the
        // comparison is false and the pair disagrees. For -9.25 at 1 decimal the noise term is
        // about 1.6e-14, far too small to hide a real error beside the permitted 0.05.
        if (! (difference <= result.permittedDelta + noise))
        {
            result.agreement = HopAgreement::DISAGREES;
            result.explanation = ChainTexts::outsidePrecision (fromName, toName, *parsed, result.fromValue, difference,
                                                               result.permittedDelta, to.decimals);
        }
        else if (result.textMatches)
        {
            result.agreement = HopAgreement::AGREES;
        }
        else
        {
            result.agreement = HopAgreement::DISAGREES;
            result.explanation = ChainTexts::secondSource (toName, to.text, to.decimals, result.canonicalText);
        }
    }

    /** Chains by key, kept in the order they were created (which is the report's order). */
    class ChainTable
    {
    public:
        // The pointer refers into the vector and is good only until the next add, which may move
        // the elements. Null means the key is new.
        TracedChain* find (const std::string& key)
        {
            const auto found = index.find (key);
            return found != index.end() ? &chains[found->second] : nullptr;
        }

        // The key must not be in the table yet: emplace would keep the old position while the
        // chain was still appended, leaving a chain that find cannot reach. The callers look the
        // key up first.
        TracedChain& add (const std::string& key, TracedChain chain)
        {
            // The size before the push is the position the new chain is about to take, so this
            // must come before push_back.
            index.emplace (key, chains.size());
            chains.push_back (std::move (chain));
            return chains.back();
        }

        std::vector<TracedChain> chains;

    private:
        // Holds positions instead of pointers, so the entries stay valid when the vector grows.
        std::map<std::string, std::size_t> index;
    };

    HopObservation observationOf (const ChainTraceRecord& record)
    {
        HopObservation observation;
        observation.observed = true;
        observation.value = record.value;
        observation.sequence = record.sequence;

        // Without a non-negative decimals count the text is ignored and decimals keeps its default
        // of -1, which checkSerialized takes as missing formatter output.
        if (record.decimals >= 0)
        {
            observation.text = std::string (record.printedText());
            observation.decimals = record.decimals;
        }

        return observation;
    }

    /** Pairs the Reader's stages with the publication the transport read: comparing any
        other publication would measure elapsed time, not the chain. */
    void pairWithTransportRead (TracedChain& chain)
    {
        const auto& read = chain.hop (TraceHop::TRANSPORT_READ);

        // Without a numbered transport read there is nothing to align to, and each stage keeps the
        // first record that was filed for it.
        if (! read.observed || read.sequence == 0)
            return;

        const auto sequence = read.sequence;

        for (const auto stage : { TraceHop::PRODUCER, TraceHop::PUBLISH })
        {
            const auto& bySequence = chain.bySequence[(std::size_t) stage];
            auto& slot = chain.hop (stage);

            if (! bySequence.empty())
            {
                // Suppose the transport read publication 5 and the producer was traced for 4, 5
                // and 6. The slot held the first record, 4, and is now replaced by 5. Had only 4
                // and 6 been traced, the slot would be emptied and flagged, with 2 candidates.
                const auto found = bySequence.find (sequence);

                if (found != bySequence.end())
                {
                    slot = found->second;
                }
                else
                {
                    slot = HopObservation();
                    slot.sequence = sequence;
                    slot.sequenceUnmatched = true;
                }

                // Set after the branches above, since both of them overwrite the whole slot.
                slot.candidates = (std::int32_t) bySequence.size();
            }
            else if (slot.observed)
            {
                // The value is kept but cannot be tied to the publication, so checkHop refuses to
                // compare it. The sequence stored here is the transport's, for use in the
                // explanation.
                slot.observedWithoutSequence = true;
                slot.sequence = sequence;
            }
        }
    }
}

//==============================================================================
std::string formatCanonical (double value, int decimals)
{
    return platform::NumberText::fixed (value, decimals < 0 ? 0 : (decimals > 12 ? 12 : decimals));
}

double permittedSerializationDelta (int decimals)
{
    // One decimal permits 0.05 and no decimals permit 0.5, the farthest a correctly rounded text
    // can lie from its value.
    return decimals < 0 ? 0.0 : 0.5 * std::pow (10.0, -decimals);
}

// The result starts as NOT_OBSERVED, so each early return below only has to supply its
// explanation.
HopResult ChainAgreement::checkHop (const TracedChain& chain, const HopPair& pair, const ChainRules& rules)
{
    HopResult result;
    result.from = pair.from;
    result.to = pair.to;
    result.check = pair.check;

    const auto& from = chain.hop (pair.from);
    const auto& to = chain.hop (pair.to);
    const char* fromName = traceHopName (pair.from);
    const char* toName = traceHopName (pair.to);

    // This must come before the test of observed: such a stage is marked observed, and its value
    // would otherwise be compared although its publication is unknown.
    if (from.observedWithoutSequence || to.observedWithoutSequence)
    {
        const bool fromFlagged = from.observedWithoutSequence;
        const auto& flagged = fromFlagged ? from : to;
        result.explanation = ChainTexts::withoutSequence (fromName, toName, flagged.sequence, fromFlagged ? fromName : toName);
        return result;
    }

    // An unmatched stage has observed at false, so testing it later would report it as never
    // traced and lose the real reason.
    if (from.sequenceUnmatched || to.sequenceUnmatched)
    {
        const auto& flagged = from.sequenceUnmatched ? from : to;
        result.explanation = ChainTexts::sequenceUnmatched (fromName, toName, flagged.candidates, flagged.sequence);
        return result;
    }

    if (! from.observed || ! to.observed)
    {
        const auto reason = from.observed ? ChainTexts::stageNotObserved (toName)
                          : to.observed   ? ChainTexts::stageNotObserved (fromName)
                                          : std::string (ChainTexts::neitherObserved);
        result.explanation = ChainTexts::notObserved (fromName, toName, reason);
        return result;
    }

    // Filled in before the branch because checkSerialized reads fromValue from the result.
    result.fromValue = from.value;
    result.toValue = to.value;
    result.delta = to.value - from.value;

    if (pair.check == HopCheck::SERIALIZED)
    {
        checkSerialized (result, to, fromName, toName);
        return result;
    }

    if (exactlyEqual (from.value, to.value, rules))
    {
        result.agreement = HopAgreement::AGREES;
    }
    else
    {
        result.agreement = HopAgreement::DISAGREES;
        result.explanation = ChainTexts::exactDiffers (fromName, toName, result.fromValue, result.toValue, result.delta, chain.unit);
    }

    return result;
}

void ChainAgreement::checkChains (ChainAgreementReport& report,
                                  std::span<const ChainTraceRecord> records,
                                  std::int32_t generation,
                                  const ChainContract& contract,
                                  std::span<const ChainRefusal> refusals,
                                  const ChainRules& rules)
{
    // Clearing comes before the contract is copied, so the contract passed in must not be the
    // report's own member.
    report = ChainAgreementReport();
    report.generation = generation;
    report.contract = contract;

    ChainTable table;

    for (const auto& expected : contract.expected)
    {
        const auto key = chainKeyOf (expected.source, expected.metric);

        // A source and metric listed twice in the contract give one chain, so the counts do not
        // double.
        if (table.find (key) == nullptr)
        {
            TracedChain chain;
            chain.generation = generation;
            chain.source = expected.source;
            chain.metric = expected.metric;
            chain.expected = true;
            table.add (key, std::move (chain));
        }
    }

    // Only expected chains exist yet: a refusal of anything else has no effect.
    for (const auto& refusal : refusals)
    {
        if (auto* chain = table.find (chainKeyOf (refusal.source, refusal.metric)))
        {
            // A refused chain is still filled and checked like the others. When several refusals
            // name the same chain, the last reason stays.
            chain->refused = true;
            chain->refusalReason = refusal.reason;
        }
    }

    for (const auto& record : records)
    {
        // The range test also protects the indexing below, where hop selects one of seven slots
        // and slot 0 is reserved. The generation is compared as an unsigned number.
        if (record.hop < 1 || record.hop > 6 || record.generation != (std::uint32_t) generation)
            continue;

        const auto key = chainKeyOf (record.sourceText(), record.metricText());
        auto* chain = table.find (key);

        // Nobody expected this chain, so its expected flag stays false and it is reported as
        // undeclared. The pointer taken from add is used only within this pass of the loop.
        if (chain == nullptr)
        {
            TracedChain created;
            created.generation = (std::int32_t) record.generation;
            created.stamp = record.stamp;
            created.source = std::string (record.sourceText());
            created.metric = std::string (record.metricText());
            created.unit = std::string (record.unitText());
            chain = &table.add (key, std::move (created));
        }

        // A chain created from the contract has no unit or stamp; the first record that brings one
        // supplies it.
        if (chain->unit.empty())
            chain->unit = std::string (record.unitText());

        if (chain->stamp == 0)
            chain->stamp = record.stamp;

        const auto observation = observationOf (record);

        // The first record of a publication, and the first record of a stage, win.
        if (record.sequence != 0)
            chain->bySequence[record.hop].try_emplace (record.sequence, observation);

        if (! chain->hops[record.hop].observed)
            chain->hops[record.hop] = observation;
    }

    // Pairing has to wait until the last record is filed, because the transport read may arrive
    // after the producer records it selects. It also has to come before checkHop, which reads the
    // slots it rewrites.
    for (auto& chain : table.chains)
    {
        pairWithTransportRead (chain);

        for (const auto& pair : hopPairsFor (chain.source))
            chain.results.push_back (checkHop (chain, pair, rules));
    }

    report.chains = std::move (table.chains);
}

ChainAgreementReport ChainAgreement::evaluate (std::int32_t generation,
                                               std::span<const ChainTraceRecord> readerRecords,
                                               const ChainContract& contract,
                                               std::span<const ChainRefusal> refusals)
{
    return evaluate (traceRing(), generation, readerRecords, contract, refusals);
}

ChainAgreementReport ChainAgreement::evaluate (TraceRing& ring,
                                               std::int32_t generation,
                                               std::span<const ChainTraceRecord> readerRecords,
                                               const ChainContract& contract,
                                               std::span<const ChainRefusal> refusals)
{
    // The vector is given its full size first so that the ring has elements to write into, then
    // cut to the number it returned.
    std::vector<ChainTraceRecord> records (TraceRing::capacity);
    records.resize ((std::size_t) ring.drainReady (records));
    // The ring's records go in front, so when both sides traced the same stage and publication,
    // the ring's record is the one that is kept.
    records.insert (records.end(), readerRecords.begin(), readerRecords.end());

    ChainAgreementReport report;
    checkChains (report, records, generation, contract, refusals);
    report.dropped = ring.getDropped();

    // A failed self test does not stop the report from being returned; productPathProven then
    // denies proof.
    const auto selfTest = runChainSelfTest();
    report.selfTestRan = true;
    report.selfTestPassed = selfTest.passed;
    return report;
}

} // namespace tonvo::evidence
