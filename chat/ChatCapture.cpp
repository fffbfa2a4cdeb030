// The Analyze flow of the chat panel: what a press does in each mode, how the 30 ms
// tick drives the capture's state machine while the user plays and animates the wait
// for the answer, what the panel does when a capture ends, and its dispatch by mode.

#include "chat/ChatComponent.h"

#include "chat/AnalyzeTexts.h"
#include "chat/BusyTiming.h"
#include "editor/shared/ThemeColours.h"
#include "platform/trace/ChainTraceSwitch.h"
#include "platform/trace/TraceRing.h"
#include "processor/TonvoAudioProcessor.h"

#include <optional>

using tonvo::analyzer::ValidLevel;

using tonvo::platform::traceRing;

namespace texts = tonvo::chat::texts;
using tonvo::chat::ChatMode;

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

    if (dispatcher.isAnalysisPending() || dispatcher.isAwaitingAnswer())
        return;

    answers.resetCapturePeak();

    if (! tasteReminderShown)
    {
        tasteReminderShown = true;
        showSystemNotice (texts::tasteReminderKey, juce::String::fromUTF8 (tasteReminderTitle (answers.language())), {});
    }

    if (mode() == ChatMode::stemsOverview)
    {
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
        addMessage (texts::fullMixWithoutReaders, false);
        return;
    }

    // The analysis window's views and a stem tab without a channel capture for the last
    // of Full Mix and Mastering.
    if (mode() == ChatMode::spectrum || mode() == ChatMode::stereoPhase || (mode() == ChatMode::stem && chip() < 0))
        setMode (chatConversations.lastFullMixOrMasteringMode(), -1);

    if (analyzeCapture.isWaitingForPlayback())
    {
        analyzeCapture.cancelWaiting();
        stopTimer();
        analyzeButton.setButtonText (texts::analyze);
        repaint();
    }
    else if (analyzeCapture.isRecording() && mode() == ChatMode::mastering)
    {
        endCapture (fromUtf8 (analyzeCapture.endByHand().genre), false);
    }
    else if (analyzeCapture.isRecording())
    {
        // A second press cancels a fixed-window capture; the next tick stops the timer.
        analyzeCapture.cancelRecording();
        analyzeButton.setButtonText (texts::analyze);
        repaint();
    }
    else
    {
        armCapture();
    }
}

void ChatComponent::armCapture()
{
    // Armed for this conversation; a Mastering capture ends on silence, a stop or a press.
    analyzeCapture.arm ({ static_cast<int> (mode()), chip() }, mode() == ChatMode::mastering);
    animationPhase = 0.0f;

    processor.editorTickStats() = {};
    transcript.paintMsMax = transcript.paintMsTotal = 0.0;
    transcript.paintCount = 0;

    // The master and every Reader restart their takes together.
    processor.beginCaptureGeneration();
    const auto generation = (std::uint32_t) processor.getCaptureGeneration();

    evidencePath.beginCapture (generation);

    tonvo::platform::ChainTraceSwitch::armCapture (traceRing(), generation);

    analyzeButton.setButtonText (texts::analyzeArmed);
    startTimer (tickPeriodMs);

    switch (mode())
    {
        case ChatMode::mastering:
            showSystemNotice (texts::playMasteringNotice.key, texts::playMasteringNotice.title, texts::playMasteringNotice.body);
            break;
        case ChatMode::fullMix:
            showSystemNotice (texts::playFullMixNotice.key, texts::playFullMixNotice.title, texts::playFullMixNotice.body);
            break;
        case ChatMode::stem:
            showSystemNotice (texts::playStemNotice.key, texts::playStemNotice.title, texts::playStemNotice.body);
            break;
        case ChatMode::spectrum:
        case ChatMode::stereoPhase:
        case ChatMode::stemsOverview:
            break;
    }

    repaint();
}

void ChatComponent::endCapture (const juce::String& genre, bool byTimer)
{
    lastCaptureGenre = genre;

    if (byTimer)
    {
        // The capture is sent from the mode it was armed in (a Mastering end from
        // Mastering), whatever view the user moved to meanwhile.
        const bool fixedWindow = analyzeCapture.trigger() == tonvo::chat::CaptureTrigger::fixedWindow;
        const auto sendingMode = fixedWindow ? armedMode() : ChatMode::mastering;

        if (mode() != sendingMode)
        {
            setMode (sendingMode, fixedWindow ? armedChip() : -1);

            // Switching modes stops the timer; the waiting animation needs it until the answer.
            startTimer (tickPeriodMs);
        }
    }

    dispatcher.markAnalysisAwaited();
    animationPhase = 0.0f;
    analyzeButton.setEnabled (false);
    analyzeButton.setButtonText (texts::analyzeAsking);
    sendButton.setEnabled (false);

    if (! byTimer)
        startTimer (tickPeriodMs);

    sendAnalysis();
    repaintActivityIndicators();
}

void ChatComponent::endBusyState()
{
    dispatcher.release();
    animationPhase = 0.0f;
    stopTimer();
    analyzeButton.setEnabled (true);
    analyzeButton.setButtonText (texts::analyze);
    sendButton.setEnabled (true);
    repaint();
}

void ChatComponent::lockForRequest()
{
    // Every request shows its wait as an Analyze does, a typed question included: the
    // button says it is asking and the tick moves the strip's sweep until the outcome
    // is in. An Analyze's tick already runs and is left as it is.
    dispatcher.markAwaiting();
    analyzeButton.setEnabled (false);
    analyzeButton.setButtonText (texts::analyzeAsking);
    sendButton.setEnabled (false);

    if (! isTimerRunning())
        startTimer (tickPeriodMs);

    repaint();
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
            animationPhase = 0.0f;
    }
    else if (analyzeCapture.isRecording())
    {
        advancePhase (animationPhase);

        if (const auto ended = analyzeCapture.tick().ended)
            endCapture (fromUtf8 (ended->genre), true);
    }
    else
    {
        if (! dispatcher.isAnalysisPending() && ! dispatcher.isAwaitingAnswer())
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
void ChatComponent::sendAnalysis()
{
    switch (mode())
    {
        case ChatMode::fullMix:
        {
            bool signal = false;

            for (int slot = 0; slot < readerSlots && ! signal; ++slot)
            {
                const auto channel = processorAccess.getChannelMeasurement (slot);
                signal = channel.present && channel.captureSeconds > 0.0f;
            }

            for (int slot = 0; slot < readerSlots && ! signal; ++slot)
            {
                const auto channel = processorAccess.getChannelMeasurement (slot);
                signal = channel.present && channel.displayLufs > noSignalLufs;
            }

            if (! signal)
            {
                endBusyState();
                addMessage (texts::noSignalFullMix, false);
                return;
            }

            chatConversations.markCaptured();
            runFullMixAnalyze();
            return;
        }

        case ChatMode::stem:
            if (chip() >= 0)
            {
                chatConversations.markCaptured();
                runStemAnalyze (chip(), lastCaptureGenre);
            }
            else
            {
                runFullMixAnalyze();
            }

            return;

        case ChatMode::mastering:
        {
            if (! analyzeCapture.masterTakeKept())
            {
                if (processor.getMasterAnalysis().integratedLufs < noSignalLufs)
                {
                    endBusyState();
                    addMessage (texts::noSignalMastering, false);
                    return;
                }

                analyzeCapture.keepMasterTake();
            }

            analyzeCapture.forgetMasterTake();
            const auto mixSummary = processor.buildFullMixAnalysisText();
            chatConversations.markCaptured();
            runMasteringAnalyze (mixSummary, lastCaptureGenre);
            return;
        }

        case ChatMode::spectrum:
        case ChatMode::stereoPhase:
        case ChatMode::stemsOverview:
            runFullMixAnalyze();
            return;
    }
}
