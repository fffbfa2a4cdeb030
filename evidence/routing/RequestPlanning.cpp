/*
 * Turns an Analyze press or a typed question into an evidence request, or into a refusal that
 * carries a note. Each planner fills the request step by step and sets the issue flag last, so an
 * early return leaves it false. For questions the order of the tests is the priority: dismissal,
 * missing analysis, reference comparison, then the spectral, named-chip and what-changed
 * adjustments, which can combine.
 */
#include "evidence/routing/RequestPlanning.h"

#include "evidence/routing/QuestionText.h"
#include "evidence/routing/RoutingTexts.h"

namespace tonvo::evidence
{

EvidenceRequest planAnalyzeRequest (const PlanningContext& context)
{
    EvidenceRequest request;
    request.route = analyzeRouteFor (context.route);

    if (request.route == EvidenceRoute::STEM_ANALYZE)
    {
        if (context.chip < 1)
        {
            request.notes.emplace_back (texts::stemAnalyzeWithoutChip);
            return request;
        }

        request.chip = context.chip;
    }

    request.reanalysis = context.hasPrevious;
    // The explicit std::string makes the first + a string concatenation rather than pointer
    // arithmetic.
    request.rationale = std::string (texts::analyzePressOn) + routeName (context.route)
                      + (context.hasPrevious ? texts::analyzeWithPrevious : texts::analyzeWithoutPrevious);
    request.issue = true;
    return request;
}

// The session may call this a second time with only hasPrevious changed, so that flag must never
// influence the route or the chip.
EvidenceRequest classifyFollowUp (const std::string& question, const PlanningContext& context)
{
    EvidenceRequest request;
    const auto followUpRoute = followUpRouteFor (context.route);
    request.route = followUpRoute;
    request.chip = followUpRoute == EvidenceRoute::STEM_FOLLOWUP ? context.chip : 0;

    if (question.empty())
    {
        request.notes.emplace_back (texts::emptyQuestion);
        return request;
    }

    // A dismissal is kept as typed: the topic is the user's words, not our lower-cased copy.
    if (asksToStopTopic (question))
    {
        request.dismiss = true;
        request.topic = question;
        request.rationale = texts::dismissalRationale;
        request.issue = true;
        return request;
    }

    // Tested after the dismissal, which needs no capture and so works before the first Analyze.
    if (! context.hasAnalysis)
    {
        request.notes.emplace_back (followUpRoute == EvidenceRoute::SPECTRUM_FOLLOWUP ? texts::spectrumWithoutAnalysis
                                                                                        : texts::followUpWithoutAnalysis);
        return request;
    }

    if (asksReferenceComparison (question))
    {
        auto references = referencesNamedInQuestion (question);

        // The loaded references stand in only when the question gives no number, as in "compare it
        // with the reference".
        if (references.empty())
            references = context.references;

        if (references.empty())
        {
            request.notes.emplace_back (texts::comparisonWithoutReference);
            return request;
        }

        request.route = EvidenceRoute::REFERENCE_COMPARE;
        // The router refuses a non-zero chip on any route that is not a Stem route.
        request.chip = 0;
        request.references = std::move (references);
        request.rationale = texts::referenceComparisonRationale;
        request.reanalysis = false;
        request.issue = true;
        return request;
    }

    if (mentionsSpectrum (question) && isRelationalRoute (context.route))
    {
        request.route = EvidenceRoute::SPECTRUM_FOLLOWUP;
        request.chip = 0;
        request.rationale = texts::spectralRationale;
    }

    const auto named = chipsNamedInQuestion (question, context.channels);

    if (request.route == EvidenceRoute::MASTERING_FOLLOWUP && ! named.empty())
    {
        request.supportingChips = named;
        request.rationale = texts::masteringChipsHead + std::to_string (named.size()) + texts::masteringChipsTail;
    }
    else if (request.route == EvidenceRoute::STEM_FOLLOWUP && named.size() == 1 && named.front() != request.chip)
    {
        // Exactly one name moves the subject. With chip 3 selected, a question naming only chip 5
        // is about 5; one naming 5 and 7 stays on 3.
        request.chip = named.front();
        request.rationale = texts::stemChipHead + std::to_string (request.chip) + texts::stemChipTail;
    }

    if (asksWhatChanged (question))
    {
        if (! context.hasPrevious)
            request.notes.emplace_back (texts::changeWithoutPrevious);

        // Exactly one of the two flags ends up true here, whatever the session holds.
        request.comparisonUnavailable = ! context.hasPrevious;

        request.reanalysis = context.hasPrevious;

        if (request.rationale.empty())
            request.rationale = texts::changeRationale;
    }

    // Checked only now because a chip named in the question can stand in for a missing selection.
    if (request.route == EvidenceRoute::STEM_FOLLOWUP && request.chip < 1)
    {
        request.notes.emplace_back (texts::stemFollowUpWithoutChip);
        return request;
    }

    // An empty rationale means the route was not moved above, so followUpRoute is still the
    // request's route.
    if (request.rationale.empty())
        request.rationale = texts::currentContextHead + std::string (routeName (followUpRoute)) + texts::currentContextTail;

    if (request.route != EvidenceRoute::REFERENCE_COMPARE)
        request.references.clear();

    request.issue = true;
    return request;
}

} // namespace tonvo::evidence
