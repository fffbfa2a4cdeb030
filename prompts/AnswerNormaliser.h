#pragma once

#include <juce_core/juce_core.h>

namespace tonvo::prompts
{

//==============================================================================
/** The advice service's answer as the chat transcript shows it: sub-block labels
    ("WHAT TO DO:" ...) start a line of their own, Markdown headings, rules, bold marks
    and back-ticks go, typographic symbols become ASCII, emoji-led lines keep only what
    follows their first colon, only Latin characters survive, and a digit that runs into
    a word gets a space before it. Runs of empty lines become one; trailing white space
    goes.

    The answer comes from the network: any length and any bytes are taken (ill-formed
    UTF-8 is dropped), in time linear in the answer's length. Letters and digits come
    from fixed tables, never from the host's locale. Message thread.
*/
juce::String cleanModelResponse (const juce::String& answer);

} // namespace tonvo::prompts
