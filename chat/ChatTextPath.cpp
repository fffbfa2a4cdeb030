// The text request path of the chat panel: where each Analyze and each typed question
// goes when the evidence path does not take it (the panel was made without one). The
// prompt library builds the bodies and hands the Analyze requests to the panel's
// request thread itself; the question bodies come back here to be sent.

#include "chat/ChatComponent.h"

#include "evidence/wire/RequestBody.h"
#include "processor/TonvoAudioProcessor.h"
#include "prompts/ChannelQuestion.h"
#include "prompts/FullMixAnalyze.h"
#include "prompts/MasterQuestions.h"
#include "prompts/MasteringAnalyze.h"
#include "prompts/OverviewQuestions.h"
#include "prompts/PromptTolerances.h"
#include "prompts/ReferenceComparison.h"
#include "prompts/StemAnalyze.h"
#include "prompts/TextRequestPath.h"

namespace tonvo::chat
{

//==============================================================================
void ChatComponent::runMasteringAnalyze (juce::String mixSummary, juce::String genre)
{
    tonvo::prompts::runMasteringAnalyze (textRequests, promptReads, tonvo::prompts::PromptTolerances::processWide(),
                                         mixSummary, genre);
}

void ChatComponent::runStemAnalyze (int analysedChip, juce::String genre)
{
    tonvo::prompts::runStemAnalyze (textRequests, promptReads, tonvo::prompts::PromptTolerances::processWide(),
                                    analysedChip, genre);
}

void ChatComponent::runFullMixAnalyze()
{
    // The Full Mix of the capture, also when the chat shows another mode, judged for the
    // genre captured when the capture was armed.
    tonvo::prompts::runFullMixAnalyze (textRequests, promptReads, tonvo::prompts::PromptTolerances::processWide(),
                                       lastCaptureGenre);
}

//==============================================================================
void ChatComponent::sendQuestionByTextPath (const juce::String& text)
{
    promptReads.countLegacyPrompt();
    answers.setEvidenceRequestPending (false);

    juce::String body;
    juce::String kind = tonvo::evidence::requestKind::followup;

    if (tonvo::prompts::isReferenceQuestion (text, promptReads))
    {
        body = tonvo::prompts::buildReferenceCompareRequest (text, answers.language(), promptReads);
        kind = tonvo::evidence::requestKind::refcompare;
    }
    else
    {
        const auto messages = transcript.getMessages();
        const tonvo::prompts::QuestionContext context { answers.state(), messages, promptReads,
                                                        tonvo::prompts::PromptTolerances::processWide() };

        switch (mode())
        {
            case ChatMode::stem:          body = tonvo::prompts::buildChannelQuestion (chip(), text, context); break;
            case ChatMode::fullMix:       body = tonvo::prompts::buildFullMixQuestion (text, context); break;
            case ChatMode::mastering:     body = tonvo::prompts::buildMasteringQuestion (text, context); break;
            case ChatMode::spectrum:      body = tonvo::prompts::buildSpectrumQuestion (text, context); break;
            case ChatMode::stemsOverview: body = tonvo::prompts::buildStemsOverviewQuestion (text, context); break;
            case ChatMode::stereoPhase:   break;   // never entered: no control selects it
        }
    }

    // A question with no body is refused here; a capture it was typed during goes on.
    if (body.isEmpty())
    {
        finishRequest (false);
        return;
    }

    prepareRequestHeaders (-1);
    dispatcher.setPendingKind (kind);
    answers.setEvidenceRequestPending (false);
    dispatcher.send (chatConversations.onScreen(), body, answerCompletion());
}

} // namespace tonvo::chat
