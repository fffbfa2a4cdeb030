// Requests of the chat panel: the evidence request of an Analyze or a typed question,
// and what a typed question is answered with here without a request (a reference
// note, a dismissed topic, the missing-measurement reply, the one-reference hint).

#include "chat/ChatComponent.h"

#include "chat/AnalyzeTexts.h"
#include "chat/QuestionVocabulary.h"
#include "chat/client/AdviceClientTexts.h"
#include "evidence/session/EvidenceSession.h"
#include "processor/TonvoAudioProcessor.h"
#include "prompts/FullMixAnalyze.h"
#include "prompts/MasteringAnalyze.h"
#include "ui/ThemeColours.h"

#include <algorithm>
#include <string>

using namespace tonvo::ui;

using tonvo::prompts::ChatMessage;

using tonvo::evidence::EvidenceRequestContext;

namespace texts = tonvo::chat::texts;

namespace tonvo::chat
{

namespace
{
    constexpr const char* analyzeKind = "analyze";
    constexpr const char* followUpKind = "followup";

    juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }
}

//==============================================================================
void ChatComponent::createV2Pipeline()
{
    evidencePath.create();
}

bool ChatComponent::hasCaptureFor (ChatMode m) const
{
    return chatConversations.hasCaptureFor (m);
}

bool ChatComponent::hasFullMixOrMasteringCapture() const
{
    return hasCaptureFor (ChatMode::fullMix) || hasCaptureFor (ChatMode::mastering);
}

tonvo::chat::OpenAIThread::Completion ChatComponent::answerCompletion()
{
    return [chat = juce::Component::SafePointer<ChatComponent> (this)] (bool ok, const juce::String& text)
    {
        if (chat != nullptr)
            chat->handleModelResponse (ok, text);
    };
}

//==============================================================================
bool ChatComponent::askV2 (ChatMode requestMode, int requestChip, juce::String question, bool isAnalyze)
{
    if (! evidencePath.isOn())
        return false;

    // The conversation that asks: the screen's for a question, the capture's for an
    // Analyze (which may not show); its answer, or its refusal, is filed there.
    const tonvo::chat::ConversationKey asker { static_cast<int> (requestMode), requestChip };

    EvidenceRequestContext context;
    context.route = tonvo::chat::routeKindFor (requestMode, isAnalyze);
    context.chip = requestChip >= 0 ? requestChip + 1 : 0;
    context.genre = processor.getGenre().toStdString();
    context.question = question.toStdString();
    context.skill = tonvo::chat::skillLevelFromText (proficiency);
    context.language = answers.language().toStdString();
    context.clientVersion = tonvo::chat::texts::clientVersion;
    context.sessionId = processor.session().getSessionId().toStdString();
    context.hasAnalysis = requestMode == ChatMode::spectrum ? hasFullMixOrMasteringCapture() : chatConversations.hasCaptureOf (asker);
    context.includeDiagnostics = false;

    // The topics dismissed on either path, saved with the project, travel with the
    // requests of their subject.
    for (const auto& entry : processorAccess.readDismissedAdvice())
        context.dismissedAdvice.push_back (entry.toStdString());

    const auto result = evidencePath.request (context, isAnalyze);

    // The capture is kept and the channel frozen whether or not the request can go.
    if (isAnalyze)
    {
        evidencePath.recordCapture();

        if (requestMode == ChatMode::stem && requestChip >= 0
            && requestChip < (int) answers.state().channelLive.size())
            answers.freezeChannel (requestChip, processorAccess.getChannelMeasurement (requestChip));
    }

    if (! result.ok)
    {
        juce::StringArray lines;

        for (const auto& line : result.messages)
            lines.add (texts::refusalLinePrefix + fromUtf8 (line));

        const auto joined = lines.isEmpty() ? juce::String (texts::evidenceNotAssembled) : lines.joinIntoString ("\n");

        // A refusal is filed like an answer; what the session renders of it is shown.
        const auto rendered = evidencePath.file (false, joined.toStdString());
        addMessageTo (asker, rendered.ok ? fromUtf8 (rendered.cleanedText) : joined, false);

        // A refused question leaves a capture running; a refused Analyze ends its wait.
        finishRequest (isAnalyze);
        writeChainReport (result);
        return true;
    }

    if (result.dismissed)
    {
        // Kept as the text path keeps its dismissals: with the processor's dismissed
        // advice, whose "DIS|" lines the confirmation's save writes.
        if (! result.dismissedAdviceEntry.empty())
            processorAccess.addDismissedTopic (fromUtf8 (result.dismissedAdviceEntry));

        addMessageTo (asker, texts::topicDismissed, false);
        finishRequest (isAnalyze);
        return true;
    }

    const char* kind = isAnalyze ? analyzeKind : followUpKind;
    const auto content = question.isNotEmpty() ? question : juce::String (texts::analyzeUserContent);

    const auto body = evidencePath.requestBody (result, kind, content, buildLanguageDirective(), buildOutputLanguageLine());

    if (isAnalyze)
    {
        chatConversations.markCaptured (asker);

        answers.noteAnalyzeRequestAt ((int) chatConversations.messagesOf (asker).size());

        if (requestMode == ChatMode::fullMix)
            processor.storeFullMixSnapshot();

        // The visual view's Mastering and Full Mix pictures show this capture, read as
        // the text path's Analyze reads it.
        if (requestMode == ChatMode::mastering)
            answers.keepMasteringAnalysis (tonvo::prompts::masteringCaptureAnalysis (promptReads));
        else if (requestMode == ChatMode::fullMix)
            answers.keepFullMixChannels (tonvo::prompts::readFullMixChannels (promptReads));
    }

    lockForRequest();
    answers.setEvidenceRequestPending (true);
    prepareRequestHeadersFor (asker, requestChip);
    dispatcher.setPendingKind (kind);

    writeV2Diagnostics();
    dispatcher.send (asker, fromUtf8 (body), answerCompletion(), isAnalyze);
    writeChainReport (result);
    return true;
}

//==============================================================================
void ChatComponent::sendUserMessage (juce::String text)
{
    // One request at a time (Send is disabled meanwhile): asked while one is in flight,
    // the text goes once that one is answered.
    if (dispatcher.inFlight())
    {
        dispatcher.whenIdle ([this, text]
                             { sendUserMessage (text); });
        return;
    }

    // The first text after a reference was loaded is its note, and a question as well.
    if (noteSlot >= 0)
    {
        const int slot = noteSlot;
        noteSlot = -1;

        if (slot <= 2)
            processor.setReferenceNote (slot, tonvo::chat::trimmedWhiteSpace (text));

        setInputPrompt (texts::inputPrompt, ThemeColours::textDim);
    }

    if (mode() == ChatMode::stem && chip() >= 0 && tonvo::chat::isMoveOnStatement (text)
        && ! tonvo::chat::isNotWorkingReport (text))
    {
        juce::String lastAnswer;
        const auto& entries = transcript.getEntries();

        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        {
            if (! entry->isUser)
            {
                lastAnswer = entry->text;
                break;
            }
        }

        auto topic = tonvo::chat::dismissTopicKey (lastAnswer);

        if (topic.isEmpty())
            topic = texts::generalAdviceTopic;

        processorAccess.addDismissedTopic (channelDisplayName (chip()) + ":" + topic);
        saveChatHistory();
        addMessage (text, true);
        addMessage (texts::moveOnAnswer, false);
        return;
    }

    addMessage (text, true);

    if (answers.lastAnalyzeMessageIndex() < 0 && ! promptReads.fullMixSnapshot().has_value()
        && ! promptReads.masteringSnapshot().has_value() && tonvo::chat::mentionsMeasurement (text))
    {
        bool anyConnected = false;

        for (int slot = 0; slot < 32 && ! anyConnected; ++slot)
            anyConnected = processor.isChannelConnected (slot);

        if (! anyConnected)
        {
            addMessage (texts::nothingMeasuredYet, false);
            return;
        }
    }

    lockForRequest();

    const auto loaded = promptReads.referenceSlotsLoaded();

    if (std::count (loaded.begin(), loaded.end(), true) == 1 && tonvo::chat::asksForAnotherReference (text))
    {
        addMessage (texts::oneReferenceHint, false);
        finishRequest (false);
        return;
    }

    if (askV2 (mode(), chip(), text, false))
        return;

    sendQuestionByTextPath (text);
}

//==============================================================================
tonvo::chat::ConversationKey tonvo::chat::ChatTextRequests::asker() const
{
    return builderAsker.value_or (chat.chatConversations.onScreen());
}

tonvo::prompts::ChatPromptState& tonvo::chat::ChatTextRequests::promptState() { return chat.answers.promptState(); }

std::vector<ChatMessage> tonvo::chat::ChatTextRequests::transcriptMessages() const
{
    return chat.chatConversations.messagesOf (asker());
}

bool tonvo::chat::ChatTextRequests::askV2 (int chatMode, int chip, const juce::String& question, bool isAnalyze)
{
    return chat.askV2 (static_cast<ChatMode> (chatMode), chip, question, isAnalyze);
}

void tonvo::chat::ChatTextRequests::postNotice (const juce::String& text) { chat.addMessageTo (asker(), text, false); }
void tonvo::chat::ChatTextRequests::lockForRequest()                      { chat.lockForRequest(); }

void tonvo::chat::ChatTextRequests::releaseRequestState()
{
    // The builders refuse an Analyze only: its capture is over, and its wait ends.
    if (! chat.analyzeCapture.isActive())
        chat.analyzeCapture.release();

    chat.finishRequest (true);
}

void tonvo::chat::ChatTextRequests::prepareRequestHeaders (int chip)
{
    chat.prepareRequestHeadersFor (asker(), chip);
}

void tonvo::chat::ChatTextRequests::setPendingRequestKind (const juce::String& kind) { chat.dispatcher.setPendingKind (kind); }

void tonvo::chat::ChatTextRequests::startRequest (const juce::String& body, Completion completion)
{
    // Only the Analyze builders send through here.
    chat.dispatcher.send (asker(), body, std::move (completion), true);
}

void tonvo::chat::ChatTextRequests::handleModelResponse (bool ok, const juce::String& text)
{
    chat.handleModelResponse (ok, text);
}

void tonvo::chat::ChatTextRequests::onMasteringResult (bool clean)
{
    if (chat.onMasteringResult)
        chat.onMasteringResult (clean);
}

} // namespace tonvo::chat
