#pragma once

#include "prompts/TextRequestChat.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/** A chat that records, in order, every service the text-path builders ask of it, with
    the values that matter ("askV2 2 -1 analyze", "notice <text>", "lock", "release",
    "headers -1", "kind analyze", "mastering result true", "start v2=false"). It keeps
    the body and the completion of the last request, and the answers handed back. */
struct RecordingTextRequestChat final : prompts::TextRequestChat
{
    prompts::ChatPromptState& promptState() override                { return state; }
    std::vector<prompts::ChatMessage> transcriptMessages() const override { return transcript; }

    bool askV2 (int chatMode, int chip, const juce::String& question, bool isAnalyze) override
    {
        std::string step = "askV2 ";
        step += std::to_string (chatMode);
        step += " ";
        step += std::to_string (chip);

        if (question.isNotEmpty())
        {
            step += " ";
            step += question.toStdString();
        }

        step += isAnalyze ? " analyze" : " followup";
        steps.push_back (step);
        return evidencePath;
    }

    void postNotice (const juce::String& text) override     { steps.push_back ("notice " + text.toStdString()); }
    void lockForRequest() override                          { steps.push_back ("lock"); }
    void releaseRequestState() override                     { steps.push_back ("release"); }

    void prepareRequestHeaders (int chip) override
    {
        steps.push_back ("headers " + std::to_string (chip));

        if (duringHeaders)
            duringHeaders();
    }

    void setPendingRequestKind (const juce::String& kind) override  { steps.push_back ("kind " + kind.toStdString()); }

    void startRequest (const juce::String& requestBody, Completion requestCompletion) override
    {
        steps.push_back (std::string ("start v2=") + (state.v2RequestPending ? "true" : "false"));
        body = requestBody;
        completion = std::move (requestCompletion);
    }

    void handleModelResponse (bool ok, const juce::String& text) override   { answers.emplace_back (ok, text); }

    void onMasteringResult (bool clean) override
    {
        steps.push_back (std::string ("mastering result ") + (clean ? "true" : "false"));
    }

    /** The steps recorded, from the first that starts with `first` on. */
    std::vector<std::string> stepsFrom (const std::string& first) const
    {
        for (auto i = steps.begin(); i != steps.end(); ++i)
            if (i->rfind (first, 0) == 0)
                return { i, steps.end() };

        return {};
    }

    prompts::ChatPromptState state;
    std::vector<prompts::ChatMessage> transcript;
    bool evidencePath = false;                  ///< what askV2 answers
    std::function<void()> duringHeaders;        ///< run inside prepareRequestHeaders

    std::vector<std::string> steps;
    juce::String body;                          ///< of the last startRequest
    Completion completion;                      ///< of the last startRequest
    std::vector<std::pair<bool, juce::String>> answers;
};

} // namespace tonvo::test
