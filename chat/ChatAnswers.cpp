// What the chat panel does with the outcome of a request: the busy state of the Analyze
// flow ends, an evidence answer is bound and filed by the session, a text-path answer
// is cleaned and kept for later prompts, and either is shown and made rateable. The two
// paths stay apart: the evidence path never cleans an answer, never adds band levels,
// never keeps previous answers or touches the result dots; the text path never touches
// the session.

#include "chat/ChatComponent.h"

#include "chat/AnalyzeTexts.h"
#include "chat/ChatDiagnostics.h"
#include "evidence/session/EvidenceSession.h"
#include "processor/SettingsStore.h"
#include "processor/TonvoAudioProcessor.h"
#include "processor/state/SettingsKeys.h"
#include "prompts/AfterAnswerNotes.h"
#include "prompts/AnswerNormaliser.h"
#include "prompts/BandLevelTexts.h"

#include <algorithm>

namespace texts = tonvo::chat::texts;
namespace settings = tonvo::processor::settings;
using tonvo::chat::ChatMode;
using tonvo::processor::SettingsStore;

namespace
{
    bool debugDumpOn() { return SettingsStore::readBool (settings::debugDump, false); }
}

//==============================================================================
void ChatComponent::handleModelResponse (bool ok, const juce::String& text)
{
    // What the service announced rode on this reply; it is taken up once the answer
    // itself has been handled.
    const auto announced = ok ? requestThread.lastAnnouncements : tonvo::chat::ServiceAnnouncements();

    if (prompt.v2RequestPending)
    {
        handleV2Response (ok, text);

        if (ok)
            receiveAnnouncements (announced);

        return;
    }

    endBusyState();
    setRateableRecord (ok ? requestThread.lastRecordId : juce::String());

    auto answer = ok ? tonvo::prompts::cleanModelResponse (text) : text;

    if (ok && mode() == ChatMode::stem && skillLevel == "Beginner" && chip() >= 0 && chip() == prompt.bandLevelChip)
        answer = tonvo::prompts::insertBeginnerBandLevels (answer, prompt.bandLevelAverages, prompt.bandLevelPeaks);

    if (ok && debugDumpOn())
        tonvo::chat::writeTextAnswerDump (text, answer);

    const tonvo::prompts::AssistantMessageSink post = [this] (const juce::String& note) { addMessage (note, false); };

    if (prompt.fullMixSplitPending && ok)
    {
        prompt.fullMixSplitPending = false;
        tonvo::prompts::splitFullMixAnswerPerStem (prompt, answer, promptReads);

        if (mode() == ChatMode::fullMix)
            prompt.previousFullMixAnswer = answer;

        if (onStemsResult)
            onStemsResult();

        if (mode() == ChatMode::fullMix && onFullMixResult)
            onFullMixResult (prompt.fullMixAllClear);

        if (mode() != ChatMode::fullMix && mode() != ChatMode::stemsOverview)
            setMode (ChatMode::fullMix, -1);

        addMessage (answer, false);
        tonvo::prompts::postGainStagingNote (prompt, false, post);
    }
    else
    {
        prompt.fullMixSplitPending = false;

        if (ok)
        {
            if (mode() == ChatMode::fullMix)
                prompt.previousFullMixAnswer = answer;

            if (mode() == ChatMode::mastering)
                prompt.previousMasteringAnswer = answer;

            if (prompt.pendingStemName.isNotEmpty())
            {
                auto& entries = prompt.stemAdviceEntries;
                entries.erase (std::remove_if (entries.begin(), entries.end(),
                                               [this] (const auto& entry)
                                               {
                                                   return matchesStemAdviceEntry (entry, prompt.pendingStemChip,
                                                                                  prompt.pendingStemName);
                                               }),
                               entries.end());
                entries.push_back ({ prompt.pendingStemName, answer, prompt.pendingStemChip });
            }
        }

        prompt.pendingStemName.clear();
        prompt.pendingStemChip = -1;
        addMessage (answer, false);

        if (ok)
            tonvo::prompts::postGainStagingNote (prompt, mode() == ChatMode::mastering, post);
    }

    writeV2Diagnostics();
    repaint();

    if (ok)
        receiveAnnouncements (announced);
}

void ChatComponent::handleV2Response (bool ok, const juce::String& text)
{
    prompt.v2RequestPending = false;

    // Before anything else, failures included: the dump is for finding trouble.
    if (debugDumpOn())
        appendEvidenceAnswerDump (ok, text);

    endBusyState();

    RenderedResponse rendered;

    if (evidenceSession != nullptr)
        rendered = evidenceSession->handleResponse (currentBinding, ok, text.toStdString(), currentRequestBlockers);

    if (! rendered.ok)
    {
        addMessage (texts::answerNotBound, false);
        repaint();
        return;
    }

    setRateableRecord (ok ? requestThread.lastRecordId : juce::String());

    const auto shown = juce::String::fromUTF8 (rendered.cleanedText.data(), (int) rendered.cleanedText.size());
    const auto family = rendered.binding.family;

    // Advice about one channel is kept by its chip only: the binding says which.
    if (ok && rendered.binding.chip >= 1 && (family == RouteFamily::STEM || family == RouteFamily::MASTERING))
    {
        const int stemChipIndex = rendered.binding.chip - 1;
        const auto name = processor.getChannelName (stemChipIndex);
        auto& entries = prompt.stemAdviceEntries;
        const auto found = std::find_if (entries.begin(), entries.end(),
                                         [stemChipIndex] (const auto& entry) { return entry.chip == stemChipIndex; });

        if (found != entries.end())
        {
            found->stemName = name;
            found->adviceText = shown;
        }
        else
        {
            entries.push_back ({ name, shown, stemChipIndex });
        }
    }

    addMessage (shown, false);

    const tonvo::prompts::AssistantMessageSink post = [this] (const juce::String& note) { addMessage (note, false); };
    tonvo::prompts::postGainStagingNote (prompt, family == RouteFamily::MASTERING, post);

    writeV2Diagnostics();
    appendUiThreadTrendRow();
    repaint();
}
