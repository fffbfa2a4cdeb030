#pragma once

#include "chat/client/ChatMode.h"
#include "evidence/routing/EvidenceRoute.h"

#include <juce_core/juce_core.h>

namespace tonvo::chat
{

//==============================================================================
// What the chat reads in a typed question before it decides whether to send it, and
// the words of the evidence request context. Every phrase is a plain substring of the
// question lower-cased with the fixed character tables (never the host's locale), so
// "skip" is also found in "skipping". Pure functions; any thread.

/** "Beginner" and "Expert" exactly; anything else is INTERMEDIATE. */
evidence::SkillLevel skillLevelFromText (const juce::String& level);

/** The evidence route of an Analyze (isAnalyze) or a question in the chat mode. */
evidence::EvidenceRoute routeKindFor (ChatMode mode, bool isAnalyze);

/** The topic of the first phrase of the topic table found in the text ("mud" for
    "muddy", "low_end" for "low end" ...); empty when none is found. */
juce::String dismissTopicKey (const juce::String& text);

/** The user asks to move on ("keep it", "skip" ...): never with a "?", never when the
    text opens with a question word or has one after a space. */
bool isMoveOnStatement (const juce::String& text);

/** The user says that something already tried does not work: one phrase of each kind. */
bool isNotWorkingReport (const juce::String& text);

/** The text speaks of something only a measurement can answer ("loud", " eq ", "mix" ...). */
bool mentionsMeasurement (const juce::String& text);

/** The text names a second or third reference or several references, and nothing of
    the user's own material ("my track", "my kick" ...): with one reference loaded it
    can only be answered by loading another. */
bool asksForAnotherReference (const juce::String& text);

/** The text without white space (the Unicode white-space characters) at either end. */
juce::String trimmedWhiteSpace (const juce::String& text);

} // namespace tonvo::chat
