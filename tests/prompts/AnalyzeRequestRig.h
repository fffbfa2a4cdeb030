#pragma once

#include "tests/prompts/EchoPromptTolerances.h"
#include "tests/prompts/FakeProcessorReads.h"
#include "tests/prompts/RecordingTextRequestChat.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/** What an Analyze of the text path runs on: the recording chat, the stand-in
    processor and the echoing tolerances; and the request the chat was handed, read
    back as a JSON reader decodes it. Each mode's rig adds its capture and its run. */
struct AnalyzeRequestRig
{
    /** The body of the last request started. */
    juce::var body() const { return juce::JSON::parse (chat.body); }
    /** The content of the body's last message: the prompt. */
    juce::String content() const
    {
        const auto m = body()["messages"];
        return m[m.size() - 1]["content"];
    }
    /** The slots of the body's "tonvo" member. */
    juce::var slots() const { return body()["tonvo"]["slots"]; }
    juce::String slot (const char* name) const { return slots()[name].toString(); }

    /** The names of the slots in the order the body writes them. */
    std::vector<std::string> slotNames() const
    {
        std::vector<std::string> names;
        const auto parsed = slots();

        if (auto* object = parsed.getDynamicObject())
            for (const auto& member : object->getProperties())
                names.push_back (member.name.toString().toStdString());

        return names;
    }

    /** Whether a request was started at all. */
    bool sent() const { return ! chat.stepsFrom ("start").empty(); }

    RecordingTextRequestChat chat;
    FakeProcessorReads processor;
    EchoPromptTolerances tolerances;
};

} // namespace tonvo::test
