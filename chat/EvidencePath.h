#pragma once

#include "evidence/package/EvidencePackage.h"
#include "evidence/payload/PayloadHistory.h"
#include "evidence/session/ResponseBinding.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

class TonvoAudioProcessor;

namespace tonvo::product { class ProductDataSourceV2; }
namespace tonvo::evidence
{
class EvidenceSession;
struct EvidenceRequestContext;
struct EvidenceRequestResult;
struct RenderedResponse;
}
namespace tonvo::test { struct EvidencePathTestAccess; }

namespace tonvo::chat
{

//==============================================================================
/**
    The chat's evidence path: the evidence session on the product data source, the
    payload history of its Analyze captures, and the outstanding evidence request
    (what its answer is bound to, its lines for the user and its refusals).

    It exists or not for the whole panel: with "TONVO_V2_FORCE_LEGACY" set to "1" no
    evidence objects are made, and every request takes the text path. A request is
    planned and sealed here and its body written here; the panel sends it. Its answer,
    or its refusal, is filed here against the binding of the request that asked.

    Threads: message thread only. Ownership: the session reads through the data
    source, so it is made after it and destroyed before it; the processor is the
    panel's and outlives this.
*/
class EvidencePath
{
public:
    explicit EvidencePath (TonvoAudioProcessor& processorToUse);
    ~EvidencePath();

    /** Makes the evidence objects afresh (the processor's request-path counters
        cleared), or none when the text path is forced. */
    void create();

    /** The evidence objects exist: requests take this path. */
    bool isOn() const noexcept                                  { return evidenceSession != nullptr; }
    /** The session, nullptr when the path is off. */
    const tonvo::evidence::EvidenceSession* session() const noexcept { return evidenceSession.get(); }

    /** A capture of that generation was armed. */
    void beginCapture (std::uint32_t generation);

    /** Plans and seals one request (an Analyze, or a question) and keeps its binding,
        its lines for the user and its refusals as the outstanding request's. The path
        must be on. */
    evidence::EvidenceRequestResult request (const evidence::EvidenceRequestContext& context, bool isAnalyze);

    /** Keeps the live evidence box of the Analyze just planned in the payload history. */
    void recordCapture();

    /** The body of the outstanding request: its evidence, the prompt slots (the
        language directive and output-language line when not empty, the channels'
        stem types, the topics dismissed for its subject when there are any) and the
        snapshot of the capture last recorded. */
    std::string requestBody (const evidence::EvidenceRequestResult& result, const char* kind, const juce::String& content,
                             const juce::String& languageDirective, const juce::String& outputLanguageLine) const;

    /** Files an answer (or, with ok false, a failure or a refusal) against the
        outstanding request's binding; what the session renders of it. Not bound (the
        rendered flag false) when the path is off. */
    evidence::RenderedResponse file (bool ok, const std::string& text);

    //==============================================================================
    const evidence::ResponseBinding& binding() const noexcept        { return currentBinding; }
    const std::vector<std::string>& blockers() const noexcept        { return currentRequestBlockers; }
    const std::vector<evidence::PackageRefusal>& refusals() const noexcept { return currentRequestRefusals; }
    const evidence::PayloadHistory& payloads() const noexcept        { return payloadHistory; }
    /** The analysis run of the last Analyze recorded; 0 when it was not recorded. */
    int lastRecordedRunId() const noexcept                           { return recordedRunId; }

private:
    friend struct tonvo::test::EvidencePathTestAccess;

    TonvoAudioProcessor& processor;

    // The session reads through the data source: declared after it, it goes first.
    std::unique_ptr<tonvo::product::ProductDataSourceV2> dataSource;
    std::unique_ptr<tonvo::evidence::EvidenceSession> evidenceSession;
    evidence::PayloadHistory payloadHistory { 8 };
    int recordedRunId = 0;
    evidence::ResponseBinding currentBinding;
    std::vector<std::string> currentRequestBlockers;
    std::vector<evidence::PackageRefusal> currentRequestRefusals;
};

} // namespace tonvo::chat
