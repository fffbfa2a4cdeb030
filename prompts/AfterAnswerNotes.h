#pragma once

#include "prompts/ChatPromptState.h"
#include "prompts/ProcessorReads.h"

#include <bitset>
#include <functional>

namespace tonvo::prompts
{

//==============================================================================
// What the chat does with an answer once it has shown it: a gain-staging note in the
// chat's language when the capture ran hot or low, and, for the answer to a text-path
// Full Mix Analyze, the per-stem advice entries that later prompts quote back. The
// chat owns the state (ChatPromptState) and supplies the sink its notes go through.
// Message thread.

/** Posts one assistant message (the chat's addMessage with the is-user flag clear). */
using AssistantMessageSink = std::function<void (const juce::String& text)>;

/** Posts at most one note about the capture's peak: the hot note above -6 dBFS, the
    low note below -18 dBFS, each once until a capture peaks within -18..-6 dBFS again
    (which clears both flags); nothing at or below -69 dBFS, where there was no signal.
    `masterBus` picks the master-bus wording of the hot note. */
void postGainStagingNote (ChatPromptState& state, bool masterBus, const AssistantMessageSink& post);

/** The short form of a channel name for recognising stem headings: the text after a
    leading number ("01 Kick", "1-2 Bass" -> "Kick", "Bass"), else the last word. */
juce::String stripChannelNumberPrefix (const juce::String& channelName);

/** Replaces the per-stem advice entries with one entry per stem heading of the answer.
    A line heads a stem when, trimmed, it is one of the channel names sent
    (state.fullMixChannelNames) or its short form, either optionally followed by ":";
    exact and case-sensitive. The lines under a heading, up to the next one, are its
    advice; lines before the first heading are dropped. Each Reader slot is read at most
    once per split. Any answer is taken, in time linear in its length. */
void splitFullMixAnswerPerStem (ChatPromptState& state, const juce::String& answer, const ProcessorReads& reads);

/** Files one entry for the stem unless its name or its trimmed text is empty: on the
    first slot without an entry whose channel is present and shows the stem's name
    ("Ch <n>" for a channel without one), else on the first present slot without an
    entry, else on no chip (-1). The master bus that slot 0 reads as without a Reader is
    never a channel here. The slot chosen is added to `usedChips`. */
void fileStemAdviceEntry (ChatPromptState& state, const juce::String& stemName, const juce::String& gathered,
                          std::bitset<32>& usedChips, const ProcessorReads& reads);

} // namespace tonvo::prompts
