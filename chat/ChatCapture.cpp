// The Analyze flow of the chat panel: what a press does in each mode, how the 30 ms
// tick drives the capture's state machine while the user plays and animates the wait
// for the answer, what the panel does when a capture ends, and its dispatch by mode.

#include "chat/ChatComponent.h"

#include "chat/AnalyzeTexts.h"
#include "chat/BusyTiming.h"
#include "platform/trace/ChainTraceSwitch.h"
#include "platform/trace/TraceRing.h"
#include "processor/TonvoAudioProcessor.h"
#include "ui/ThemeColours.h"

#include <optional>

using namespace tonvo::ui;

using tonvo::analyzer::ValidLevel;

using tonvo::platform::traceRing;

namespace texts = tonvo::chat::texts;

namespace tonvo::chat
{

namespace
{
    constexpr int tickPeriodMs = 30;
    // A Reader below this is not playing, so its peak says nothing about gain staging.
    constexpr float capturePeakMinimumLufs = -55.0f;
    constexpr float noSignalLufs = -60.0f;
    constexpr int readerSlots = 32;

    void advancePhase (float& animationPhase) noexcept
    {
        animationPhase += 0.018f;

        if (animationPhase > 1.0f)
            animationPhase -= 1.0f;
    }

    juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }

    const char* tasteReminderTitle (const juce::String& language)
    {
        if (language == "Deutsch" || language == "German")
            return texts::tasteReminderGerman;

        if (language == "Espanol" || language == "Spanish")
            return texts::tasteReminderSpanish;

        if (language == "Nederlands" || language == "Dutch")
            return texts::tasteReminderDutch;

        return texts::tasteReminderEnglish;
    }
}

//==============================================================================
void ChatComponent::analyzeClicked()
{
    // Analyze instead of a note skips the note.
    if (noteSlot >= 0)
    {
        noteSlot = -1;
        setInputPrompt (texts::inputPrompt, ThemeColours::textDim);
    }

    if (dispatcher.isBusy())
        return;

    if (mode() == ChatMode::stemsOverview)
    {
        showTasteReminderIfDue();
        juce::StringArray names;

        for (int slot = 0; slot < readerSlots; ++slot)
            if (processor.isChannelLive (slot))
                names.add (channelDisplayName (slot));

        addMessage (names.isEmpty() ? juce::String (texts::noReaderChannels)
                                    : texts::selectChannelOpening + names.joinIntoString (texts::channelNameSeparator)
                                          + texts::selectChannelClosing,
                    false);
        return;
    }

    if (mode() == ChatMode::fullMix && processor.countLiveChannels() == 0)
    {
        showTasteReminderIfDue();
        addMessage (texts::fullMixWithoutReaders, false);
        return;
    }

    // A press acts on the capture that runs, whatever view or conversation shows.
    if (analyzeCapture.isActive())
    {
        pressDuringCapture();
        return;
    }

    // The analysis window's views and a stem tab without a channel capture for the last
    // of Full Mix and Mastering; the press's own card explains it, not that mode's.
    if (mode() == ChatMode::spectrum || mode() == ChatMode::stereoPhase || (mode() == ChatMode::stem && chip() < 0))
        switchConversation (chatConversations.lastFullMixOrMasteringMode(), -1, false);

    armCapture();
}

void ChatComponent::pressDuringCapture()
{
    returnFromViewsToCapture();

    if (analyzeCapture.isWaitingForPlayback())
    {
        analyzeCapture.cancelWaiting();
        withdrawPressCard();
        stopTimer();
        showBusyState();
    }
    else if (analyzeCapture.isSustained())
    {
        // A Mastering recording ends by hand, from any view.
        endCapture (fromUtf8 (analyzeCapture.endByHand().genre), false);
    }
    else
    {
        // A second press cancels a fixed-window capture; the next tick stops the timer.
        analyzeCapture.cancelRecording();
        showBusyState();
    }
}

void ChatComponent::armCapture()
{
    // Armed for this conversation; a Mastering capture ends on silence, a stop or a press.
    analyzeCapture.arm ({ static_cast<int> (mode()), chip() }, mode() == ChatMode::mastering);
    // The take's peak starts with the take: a press that ends one keeps what it heard.
    answers.resetCapturePeak();
    animationPhase = 0.0f;

    processor.editorTickStats() = {};
    transcript.paintMsMax = transcript.paintMsTotal = 0.0;
    transcript.paintCount = 0;

    // The master and every Reader restart their takes together.
    processor.beginCaptureGeneration();
    const auto generation = (std::uint32_t) processor.getCaptureGeneration();

    evidencePath.beginCapture (generation);

    tonvo::platform::ChainTraceSwitch::armCapture (traceRing(), generation);

    showBusyState();
    startTimer (tickPeriodMs);
    showPressCard();
    repaint();
}

//==============================================================================
void ChatComponent::showPressCard()
{
    // A card belongs before the capture it explains: with the music already playing
    // the capture records at the next tick, and the card would only flash.
    if (captureSource.isTransportPlaying())
        return;

    const tonvo::chat::texts::Notice* card = nullptr;

    switch (mode())
    {
        case ChatMode::mastering:
            card = &texts::playMasteringNotice;
            break;
        case ChatMode::fullMix:
            card = &texts::playFullMixNotice;
            break;
        case ChatMode::stem:
            card = &texts::playStemNotice;
            break;
        case ChatMode::spectrum:
        case ChatMode::stereoPhase:
        case ChatMode::stemsOverview:
            break;
    }

    // Each capture's card once in this panel; the taste reminder waits for a press
    // that explains nothing else.
    if (card != nullptr && ! playCardsShown.contains (card->key))
    {
        if (putUpPressCard (card->key, card->title, card->body))
            playCardsShown.add (card->key);

        return;
    }

    if (! tasteReminderShown)
        tasteReminderShown = putUpPressCard (texts::tasteReminderKey,
                                             juce::String::fromUTF8 (tasteReminderTitle (answers.language())), {});
}

bool ChatComponent::putUpPressCard (const juce::String& key, const juce::String& title, const juce::String& body)
{
    showSystemNotice (key, title, body);

    if (! chatCards.isNoticeUp (key))
        return false; // its "Don't show again" was ticked

    pressCardKey = key;
    return true;
}

void ChatComponent::withdrawPressCard()
{
    if (pressCardKey.isEmpty())
        return;

    chatCards.withdrawNotice (pressCardKey);
    pressCardKey.clear();
}

void ChatComponent::showTasteReminderIfDue()
{
    if (tasteReminderShown)
        return;

    tasteReminderShown = true;
    showSystemNotice (texts::tasteReminderKey, juce::String::fromUTF8 (tasteReminderTitle (answers.language())), {});
}

//==============================================================================
tonvo::chat::ConversationKey ChatComponent::capturesConversation() const noexcept
{
    const auto owner = analyzeCapture.owner();
    return { owner.mode, owner.chip };
}

void ChatComponent::returnFromViewsToCapture()
{
    if (mode() == ChatMode::spectrum || mode() == ChatMode::stereoPhase)
    {
        const auto owner = capturesConversation();
        switchConversation (static_cast<ChatMode> (owner.mode), owner.chip, false);
    }
}

void ChatComponent::endCapture (const juce::String& genre, bool byTimer)
{
    lastCaptureGenre = genre;
    withdrawPressCard();

    // Sent for the conversation it was armed in, whatever the user looks at now; from
    // the analysis window's views the chat goes back to it.
    returnFromViewsToCapture();

    dispatcher.markAnalysisAwaited();
    animationPhase = 0.0f;
    showBusyState();

    // The waiting animation needs the timer until the answer; a timer trigger leaves it
    // running, a press starts it again.
    if (! byTimer || ! isTimerRunning())
        startTimer (tickPeriodMs);

    sendAnalysis();
    repaintActivityIndicators();
}

void ChatComponent::showBusyState()
{
    const bool busy = dispatcher.isBusy();

    // A question asked during a capture leaves the button on the capture's word.
    analyzeButton.setButtonText (dispatcher.isAnalysisPending()   ? texts::analyzeAsking
                                 : analyzeCapture.isActive()      ? texts::analyzeArmed
                                 : dispatcher.isAwaitingAnswer() ? texts::analyzeAsking
                                                                  : texts::analyze);
    analyzeButton.setEnabled (! busy);
    sendButton.setEnabled (! busy);
    repaint();
}

void ChatComponent::finishRequest (bool analyze)
{
    dispatcher.finish (analyze);

    // A question's answer leaves a capture running: its timer, its animation.
    if (! analyzeCapture.isActive() && ! dispatcher.isBusy())
    {
        animationPhase = 0.0f;
        stopTimer();
    }

    showBusyState();
}

void ChatComponent::lockForRequest()
{
    // Every request shows its wait as an Analyze does, a typed question included: the
    // button says it is asking and the tick moves the strip's sweep until the outcome
    // is in. An Analyze's tick already runs and is left as it is.
    dispatcher.markAwaiting();
    showBusyState();

    if (! isTimerRunning())
        startTimer (tickPeriodMs);
}

//==============================================================================
void ChatComponent::timerCallback()
{
    const tonvo::chat::ScopedBusyTiming timing (analyzeCapture.isActive() || dispatcher.isAnalysisPending() || dispatcher.isAwaitingAnswer()
                                                    ? &analyzeCapture
                                                    : nullptr,
                                                &tonvo::chat::AnalyzeCapture::addTickWork);

    followChannelPrompt();
    takeCapturePeak();

    if (analyzeCapture.isWaitingForPlayback())
    {
        advancePhase (animationPhase);

        if (analyzeCapture.tick().startedRecording)
        {
            animationPhase = 0.0f;
            withdrawPressCard();
        }
    }
    else if (analyzeCapture.isRecording())
    {
        advancePhase (animationPhase);

        if (const auto ended = analyzeCapture.tick().ended)
            endCapture (fromUtf8 (ended->genre), true);
    }
    else
    {
        if (! dispatcher.isBusy())
        {
            stopTimer();
            return;
        }

        advancePhase (animationPhase);
    }

    repaintActivityIndicators();
}

void ChatComponent::followChannelPrompt()
{
    if (mode() != ChatMode::stem || chip() < 0)
        return;

    const auto name = channelDisplayName (chip());

    if (name == placeholderChannelName)
        return;

    placeholderChannelName = name;
    setInputPrompt (texts::askAboutPrefix + name + texts::askAboutSuffix, ThemeColours::textDim);
    input.repaint();

    // A renamed channel keeps its advice under its new name.
    answers.renameStemAdvice (chip(), name);
}

void ChatComponent::takeCapturePeak()
{
    if (! analyzeCapture.isActive() && ! dispatcher.isAnalysisPending())
        return;

    for (int slot = 0; slot < readerSlots; ++slot)
    {
        if (! processor.isChannelLive (slot))
            continue;

        const auto channel = processorAccess.getChannelMeasurement (slot);

        if (channel.present && channel.displayLufs > capturePeakMinimumLufs && (channel.validityMask & ValidLevel) != 0)
            answers.raiseCapturePeak (channel.samplePeakDb);
    }
}

//==============================================================================
bool ChatComponent::readersCarriedSignal (int onlySlot)
{
    const int first = onlySlot >= 0 ? onlySlot : 0;
    const int last = onlySlot >= 0 ? onlySlot + 1 : readerSlots;

    // A Reader that took part in the capture counts when its take was not all silence
    // (a capture of silence has a duration too); one that took nothing, by its level.
    for (int slot = first; slot < last; ++slot)
    {
        const auto channel = processorAccess.getChannelMeasurement (slot);

        if (channel.present && channel.captureSeconds > 0.0f && channel.hasValidity (ValidLevel)
            && channel.silenceRatio < 1.0f)
            return true;
    }

    for (int slot = first; slot < last; ++slot)
    {
        const auto channel = processorAccess.getChannelMeasurement (slot);

        if (channel.present && channel.displayLufs > noSignalLufs)
            return true;
    }

    return false;
}

void ChatComponent::endWithoutSignal (const char* message)
{
    finishRequest (true);
    addMessageTo (capturesConversation(), message, false);
}

void ChatComponent::buildAnalyzeFor (tonvo::chat::ConversationKey asker, const std::function<void()>& build)
{
    // The prompt record holds the first-Analyze index of the conversation on screen;
    // while a builder works for another, it holds that one's.
    const bool shown = chatConversations.isOnScreen (asker);
    const int onScreenIndex = answers.lastAnalyzeMessageIndex();

    if (! shown)
        answers.setLastAnalyzeMessageIndex (chatConversations.putAwayAnalyzeIndex (asker));

    textRequests.workFor (asker);
    build();
    textRequests.workFor (std::nullopt);

    if (! shown)
    {
        chatConversations.setPutAwayAnalyzeIndex (asker, answers.lastAnalyzeMessageIndex());
        answers.setLastAnalyzeMessageIndex (onScreenIndex);
    }
}

void ChatComponent::sendAnalysis()
{
    // One request at a time: a question still in flight is answered first.
    if (dispatcher.inFlight())
    {
        dispatcher.whenIdle ([this]
                             { sendAnalysis(); });
        return;
    }

    const auto asker = capturesConversation();

    switch (static_cast<ChatMode> (asker.mode))
    {
        case ChatMode::fullMix:
            if (! readersCarriedSignal (-1))
            {
                endWithoutSignal (texts::noSignalFullMix);
                return;
            }

            chatConversations.markCaptured (asker);
            buildAnalyzeFor (asker, [this]
                             { runFullMixAnalyze(); });
            return;

        case ChatMode::stem:
            if (asker.chip < 0)
            {
                buildAnalyzeFor (asker, [this]
                                 { runFullMixAnalyze(); });
                return;
            }

            // A Reader that played silence; a missing one is the evidence path's to refuse.
            if (processorAccess.getChannelMeasurement (asker.chip).present && ! readersCarriedSignal (asker.chip))
            {
                endWithoutSignal (texts::noSignalFullMix);
                return;
            }

            chatConversations.markCaptured (asker);
            buildAnalyzeFor (asker, [this, asker]
                             { runStemAnalyze (asker.chip, lastCaptureGenre); });
            return;

        case ChatMode::mastering:
        {
            // Checked also when the master was kept at the first quiet tick: a take of
            // silence is kept too, and says nothing.
            if (! (processor.getMasterAnalysis().integratedLufs >= noSignalLufs))
            {
                analyzeCapture.forgetMasterTake();
                endWithoutSignal (texts::noSignalMastering);
                return;
            }

            if (! analyzeCapture.masterTakeKept())
                analyzeCapture.keepMasterTake();

            analyzeCapture.forgetMasterTake();
            const auto mixSummary = processor.buildFullMixAnalysisText();
            chatConversations.markCaptured (asker);
            buildAnalyzeFor (asker, [this, mixSummary]
                             { runMasteringAnalyze (mixSummary, lastCaptureGenre); });
            return;
        }

        case ChatMode::spectrum:
        case ChatMode::stereoPhase:
        case ChatMode::stemsOverview:
            buildAnalyzeFor (asker, [this]
                             { runFullMixAnalyze(); });
            return;
    }
}

} // namespace tonvo::chat
