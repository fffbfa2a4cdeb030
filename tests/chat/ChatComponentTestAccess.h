#pragma once

#include "chat/ChatComponent.h"
#include "tests/chat/ChatCardsTestAccess.h"
#include "tests/chat/ChatFeedbackTestAccess.h"
#include "tests/chat/EvidencePathTestAccess.h"
#include "tests/chat/RequestDispatcherTestAccess.h"
#include "tests/chat/capture/AnalyzeCaptureTestAccess.h"

#include <functional>

namespace tonvo::test
{

//==============================================================================
/** What tests reach inside the chat panel for, and the product never does: its
    widgets and cards, to press, type into and look at as the user would; its parts,
    to plant state as a flow would have left it; and the state of its own a case
    plants without the flow that sets it. */
struct ChatComponentTestAccess
{
    //==============================================================================
    // The parts.
    static chat::AnalyzeCapture& capture (ChatComponent& chat)             { return chat.analyzeCapture; }
    static chat::ChatConversations& conversations (ChatComponent& chat)    { return chat.chatConversations; }
    static chat::RequestDispatcher& requests (ChatComponent& chat)         { return chat.dispatcher; }
    static chat::EvidencePath& evidence (ChatComponent& chat)              { return chat.evidencePath; }
    static chat::ChatCards& cards (ChatComponent& chat)                    { return chat.chatCards; }
    static chat::ChatFeedback& feedback (ChatComponent& chat)              { return chat.chatFeedback; }

    /** The prompt record, to plant what earlier answers and captures would have left. */
    static prompts::ChatPromptState& promptState (ChatComponent& chat)     { return chat.answers.promptState(); }

    /** The outstanding evidence request's binding, as a sent request leaves it. */
    static evidence::ResponseBinding& binding (ChatComponent& chat)
    {
        return EvidencePathTestAccess::binding (chat.evidencePath);
    }

    /** The request thread, as a delivery leaves it. */
    static chat::OpenAIThread& requestThread (ChatComponent& chat)
    {
        return RequestDispatcherTestAccess::thread (chat.dispatcher);
    }

    //==============================================================================
    // The widgets and the cards.
    static TonvoLookAndFeel& lookAndFeel (ChatComponent& chat)             { return chat.lookAndFeel; }
    static ChatHistoryComponent& transcript (ChatComponent& chat)          { return chat.transcript; }
    static juce::Viewport& transcriptViewport (ChatComponent& chat)        { return chat.transcriptViewport; }
    static juce::TextEditor& input (ChatComponent& chat)                   { return chat.input; }
    static juce::TextButton& sendButton (ChatComponent& chat)              { return chat.sendButton; }
    static juce::TextButton& analyzeButton (ChatComponent& chat)           { return chat.analyzeButton; }
    static juce::TextButton& textButton (ChatComponent& chat)              { return chat.textButton; }
    static juce::TextButton& visualButton (ChatComponent& chat)            { return chat.visualButton; }
    static VisualAdvicePanel& visualPanel (ChatComponent& chat)            { return chat.visualPanel; }
    static juce::Label& ratingLabel (ChatComponent& chat)                  { return chat.ratingLabel; }
    static juce::TextButton& yesButton (ChatComponent& chat)               { return chat.yesButton; }
    static juce::TextButton& noButton (ChatComponent& chat)                { return chat.noButton; }

    static SystemNoticeOverlay& systemNotice (ChatComponent& chat)                 { return ChatCardsTestAccess::notice (chat.chatCards); }
    static ChatComponent::WelcomeOverlay& welcomeOverlay (ChatComponent& chat)     { return ChatCardsTestAccess::welcome (chat.chatCards); }
    static ChatComponent::ConsentOverlay& consentOverlay (ChatComponent& chat)     { return ChatCardsTestAccess::consent (chat.chatCards); }
    static ChatComponent::UpdateOverlay& updateOverlay (ChatComponent& chat)       { return ChatCardsTestAccess::update (chat.chatCards); }
    static ChatComponent::BugReportOverlay& bugReportOverlay (ChatComponent& chat) { return ChatCardsTestAccess::bugReport (chat.chatCards); }

    //==============================================================================
    // The panel's own state, planted.

    /** The animation's phase, as ticks would have left it. */
    static void setPhase (ChatComponent& chat, float phase)                      { chat.animationPhase = phase; }
    /** The genre a capture's end would have taken. */
    static void setCaptureGenre (ChatComponent& chat, const juce::String& genre) { chat.lastCaptureGenre = genre; }
    /** The visual view chosen as the settings restore it, without a refresh. */
    static void setVisualModeFlag (ChatComponent& chat, bool on)                  { chat.visualViewChosen = on; }
    /** The live picture's peak choice, without its panel's button. */
    static void setPeakMode (ChatComponent& chat, bool peak)                      { chat.livePeaks = peak; }
    /** The model as the settings would restore it with an own key. */
    static void setAiModel (ChatComponent& chat, const juce::String& model)      { chat.modelName = model; }
    /** A shorter connection time-out for the feedback posts. */
    static void setFeedbackConnectionTimeout (ChatComponent& chat, int ms)
    {
        ChatFeedbackTestAccess::setConnectionTimeout (chat.chatFeedback, ms);
    }

    /** The editor's result callbacks, as the chat calls them. */
    static const std::function<void()>& onStemsResult (ChatComponent& chat)         { return chat.onStemsResult; }
    static const std::function<void (bool)>& onFullMixResult (ChatComponent& chat)  { return chat.onFullMixResult; }
    static const std::function<void (bool)>& onMasteringResult (ChatComponent& chat) { return chat.onMasteringResult; }

    /** The welcome step counts as run (or not) in this process. */
    static void setWelcomeCheckedThisRun (bool checked) { ChatComponent::welcomeCheckedThisRun = checked; }

    /** The first-run flags of the process start clear. */
    static void resetFirstRunOfProcess()
    {
        ChatComponent::consentSyncStartedThisRun = false;
        ChatComponent::welcomeCheckedThisRun = false;
    }
};

/** The short name the chat's suites use. */
using ChatAccess = ChatComponentTestAccess;

} // namespace tonvo::test
