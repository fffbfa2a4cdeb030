/*
 * Carries a text-path Analyze from its entry check to the model's answer. The gates and the start
 * index change state through the chat and processor interfaces, while the history is built from
 * the transcript alone. Sending sets headers and kind before starting the request, whose
 * completion returns through legacyResponseCallback.
 */
#include "prompts/TextRequestPath.h"

#include "evidence/wire/RequestBody.h"
#include "prompts/PlainText.h"
#include "prompts/PromptTexts.h"

#include <algorithm>

namespace tonvo::prompts
{

namespace
{
    constexpr std::size_t historyMessageLimit = 6;
    constexpr std::size_t historyTextLimit = 600;

    // Matches by prefix only. buildHistoryMessages asks this just for non-user messages, so a
    // user's text with the same opening stays in the history.
    bool isCaptureNotice (const ChatMessage& message)
    {
        return std::any_of (texts::captureNoticeOpenings.begin(), texts::captureNoticeOpenings.end(),
                            [&message] (const char* opening) { return message.text.startsWith (opening); });
    }

    /** The first `limit` code points of the text and "...", or the text when not longer. */
    juce::String cutForHistory (const juce::String& text)
    {
        const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        const auto codePoints = plain::decodeUtf8 (bytes);

        if (codePoints.size() <= historyTextLimit)
            return text;

        // Counting code points keeps multi-byte characters whole: 700 points become 600 plus three
        // dots.
        return plain::toText (plain::encodeUtf8 (std::u32string_view (codePoints).substr (0, historyTextLimit)) + "...");
    }
}

bool enterTextRequestPath (TextRequestChat& chat, ProcessorReads& processor, int chatMode, int chip)
{
    if (chat.askV2 (chatMode, chip, {}, true))
        return false;

    // Counted only after the evidence path declined, so a request it took never raises the legacy
    // count.
    processor.countLegacyPrompt();
    chat.promptState().v2RequestPending = false;
    return true;
}

bool passKeyGate (TextRequestChat& chat, const ProcessorReads& processor, const juce::String& refusal)
{
    if (processor.hasApiKey())
        return true;

    chat.postNotice (refusal);
    chat.releaseRequestState();
    return false;
}

void markAnalysisStart (TextRequestChat& chat)
{
    auto& state = chat.promptState();

    if (state.lastAnalyzeMessageIndex < 0)
        state.lastAnalyzeMessageIndex = (int) chat.transcriptMessages().size();
}

juce::String buildHistoryMessages (const std::vector<ChatMessage>& transcript)
{
    std::vector<const ChatMessage*> kept;

    for (const auto& message : transcript)
        if (message.isUser || ! isCaptureNotice (message))
            kept.push_back (&message);

    // The size test keeps the unsigned subtraction from wrapping. With 8 kept messages first is 2,
    // so entries 2 to 7 go out, oldest first.
    const auto first = kept.size() > historyMessageLimit ? kept.size() - historyMessageLimit : 0;
    juce::String history;

    for (auto i = first; i < kept.size(); ++i)
    {
        // Cut first, escape after, so no escape sequence is ever split.
        history << ",{\"role\":\"" << (kept[i]->isUser ? "user" : "assistant") << "\",\"content\":\""
                << evidence::jsonEscape (cutForHistory (kept[i]->text)) << "\"}";
    }

    if (history.isEmpty())
        return {};

    // Every entry starts with a comma; dropping the first and adding one at the end lets the
    // prompt message follow directly.
    return history.substring (1) + ",";
}

void dispatchTextRequest (TextRequestChat& chat, const juce::String& kind, const juce::String& body, int headerChip)
{
    chat.prepareRequestHeaders (headerChip);
    chat.setPendingRequestKind (kind);
    chat.promptState().v2RequestPending = false;

    // The chat may be destroyed before the answer arrives, so the completion must not hold a plain
    // reference.
    juce::WeakReference<TextRequestChat> weakChat (&chat);
    chat.startRequest (body, [weakChat] (bool ok, const juce::String& text)
    {
        legacyResponseCallback (weakChat, ok, text);
    });
}

void legacyResponseCallback (const juce::WeakReference<TextRequestChat>& chat, bool ok, const juce::String& text)
{
    if (auto* target = chat.get())
        target->handleModelResponse (ok, text);
}

} // namespace tonvo::prompts
