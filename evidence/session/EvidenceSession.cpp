#include "evidence/session/EvidenceSession.h"

#include "evidence/box/BoxTexts.h"
#include "evidence/package/EvidenceAssembler.h"
#include "evidence/routing/EvidenceRoute.h"
#include "evidence/routing/RoutingTexts.h"
#include "evidence/session/SessionTexts.h"
#include "platform/trace/TraceRing.h"
#include "platform/trace/TracedMetrics.h"

#include <algorithm>
#include <charconv>
#include <string_view>

using tonvo::platform::isTracedMetric;
using tonvo::platform::TraceHop;
using tonvo::platform::TraceRing;

namespace tonvo::evidence
{

namespace
{
    std::string chipKey (int chipNumber)
    {
        return texts::chipKeyPrefix + std::to_string (chipNumber);
    }

    /** The chip number of a "chip:<N>" key; 0 for any other key. */
    int chipNumberOfKey (std::string_view key)
    {
        const std::string_view prefix = texts::chipKeyPrefix;

        if (key.substr (0, prefix.size()) != prefix)
            return 0;

        const auto digits = key.substr (prefix.size());
        int number = 0;
        const auto [end, error] = std::from_chars (digits.data(), digits.data() + digits.size(), number);
        return error == std::errc() && end == digits.data() + digits.size() && ! digits.empty() ? number : 0;
    }

    void append (std::vector<std::string>& lines, const std::vector<std::string>& more)
    {
        lines.insert (lines.end(), more.begin(), more.end());
    }
}

//==============================================================================
EvidenceSession::EvidenceSession (tonvo::evidence::IProductDataSource& dataSource)
    : EvidenceSession (dataSource, tonvo::platform::traceRing())
{
}

EvidenceSession::EvidenceSession (tonvo::evidence::IProductDataSource& dataSource, TraceRing& traceRingToUse)
    : source (&dataSource), ring (&traceRingToUse)
{
}

void EvidenceSession::beginCapture (std::uint32_t generation) noexcept
{
    store.beginCapture (generation);
}

std::uint32_t EvidenceSession::answeredGeneration (bool isAnalyze) const
{
    // A follow-up answers from the saved box once there is one; every other request
    // from the capture the data source holds now.
    return ! isAnalyze && savedBoxHeld ? (std::uint32_t) savedBox.capture.generation
                                       : (std::uint32_t) source->captureGeneration();
}

const EvidencePackage* EvidenceSession::previousPackage (const PackageKey& key, std::uint32_t generation) const
{
    // Judged against the capture being answered, not the one in progress: a follow-up
    // that reads the saved box while a new capture runs would otherwise compare that
    // capture with its own package.
    const auto* stored = key.subject.empty() ? nullptr : store.find (key);

    if (stored == nullptr || stored->captureGeneration == 0 || stored->captureGeneration == generation)
        return nullptr;

    return stored;
}

bool EvidenceSession::hasPrevious (EvidenceRoute route, int chip, std::uint32_t generation) const
{
    return previousPackage ({ routeFamilyOf (route), subjectKeyForRoute (route, chip) }, generation) != nullptr;
}

PlanningContext EvidenceSession::planningContextOf (const EvidenceRequestContext& context,
                                                    EvidenceRoute previousRoute, std::uint32_t generation) const
{
    PlanningContext planning;
    planning.route = context.route;
    planning.chip = context.chip;
    planning.channels = source->listChannels();
    planning.references = source->listReferences();
    planning.hasPrevious = hasPrevious (previousRoute, context.chip, generation);
    planning.hasAnalysis = context.hasAnalysis;
    return planning;
}

EvidenceRequestResult EvidenceSession::analyze (const EvidenceRequestContext& context)
{
    currentRequest = planAnalyzeRequest (planningContextOf (context, analyzeRouteFor (context.route),
                                                            answeredGeneration (true)));
    return buildRequest (currentRequest, context, true);
}

EvidenceRequestResult EvidenceSession::followUp (const EvidenceRequestContext& context)
{
    const auto generation = answeredGeneration (false);
    auto planning = planningContextOf (context, followUpRouteFor (context.route), generation);
    currentRequest = classifyFollowUp (context.question, planning);

    // The question may move the subject away from the tab's (a named chip, a spectral
    // question): "previous" is then judged again for the subject it is about. The
    // flag decides only the comparison, so the second plan keeps route and subject.
    if (const bool previous = hasPrevious (currentRequest.route, currentRequest.chip, generation);
        currentRequest.issue && previous != planning.hasPrevious)
    {
        planning.hasPrevious = previous;
        currentRequest = classifyFollowUp (context.question, planning);
    }

    return buildRequest (currentRequest, context, false);
}

std::string EvidenceSession::subjectDisplayName (const std::string& subjectKey) const
{
    if (subjectKey == texts::masterKey)
        return texts::masterDisplayName;

    if (const int n = chipNumberOfKey (subjectKey); n >= 1)
        for (const auto& channel : source->listChannels())
            if (channel.chip == n)
                return channel.name;

    return {};
}

std::vector<std::string> EvidenceSession::dismissedTopicsOf (const ResponseBinding& binding,
                                                             const std::vector<std::string>& savedAdvice) const
{
    std::vector<std::string> topics;
    const auto add = [&topics] (std::string topic)
    {
        if (! topic.empty() && std::find (topics.begin(), topics.end(), topic) == topics.end())
            topics.push_back (std::move (topic));
    };

    // The saved entries name their subject as the text path does, by display name and
    // colon, so that they outlive the chip a Reader happens to sit on.
    if (! binding.displayName.empty())
    {
        const auto prefix = binding.displayName + ":";

        for (const auto& entry : savedAdvice)
            if (entry.starts_with (prefix))
                add (entry.substr (prefix.size()));
    }

    for (auto& topic : store.dismissedTopicsFor (binding.subjectKey))
        add (std::move (topic));

    return topics;
}

//==============================================================================
EvidenceRequestResult EvidenceSession::buildRequest (const EvidenceRequest& request,
                                                     const EvidenceRequestContext& context, bool isAnalyze)
{
    EvidenceRequestResult result;
    result.messages = request.notes;
    result.route = request.route;

    auto& binding = result.binding;
    binding.family = routeFamilyOf (request.route);
    binding.intent = intentForRoute (request.route);
    binding.routeName = routeName (request.route);
    binding.subjectKey = subjectKeyForRoute (request.route, request.chip);
    binding.chip = request.chip;

    // A follow-up answers from the capture of the last clean Analyze, even after the
    // processor has moved on.
    const bool fromSavedBox = ! isAnalyze && savedBoxHeld;
    binding.captureGeneration = answeredGeneration (isAnalyze);
    binding.captureId = fromSavedBox ? savedBox.capture.captureId : source->captureId();

    if (! request.issue)
        return result;

    if (request.dismiss)
    {
        const auto key = subjectKeyForRoute (followUpRouteFor (context.route), context.chip);

        if (! key.empty())
        {
            store.recordDismissedTopic (key, request.topic);

            if (const auto name = subjectDisplayName (key); ! name.empty() && ! request.topic.empty())
                result.dismissedAdviceEntry = name + ":" + request.topic;
        }

        result.ok = true;
        result.dismissed = true;
        return result;
    }

    SubjectRouteInput input;
    input.route = request.route;
    input.chip = request.chip;
    input.supportingChips = request.supportingChips;
    input.references = request.references;
    input.genre = context.genre;
    input.stemType = request.stemType;
    input.reanalysis = request.reanalysis;
    input.includeDiagnostics = context.includeDiagnostics;
    input.wantRelationships = request.wantRelationships;

    const auto resolution = router.resolve (input);
    append (result.messages, resolution.refusals);

    if (! resolution.ok)
        return result;

    // What the request must carry: every live channel on the relational routes, else
    // its subject, and any supporting chips.
    auto& contract = result.contract;
    contract.generation = source->captureGeneration();
    contract.route = routeName (request.route);

    if (isRelationalRoute (request.route))
        for (const auto& channel : source->listChannels())
            contract.declareSource (chipKey (channel.chip));
    else
        contract.declareSource (resolution.subjectKey);

    for (const int chip : resolution.request.supportingChips)
        contract.declareSource (chipKey (chip));

    if (fromSavedBox)
    {
        liveBox = savedBox;
    }
    else
    {
        liveBox = EvidenceBox();
        liveBox.setCapture (source->captureId(), source->captureGeneration());
        source->ingest (liveBox, result.messages);
        liveBox.seal();

        if (isAnalyze && liveBox.sealViolations.empty())
        {
            savedBox = liveBox;
            savedBoxHeld = true;
            savedGeneration = (std::uint32_t) savedBox.capture.generation;
        }
    }

    for (const auto& violation : liveBox.sealViolations)
        result.messages.push_back (texts::boxSealViolationPrefix + violation);

    // An expected producer that never reached the box is a defect to show, not a
    // refusal that would excuse its chains.
    for (const auto& key : contract.declaredSources)
        if (const int n = chipNumberOfKey (key); n >= 1 && ! liveBox.chipPresent (n))
            result.messages.push_back (key + texts::declaredButAbsent);

    const PackageKey key { resolution.family, resolution.subjectKey };
    const EvidenceAssembler assembler (liveBox, source->toleranceProvider());
    const auto* previous = resolution.reanalysis ? previousPackage (key, (std::uint32_t) liveBox.capture.generation)
                                                 : nullptr;

    if (previous != nullptr)
        result.package = assembler.assembleReanalysis (resolution.request, *previous);
    else if (request.comparisonUnavailable)
        result.package = assembler.assembleUncompared (resolution.request, texts::changeWithoutPrevious);
    else
        result.package = assembler.assembleSealed (resolution.request);

    const auto& package = result.package;

    append (result.messages, package.blockers);

    for (const auto& refusal : package.refusals)
        result.chainRefusals.push_back ({ refusal.source, refusal.metric, refusal.reason });

    if (ring->isEnabled())
        for (const auto& m : package.measurements)
            if (! m.diagnosticOnly && isTracedMetric (m.metric.c_str()))
                ring->logMetric (TraceHop::EVIDENCE, package.captureGeneration, package.captureId, m.source.c_str(),
                                 m.metric.c_str(), m.unit.c_str(), (double) m.value, 0);

    binding.family = resolution.family;
    binding.intent = resolution.request.intent;
    binding.subjectKey = resolution.subjectKey;
    binding.chip = resolution.request.chip;
    binding.captureGeneration = package.captureGeneration;
    binding.captureId = package.captureId;

    for (const auto& subject : package.subjects)
        if (subject.key == binding.subjectKey)
        {
            binding.displayName = subject.displayName;
            break;
        }

    result.dismissedTopics = dismissedTopicsOf (binding, context.dismissedAdvice);

    WireContext wireContext;
    wireContext.skill = context.skill;
    wireContext.language = context.language;
    wireContext.route = routeName (request.route);
    wireContext.clientVersion = context.clientVersion;
    wireContext.sessionId = context.sessionId;
    wireContext.question = context.question;
    wireContext.supportingChips.assign (resolution.request.supportingChips.begin(),
                                        resolution.request.supportingChips.end());

    result.wire = wire.write (package, wireContext, *ring);
    append (result.messages, result.wire.refusals);

    if (! result.wire.ok)
        return result;

    result.evidenceJson = result.wire.text;
    result.payloadHops = result.wire.payloadRecordsWritten;

    // The filed package is what the subject's next capture is compared with. A
    // follow-up re-reads a capture an Analyze already filed, and may bring supporting
    // chips along, which would make that comparison impossible: it fills an empty key
    // only.
    if ((isAnalyze || store.find (key) == nullptr) && ! store.recordPackage (key, package))
        append (result.messages, store.getRefusalLines());

    result.ok = true;
    return result;
}

//==============================================================================
RenderedResponse EvidenceSession::handleResponse (const ResponseBinding& binding, bool isAnswer, const std::string& text,
                                                  const std::vector<std::string>& notes)
{
    auto rendered = isAnswer ? renderer.render (binding, text, notes) : renderer.fileBlocked (binding, text, notes);

    // The store keeps its own refusal line; the rendered answer stands either way.
    if (rendered.ok)
        store.recordResponse (makeResponseRecord (rendered));

    return rendered;
}

} // namespace tonvo::evidence
