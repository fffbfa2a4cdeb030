#pragma once

#include "chat/AnswerMemory.h"
#include "chat/ChatAnnouncements.h"
#include "chat/ChatCards.h"
#include "chat/ChatConversation.h"
#include "chat/ChatConversations.h"
#include "chat/ChatFeedback.h"
#include "chat/ChatHistoryComponent.h"
#include "chat/ChatProcessorAccess.h"
#include "chat/EvidencePath.h"
#include "chat/ProcessorCaptureSource.h"
#include "chat/ProcessorHeaderReadings.h"
#include "chat/RequestDispatcher.h"
#include "chat/capture/AnalyzeCapture.h"
#include "chat/client/ServiceAnnouncements.h"
#include "prompts/ChatPromptState.h"
#include "prompts/TextRequestChat.h"
#include "prompts/adapter/TonvoProcessorReads.h"
#include "ui/TonvoLookAndFeel.h"
#include "ui/VisualAdvicePanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

class TonvoAudioProcessor;
namespace tonvo::evidence { struct EvidenceRequestResult; }

namespace tonvo::test { struct ChatComponentTestAccess; }

namespace tonvo::chat
{

class ChatComponent;

//==============================================================================
/** The chat panel as the prompt library's text request path sees it: its prompt
    record, transcript, evidence path, notices, controls and requests. A part of the
    panel that forwards every call to it; completions reach it through a weak
    reference to this part. */
class ChatTextRequests final : public tonvo::prompts::TextRequestChat
{
public:
    explicit ChatTextRequests (ChatComponent& owner) noexcept : chat (owner) {}

    tonvo::prompts::ChatPromptState& promptState() override;
    std::vector<prompts::ChatMessage> transcriptMessages() const override;
    bool askV2 (int chatMode, int chip, const juce::String& question, bool isAnalyze) override;
    void postNotice (const juce::String& text) override;
    void lockForRequest() override;
    void releaseRequestState() override;
    void prepareRequestHeaders (int chip) override;
    void setPendingRequestKind (const juce::String& kind) override;
    void startRequest (const juce::String& body, Completion completion) override;
    void handleModelResponse (bool ok, const juce::String& text) override;
    void onMasteringResult (bool clean) override;

    /** While the builders run for a capture's Analyze: the conversation they work for
        (its transcript, its notices, its request), on screen or not; none afterwards,
        when they work for the one on screen. */
    void workFor (std::optional<ConversationKey> capturesConversation) noexcept { builderAsker = capturesConversation; }

private:
    ConversationKey asker() const;

    ChatComponent& chat;
    std::optional<ConversationKey> builderAsker;
};

//==============================================================================
/**
    The chat panel of the main plug-in window: the transcript of questions and
    answers, the one-line input with Send, Analyze, the TEXT / VISUAL switch, the
    rating row, and the chat's full-window cards (system notices, welcome, consent,
    update offer, bug report).

    It is made of parts, each owning its state, and itself lays out, paints and
    forwards; the flows that cross parts (an Analyze press, a question, an answer)
    are its functions, written against the parts' doors:

    - conversations(): one conversation per chat mode and Reader channel, which one is
                       on screen, and their saved lines in the processor;
    - capture():       the Analyze capture's state machine (no GUI, its own clock),
                       which the panel's 30 ms timer drives;
    - requests():      the request thread, the busy state and the ticket of the request
                       in flight (the conversation that asked and its number); which
                       conversation an answer is filed in is decided there, once;
    - evidence():      the evidence path: session, payload history, the outstanding
                       request's binding, blockers and refusals;
    - promptState():   what the chat keeps of its answers for later prompts (the answer
                       memory, shared with the text path's builders through their door);
    - cards():         the cards over the window and the notice queue;
    - feedback():      bug reports, ratings and the consent post;
    - announcements(): the update offer and download, the service's notice and the
                       tolerance refresh.

    Threads: message thread only. Requests, feedback posts, the installer download and
    the tolerance refresh run on other threads and come back on the message thread
    only while the panel exists: every completion reaches the panel (or a part of it)
    through a safe pointer to the panel, and the answer to a request reaches the answer
    handling (handleModelResponse) only while its ticket is the one in flight.

    Ownership: the editor makes exactly one, with the processor, which outlives it.
    The parts are declared in the order they must be destroyed in reverse: the
    request dispatcher last, so its thread stops (waiting for the worker) before
    everything its completions touch; the evidence session before its data source;
    the feedback and the announcements before the cards they write, the cards before
    the buttons and the transcript; the editor's callbacks last. The destructor
    saves the conversations and stops the timer first.
*/
class ChatComponent : public juce::Component,
                      public juce::Timer
{
public:
    using ChatMode = tonvo::chat::ChatMode;
    using WelcomeOverlay = ChatWelcomeOverlay;
    using ConsentOverlay = ChatConsentOverlay;
    using UpdateOverlay = ChatUpdateOverlay;
    using BugReportOverlay = ChatBugReportOverlay;

    /** Builds the panel on the processor and restores its conversations from the
        processor's saved lines. Starts neither the timer nor the request thread. The
        request thread waits as the timing says: the editor leaves it to the client's
        own retry pause and time-out, tests give shorter ones. */
    explicit ChatComponent (TonvoAudioProcessor& processorToUse, tonvo::chat::AdviceRequestTiming requestTiming = {});

    /** Saves the conversations, stops the timer and the request thread (a request in
        flight is cancelled and never delivered), then lets the parts go. */
    ~ChatComponent() override;

    //==============================================================================
    /** Re-applies the palette and the chat text size to the panel's own widgets (the
        input's new text, the bug report box, Analyze, the rating row), then repaints. */
    void lookAndFeelChanged() override;
    /** Inset fill, divider line, activity dot and status strip. */
    void paint (juce::Graphics& g) override;
    /** The top buttons, input band, rating band (while an answer is rateable) and the
        transcript with the visual panel between; the cards fill their parent. */
    void resized() override;
    /** The 30 ms tick of a capture and of an answer awaited: the channel prompt, the
        capture peak, the capture's tick and the animation. */
    void timerCallback() override;

    //==============================================================================
    // The parts, read only.

    /** The conversations: which is on screen, their counts, what is put away. */
    const tonvo::chat::ChatConversations& conversations() const noexcept { return chatConversations; }
    /** The capture's state machine as it stands. */
    const tonvo::chat::AnalyzeCapture& capture() const noexcept          { return analyzeCapture; }
    /** The requests: what is in flight and whether an answer is awaited. */
    const tonvo::chat::RequestDispatcher& requests() const noexcept      { return dispatcher; }
    /** The evidence path: its session, the outstanding request's binding, blockers
        and refusals, the payload history. */
    const tonvo::chat::EvidencePath& evidence() const noexcept           { return evidencePath; }
    /** What the chat keeps of its answers for later prompts (the prompt record). */
    const tonvo::prompts::ChatPromptState& promptState() const noexcept { return answers.state(); }
    /** The cards over the window. */
    const tonvo::chat::ChatCards& cards() const noexcept                 { return chatCards; }
    /** Bug reports, ratings and the consent post. */
    const tonvo::chat::ChatFeedback& feedback() const noexcept           { return chatFeedback; }
    /** What the service announced and what became of it. */
    const tonvo::chat::ChatAnnouncements& announcements() const noexcept { return chatAnnouncements; }

    /** The chat mode and Reader channel (-1 none) on screen. */
    ChatMode mode() const noexcept                                       { return chatConversations.mode(); }
    int chip() const noexcept                                            { return chatConversations.chip(); }

    /** The conversation the capture was last armed for. */
    ChatMode armedMode() const noexcept { return static_cast<ChatMode> (analyzeCapture.owner().mode); }
    int armedChip() const noexcept      { return analyzeCapture.owner().chip; }

    /** The proficiency ("Beginner", "Intermediate" or "Expert") and the model asked
        for with the user's own key (empty: the service's). */
    const juce::String& skillLevel() const noexcept                      { return proficiency; }
    const juce::String& aiModel() const noexcept                         { return modelName; }
    /** The reference 0..2 whose note the next text sent becomes; -1 for none. */
    int referenceNoteSlot() const noexcept                               { return noteSlot; }
    /** The genre taken from the master analysis when the last capture ended. */
    const juce::String& captureGenre() const noexcept                    { return lastCaptureGenre; }
    /** The visual view is chosen, and its live channel picture shows peaks. */
    bool visualMode() const noexcept                                     { return visualViewChosen; }
    bool peakMode() const noexcept                                       { return livePeaks; }
    /** The activity animation's phase 0..1 and the activity dot's place. */
    float phase() const noexcept                                         { return animationPhase; }
    juce::Rectangle<int> activityIndicatorBounds() const noexcept        { return activityDot; }
    /** Rows written to "ui_thread_trend.tsv" by this panel. */
    int trendRowCount() const noexcept                                   { return trendRows; }

    /** Where the Analyze button and the TEXT / VISUAL switch are, in the panel (the
        editor's guided tour points at them). */
    juce::Rectangle<int> analyzeButtonArea() const;
    juce::Rectangle<int> viewSwitchArea() const;

    //==============================================================================
    // The editor's doors.

    /** The editor's result dots of the Stems, Full Mix and Mastering tabs. */
    void setOnStemsResult (std::function<void()> callback)         { onStemsResult = std::move (callback); }
    void setOnFullMixResult (std::function<void (bool)> callback)  { onFullMixResult = std::move (callback); }
    void setOnMasteringResult (std::function<void (bool)> callback) { onMasteringResult = std::move (callback); }

    /** The panel's own look-and-feel follows the window's colour scheme. */
    void applyColourScheme (int scheme);

    //==============================================================================
    /** Switches to another conversation: the current one is put away and saved, the
        new one comes back with its prompt and, when empty, its mode's notice. A capture
        and a request go on whatever the screen shows: the capture belongs to the
        conversation it was armed in and every answer to the one that asked (Send and
        Analyze stay disabled while a request is outstanding). Nothing happens for the
        current mode and chip. */
    void setMode (ChatMode newMode, int newChip);

    /** Appends a message to the conversation on screen, scrolls so that an answer is
        read from its first line, and saves the conversations. */
    void addMessage (juce::String text, bool isUser);

    /** Sets the answer language; unless silent, confirms it in that language (and, when
        it changed, forgets the per-stem and previous answers written in the old one). */
    void setLanguage (juce::String name, bool silent);

    /** Sets the proficiency level here and in the processor; unless silent, confirms it
        (and, when it changed, forgets the per-stem and previous answers). */
    void setProficiency (juce::String level, bool silent);

    /** Asks for another model with the user's own key: stored, remembered in the
        settings and confirmed; nothing for the current name. */
    void setAiModel (juce::String name);

    /** Announces reference slot 0..2 and asks for a note on it; the next text sent
        becomes that note. */
    void referenceLoaded (int slot, juce::String fileName);

    /** Sends the plain stems request of the text path: the stems text, the references
        text when there is one and the genre. */
    void sendStemsRequest (juce::String stemsText, juce::String referencesText, juce::String genre);

    //==============================================================================
    // The Analyze capture.

    /** The Analyze button: lists the channels in the stems overview; arms a capture in
        the current mode (or the mode it falls back to); while a capture runs, acts on
        it whatever view or conversation shows: cancels one waiting or a fixed-window
        recording, ends a Mastering recording by hand. A press puts up one card at
        most, the one that explains its capture, and only before the capture records.
        Only drops a pending reference note while a request is outstanding. */
    void analyzeClicked();

    /** Hands the finished capture to the Analyze of the conversation it was armed in
        (once the request in flight, if any, has been answered), or says there that it
        carried no signal and returns to idle. */
    void sendAnalysis();

    /** The Analyze of each mode: the evidence path first, else the text path. */
    void runMasteringAnalyze (juce::String mixSummary, juce::String genre);
    void runStemAnalyze (int analysedChip, juce::String genre);
    void runFullMixAnalyze();

    //==============================================================================
    // Evidence requests and typed questions.

    /** Makes the evidence objects, or none when "TONVO_V2_FORCE_LEGACY" is "1". */
    void createV2Pipeline();

    /** One evidence request for the mode and chip (-1 none): sent, or answered here
        when the evidence was refused or the question dismissed a topic. False only
        when the panel has no evidence path (nothing happened then). */
    bool askV2 (ChatMode requestMode, int requestChip, juce::String question, bool isAnalyze);

    /** Send and Return: a reference note, a dismissed topic, the missing-measurement
        reply and the one-reference hint are answered here; anything else is sent. */
    void sendUserMessage (juce::String text);

    /** An Analyze of that mode's conversation (no channel) reached its request. */
    bool hasCaptureFor (ChatMode m) const;
    bool hasFullMixOrMasteringCapture() const;

    //==============================================================================
    // Answers and diagnostics.

    /** Clears the rateable record and fills the request thread's pending header values
        for a request about `chip` (-1: the chat's own channel). */
    void prepareRequestHeaders (int chip);

    /** The end of every request: `ok` with the answer, or not with the message for the
        user. Ends the busy state; an evidence request's answer goes to
        handleV2Response, any other is cleaned, kept for later prompts and shown. Both
        are filed in the conversation the requests part names. */
    void handleModelResponse (bool ok, const juce::String& text);

    /** The answer to an evidence request: bound and filed by the session, shown,
        rateable, and counted in the diagnostics; an answer that cannot be bound is
        only reported. */
    void handleV2Response (bool ok, const juce::String& text);

    /** The language directive and the output-language line of the chat's language;
        both empty for English. */
    juce::String buildLanguageDirective() const;
    juce::String buildOutputLanguageLine() const;

    /** Rewrites "v2_diagnostics.json" in the data folder. */
    void writeV2Diagnostics();
    /** Writes the chain agreement report of the request while the chain trace is on. */
    void writeChainReport (const tonvo::evidence::EvidenceRequestResult& result);
    /** Appends one timing row to "ui_thread_trend.tsv" (its header first when new). */
    void appendUiThreadTrendRow();

    //==============================================================================
    /** Shows a keyed notice over the window, or queues it behind the one on screen;
        nothing for a suppressed key or the key already on screen. */
    void showSystemNotice (juce::String key, juce::String title, juce::String body);

    /** Puts one of the chat's cards over the whole top-level window, in front and
        visible. Any card but the system notice drops the waiting notices and hides the
        notice on screen. */
    void showOverlay (juce::Component& overlay);

    //==============================================================================
    /** Chooses the visual view (true) or the transcript, remembered in "visual_mode". */
    void setVisualMode (bool on);

    /** Called by Send and Return before a typed text is handed on: the exchange is
        seen in the transcript, so the visual view gives way to it. */
    void leaveVisualModeBeforeSending();

    /** Brings the TEXT / VISUAL switch and the view shown up to date and, while the
        visual view shows, rebuilds its picture for the chat mode. */
    void refreshSidePanels();

    /** The record id of the answer the rating row rates, an answer of the conversation
        on screen; the row shows while it is not empty and that conversation shows. */
    void setRateableRecord (juce::String id);

    //==============================================================================
    // What the advice service announces: the update offer, its notice and a newer
    // tolerance document.

    /** Keeps what a successful reply announced (each kind replaces the one kept) and
        shows the notice, which checks the tolerance announcement. */
    void receiveAnnouncements (const tonvo::chat::ServiceAnnouncements& announced);

    /** The update step of refreshSidePanels: the offer, once per panel, of a version
        other than this one; then the poll of a running installer download. */
    void runUpdateStep();

    /** The card's DOWNLOAD NOW: the installer as a background job into the Downloads
        folder, or, without an installer address, the update page in the browser. */
    void downloadUpdate();

    /** The card's SHOW FILE (the saved installer's folder) or OPEN UPDATE PAGE. */
    void showUpdateFileOrPage();

    /** The service's notice once per panel as an answer, then the tolerance check. */
    void showServerNotice();

    /** Starts the tolerance refresh when the announcement is usable, differs from the
        installed version and no refresh runs. */
    void checkToleranceRefresh();

    /** The refresh's result, on the message thread: the version written and the store
        reloaded when the file was installed. */
    void onToleranceCacheInstalled (const tonvo::chat::ToleranceInstallResult& result);

    //==============================================================================
    // Feedback to the advice service and the first-run cards.

    /** Opens the bug report card over the window: empty, idle, its text box focused. */
    void showBugReport();

    /** Sends the report with the diagnostics of this moment, as a background job; the
        card hears whether the service stored it (a result for a card opened since is
        dropped). */
    void submitBugReport (juce::String text);

    /** The diagnostics a bug report carries, as one line of JSON: versions, system,
        host, audio settings, the chat's settings and the processor's counters. Never
        the key, a file path or audio. */
    juce::String buildDiagnosticsJson();

    /** YES (true) or NO (false) on the rateable answer: sends the rating, hides the
        row and, the first time in this panel, thanks. Nothing without a rateable
        answer. */
    void rateAdvice (bool up);

    /** The next first-run step: the consent card while the consent is missing;
        otherwise the consent's delivery when it never reached the service (once per
        run) and the welcome card (once per run, until it needs no showing). */
    void advanceOnboarding();

    /** The consent card's button: stores the consent with its time, sends it and
        goes on with the next step. */
    void consentAccepted();

    /** Says in the conversation on screen, once in the process (the first panel to
        ask), that the settings file was damaged, where it was kept and which settings
        were read back from it. */
    void tellSettingsDamage();

    //==============================================================================
    /** Writes every conversation and the dismissed topics into the processor. */
    void saveChatHistory();
    /** Reads the conversations and merges the dismissed topics from the processor. */
    void restoreChatHistory();

    //==============================================================================
    /** The transcript's end at the bottom of the view. */
    void scrollToEnd();
    /** The message whose top is at `y` in the transcript 8 px below the top of the view. */
    void scrollToMessageStart (int y);
    /** The transcript's top at the top of the view. */
    void scrollToTop();
    /** The same three, run later on the message thread, after pending layout, and only
        while the panel still exists. */
    void postScrollToEnd();
    void postScrollToMessageStart (int y);
    void postScrollToTop();

    /** Repaints the activity dot and the status strip. */
    void repaintActivityIndicators();

private:
    friend class tonvo::chat::ChatTextRequests;
    friend struct tonvo::test::ChatComponentTestAccess;

    //==============================================================================
    /** The capture's arming, its end (shared by the second press and the timer's
        triggers) and the tick's parts. */
    void armCapture();
    void endCapture (const juce::String& genre, bool byTimer);
    /** A press while a capture waits or records: it acts on that capture. */
    void pressDuringCapture();
    void takeCapturePeak();
    void followChannelPrompt();
    /** The conversation the capture was armed in. */
    tonvo::chat::ConversationKey capturesConversation() const noexcept;
    /** From the analysis window's views the chat goes back to the capture's own
        conversation (a press on it, its end). */
    void returnFromViewsToCapture();
    /** Whether a Reader of the capture carried signal: the slot (or, for -1, any slot)
        took sound (a positive duration, not all of it silent) or plays above -60. */
    bool readersCarriedSignal (int slot);
    /** A capture whose take carried no signal: back to idle, and said in its
        conversation. */
    void endWithoutSignal (const char* message);
    /** Runs an Analyze builder for the capture's conversation, whether it shows or not:
        its transcript, notices, first-Analyze index and request are that one's. */
    void buildAnalyzeFor (tonvo::chat::ConversationKey asker, const std::function<void()>& build);

    /** The card of a press that arms a capture: the capture's own play card the first
        time in this panel, else the taste reminder while it is due; none when the
        transport already plays (the capture records at once). */
    void showPressCard();
    /** Puts the press's card up, remembered so that it can be taken down. */
    bool putUpPressCard (const juce::String& key, const juce::String& title, const juce::String& body);
    /** The press's card is taken down: its capture records, or was cancelled. */
    void withdrawPressCard();
    /** The taste reminder, the first time it can show in this panel. */
    void showTasteReminderIfDue();

    /** The buttons as the capture and the requests stand: Analyze reads "Asking..."
        from a capture's end to its answer, "* Analyze" while a capture waits or
        records, "Asking..." while another request waits, else "Analyze"; Analyze and Send are enabled while nothing is awaited. */
    void showBusyState();
    /** One request is over (answered, failed, or refused here); an Analyze's ends the
        wait for the Analyze. The animation and the timer stop once nothing is awaited
        and no capture runs. */
    void finishRequest (bool analyze);
    /** Marks a request as outstanding: Analyze and Send disabled, and the tick running
        so that the wait shows until its outcome. */
    void lockForRequest();
    /** The text path of a typed question. */
    void sendQuestionByTextPath (const juce::String& text);
    /** The answer being handled is an Analyze's (or, handed in outside a delivery,
        whatever the panel waits for). */
    bool answersAnAnalyze() const noexcept;
    /** The completion of every request sent here. */
    tonvo::chat::OpenAIThread::Completion answerCompletion();
    /** The evidence path's answer dump, for an answer filed in that mode's
        conversation, appended to "last_response.txt". */
    void appendEvidenceAnswerDump (ChatMode answerMode, bool ok, const juce::String& raw);

    /** Appends a message to the key's conversation: as addMessage does when it is on
        screen, else into the conversation put away. A message that is not part of an
        answer being filed leaves that conversation with no answer to rate. */
    void addMessageTo (tonvo::chat::ConversationKey key, juce::String text, bool isUser);

    /** The conversation switch of setMode; `announce` false leaves out the mode's
        notice (a press or a capture's end that comes back to its conversation has its
        own card, or none). */
    void switchConversation (ChatMode newMode, int newChip, bool announce);

    /** The answer filed in `filedIn` can be rated (empty: none); the row shows while
        that conversation is on screen. */
    void setRateableRecordFor (tonvo::chat::ConversationKey filedIn, juce::String id);
    /** The rating row shows: a rateable answer in the conversation on screen. */
    bool ratingRowShown() const noexcept;
    void updateRatingRow();

    /** Fills the request thread's header values for a request of the asking
        conversation about `requestChip` (-1: that conversation's own channel). */
    void prepareRequestHeadersFor (tonvo::chat::ConversationKey asker, int requestChip);

    /** The input prompt in a colour. */
    void setInputPrompt (const juce::String& text, juce::Colour colour);
    /** The Reader channel's name, or "Ch " + its number when it has none. */
    juce::String channelDisplayName (int slot);
    /** Sets the input's colours and its font for new text from the palette. */
    void applyInputLook();

    //==============================================================================
    // First-run flags of the whole process, shared by every panel: a consent post was
    // started by advanceOnboarding, and the welcome step ran.
    static bool consentSyncStartedThisRun;
    static bool welcomeCheckedThisRun;

    // The editor's callbacks: the result dots of the Stems, Full Mix and Mastering tabs.
    std::function<void()> onStemsResult;
    std::function<void (bool)> onFullMixResult;
    std::function<void (bool)> onMasteringResult;

    TonvoAudioProcessor& processor;
    tonvo::chat::TonvoChatProcessorAccess processorAccess;  ///< the chat's reads and writes of the processor
    tonvo::chat::ProcessorHeaderReadings headerReadings;    ///< what the request headers read of it
    tonvo::prompts::TonvoProcessorReads promptReads;        ///< what the prompt code reads of it

    tonvo::ui::TonvoLookAndFeel lookAndFeel;
    ChatHistoryComponent transcript;
    juce::Viewport transcriptViewport;
    tonvo::chat::ChatConversations chatConversations { transcript, processorAccess };
    juce::TextEditor input;
    juce::TextButton sendButton;
    juce::TextButton analyzeButton;

    tonvo::chat::ChatCards chatCards { *this };
    tonvo::chat::ChatAnnouncements chatAnnouncements { *this, chatCards,
                                                       [this] (const juce::String& text) { addMessage (text, false); } };

    // The evidence path (none of it when the text path is forced), and what the chat
    // keeps of its answers for later prompts.
    tonvo::chat::EvidencePath evidencePath { processor };
    tonvo::chat::AnswerMemory answers;
    tonvo::chat::ChatTextRequests textRequests { *this };  ///< the text path's view of the panel

    juce::String proficiency { "Beginner" };
    juce::String modelName;
    int noteSlot = -1;
    float animationPhase = 0.0f;
    juce::Rectangle<int> activityDot;              ///< set by resized
    int trendRows = 0;
    juce::String lastCaptureGenre;
    bool tasteReminderShown = false;               ///< once per panel
    juce::StringArray playCardsShown;              ///< the capture cards shown in this panel, by key
    juce::String pressCardKey;                     ///< the card the last arming press put up (empty: none)
    bool fillingAnswer = false;                    ///< an answer and its notes are being filed
    juce::String placeholderChannelName;           ///< the channel name in the input prompt

    tonvo::ui::VisualAdvicePanel visualPanel;
    bool visualViewChosen = false;
    bool livePeaks = false;
    juce::TextButton textButton;
    juce::TextButton visualButton;

    juce::Label ratingLabel;
    juce::TextButton yesButton;
    juce::TextButton noButton;
    tonvo::chat::ChatFeedback chatFeedback { *this, chatCards };

    // The Analyze capture: its state machine on the processor's transport and master,
    // and the monotonic clock.
    tonvo::chat::ProcessorCaptureSource captureSource { processor };
    tonvo::chat::AnalyzeCapture analyzeCapture;

    /** The requests and the busy state; declared after everything its completions
        touch, so its thread stops first. */
    tonvo::chat::RequestDispatcher dispatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChatComponent)
};

} // namespace tonvo::chat
