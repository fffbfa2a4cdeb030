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
#include "prompts/AnswerNormaliser.h"
#include "prompts/BandLevelTexts.h"

using tonvo::evidence::RouteFamily;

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
    const auto announced = ok ? dispatcher.lastAnnouncements() : tonvo::chat::ServiceAnnouncements();

    if (answers.isEvidenceRequestPending())
    {
        handleV2Response (ok, text);

        if (ok)
            receiveAnnouncements (announced);

        return;
    }

    // The conversation the answer is filed in and judged by.
    auto destination = dispatcher.answerDestination (chatConversations.onScreen());
    const auto destinationMode = static_cast<ChatMode> (destination.mode);
    const auto& memory = answers.state();

    endBusyState();
    setRateableRecord (ok ? dispatcher.lastRecordId() : juce::String());

    auto answer = ok ? tonvo::prompts::cleanModelResponse (text) : text;

    if (ok && destinationMode == ChatMode::stem && proficiency == "Beginner" && destination.chip >= 0
        && destination.chip == memory.bandLevelChip)
        answer = tonvo::prompts::insertBeginnerBandLevels (answer, memory.bandLevelAverages, memory.bandLevelPeaks);

    if (ok && debugDumpOn())
        tonvo::chat::writeTextAnswerDump (text, answer);

    const tonvo::prompts::AssistantMessageSink post = [this, &destination] (const juce::String& note)
    {
        addMessageTo (destination, note, false);
    };

    if (answers.takeFullMixSplit (ok))
    {
        answers.keepSplitFullMixAnswer (answer, promptReads, destinationMode == ChatMode::fullMix);

        if (onStemsResult)
            onStemsResult();

        if (destinationMode == ChatMode::fullMix && onFullMixResult)
            onFullMixResult (memory.fullMixAllClear);

        // A split answer belongs to Full Mix (the stems overview keeps it too): the chat
        // goes there when it shows the conversation that asked.
        if (destinationMode != ChatMode::fullMix && destinationMode != ChatMode::stemsOverview)
        {
            if (chatConversations.isOnScreen (destination))
                setMode (ChatMode::fullMix, -1);

            destination = { static_cast<int> (ChatMode::fullMix), -1 };
        }

        addMessageTo (destination, answer, false);
        answers.postGainStagingNote (false, post);
    }
    else
    {
        if (ok)
            answers.keepTextAnswer (answer, destinationMode);

        answers.clearPendingStem();
        addMessageTo (destination, answer, false);

        if (ok)
            answers.postGainStagingNote (destinationMode == ChatMode::mastering, post);
    }

    writeV2Diagnostics();
    repaint();

    if (ok)
        receiveAnnouncements (announced);
}

void ChatComponent::handleV2Response (bool ok, const juce::String& text)
{
    answers.setEvidenceRequestPending (false);

    // The conversation the answer is filed in.
    const auto destination = dispatcher.answerDestination (chatConversations.onScreen());

    // Before anything else, failures included: the dump is for finding trouble.
    if (debugDumpOn())
        appendEvidenceAnswerDump (static_cast<ChatMode> (destination.mode), ok, text);

    endBusyState();

    const auto rendered = evidencePath.file (ok, text.toStdString());

    if (! rendered.ok)
    {
        addMessageTo (destination, texts::answerNotBound, false);
        repaint();
        return;
    }

    setRateableRecord (ok ? dispatcher.lastRecordId() : juce::String());

    const auto shown = juce::String::fromUTF8 (rendered.cleanedText.data(), (int) rendered.cleanedText.size());
    const auto family = rendered.binding.family;

    // Advice about one channel is kept by its chip only: the binding says which.
    if (ok && rendered.binding.chip >= 1 && (family == RouteFamily::STEM || family == RouteFamily::MASTERING))
    {
        const int stemChipIndex = rendered.binding.chip - 1;
        answers.keepEvidenceStemAdvice (stemChipIndex, processor.getChannelName (stemChipIndex), shown);
    }

    addMessageTo (destination, shown, false);

    const tonvo::prompts::AssistantMessageSink post = [this, destination] (const juce::String& note)
    {
        addMessageTo (destination, note, false);
    };
    answers.postGainStagingNote (family == RouteFamily::MASTERING, post);

    writeV2Diagnostics();
    appendUiThreadTrendRow();
    repaint();
}
