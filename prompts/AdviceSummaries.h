#pragma once

#include "prompts/ChatMessage.h"
#include "prompts/ChatPromptState.h"

#include <vector>

namespace tonvo::prompts
{

//==============================================================================
// What the chat has already advised, told back to the model so that a new answer
// builds on the old ones instead of repeating them. Built from the chat's state at the
// moment of the request; message thread, nothing changes.
//
// Lengths count code points; a text "cut to N with an ellipsis" keeps its first N - 3
// characters and ends with "...".

/** The text reduced to at most `maxPieces` pieces joined by " | " on one line: bracket
    citations and bullets (their text after the first "- "), each cut to 120, and a
    first plain line when it comes before them; empty when nothing qualifies. The count
    is checked after each citation or bullet, so a first plain line may take one piece
    beyond the limit's reach. */
juce::String summariseAdviceLines (const juce::String& text, int maxPieces);

/** What the Stems tab advised per stem and what the last Full Mix answer said, with the
    instruction not to raise it again; empty when there is neither. A part's headings
    are written even when none of its entries yields a line. */
juce::String buildAlreadyAddressedBlock (const ChatPromptState& state);

/** One "- " line per piece of advice in the assistant messages from the analysis start
    index on (a negative index counts as 0): change lines (an arrow) and bracket
    citations cut to 140, bullets cut to 120, or else the message's first sentence or
    first line cut to 100. At most 12 assistant messages are examined. Empty when no
    line qualifies. */
juce::String summariseAdviceSinceAnalyze (const std::vector<ChatMessage>& transcript, int analysisStartIndex);

} // namespace tonvo::prompts
