// The Analyze capture of the chat panel: what a press does in each mode, the state
// machine the 30 ms tick drives while the user plays (waiting for playback, recording,
// awaiting the answer), the rules that end a capture and its dispatch by mode.

#include "chat/ChatComponent.h"

#include "chat/AnalyzeTexts.h"
#include "editor/shared/ScopedUiTimer.h"
#include "editor/shared/ThemeColours.h"
#include "evidence/session/EvidenceSession.h"
#include "platform/MonotonicClock.h"
#include "platform/trace/ChainTraceSwitch.h"
#include "platform/trace/TraceRing.h"
#include "processor/TonvoAudioProcessor.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace texts = tonvo::chat::texts;
using tonvo::chat::ChatMode;
using tonvo::platform::MonotonicClock;

namespace
{
    constexpr int tickPeriodMs = 30;
    constexpr std::uint64_t fixedWindowMs = 15000;
    // A Mastering capture needs its opening seconds whatever the music does there.
    constexpr std::uint64_t masteringEndDetectionAfterMs = 5000;
    constexpr float silenceGateDb = -60.0f;
    constexpr std::uint64_t silenceGateMs = 2000;
    constexpr std::uint64_t transportStopMs = 300;
    // A Reader below this is not playing, so its peak says nothing about gain staging.
    constexpr float capturePeakMinimumLufs = -55.0f;
    constexpr float noSignalLufs = -60.0f;
    constexpr int readerSlots = 32;

    constexpr const char* fixedWindowTrigger = "fixed_window";
    constexpr const char* silenceGateTrigger = "silence_gate";
    constexpr const char* transportStopTrigger = "transport_stop";
    constexpr const char* manualTrigger = "manual";
    constexpr const char* noTrigger = "none";

    void advancePhase (float& phase) noexcept
    {
        phase += 0.018f;

        if (phase > 1.0f)
            phase -= 1.0f;
    }

    int saturatedMs (std::uint64_t ms) noexcept
    {
        return (int) std::min<std::uint64_t> (ms, (std::uint64_t) std::numeric_limits<int>::max());
    }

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
    if (referenceNoteSlot >= 0)
    {
        referenceNoteSlot = -1;
        setInputPrompt (texts::inputPrompt, ThemeColours::textDim);
    }

    if (analysisPending || awaitingAnswer)
        return;

    prompt.capturePeakDb = -70.0f;

    if (! tasteReminderShown)
    {
        tasteReminderShown = true;
        showSystemNotice (texts::tasteReminderKey, juce::String::fromUTF8 (tasteReminderTitle (prompt.language)), {});
    }

    if (mode == ChatMode::stemsOverview)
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

    if (mode == ChatMode::fullMix && processor.countLiveChannels() == 0)
    {
        addMessage (texts::fullMixWithoutReaders, false);
        return;
    }

    // The analysis window's views and a stem tab without a channel capture for the last
    // of Full Mix and Mastering.
    if (mode == ChatMode::spectrum || mode == ChatMode::stereoPhase || (mode == ChatMode::stem && chip < 0))
        setMode (lastFullMixOrMasteringMode, -1);

    if (waitingForPlayback)
    {
        waitingForPlayback = false;
        sustainedCapture = false;
        recordingTicks = 0;
        stopTimer();
        analyzeButton.setButtonText (texts::analyze);
        repaint();
    }
    else if (recording && mode == ChatMode::mastering)
    {
        recording = false;
        sustainedCapture = false;
        captureTrigger = manualTrigger;
        endCapture (processor.getMasterAnalysis().genre, false);
    }
    else if (recording)
    {
        // A second press cancels a fixed-window capture; the next tick stops the timer.
        recording = false;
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
    waitingForPlayback = true;
    recording = false;
    sustainedCapture = false;
    recordingTicks = 0;
    silenceTicks = 0;
    masterPreCaptured = false;
    captureTrigger = noTrigger;

    recordingTicksReported = 0;
    silenceTicksPeak = 0;
    masteringActiveReported = false;
    recordingMs = 0;
    silenceMsPeak = 0;
    worstTickGapMs = 0;
    tickWorkMsMax = tickWorkMsTotal = 0.0;
    tickCount = 0;
    paintMsMax = paintMsTotal = 0.0;
    paintCount = 0;
    captureStartMs = silenceSinceMs = stoppedSinceMs = lastTickMs = 0;
    phase = 0.0f;

    processor.editorTickStats() = {};
    transcript.paintMsMax = transcript.paintMsTotal = 0.0;
    transcript.paintCount = 0;

    // The master and every Reader restart their takes together.
    processor.beginCaptureGeneration();
    const auto generation = (std::uint32_t) processor.getCaptureGeneration();

    if (evidenceSession != nullptr)
        evidenceSession->beginCapture (generation);

    tonvo::trace::ChainTraceSwitch::armCapture (traceRing(), generation);

    armedMode = mode;
    armedChip = chip;

    analyzeButton.setButtonText (texts::analyzeArmed);
    startTimer (tickPeriodMs);

    switch (mode)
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
    captureGenre = genre;

    if (byTimer)
    {
        silenceTicksPeak = std::max (silenceTicksPeak, silenceTicks);
        silenceTicks = 0;

        // The capture is sent from the mode it was armed in (a Mastering end from
        // Mastering), whatever view the user moved to meanwhile.
        const bool fixedWindow = captureTrigger == fixedWindowTrigger;
        const auto sendingMode = fixedWindow ? armedMode : ChatMode::mastering;

        if (mode != sendingMode)
        {
            setMode (sendingMode, fixedWindow ? armedChip : -1);

            // Switching modes stops the timer; the waiting animation needs it until the answer.
            startTimer (tickPeriodMs);
        }
    }

    awaitingAnswer = true;
    analysisPending = true;
    phase = 0.0f;
    analyzeButton.setEnabled (false);
    analyzeButton.setButtonText (texts::analyzeAsking);
    sendButton.setEnabled (false);

    if (! byTimer)
        startTimer (tickPeriodMs);

    sendAnalysis();
    repaintActivityIndicators();
}

void ChatComponent::preCaptureMaster()
{
    processor.cacheMasterLoudnessRange();
    processor.storeMasteringSnapshot();
    masterPreCaptured = true;
}

void ChatComponent::endBusyState()
{
    awaitingAnswer = false;
    analysisPending = false;
    phase = 0.0f;
    stopTimer();
    analyzeButton.setEnabled (true);
    analyzeButton.setButtonText (texts::analyze);
    sendButton.setEnabled (true);
    repaint();
}

void ChatComponent::lockForRequest()
{
    awaitingAnswer = true;
    analyzeButton.setEnabled (false);
    sendButton.setEnabled (false);
    repaint();
}

//==============================================================================
void ChatComponent::timerCallback()
{
    std::optional<ScopedUiTimer> timing;

    if (recording || waitingForPlayback || analysisPending || awaitingAnswer)
        timing.emplace (&tickWorkMsMax, &tickWorkMsTotal, &tickCount);

    followChannelPrompt();
    takeCapturePeak();

    if (waitingForPlayback)
    {
        advancePhase (phase);

        if (processor.master().isTransportPlaying())
        {
            recording = true;
            waitingForPlayback = false;
            recordingTicks = 0;
            captureStartMs = MonotonicClock::nowMs();
            silenceSinceMs = 0;
            stoppedSinceMs = 0;
            lastTickMs = captureStartMs;
            phase = 0.0f;
            // The mode it was armed in decides: a Mastering capture stays one while the
            // user looks at the analysis window.
            sustainedCapture = armedMode == ChatMode::mastering;
        }
    }
    else if (recording)
    {
        tickRecording();
    }
    else
    {
        if (! analysisPending && ! awaitingAnswer)
        {
            stopTimer();
            return;
        }

        advancePhase (phase);
    }

    repaintActivityIndicators();
}

void ChatComponent::followChannelPrompt()
{
    if (mode != ChatMode::stem || chip < 0)
        return;

    const auto name = channelDisplayName (chip);

    if (name == placeholderChannelName)
        return;

    placeholderChannelName = name;
    setInputPrompt (texts::askAboutPrefix + name + texts::askAboutSuffix, ThemeColours::textDim);
    input.repaint();

    // A renamed channel keeps its advice under its new name.
    for (auto& entry : prompt.stemAdviceEntries)
        if (entry.chip == chip)
            entry.stemName = name;
}

void ChatComponent::takeCapturePeak()
{
    if (! recording && ! analysisPending && ! waitingForPlayback)
        return;

    for (int slot = 0; slot < readerSlots; ++slot)
    {
        if (! processor.isChannelLive (slot))
            continue;

        const auto channel = processorAccess.getChannelMeasurement (slot);

        if (channel.present && channel.displayLufs > capturePeakMinimumLufs && (channel.validityMask & ValidLevel) != 0)
            prompt.capturePeakDb = std::max (prompt.capturePeakDb, channel.samplePeakDb);
    }
}

void ChatComponent::tickRecording()
{
    advancePhase (phase);
    ++recordingTicks;

    // Every rule counts elapsed time, never ticks: a starved message thread delays an
    // end but never lengthens the window.
    const auto now = MonotonicClock::nowMs();

    if (captureStartMs == 0)
        captureStartMs = now;

    const auto elapsed = now - captureStartMs;

    if (lastTickMs != 0)
        worstTickGapMs = std::max (worstTickGapMs, saturatedMs (now - lastTickMs));

    lastTickMs = now;
    recordingTicksReported = recordingTicks;
    recordingMs = saturatedMs (elapsed);
    masteringActiveReported = sustainedCapture;
    silenceTicksPeak = std::max (silenceTicksPeak, silenceTicks);

    if (! sustainedCapture)
    {
        if (elapsed >= fixedWindowMs)
        {
            recording = false;
            captureTrigger = fixedWindowTrigger;
            endCapture (processor.getMasterAnalysis().genre, true);
        }

        return;
    }

    if (elapsed < masteringEndDetectionAfterMs)
        return;

    const auto analysis = processor.getMasterAnalysis();

    if (processor.master().isTransportPlaying())
    {
        stoppedSinceMs = 0;

        if (processor.master().meters().samplePeakDb.load() < silenceGateDb)
        {
            // The master is kept as it was when the music ended, before the silence
            // dilutes it; again after every return of the music.
            if (silenceSinceMs == 0)
            {
                silenceSinceMs = now;

                if (! masterPreCaptured)
                    preCaptureMaster();
            }

            ++silenceTicks;
            const auto silent = now - silenceSinceMs;
            silenceMsPeak = std::max (silenceMsPeak, saturatedMs (silent));

            if (silent >= silenceGateMs)
            {
                recording = false;
                sustainedCapture = false;
                captureTrigger = silenceGateTrigger;
                silenceSinceMs = 0;
                endCapture (analysis.genre, true);
            }
        }
        else
        {
            silenceTicks = 0;
            silenceSinceMs = 0;
            masterPreCaptured = false;
        }

        return;
    }

    if (! masterPreCaptured)
        preCaptureMaster();

    ++silenceTicks;

    if (stoppedSinceMs == 0)
        stoppedSinceMs = now;

    if (now - stoppedSinceMs >= transportStopMs)
    {
        recording = false;
        sustainedCapture = false;
        captureTrigger = transportStopTrigger;
        silenceMsPeak = std::max (silenceMsPeak, saturatedMs (now - stoppedSinceMs));
        stoppedSinceMs = 0;
        endCapture (analysis.genre, true);
    }
}

//==============================================================================
void ChatComponent::sendAnalysis()
{
    switch (mode)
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

            hasCapture = true;
            runFullMixAnalyze();
            return;
        }

        case ChatMode::stem:
            if (chip >= 0)
            {
                hasCapture = true;
                runStemAnalyze (chip, captureGenre);
            }
            else
            {
                runFullMixAnalyze();
            }

            return;

        case ChatMode::mastering:
        {
            if (! masterPreCaptured)
            {
                if (processor.getMasterAnalysis().integratedLufs < noSignalLufs)
                {
                    endBusyState();
                    addMessage (texts::noSignalMastering, false);
                    return;
                }

                preCaptureMaster();
            }

            masterPreCaptured = false;
            const auto mixSummary = processor.buildFullMixAnalysisText();
            hasCapture = true;
            runMasteringAnalyze (mixSummary, captureGenre);
            return;
        }

        case ChatMode::spectrum:
        case ChatMode::stereoPhase:
        case ChatMode::stemsOverview:
            runFullMixAnalyze();
            return;
    }
}
