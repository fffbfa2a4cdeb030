#pragma once

#include "evidence/box/EvidenceBox.h"
#include "evidence/chain/ChainContract.h"
#include "evidence/package/EvidencePackage.h"
#include "evidence/package/PackageStore.h"
#include "evidence/product/IProductDataSource.h"
#include "evidence/routing/RequestPlanning.h"
#include "evidence/routing/SubjectRouter.h"
#include "evidence/session/RendererV2.h"
#include "evidence/session/ResponseBinding.h"
#include "evidence/wire/EvidenceWireV1.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tonvo::platform
{
class TraceRing;
}

namespace tonvo::evidence
{

//==============================================================================
/** What the chat knows when the user presses Analyze or asks a question. */
struct EvidenceRequestContext
{
    /** The route of the chat mode and action. */
    EvidenceRoute route = EvidenceRoute::STEM_ANALYZE;
    /** The selected chip 1..32 (Reader slot + 1); 0 when none. */
    std::int32_t chip = 0;
    /** The processor's genre; empty when none is selected. */
    std::string genre;
    /** The typed question; empty for a plain Analyze. */
    std::string question;
    SkillLevel skill = SkillLevel::INTERMEDIATE;
    std::string language = "English";
    std::string clientVersion;
    std::string sessionId;
    /** An Analyze has run in this chat context. */
    bool hasAnalysis = false;
    /** Ask for the diagnostic-only chip values (the chat never does). */
    bool includeDiagnostics = false;
    /** The dismissed advice saved with the project, each entry a subject's display
        name, a colon and a topic; the topics of the request's subject travel with it. */
    std::vector<std::string> dismissedAdvice;
};

/** One request ready to send, or the lines that say why there is none. */
struct EvidenceRequestResult
{
    /** The package was written: the chat may send the request. */
    bool ok = false;
    /** The request only recorded a dismissed topic. */
    bool dismissed = false;
    /** The planned route. */
    EvidenceRoute route = EvidenceRoute::STEM_ANALYZE;
    /** The sealed package (empty when the request stopped before assembly). */
    EvidencePackage package;
    /** The identity the answer will be bound to. */
    ResponseBinding binding;
    /** The "tonvo.evidence.v1" document; empty unless ok. */
    std::string evidenceJson;
    /** The serializer's result, its text and counts included. */
    tonvo::evidence::WireResult wire;
    /** The lines for the user, in the order they arose. */
    std::vector<std::string> messages;
    /** What the request declares it carries, for the chain check. */
    ChainContract contract;
    /** Every package refusal as (source, metric, reason), in package order. */
    std::vector<ChainRefusal> chainRefusals;
    /** PAYLOAD records the serializer logged. */
    std::int32_t payloadHops = 0;
    /** The topics the user dismissed for the request's subject, each once: the saved
        ones of its display name, then those dismissed in this session. */
    std::vector<std::string> dismissedTopics;
    /** A dismissal's entry for the project's dismissed advice: the subject's display
        name, a colon and the topic; empty when the subject has no name. */
    std::string dismissedAdviceEntry;
};

//==============================================================================
/**
    The chat's owner of the evidence path. An Analyze press or a typed question becomes
    one complete request: planned and routed, its box collected from the data source
    (or the saved box of the last clean Analyze, for a follow-up), sealed, assembled
    into a package (or its reanalysis), written as "tonvo.evidence.v1" and filed; or
    the fixed lines that say why not. The answer is bound to the identity the request
    carried and filed under it.

    It holds the data source by a non-owning pointer (the chat owns both and destroys
    the session first) and owns its boxes, copied whole, the package store and the
    current request. Message thread only; it takes no lock of its own (the data source
    takes the processor's). The trace ring is the only structure it shares.
*/
class EvidenceSession
{
public:
    /** A session over a data source that outlives it, logging into the module's ring. */
    explicit EvidenceSession (tonvo::evidence::IProductDataSource& dataSource);

    /** The same, logging EVIDENCE and PAYLOAD records into the given ring. */
    EvidenceSession (tonvo::evidence::IProductDataSource& dataSource, platform::TraceRing& ring);

    /** An Analyze press: a fresh box, a reanalysis when the subject has a previous package. */
    EvidenceRequestResult analyze (const EvidenceRequestContext& context);

    /** A typed question: answered from the saved box of the last clean Analyze when there is one. */
    EvidenceRequestResult followUp (const EvidenceRequestContext& context);

    /** The Analyze press has started capture `generation`: packages filed until now
        become previous ones. */
    void beginCapture (std::uint32_t generation) noexcept;

    /** Binds an answer (isAnswer) or a blocked text to the request's binding and files it. */
    RenderedResponse handleResponse (const ResponseBinding& binding, bool isAnswer, const std::string& text,
                                     const std::vector<std::string>& notes);

    //==============================================================================
    /** The box of the request built last. */
    const EvidenceBox& getLiveBox() const noexcept { return liveBox; }
    /** The box of the last clean Analyze; valid while hasSavedBox(). */
    const EvidenceBox& getSavedBox() const noexcept { return savedBox; }
    bool hasSavedBox() const noexcept { return savedBoxHeld; }
    std::uint32_t getSavedGeneration() const noexcept { return savedGeneration; }
    /** The packages, answers and dismissed topics filed so far. */
    const PackageStore& getStore() const noexcept { return store; }
    /** The request planned last. */
    const EvidenceRequest& getCurrentRequest() const noexcept { return currentRequest; }

private:
    EvidenceRequestResult buildRequest (const EvidenceRequest& request, const EvidenceRequestContext& context,
                                        bool isAnalyze);
    PlanningContext planningContextOf (const EvidenceRequestContext& context, EvidenceRoute previousRoute,
                                       std::uint32_t answeredGeneration) const;
    std::uint32_t answeredGeneration (bool isAnalyze) const;
    const EvidencePackage* previousPackage (const PackageKey& key, std::uint32_t answeredGeneration) const;
    bool hasPrevious (EvidenceRoute route, int chip, std::uint32_t answeredGeneration) const;
    std::string subjectDisplayName (const std::string& subjectKey) const;
    std::vector<std::string> dismissedTopicsOf (const ResponseBinding& binding,
                                                const std::vector<std::string>& savedAdvice) const;

    tonvo::evidence::IProductDataSource* source;
    platform::TraceRing* ring;
    EvidenceBox liveBox;
    EvidenceBox savedBox;
    bool savedBoxHeld = false;
    std::uint32_t savedGeneration = 0;
    PackageStore store;
    SubjectRouter router;
    EvidenceWireV1 wire;
    RendererV2 renderer;
    EvidenceRequest currentRequest;
};

} // namespace tonvo::evidence
