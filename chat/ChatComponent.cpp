/*
 * Builds and runs the chat panel, which shows one conversation per pair of mode and channel, sends
 * questions through the dispatcher and presents the chat as a transcript or as a picture. setMode
 * swaps the conversation, keeps or ends a running capture and sets the prompt. The language and
 * skill setters store a choice, drop answers made under the old one and confirm it in the
 * transcript. resized stacks fixed bands around the middle area, while paint draws the dot and
 * strip from the capture's and dispatcher's states and animationPhase. Scrolls are posted to the
 * message loop, so they run after the layout or append that asked for them.
 */
#include "chat/ChatComponent.h"

#include "chat/BusyTiming.h"
#include "chat/ChatTexts.h"
#include "chat/QuestionVocabulary.h"
#include "chat/StoredAdviceSettings.h"
#include "chat/VisualAdviceMode.h"
#include "chat/client/RequestHeaderPreparation.h"
#include "editor/shared/ThemeColours.h"
#include "editor/shared/ThemeSettings.h"
#include "evidence/tolerances/GenreToleranceStore.h"
#include "evidence/wire/RequestBody.h"
#include "platform/MonotonicClock.h"
#include "processor/SettingsStore.h"
#include "processor/state/SettingsKeys.h"
#include "prompts/LanguageTexts.h"
#include "prompts/TextRequestFrame.h"

#include <cmath>

using tonvo::evidence::GenreToleranceStore;

namespace texts = tonvo::chat::texts;
namespace settings = tonvo::processor::settings;
using tonvo::chat::ChatMode;
using tonvo::processor::SettingsStore;

namespace
{
    // The number goes into the conversation keys and the request headers, so a changed enumerator
    // value changes what both receive.
    int modeNumber (ChatMode mode) noexcept { return static_cast<int> (mode); }

    bool isChatMode (ChatMode mode, std::initializer_list<ChatMode> modes)
    {
        for (auto m : modes)
            if (m == mode)
                return true;

        return false;
    }

    /** The confirmation of an answer language, by its exact name. */
    juce::String languageConfirmation (const juce::String& name)
    {
        // Matching is case-sensitive and takes either spelling; any other name, an empty one too,
        // gets the English confirmation. These texts go through fromUTF8 because a juce::String
        // built from a plain char pointer expects ASCII.
        if (name == "Deutsch" || name == "German")
            return juce::String::fromUTF8 (texts::languageGerman);

        if (name == "Espanol" || name == "Spanish")
            return juce::String::fromUTF8 (texts::languageSpanish);

        if (name == "Nederlands" || name == "Dutch")
            return juce::String::fromUTF8 (texts::languageDutch);

        return texts::languageEnglish;
    }
}

//==============================================================================
ChatComponent::ChatComponent (TonvoAudioProcessor& processorToUse, tonvo::chat::AdviceRequestTiming requestTiming)
    : processor (processorToUse),
      processorAccess (processorToUse),
      headerReadings (processorToUse),
      promptReads (processorToUse),
      sendButton (texts::send),
      analyzeButton (texts::analyze),
      textButton (texts::textView),
      visualButton (texts::visualView),
      yesButton (texts::yes),
      noButton (texts::no),
      analyzeCapture (captureSource, [] { return tonvo::platform::MonotonicClock::nowMs(); }),
      dispatcher (tonvo::chat::StoredAdviceSettings::processWide(), requestTiming)
{
    // JUCE answers this call with lookAndFeelChanged, which recolours the input, buttons and
    // cards, so it belongs in the body, where the members are constructed.
    setLookAndFeel (&lookAndFeel);

    // The viewport shows the transcript without owning it; a thin vertical bar only.
    transcriptViewport.setViewedComponent (&transcript, false);
    transcriptViewport.setScrollBarsShown (true, false, false, false);
    transcriptViewport.setScrollBarThickness (4);
    addAndMakeVisible (transcriptViewport);

    input.setMultiLine (false);
    applyInputLook();
    setInputPrompt (texts::inputPrompt, ThemeColours::textDim);
    // Return runs the button's handler directly, past its enabled state, so the isAwaitingAnswer
    // test in the handler is what holds back a second question. The handler is looked up at the
    // key press, so assigning it further down is in time.
    input.onReturnKey = [this] { sendButton.onClick(); };
    addAndMakeVisible (input);

    sendButton.onClick = [this]
    {
        // White space alone sends nothing, and a question typed while an answer is awaited stays
        // in the input.
        const auto text = tonvo::chat::trimmedWhiteSpace (input.getText());

        if (text.isEmpty() || dispatcher.isAwaitingAnswer())
            return;

        // The visual panel hides the transcript, so the view is switched back before the question
        // is sent.
        leaveVisualModeBeforeSending();
        sendUserMessage (text);
        input.clear();
    };
    addAndMakeVisible (sendButton);

    analyzeButton.setColour (juce::TextButton::buttonColourId, ThemeColours::accentDeep);
    analyzeButton.setColour (juce::TextButton::buttonOnColourId, ThemeColours::accent);
    analyzeButton.onClick = [this]
    {
        if (! dispatcher.isAwaitingAnswer())
            analyzeClicked();
    };
    addAndMakeVisible (analyzeButton);

    // One access of the settings per key.
    visualViewChosen = SettingsStore::readBool (settings::visualMode, false);
    modelName = SettingsStore::readText (settings::aiModel);   // the request thread sends it only with an own key
    dispatcher.setPendingModel (modelName);

    textButton.onClick = [this] { setVisualMode (false); };
    visualButton.onClick = [this] { setVisualMode (true); };
    addAndMakeVisible (textButton);
    addAndMakeVisible (visualButton);

    visualPanel.onTick = [this] { refreshSidePanels(); };
    visualPanel.onReset = [this]
    {
        // A chip of 0 or more is the channel on screen; with a negative one the conversations'
        // stemChip stands in, the same choice as in refreshSidePanels.
        answers.followLive (chip() >= 0 ? chip() : chatConversations.stemChip());
        refreshSidePanels();
    };
    visualPanel.onModeChanged = [this] (bool peak)
    {
        livePeaks = peak;
        refreshSidePanels();
    };
    addChildComponent (visualPanel);

    ratingLabel.setText (texts::ratingQuestion, juce::dontSendNotification);
    ratingLabel.setColour (juce::Label::textColourId, ThemeColours::textDim);
    ratingLabel.setJustificationType (juce::Justification::centredRight);
    yesButton.setColour (juce::TextButton::buttonColourId, ThemeColours::surface);
    noButton.setColour (juce::TextButton::buttonColourId, ThemeColours::surface);
    yesButton.onClick = [this] { rateAdvice (true); };
    noButton.onClick = [this] { rateAdvice (false); };
    addChildComponent (ratingLabel);
    addChildComponent (yesButton);
    addChildComponent (noButton);

    chatCards.addToPanel();

    // Posted, because the panel has no size yet during construction and the end could not be
    // worked out here.
    if (chatConversations.restore())
        postScrollToEnd();

    createV2Pipeline();

    // The first-run cards, and the word on a damaged settings file, come once the
    // window is up; a panel gone by then is skipped.
    juce::MessageManager::callAsync ([chat = juce::Component::SafePointer<ChatComponent> (this)]
    {
        if (chat != nullptr)
        {
            chat->advanceOnboarding();
            chat->tellSettingsDamage();
        }
    });
}

ChatComponent::~ChatComponent()
{
    // Saved while the conversations are still intact; the timer then stops so that it does not
    // fire during teardown.
    saveChatHistory();
    stopTimer();

    // The dispatcher is the last member, so it is destroyed before everything its
    // completions could touch: its thread's destructor cancels a transfer in flight
    // and waits for the worker, and an answer already queued then finds no thread.
    setLookAndFeel (nullptr);
}

//==============================================================================
void ChatComponent::applyInputLook()
{
    // Shared by the constructor and lookAndFeelChanged, so both give the same look. The font
    // height is 15 times the text scale: a scale of 1.2 gives 18.
    input.setColour (juce::TextEditor::backgroundColourId, ThemeColours::surface);
    input.setColour (juce::TextEditor::textColourId, ThemeColours::text);
    input.setColour (juce::TextEditor::outlineColourId, ThemeColours::divider);
    input.setColour (juce::TextEditor::focusedOutlineColourId, ThemeColours::accent);

    // For the text typed from now on; what is in the input keeps its size.
    input.setFont (juce::Font (15.0f * chatTextScale));
}

void ChatComponent::setInputPrompt (const juce::String& text, juce::Colour colour)
{
    input.setTextToShowWhenEmpty (text, colour);
}

juce::String ChatComponent::channelDisplayName (int slot)
{
    // slot counts from 0 and the fallback name from 1: an unnamed slot 0 becomes the prefix
    // followed by 1.
    const auto name = processorAccess.getChannelMeasurement (slot).channelName;
    return name.isNotEmpty() ? name : texts::unnamedChannelPrefix + juce::String (slot + 1);
}

//==============================================================================
void ChatComponent::setMode (ChatMode newMode, int newChip)
{
    // Choosing the conversation already on screen must do nothing, or it would release the
    // dispatcher and could abandon a running capture.
    if (newMode == mode() && newChip == chip())
        return;

    // The index kept for the conversation being left goes in, and the one switchTo returns
    // replaces it. This comes first, because messageCount and addMessage below work on the
    // conversation on screen.
    answers.setLastAnalyzeMessageIndex (
        chatConversations.switchTo ({ modeNumber (newMode), newChip }, answers.lastAnalyzeMessageIndex()));

    // The analysis window's views leave a capture running: it belongs to the mode it
    // was armed in, which it switches back to when it ends.
    if (isChatMode (newMode, { ChatMode::spectrum, ChatMode::stereoPhase }) && analyzeCapture.isActive())
    {
        // The timer is not stopped in this branch, as the capture goes on.
        dispatcher.release();
        animationPhase = 0.0f;
    }
    else
    {
        // Without a capture to keep, the timer stops as well, and the animation phase is back at 0
        // for the next run.
        analyzeCapture.abandon();
        dispatcher.release();
        animationPhase = 0.0f;
        stopTimer();
    }

    analyzeButton.setButtonText (texts::analyze);
    analyzeButton.setEnabled (true);
    sendButton.setEnabled (true);
    repaint();

    juce::String channelName;

    switch (newMode)
    {
        case ChatMode::stem:
            // Kept beyond the switch, because the search for earlier stem advice below matches by
            // this name as well as by the channel number.
            channelName = channelDisplayName (newChip);
            setInputPrompt (texts::askAboutPrefix + channelName + texts::askAboutSuffix, ThemeColours::textDim);
            break;
        case ChatMode::fullMix:       setInputPrompt (texts::promptFullMix, ThemeColours::textDim); break;
        case ChatMode::mastering:     setInputPrompt (texts::promptMastering, ThemeColours::textDim); break;
        case ChatMode::spectrum:      setInputPrompt (texts::promptSpectrum, ThemeColours::textDim); break;
        case ChatMode::stereoPhase:   setInputPrompt (texts::promptStereoPhase, ThemeColours::textDim); break;
        case ChatMode::stemsOverview: setInputPrompt (texts::promptStemsOverview, ThemeColours::textDim); break;
    }

    // A channel entered for the first time opens with the advice a Full Mix answer
    // already gave it.
    if (newMode == ChatMode::stem && chatConversations.messageCount() == 0)
    {
        for (const auto& entry : answers.state().stemAdviceEntries)
        {
            if (matchesStemAdviceEntry (entry, newChip, channelName))
            {
                // The first match wins and later entries for the channel are left out. The message
                // makes the conversation non-empty, so no mode notice follows.
                addMessage (entry.adviceText, false);
                break;
            }
        }
    }

    if (chatConversations.messageCount() > 0)
        postScrollToEnd();
    else
        postScrollToTop();

    // The notices below introduce a mode, so a conversation that already has messages is entered
    // without one.
    if (chatConversations.messageCount() != 0)
        return;

    // The stem and overview notices also need a transcript without entries, while Full Mix and
    // mastering go by the message count alone.
    const bool transcriptEmpty = transcript.getEntries().empty();

    switch (newMode)
    {
        case ChatMode::stem:
            if (transcriptEmpty)
                showSystemNotice (texts::modeStemNotice.key, texts::modeStemNotice.title, texts::modeStemNotice.body);
            break;
        case ChatMode::fullMix:
            showSystemNotice (texts::modeFullMixNotice.key, texts::modeFullMixNotice.title, texts::modeFullMixNotice.body);
            break;
        case ChatMode::mastering:
            showSystemNotice (texts::modeMasteringNotice.key, texts::modeMasteringNotice.title,
                              texts::modeMasteringNotice.body);
            break;
        case ChatMode::stemsOverview:
            if (transcriptEmpty)
                showSystemNotice (texts::modeStemsOverviewNotice.key, texts::modeStemsOverviewNotice.title,
                                  texts::modeStemsOverviewNotice.body);
            break;
        case ChatMode::spectrum:
        case ChatMode::stereoPhase:
            break;
    }
}

void ChatComponent::addMessage (juce::String text, bool isUser)
{
    addMessageTo (chatConversations.onScreen(), std::move (text), isUser);
}

void ChatComponent::addMessageTo (tonvo::chat::ConversationKey key, juce::String text, bool isUser)
{
    // A message for a conversation in the background is stored without moving what the user is
    // reading.
    if (! chatConversations.isOnScreen (key))
    {
        chatConversations.append (key, std::move (text), isUser);
        return;
    }

    if (isUser)
    {
        chatConversations.append (key, std::move (text), true);
        postScrollToEnd();
    }
    else
    {
        // An answer is read from its first line: its top goes 8 px below the view's top.
        const int heightBefore = transcript.getHeight();
        // The height is taken before this line because appending makes the transcript taller: the
        // old height is where the new entry begins.
        chatConversations.append (key, std::move (text), false);
        postScrollToMessageStart (juce::jmax (0, heightBefore - 8));
    }
}

//==============================================================================
void ChatComponent::setLanguage (juce::String name, bool silent)
{
    // Stored before the silent return: a silent call changes the language of later requests, yet
    // keeps earlier answers and adds no message.
    const bool changed = answers.setLanguage (name);

    if (silent)
        return;

    if (changed)
        answers.forgetAnswersInOldSettings();

    // Choosing the current language again is confirmed too, but costs no answers.
    addMessage (languageConfirmation (name), false);
}

void ChatComponent::setProficiency (juce::String level, bool silent)
{
    // Compared before the field is overwritten; afterwards the two would be equal and answers for
    // the old level would stay.
    const bool changed = level != proficiency;
    proficiency = level;
    // The processor gets the level on silent and unchanged calls as well.
    processorAccess.setSkillLevel (level);

    if (silent)
        return;

    if (changed)
        answers.forgetAnswersInOldSettings();

    addMessage (texts::proficiencyPrefix + level + texts::proficiencySuffix, false);
}

void ChatComponent::setAiModel (juce::String name)
{
    // Unlike the language and the skill level, an unchanged model gives no confirmation.
    if (name == modelName)
        return;

    modelName = name;
    // The dispatcher is told here as well, since the constructor's hand-over covers just the name
    // stored at that time.
    dispatcher.setPendingModel (name);
    SettingsStore::write (settings::aiModel, name);
    addMessage (texts::aiModelPrefix + name + texts::aiModelSuffix, false);
}

void ChatComponent::referenceLoaded (int slot, juce::String fileName)
{
    // Kept counting from 0, while the message and the prompt count from 1: slot 0 is shown as 1.
    noteSlot = slot;
    addMessage (texts::referencePrefix + juce::String (slot + 1) + texts::referenceLoadedMiddle + fileName
                    + texts::referenceLoadedSuffix,
                false);
    // The cast picks the overload that takes alpha as a byte, so 178 of 255 is about 70 percent;
    // the float overload expects 0 to 1.
    setInputPrompt (texts::referencePromptPrefix + juce::String (slot + 1) + texts::referencePromptSuffix,
                    ThemeColours::accent.withAlpha ((juce::uint8) 178));
    input.grabKeyboardFocus();
}

void ChatComponent::sendStemsRequest (juce::String stemsText, juce::String referencesText, juce::String genre)
{
    namespace wire = tonvo::evidence;

    lockForRequest();

    auto content = texts::stemsOpening + stemsText;

    // With no references the heading is left out along with the text, so the request has no empty
    // section.
    if (referencesText.isNotEmpty())
        content += texts::stemsReferences + referencesText;

    content += texts::stemsGenre + genre;

    // The language goes in twice, as a directive and as an output line, each under its own slot
    // name.
    const auto slots = wire::writeLegacySlot ("lang_directive", buildLanguageDirective())
                       + wire::writeLegacySlot ("lang_block", buildOutputLanguageLine());
    const auto body = tonvo::prompts::buildTextRequestBody ({}, content, wire::requestKind::stems, slots);

    // Headers, kind and the evidence flag are set before send. The -1 means no single channel, and
    // this call also takes away the rating row of the previous answer.
    prepareRequestHeaders (-1);
    dispatcher.setPendingKind (wire::requestKind::stems);
    answers.setEvidenceRequestPending (false);
    // The key of the conversation on screen at sending time goes along, so the answer has a
    // conversation to belong to.
    dispatcher.send (chatConversations.onScreen(), body, answerCompletion());
}

juce::String ChatComponent::buildLanguageDirective() const
{
    return tonvo::prompts::buildLanguageDirective (answers.language());
}

juce::String ChatComponent::buildOutputLanguageLine() const
{
    return tonvo::prompts::buildOutputLanguageLine (answers.language());
}

//==============================================================================
void ChatComponent::showSystemNotice (juce::String key, juce::String title, juce::String body)
{
    chatCards.showSystemNotice (key, title, body);
}

void ChatComponent::showOverlay (juce::Component& overlay)
{
    chatCards.showOverlay (overlay);
}

//==============================================================================
void ChatComponent::receiveAnnouncements (const tonvo::chat::ServiceAnnouncements& announced)
{
    chatAnnouncements.receive (announced);
}

void ChatComponent::runUpdateStep()                { chatAnnouncements.runUpdateStep(); }
void ChatComponent::downloadUpdate()               { chatAnnouncements.downloadUpdate(); }
void ChatComponent::showUpdateFileOrPage()         { chatAnnouncements.showUpdateFileOrPage(); }
void ChatComponent::showServerNotice()             { chatAnnouncements.showServerNotice(); }
void ChatComponent::checkToleranceRefresh()        { chatAnnouncements.checkToleranceRefresh(); }

void ChatComponent::onToleranceCacheInstalled (const tonvo::chat::ToleranceInstallResult& result)
{
    chatAnnouncements.onToleranceCacheInstalled (result);
}

//==============================================================================
void ChatComponent::setVisualMode (bool on)
{
    // The setting is written on a change alone, but the refresh runs each time, so pressing the
    // active button still brings the panels up to date.
    if (on != visualViewChosen)
    {
        visualViewChosen = on;
        SettingsStore::write (settings::visualMode, on);
    }

    refreshSidePanels();
}

void ChatComponent::leaveVisualModeBeforeSending()
{
    // This goes through the setting too: after a question sent from the visual view, the next
    // panel created starts with the text view chosen.
    if (visualViewChosen)
        setVisualMode (false);
}

void ChatComponent::refreshSidePanels()
{
    // The update flow's turn comes first: its one-time offer, then the poll of a
    // running installer download (its atomics only: the transfer runs elsewhere).
    runUpdateStep();

    // The highlight follows the user's choice, not what is on screen: in spectrum mode VISUAL can
    // be lit while the transcript shows.
    textButton.setColour (juce::TextButton::buttonColourId, visualViewChosen ? ThemeColours::surface : ThemeColours::accentDeep);
    visualButton.setColour (juce::TextButton::buttonColourId, visualViewChosen ? ThemeColours::accentDeep : ThemeColours::surface);

    // Spectrum and stereo views always talk in the transcript.
    const bool shown = visualViewChosen && ! isChatMode (mode(), { ChatMode::spectrum, ChatMode::stereoPhase });

    // Panel and transcript swap in one step, so that one gives way to the other and they do not
    // cover each other.
    if (shown != visualPanel.isVisible())
    {
        visualPanel.setVisible (shown);
        transcriptViewport.setVisible (! shown);
    }

    // Leaving here, after the update step, lets the update flow advance in the text view as well.
    if (! shown)
        return;

    // Rebuilt whole on every refresh from what the chat holds now; the live channel is
    // read once through the seam.
    const int channel = chip() >= 0 ? chip() : chatConversations.stemChip();

    // If no picture can be built, the panel keeps the one it had.
    if (auto picture = tonvo::chat::buildVisualPicture (mode(), channel, answers.state(), livePeaks, lastCaptureGenre, processorAccess,
                                                        GenreToleranceStore::instance()))
        tonvo::chat::showVisualPicture (visualPanel, std::move (*picture), livePeaks);
}

void ChatComponent::setRateableRecord (juce::String id)
{
    // An empty id takes the row away. resized has to follow, because it reads the record set here
    // and gives the row up to 26 px of the middle area.
    chatFeedback.setRateableRecord (std::move (id));
    const bool shown = chatFeedback.rateableRecord().isNotEmpty();
    ratingLabel.setVisible (shown);
    yesButton.setVisible (shown);
    noButton.setVisible (shown);
    resized();
    repaint();
}

void ChatComponent::prepareRequestHeaders (int requestChip)
{
    // Clearing the record first hides the rating row, so the old answer cannot be rated while a
    // new one is on its way.
    setRateableRecord ({});
    // chip() belongs to the conversation on screen and requestChip to the request itself; the
    // stems request passes -1 for the latter whatever is on screen.
    dispatcher.prepareHeaders ({ lastCaptureGenre, proficiency, answers.language(), modeNumber (mode()), chip() }, headerReadings,
                               requestChip);
}

//==============================================================================
void ChatComponent::saveChatHistory()
{
    chatConversations.save();
}

void ChatComponent::restoreChatHistory()
{
    chatConversations.restore();
}

//==============================================================================
juce::Rectangle<int> ChatComponent::analyzeButtonArea() const
{
    return analyzeButton.getBounds();
}

juce::Rectangle<int> ChatComponent::viewSwitchArea() const
{
    // The smallest rectangle around both buttons, with the gap between them.
    return textButton.getBounds().getUnion (visualButton.getBounds());
}

void ChatComponent::applyColourScheme (int scheme)
{
    lookAndFeel.applyColourScheme (scheme);
}

//==============================================================================
void ChatComponent::lookAndFeelChanged()
{
    // These controls hold colours of their own, so a new palette does not reach them until the
    // colours are set again.
    applyInputLook();
    input.repaint();

    chatCards.lookAndFeelChanged();

    analyzeButton.setColour (juce::TextButton::buttonColourId, ThemeColours::accentDeep);
    analyzeButton.setColour (juce::TextButton::buttonOnColourId, ThemeColours::accent);
    ratingLabel.setColour (juce::Label::textColourId, ThemeColours::textDim);
    yesButton.setColour (juce::TextButton::buttonColourId, ThemeColours::surface);
    noButton.setColour (juce::TextButton::buttonColourId, ThemeColours::surface);

    ratingLabel.repaint();
    yesButton.repaint();
    noButton.repaint();
    repaint();
}

void ChatComponent::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    // Top band: TEXT and VISUAL on the left, Analyze on the right.
    const int t = juce::jmin (34, H);
    // The clamps here and below give a tiny panel zero sizes instead of negative ones. 6 px stay
    // free on each side: a width of 400 leaves 388.
    const int w = juce::jmax (0, W - 12);
    const int b = juce::jmax (0, t - 8);

    const int a = juce::jmin (80, w);
    // Right-aligned: at a panel width of 400 it runs from 388 - 80 + 6 = 314 to 394. Its width is
    // taken first, so in a narrow panel the view buttons shrink before it does.
    analyzeButton.setBounds (w - a + 6, 4, a, b);

    // 126 is the 58 and 64 px of the two buttons plus their 4 px gap. Each part is cut from what
    // is left, so the row does not run into Analyze.
    int r = juce::jmin (126, w - a);
    const int c = juce::jmin (58, r);
    textButton.setBounds (6, 4, c, b);
    r -= c;
    const int g = juce::jmin (4, r);
    visualButton.setBounds (6 + c + g, 4, juce::jmin (64, r - g), b);

    // Left of Analyze and centred on its height: with the button at x 314, y 4 and 26 px high, the
    // dot is at 296, 12.
    activityDot = { analyzeButton.getX() - 18, analyzeButton.getY() + (analyzeButton.getHeight() - 10) / 2, 10, 10 };

    // The notice covers the whole window while it shows; the other cards fill the
    // parent they have.
    chatCards.layOut();

    // Input band at the bottom.
    const int n = juce::jmin (44, H - t);
    // At a panel height of 300 the band is 44 px, and the controls start at 262 and are 32 px
    // high. In a low panel the top band keeps its height and this one shrinks.
    const int inputY = H - n + 6;
    const int inputHeight = juce::jmax (0, n - 12);
    const int s = juce::jmin (52, w);
    sendButton.setBounds (w - s + 6, inputY, s, inputHeight);
    input.setBounds (6, inputY, (w - s) - juce::jmin (4, w - s), inputHeight);

    // Rating band right above it, while an answer can be rated.
    int m = 0;

    if (chatFeedback.rateableRecord().isNotEmpty())
    {
        // The row gets what the two bands leave and fills from the right: at a width of 400, NO
        // starts at 350, YES at 302, and the question has the remaining 288 px.
        m = juce::jmin (26, H - t - n);
        const int rowY = H - n - m + 1;
        const int rowHeight = juce::jmax (0, m - 2);
        int rest = w;

        int width = juce::jmin (44, rest);
        noButton.setBounds (rest - width + 6, rowY, width, rowHeight);
        rest -= width;
        rest -= juce::jmin (4, rest);

        width = juce::jmin (44, rest);
        yesButton.setBounds (rest - width + 6, rowY, width, rowHeight);
        rest -= width;
        rest -= juce::jmin (8, rest);

        ratingLabel.setBounds (6, rowY, rest, rowHeight);
    }

    const juce::Rectangle<int> middle (2, t, juce::jmax (0, W - 4), juce::jmax (0, H - t - n - m));
    // Both get the same area, so switching the view needs no new layout.
    transcriptViewport.setBounds (middle);
    visualPanel.setBounds (middle);
    // The new width is set before relayout, so the entries are laid out for it; the scroll posted
    // below comes after both.
    transcript.setSize (transcriptViewport.getWidth(), transcript.getHeight());
    transcript.relayout();

    if (chatConversations.messageCount() > 0)
        postScrollToEnd();
    else
        postScrollToTop();
}

void ChatComponent::paint (juce::Graphics& g)
{
    // The capture is handed over for timing during busy phases alone; at other times the pointer
    // is null.
    const tonvo::chat::ScopedBusyTiming timing (analyzeCapture.isActive() || dispatcher.isAwaitingAnswer() ? &analyzeCapture : nullptr,
                                                &tonvo::chat::AnalyzeCapture::addPaint);

    const int W = getWidth();
    const float width = (float) W;

    g.fillAll (ThemeColours::inset);
    g.setColour (ThemeColours::divider);
    g.fillRect (0, 0, W, 1);

    // One swell per phase from 0 to 1: zero at both ends and 1 at 0.5. The dot's alpha thus moves
    // between 0.55 and 1.
    const float pulse = std::abs (std::sin (juce::MathConstants<float>::pi * animationPhase));

    if (! activityDot.isEmpty())
    {
        const float pulseAlpha = pulse * 0.45f + 0.55f;
        juce::Colour dot;

        // The first state that holds wins, so waiting for playback takes precedence over a pending
        // analysis. The first two colours pulse; the last two are steady.
        if (analyzeCapture.isWaitingForPlayback())
            dot = juce::Colour (0xffe07b00u).withAlpha (pulseAlpha);
        else if (analyzeCapture.isRecording() || dispatcher.isAnalysisPending())
            dot = juce::Colour (0xffc01e36u).withAlpha (pulseAlpha);
        else if (chatConversations.hasCapture())
            dot = juce::Colour (0xff3fb058u).withAlpha ((juce::uint8) 140);
        else
            dot = ThemeColours::divider.brighter (0.3f);

        g.setColour (dot);
        g.fillEllipse (activityDot.toFloat());
    }

    // The status strip under the top band.
    const juce::Rectangle<float> strip (0.0f, 33.0f, width, 3.0f);
    const float segmentWidth = 0.22f * width;
    // The segment comes in from beyond the left edge and leaves past the right one: at a width of
    // 400 it is 88 px wide and starts at -88 for phase 0, at 156 for 0.5 and at 400 for 1.
    const auto sweep = [&] (juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> ((width + segmentWidth) * animationPhase - segmentWidth, 33.0f, segmentWidth, 3.0f));
    };

    if (analyzeCapture.isWaitingForPlayback())
    {
        // The pulse moves this alpha between 0.25 and 0.6, about 63 to 153 as a byte.
        g.setColour (juce::Colour (0xffe07b00u).withAlpha ((juce::uint8) (int) ((pulse * 0.35f + 0.25f) * 255.0f)));
        g.fillRect (strip);
    }
    else if (analyzeCapture.isRecording())
    {
        g.setColour (juce::Colour (0xffbb1030u).withAlpha ((juce::uint8) 46));
        g.fillRect (strip);

        // In mastering the segment sweeps without telling the time recorded; the other modes
        // measure the recording against 15 seconds.
        if (mode() == ChatMode::mastering)
        {
            sweep (juce::Colour (0xffc01e36u).withAlpha ((juce::uint8) 217));
        }
        else
        {
            // Held at 95 percent, so the bar does not look finished while recording goes on: at a
            // width of 400, 7500 ms give 200 px, and 15000 ms or more give 380.
            const int p = (int) (juce::jmin ((float) analyzeCapture.statistics().recordingMs / 15000.0f, 0.95f) * width);

            if (p > 0)
            {
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff3040u).withAlpha ((juce::uint8) 204), 0.0f, 0.0f,
                                                         juce::Colour (0xffc01e36u).withAlpha ((juce::uint8) 153),
                                                         (float) p, 0.0f, false));
                g.fillRect (0, 33, p, 3);
            }

            if (p > 0 && p < W)
            {
                // The bright edge ends at the bar's end and stands out one pixel above and below
                // the strip: for a bar of 200 px it covers columns 198 to 200.
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 153));
                g.fillRect (p - 2, 32, 3, 5);
            }
        }
    }
    else if (dispatcher.isAwaitingAnswer() || dispatcher.isAnalysisPending())
    {
        // Reached when no capture is waiting or recording. There is no share to show for an
        // answer, so the sweep signals activity alone.
        g.setColour (ThemeColours::accent.withAlpha ((juce::uint8) 38));
        g.fillRect (strip);
        sweep (ThemeColours::accent.withAlpha ((juce::uint8) 217));
    }
}

void ChatComponent::repaintActivityIndicators()
{
    // Just the moving parts are marked for repainting, so an animation step does not redraw the
    // whole panel. The extra pixel takes in the dot's smoothed edge.
    if (activityDot.getWidth() > 0 && activityDot.getHeight() > 0)
        repaint (activityDot.expanded (1));

    const int W = getWidth();
    const int H = getHeight();
    // Rows 31 to 37 take in the strip at 33 to 35 and the bar's edge at 32 to 36. A panel lower
    // than 38 px gets the rows it has, 4 at a height of 35, and at 31 or less nothing is
    // repainted.
    const int h = H < 38 ? H - 31 : 7;

    if (W > 0 && h > 0)
        repaint (0, 31, W, h);
}

//==============================================================================
void ChatComponent::scrollToEnd()
{
    // A transcript of 900 px in a view of 400 goes to 500; one shorter than the view would give a
    // negative position and is held at 0.
    if (transcriptViewport.getViewedComponent() != nullptr)
        transcriptViewport.setViewPosition (0, juce::jmax (0, transcript.getHeight() - transcriptViewport.getHeight()));
}

void ChatComponent::scrollToMessageStart (int y)
{
    // A start less than 8 px down goes to the very top.
    if (transcriptViewport.getViewedComponent() != nullptr)
        transcriptViewport.setViewPosition (0, juce::jmax (0, y - 8));
}

void ChatComponent::scrollToTop()
{
    if (transcriptViewport.getViewedComponent() != nullptr)
        transcriptViewport.setViewPosition (0, 0);
}

void ChatComponent::postScrollToEnd()
{
    // Runs once the present call is over, so the height is read after the layout or append has
    // finished. The SafePointer is null if the panel was deleted in the meantime.
    juce::MessageManager::callAsync ([chat = juce::Component::SafePointer<ChatComponent> (this)]
    {
        if (chat != nullptr)
            chat->scrollToEnd();
    });
}

void ChatComponent::postScrollToMessageStart (int y)
{
    // y is copied at posting, so it still marks the entry's start after the transcript has grown.
    juce::MessageManager::callAsync ([chat = juce::Component::SafePointer<ChatComponent> (this), y]
    {
        if (chat != nullptr)
            chat->scrollToMessageStart (y);
    });
}

void ChatComponent::postScrollToTop()
{
    // Posted like the other two, so scrolls run in the order they were asked for; a direct one
    // could be undone by a scroll posted before it.
    juce::MessageManager::callAsync ([chat = juce::Component::SafePointer<ChatComponent> (this)]
    {
        if (chat != nullptr)
            chat->scrollToTop();
    });
}
