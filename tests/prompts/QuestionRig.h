#pragma once

#include "prompts/QuestionContext.h"
#include "tests/prompts/EchoPromptTolerances.h"
#include "tests/prompts/FakeProcessorReads.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/** What a typed-question body is built from, set by hand: a stand-in processor, the
    echoing tolerances, the chat state and its conversation. */
struct QuestionRig
{
    prompts::QuestionContext context() const    { return { state, transcript, processor, tolerances }; }

    FakeProcessorReads processor;
    EchoPromptTolerances tolerances;
    prompts::ChatPromptState state;
    std::vector<prompts::ChatMessage> transcript;
};

/** The content of message `index` of a body, as a JSON reader decodes it. */
inline std::string messageContent (const juce::String& body, int index)
{
    const auto doc = juce::JSON::parse (body);
    return doc["messages"][index]["content"].toString().toStdString();
}

/** The number of messages in a body. */
inline int messageCount (const juce::String& body)
{
    const auto doc = juce::JSON::parse (body);
    const auto* messages = doc["messages"].getArray();
    return messages != nullptr ? messages->size() : -1;
}

/** The body's "tonvo" member as written (from its leading comma), or empty without one. */
inline std::string tonvoBlock (const juce::String& body)
{
    const auto text = body.toStdString();
    const auto at = text.find (",\"tonvo\":");
    return at == std::string::npos ? std::string() : text.substr (at, text.size() - at - 1);
}

/** A record of a live Reader with the given validity bits and loudness. */
inline processor::ChannelMeasurement channelRecord (const char* name, float lufs, std::uint64_t bits)
{
    processor::ChannelMeasurement r;
    r.present = true;
    r.channelName = name;
    r.displayLufs = lufs;
    r.integratedLufs = lufs;
    r.validityMask = bits;
    return r;
}

} // namespace tonvo::test
