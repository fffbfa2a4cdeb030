/*
 * Checks the pieces shared by text requests: the history in front of the prompt, the JSON frame,
 * the entry and key checks, and the dispatch. The builders are compared as exact strings, since
 * their commas have to fit together for the body to be valid JSON. The entry and dispatch tests
 * use a recording chat, whose step list shows the order of calls.
 */
#include "prompts/TextRequestFrame.h"
#include "prompts/TextRequestPath.h"
#include "tests/prompts/FakeProcessorReads.h"
#include "tests/prompts/RecordingTextRequestChat.h"

#include <gtest/gtest.h>

#include <memory>

using tonvo::prompts::ChatMessage;

using namespace tonvo::prompts;
using tonvo::test::FakeProcessorReads;
using tonvo::test::RecordingTextRequestChat;

namespace
{
    ChatMessage user (const juce::String& text)        { return { text, true }; }
    ChatMessage assistant (const juce::String& text)   { return { text, false }; }

    std::string history (const std::vector<ChatMessage>& transcript)
    {
        return buildHistoryMessages (transcript).toStdString();
    }
}

// Every message ends in a comma so that the prompt can follow directly, and an empty history gives
// no comma at all. A notice is dropped only if the assistant wrote it: the user's identical "Keep
// playing" line stays, and so does "Keep it up", which merely starts alike. Ten messages minus
// four notices leave exactly six.
TEST (HistoryMessages, AreTheLastSixThatAreNoCaptureNotices)
{
    EXPECT_EQ (history ({}), "");
    EXPECT_EQ (history ({ user ("hi") }), "{\"role\":\"user\",\"content\":\"hi\"},");

    std::vector<ChatMessage> eight;

    for (int i = 1; i <= 8; ++i)
        eight.push_back (i % 2 == 1 ? user ("q" + juce::String (i)) : assistant ("a" + juce::String (i)));

    EXPECT_EQ (history (eight),
               "{\"role\":\"user\",\"content\":\"q3\"},{\"role\":\"assistant\",\"content\":\"a4\"},"
               "{\"role\":\"user\",\"content\":\"q5\"},{\"role\":\"assistant\",\"content\":\"a6\"},"
               "{\"role\":\"user\",\"content\":\"q7\"},{\"role\":\"assistant\",\"content\":\"a8\"},");

    // Capture notices are the chat's own: left out before the six are counted.
    EXPECT_EQ (history ({ assistant ("Keep playing -- 3 s left"), user ("Keep playing -- 3 s left"),
                          assistant ("Recording your mix"), assistant ("Play your mix first"),
                          assistant ("No audio signal on the master"), assistant ("Keep it up"),
                          user ("q2"), user ("q3"), user ("q4"), user ("q5") }),
               "{\"role\":\"user\",\"content\":\"Keep playing -- 3 s left\"},"
               "{\"role\":\"assistant\",\"content\":\"Keep it up\"},"
               "{\"role\":\"user\",\"content\":\"q2\"},{\"role\":\"user\",\"content\":\"q3\"},"
               "{\"role\":\"user\",\"content\":\"q4\"},{\"role\":\"user\",\"content\":\"q5\"},");
}

TEST (HistoryMessages, AreCutAtSixHundredCodePointsBeforeTheyAreEscaped)
{
    const auto a = [] (int n) { return juce::String::repeatedString ("a", n); };
    // One code point in two bytes, so 600 of them are 1200 bytes and must still pass uncut.
    const auto e = [] (int n) { return juce::String::repeatedString (juce::String::fromUTF8 ("\xC3\xA9"), n); };
    // Does not escape its text, so expected values have to be passed in already escaped.
    const auto content = [] (const juce::String& text) { return "{\"role\":\"user\",\"content\":\"" + text + "\"},"; };

    EXPECT_EQ (buildHistoryMessages ({ user (a (600)) }), content (a (600)));
    EXPECT_EQ (buildHistoryMessages ({ user (a (601)) }), content (a (600) + "..."));
    EXPECT_EQ (buildHistoryMessages ({ user (e (600)) }), content (e (600))) << "code points, not bytes";
    // The quote is the 600th character and survives the cut; escaping then adds its backslash.
    // Done the other way round, the cut would fall between the two and leave a lone backslash,
    // which breaks the JSON.
    EXPECT_EQ (buildHistoryMessages ({ user (a (599) + "\"quoted\"") }), content (a (599) + "\\\"..."));
    EXPECT_EQ (buildHistoryMessages ({ user ("line\r\nnext") }), content ("line\\nnext"));
}

TEST (TextRequestFrame, PutsTheHistoryBeforeThePromptAndTheBlockAfter)
{
    EXPECT_EQ (buildTextRequestBody ({}, "Go \"now\"", "analyze", {}),
               "{\"model\":\"gpt-4o\",\"temperature\":0,\"seed\":42,\"messages\":["
               "{\"role\":\"user\",\"content\":\"Go \\\"now\\\"\"}],\"tonvo\":{\"kind\":\"analyze\",\"slots\":{}}}");

    // The slot block arrives with a leading comma that must not appear after the opening brace,
    // whereas the history's trailing comma is needed.
    EXPECT_EQ (buildTextRequestBody (buildHistoryMessages ({ user ("hi") }), "...", "analyze", ",\"x\":\"y\""),
               "{\"model\":\"gpt-4o\",\"temperature\":0,\"seed\":42,\"messages\":["
               "{\"role\":\"user\",\"content\":\"hi\"},{\"role\":\"user\",\"content\":\"...\"}],"
               "\"tonvo\":{\"kind\":\"analyze\",\"slots\":{\"x\":\"y\"}}}");
}

TEST (TextRequestEntry, TheEvidencePathTakesTheAnalyzeBeforeAnythingIsCounted)
{
    RecordingTextRequestChat chat;
    FakeProcessorReads processor;
    chat.evidencePath = true;
    // Set beforehand to show both outcomes: it stays set when the evidence path accepts and is
    // cleared when the text path goes on.
    chat.state.v2RequestPending = true;

    // False tells the caller to stop, because the request has been taken over. The chip is -1 as
    // mastering has no single channel.
    EXPECT_FALSE (enterTextRequestPath (chat, processor, chatMode::mastering, -1));
    EXPECT_EQ (chat.steps, std::vector<std::string> { "askV2 2 -1 analyze" });
    EXPECT_EQ (processor.legacyPrompts, 0);
    EXPECT_TRUE (chat.state.v2RequestPending);

    chat.evidencePath = false;
    EXPECT_TRUE (enterTextRequestPath (chat, processor, chatMode::stem, 4));
    EXPECT_EQ (chat.steps.back(), "askV2 0 4 analyze");
    EXPECT_EQ (processor.legacyPrompts, 1);
    EXPECT_FALSE (chat.state.v2RequestPending);
}

TEST (TextRequestEntry, TheKeyGateRefusesWithoutAKeyAndReleasesTheChat)
{
    RecordingTextRequestChat chat;
    FakeProcessorReads processor;

    EXPECT_TRUE (passKeyGate (chat, processor, "No key."));
    EXPECT_TRUE (chat.steps.empty());

    processor.apiKey = {};
    EXPECT_FALSE (passKeyGate (chat, processor, "No key."));
    EXPECT_EQ (chat.steps, (std::vector<std::string> { "notice No key.", "release" }));
}

TEST (TextRequestEntry, TheAnalysisStartIsSetOnceAtTheTranscriptsLength)
{
    RecordingTextRequestChat chat;
    chat.transcript = { user ("a"), assistant ("b"), user ("c") };

    // The index is the transcript's length, so it points at the next message to arrive. The second
    // call must not move it, or advice given in between would no longer count.
    markAnalysisStart (chat);
    EXPECT_EQ (chat.state.lastAnalyzeMessageIndex, 3);

    chat.transcript.push_back (assistant ("d"));
    markAnalysisStart (chat);
    EXPECT_EQ (chat.state.lastAnalyzeMessageIndex, 3);
}

TEST (TextRequestDispatch, StartsTheRequestLastAndTheAnswerFindsTheChatOnlyWhileItExists)
{
    auto chat = std::make_unique<RecordingTextRequestChat>();
    // Raises the flag during the headers, so "v2=false" at the start proves it is cleared after
    // them.
    chat->duringHeaders = [&chat] { chat->state.v2RequestPending = true; };

    dispatchTextRequest (*chat, "master_fallback", "{}");
    EXPECT_EQ (chat->steps, (std::vector<std::string> { "headers -1", "kind master_fallback", "start v2=false" }));
    EXPECT_EQ (chat->body, "{}");

    ASSERT_TRUE (chat->completion);
    chat->completion (true, "the answer");
    ASSERT_EQ (chat->answers.size(), 1u);
    EXPECT_EQ (chat->answers[0], std::make_pair (true, juce::String ("the answer")));

    // The chat closes while the request runs: its late answer goes nowhere.
    const auto late = chat->completion;
    chat.reset();
    // There is nothing left to compare: the callback has to notice that the chat is gone and
    // return without touching it.
    late (false, "Could not connect.");
}
