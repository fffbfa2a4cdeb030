#pragma once

#include "chat/ChatConversation.h"

#include <juce_core/juce_core.h>

namespace tonvo::chat
{

//==============================================================================
// The chat's conversations as the plain text lines the processor saves with the
// project, and back. Three kinds of line, told apart by their first four characters:
//
//   "CTX|" mode "|" chip "|" count   opens a conversation (decimal integers)
//   "MSG|" role "|" text             one message of it, role "U" (user) or "A"
//   "DIS|" topic                     one advice topic the user dismissed
//
// A message's "|" characters are dropped when it is written (its line breaks stay),
// so the text after the second bar is always the whole message. Reading skips what it
// cannot use and never stops early: the lines are the saved state of a project and
// may have been damaged or written by another version.

/** The lines for every conversation: the saved ones except the current key, in key
    order, then the current one (its count and messages) last, then one "DIS|" line
    per dismissed topic in the given order. */
juce::StringArray writeChatHistoryLines (const ConversationMap& saved, ConversationKey current, int currentCount,
                                         const std::vector<prompts::ChatMessage>& currentMessages,
                                         const juce::StringArray& dismissedTopics);

/** What a walk over saved lines found. */
struct RestoredChatHistory
{
    ConversationMap conversations;     ///< every conversation; a later key replaces an earlier one
    juce::StringArray dismissedTopics; ///< the lines' topics once each, then the processor's new ones
};

/** Reads the lines back. A context line needs more than three fields; a message line
    needs a second bar and an open conversation; empty and repeated topics are
    skipped. The processor's own non-empty topics that the lines lack follow theirs. */
RestoredChatHistory readChatHistoryLines (const juce::StringArray& lines, const juce::StringArray& processorTopics);

/** A context line's field as an integer: a decimal integer (optional sign, digits
    only) saturated to the int range; any other text reads 0. */
int chatHistoryLineInteger (const juce::String& field);

} // namespace tonvo::chat
