/*
 * Runs a chat request through the evidence session and brings the answer back to it. create builds
 * the data source and the session, or leaves both empty when the legacy switch is on; beginCapture
 * then does nothing and file returns an empty response. request keeps the binding, blockers and
 * refusals of its result, because the answer arrives later and file needs the first two to judge
 * it. recordCapture notes the run whose snapshot requestBody attaches, so it has to come before
 * the body is built.
 */
#include "chat/EvidencePath.h"

#include "chat/AnalyzeTexts.h"
#include "evidence/session/EvidenceSession.h"
#include "evidence/tolerances/GenreToleranceStore.h"
#include "evidence/wire/RequestBody.h"
#include "evidence/wire/WireJson.h"
#include "platform/Environment.h"
#include "processor/TonvoAudioProcessor.h"
#include "product/ProductDataSourceV2.h"
#include "prompts/StemAnalyze.h"

using tonvo::evidence::EvidencePackage;
using tonvo::evidence::EvidenceRequestContext;
using tonvo::evidence::EvidenceRequestResult;
using tonvo::evidence::GenreToleranceStore;
using tonvo::evidence::RenderedResponse;

namespace tonvo::chat
{

namespace
{
    constexpr const char* forceLegacyVariable = "TONVO_V2_FORCE_LEGACY";

    // Passes the length along, so the text is decoded as UTF-8 and not taken as ASCII.
    juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }

    /** ,"key":"<escaped value>" for a value that is not empty. */
    void appendEvidenceSlot (std::string& slots, const char* key, const juce::String& value)
    {
        // An empty value drops the whole key, so the body carries no empty slots.
        if (value.isEmpty())
            return;

        // Each slot brings its own leading comma, so slots can be appended in any combination
        // after an earlier member. Only the value is escaped; keys must be plain literals.
        slots += ",\"";
        slots += key;
        slots += "\":\"";
        slots += tonvo::evidence::jsonEscapeEvidence (value.toStdString());
        slots += "\"";
    }

    /** The channel types of the package's named subjects: the master as "master",
        every channel as its name's stem type, and whether the user chose that type. */
    void appendChipTypes (std::string& slots, const EvidencePackage& package)
    {
        using tonvo::evidence::jsonEscapeEvidence;
        const auto& store = GenreToleranceStore::instance();
        std::string objects;

        for (const auto& subject : package.subjects)
        {
            // A subject without a name can't be matched to a channel by name, so it is left out.
            if (subject.displayName.empty())
                continue;

            const auto name = fromUtf8 (subject.displayName);
            const auto stemType = subject.isMaster ? juce::String ("master") : store.stemTypeFor (name);
            // A remembered type counts as the user's choice; for the master this stays false
            // whatever the store holds.
            const bool userSelected = ! subject.isMaster && store.rememberedStemType (name).isNotEmpty();

            // Tests the text built so far and not the loop position, since skipped subjects would
            // otherwise leave a stray comma.
            if (! objects.empty())
                objects += ",";

            objects += "{\"name\":\"" + jsonEscapeEvidence (subject.displayName) + "\",\"stem_type\":\""
                       + jsonEscapeEvidence (stemType.toStdString()) + "\",\"user_selected\":"
                       + (userSelected ? "true" : "false") + "}";
        }

        // With no named subject the key is left out instead of sending an empty array.
        if (! objects.empty())
            slots += ",\"chip_types\":[" + objects + "]";
    }

    /** The topics the user dismissed for the request's subject, in the words the text
        path sends them with. */
    juce::String dismissedTopicsText (const std::vector<std::string>& topics)
    {
        juce::StringArray lines;

        for (const auto& topic : topics)
            lines.add (fromUtf8 (topic));

        return tonvo::prompts::buildDismissedTopicsText (lines);
    }
}

//==============================================================================
EvidencePath::EvidencePath (TonvoAudioProcessor& processorToUse) : processor (processorToUse)
{
}

// Defined here, where the types behind the owning pointers are complete, as deleting them
// requires.
EvidencePath::~EvidencePath() = default;

void EvidencePath::create()
{
    // Both go, the session first: it reads through the data source.
    evidenceSession.reset();
    dataSource.reset();

    // Checked after the reset, so calling create again with the switch on leaves no earlier
    // session behind.
    if (tonvo::platform::isEnvironmentSwitchOn (forceLegacyVariable))
        return;

    dataSource = std::make_unique<tonvo::product::ProductDataSourceV2> (processor);
    // The session is given a reference to the data source, which therefore has to be made first
    // and outlive it.
    evidenceSession = std::make_unique<tonvo::evidence::EvidenceSession> (*dataSource);
    processor.resetRequestPathCounters();
}

void EvidencePath::beginCapture (std::uint32_t generation)
{
    if (evidenceSession != nullptr)
        evidenceSession->beginCapture (generation);
}

// Needs the session that create makes. Each call replaces the kept binding, blockers and refusals,
// so they describe the latest request.
EvidenceRequestResult EvidencePath::request (const EvidenceRequestContext& context, bool isAnalyze)
{
    auto result = isAnalyze ? evidenceSession->analyze (context) : evidenceSession->followUp (context);
    currentBinding = result.binding;
    currentRequestBlockers = result.messages;
    currentRequestRefusals = result.package.refusals;
    return result;
}

void EvidencePath::recordCapture()
{
    const bool recorded = payloadHistory.record (evidenceSession->getLiveBox());
    // Zero means there is no snapshot. It is also set when recording fails, so a body never
    // carries the run of an earlier capture by mistake.
    recordedRunId = recorded && ! payloadHistory.getEntries().empty() ? payloadHistory.latestRunId() : 0;
}

std::string EvidencePath::requestBody (const EvidenceRequestResult& result, const char* kind, const juce::String& content,
                                       const juce::String& languageDirective,
                                       const juce::String& outputLanguageLine) const
{
    std::string slots;
    appendEvidenceSlot (slots, "lang_directive", languageDirective);
    appendEvidenceSlot (slots, "lang_block", outputLanguageLine);
    appendChipTypes (slots, result.package);
    appendEvidenceSlot (slots, "dismissed", dismissedTopicsText (result.dismissedTopics));

    std::string snapshot;

    // The snapshot stays empty when no run was recorded or the history does not find it; the body
    // is built either way.
    if (recordedRunId != 0)
        if (const auto* entry = payloadHistory.find (recordedRunId))
            snapshot = entry->json;

    return tonvo::evidence::buildEvidenceRequestBody (result.evidenceJson, kind, texts::evidenceModel,
                                                      content.toStdString(), slots, snapshot,
                                                      result.binding.subjectKey);
}

RenderedResponse EvidencePath::file (bool ok, const std::string& text)
{
    if (evidenceSession == nullptr)
        return {};

    // A failed request is passed on too, with ok false, so the session decides what is shown for
    // it.
    return evidenceSession->handleResponse (currentBinding, ok, text, currentRequestBlockers);
}

} // namespace tonvo::chat
