#pragma once

#include "evidence/routing/ChannelListEntry.h"
#include "evidence/routing/EvidenceRoute.h"

#include <string>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** What the session knows when the user presses Analyze or asks a question. */
struct PlanningContext
{
    /** The route of the chat tab and action. */
    EvidenceRoute route = EvidenceRoute::STEM_ANALYZE;
    /** The selected chip (Reader slot + 1); 0 when none. */
    int chip = 0;
    /** The present Reader channels with names. */
    std::vector<ChannelListEntry> channels;
    /** The loaded reference numbers 1..3. */
    std::vector<int> references;
    /** The package store holds a package for this subject from another capture. */
    bool hasPrevious = false;
    /** An Analyze has run in this chat context (in the Spectrum view: on Full Mix or Mastering). */
    bool hasAnalysis = false;
};

/** A planned evidence request, or the planner's refusal (issue false, one note). */
struct EvidenceRequest
{
    /** Build and send a request. */
    bool issue = false;
    EvidenceRoute route = EvidenceRoute::STEM_ANALYZE;
    /** The subject chip on Stem routes; else 0. */
    int chip = 0;
    /** Chips a Mastering follow-up names. */
    std::vector<int> supportingChips;
    /** The references of a comparison. */
    std::vector<int> references;
    /** An explicit stem type; the planners leave it empty. */
    std::string stemType;
    /** Compare against the subject's previous package. */
    bool reanalysis = false;
    /** The question asks what changed and the subject has no previous package: the
        request still goes, telling the answer that nothing can be compared. */
    bool comparisonUnavailable = false;
    /** Relationship lanes are wanted where the route allows them. */
    bool wantRelationships = true;
    /** The question asks to stop raising a topic. */
    bool dismiss = false;
    /** The question as typed, for a dismissal. */
    std::string topic;
    /** One line: why this route and subject. */
    std::string rationale;
    /** Refusals and remarks for the user. */
    std::vector<std::string> notes;
};

/** The request of an Analyze press: a follow-up route folds to its Analyze route; a
    Stem Analyze needs a chip; a previous package of the subject makes it a reanalysis. */
EvidenceRequest planAnalyzeRequest (const PlanningContext& context);

/** The request of a typed question: a dismissal, a refusal, a reference comparison, a
    spectral question, or a follow-up whose subject and supporting chips the question
    may name. Message thread; pure. */
EvidenceRequest classifyFollowUp (const std::string& question, const PlanningContext& context);

} // namespace tonvo::evidence
