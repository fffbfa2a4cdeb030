// The text request path of the chat panel: where each Analyze and each typed question
// goes when the evidence path does not take it (the panel was made without one). The
// prompt library builds the bodies; the panel hands them to its request thread.
//
// NOT BUILT YET in the prompt library, and so ending here without a request (the
// request state is released, the legacy count still raised): the Stem and Full Mix
// Analyze bodies (with the master-only request of a Full Mix without live Readers)
// and the typed-question body of the stem mode. Each has its marked place below; the
// other question bodies, the reference comparison and the Mastering Analyze are
// complete.

#include "chat/ChatComponent.h"

#include "evidence/wire/RequestBody.h"
#include "processor/TonvoAudioProcessor.h"
#include "prompts/MasterQuestions.h"
#include "prompts/MasteringAnalyze.h"
#include "prompts/OverviewQuestions.h"
#include "prompts/PromptTolerances.h"
#include "prompts/ReferenceComparison.h"
#include "prompts/TextRequestPath.h"

using tonvo::chat::ChatMode;

namespace
{
    int modeNumber (ChatMode mode) noexcept { return static_cast<int> (mode); }
}

//==============================================================================
void ChatComponent::runMasteringAnalyze (juce::String mixSummary, juce::String genre)
{
    tonvo::prompts::runMasteringAnalyze (textRequests, promptReads, tonvo::prompts::PromptTolerances::processWide(),
                                         mixSummary, genre);
}

void ChatComponent::runStemAnalyze (int analysedChip, juce::String genre)
{
    if (! tonvo::prompts::enterTextRequestPath (textRequests, promptReads, modeNumber (ChatMode::stem), analysedChip))
        return;

    // Marked place: the text-path Stem Analyze of `analysedChip` with `genre`.
    juce::ignoreUnused (genre);
    textRequests.releaseRequestState();
}

void ChatComponent::runFullMixAnalyze()
{
    // The Full Mix of the capture, also when the chat shows another mode.
    if (! tonvo::prompts::enterTextRequestPath (textRequests, promptReads, modeNumber (ChatMode::fullMix), -1))
        return;

    // Marked place: the text-path Full Mix Analyze (the master-only request without a
    // live Reader).
    textRequests.releaseRequestState();
}

//==============================================================================
void ChatComponent::sendQuestionByTextPath (const juce::String& text)
{
    promptReads.countLegacyPrompt();
    prompt.v2RequestPending = false;

    juce::String body;
    juce::String kind = tonvo::evidence::requestKind::followup;

    if (tonvo::prompts::isReferenceQuestion (text, promptReads))
    {
        body = tonvo::prompts::buildReferenceCompareRequest (text, prompt.language, promptReads);
        kind = tonvo::evidence::requestKind::refcompare;
    }
    else
    {
        const auto messages = transcript.getMessages();
        const tonvo::prompts::QuestionContext context { prompt, messages, promptReads,
                                                        tonvo::prompts::PromptTolerances::processWide() };

        switch (mode)
        {
            case ChatMode::stem:
                // Marked place: the channel question body of `chip`.
                break;
            case ChatMode::fullMix:       body = tonvo::prompts::buildFullMixQuestion (text, context); break;
            case ChatMode::mastering:     body = tonvo::prompts::buildMasteringQuestion (text, context); break;
            case ChatMode::spectrum:      body = tonvo::prompts::buildSpectrumQuestion (text, context); break;
            case ChatMode::stemsOverview: body = tonvo::prompts::buildStemsOverviewQuestion (text, context); break;
            case ChatMode::stereoPhase:   break;   // never entered: no control selects it
        }
    }

    if (body.isEmpty())
    {
        textRequests.releaseRequestState();
        return;
    }

    prepareRequestHeaders (-1);
    requestThread.pendingKind = kind;
    prompt.v2RequestPending = false;
    requestThread.startRequest (body, answerCompletion());
}
