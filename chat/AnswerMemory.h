#pragma once

#include "chat/client/ChatMode.h"
#include "prompts/AfterAnswerNotes.h"
#include "prompts/ChatPromptState.h"

#include <juce_core/juce_core.h>

#include <map>

namespace tonvo::prompts { class ProcessorReads; }

namespace tonvo::chat
{

//==============================================================================
/**
    What the chat keeps of its answers and captures for the prompts that follow: the
    answer language, the advice per stem, the previous Full Mix and Mastering answers,
    the frozen channel records, the pending Stem and Full Mix answers, the band levels,
    the capture peak and its gain notes, whether the request in flight is an evidence
    request, and the on-screen conversation's first-Analyze index (the prompt record
    of the prompt library, ChatPromptState).

    Each flow of the panel changes it through its own operation here; the text path's
    builders (the prompt library) read and write the record through the one door made
    for them, promptState(), as their interface requires.

    Threads: message thread only; nothing here is locked. Ownership: a value of the
    panel, living as long as it; what it keeps is not saved with the project.
*/
class AnswerMemory
{
public:
    /** The record as it stands. */
    const tonvo::prompts::ChatPromptState& state() const noexcept   { return prompt; }

    /** The record for the text path's builders, which read and write it themselves. */
    tonvo::prompts::ChatPromptState& promptState() noexcept         { return prompt; }

    //==============================================================================
    // Settings.

    /** The answer language; true when it changed. */
    bool setLanguage (const juce::String& name);
    const juce::String& language() const noexcept                   { return prompt.language; }

    /** A change of language or proficiency forgets what was written in the old one:
        the advice per stem and the previous answers. */
    void forgetAnswersInOldSettings();

    //==============================================================================
    // Captures and requests.

    /** A press of Analyze starts the capture peak afresh (-70 dBFS). */
    void resetCapturePeak() noexcept                                { prompt.capturePeakDb = -70.0f; }
    /** A Reader's sample peak during the capture. */
    void raiseCapturePeak (float peakDb) noexcept;

    /** The channel's record at its Stem Analyze, and the visual view back from live to
        it; channels outside 0..31 are not kept. */
    void freezeChannel (int chip, const processor::ChannelMeasurement& record);
    /** The visual view follows the channel's live audio again (its RESET). */
    void followLive (int channel) noexcept;

    /** A renamed channel keeps its advice under the new name. */
    void renameStemAdvice (int chip, const juce::String& name);

    /** The on-screen conversation's first-Analyze index (-1 before one). */
    int lastAnalyzeMessageIndex() const noexcept                    { return prompt.lastAnalyzeMessageIndex; }
    void setLastAnalyzeMessageIndex (int index) noexcept            { prompt.lastAnalyzeMessageIndex = index; }
    /** An Analyze request was built with `messageCount` messages on screen: the first
        one's index is kept. */
    void noteAnalyzeRequestAt (int messageCount) noexcept;

    /** The master of a Mastering capture that went for advice on the evidence path:
        the visual view's master-bus picture. */
    void keepMasteringAnalysis (const processor::AudioAnalysis& analysis);
    /** The channels of a Full Mix capture that went for advice on the evidence path:
        the visual view's level hierarchy. A capture without a channel leaves the last. */
    void keepFullMixChannels (std::map<int, processor::ChannelMeasurement> channels);

    /** The request in flight is an evidence request (its answer goes to that path). */
    bool isEvidenceRequestPending() const noexcept                  { return prompt.v2RequestPending; }
    void setEvidenceRequestPending (bool pending) noexcept          { prompt.v2RequestPending = pending; }

    //==============================================================================
    // Answers.

    /** Whether this text-path answer is a Full Mix Analyze's to split per stem (only
        when it succeeded); the pending split is consumed either way. */
    bool takeFullMixSplit (bool ok) noexcept;

    /** Keeps a split Full Mix answer: per stem, and as the previous Full Mix answer
        when it was filed in Full Mix. */
    void keepSplitFullMixAnswer (const juce::String& answer, const tonvo::prompts::ProcessorReads& reads,
                                 bool filedInFullMix);

    /** Keeps a successful text-path answer filed in that mode's conversation: as the
        previous answer of Full Mix or Mastering, and, for the pending stem, as that
        stem's advice (replacing its entries by chip or name). */
    void keepTextAnswer (const juce::String& answer, ChatMode filedIn);

    /** The pending stem of the text path is answered (or failed). */
    void clearPendingStem() noexcept;

    /** Keeps an evidence answer about a channel as its advice, found by chip only. */
    void keepEvidenceStemAdvice (int chip, const juce::String& name, const juce::String& advice);

    /** The gain-staging note after an answer, once per direction until a capture peaks
        in range. */
    void postGainStagingNote (bool masterBus, const tonvo::prompts::AssistantMessageSink& post);

private:
    tonvo::prompts::ChatPromptState prompt;
};

/** Whether a piece of per-stem advice is about the channel: by its chip when it has
    one (0 or more), else by its name, compared trimmed and lower-cased. */
bool matchesStemAdviceEntry (const tonvo::prompts::StemAdviceEntry& entry, int chip, const juce::String& name);

} // namespace tonvo::chat
