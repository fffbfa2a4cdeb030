/*
 * Writes request bodies directly as JSON text: prompts, notes and questions are escaped here,
 * while history and slots are inserted as finished JSON. It also shortens an earlier answer to a
 * fixed length.
 */
#include "prompts/TextRequestFrame.h"

#include "evidence/wire/RequestBody.h"
#include "prompts/PlainText.h"
#include "prompts/PromptTexts.h"

#include <string_view>

namespace tonvo::prompts
{

juce::String buildTextRequestBody (const juce::String& history, const juce::String& prompt,
                                   const juce::String& kind, const juce::String& slots)
{
    juce::String body;
    const auto promptBytes = (std::size_t) prompt.getNumBytesAsUTF8();
    // Only an estimate to avoid regrowing a long string: an eighth extra for escapes and 160 bytes
    // for the fixed parts.
    body.preallocateBytes ((std::size_t) history.getNumBytesAsUTF8() + promptBytes + promptBytes / 8
                           + (std::size_t) slots.getNumBytesAsUTF8() + 160);
    // No comma is added after the history, so a non-empty one must end with its own.
    body << "{\"model\":\"" << textRequestModel << "\",\"temperature\":0,\"seed\":42,\"messages\":["
         << history
         << "{\"role\":\"user\",\"content\":\"" << evidence::jsonEscape (prompt) << "\"}]"
         << evidence::writeLegacyTonvoBlock (kind, slots)
         << "}";
    return body;
}

juce::String buildSystemNoteBody (const juce::String& note, const juce::String& question)
{
    juce::String body;
    body << "{\"model\":\"" << textRequestModel << "\",\"temperature\":0,\"seed\":42,\"messages\":["
         << "{\"role\":\"system\",\"content\":\"" << evidence::jsonEscape (note) << "\"},"
         << "{\"role\":\"user\",\"content\":\"" << evidence::jsonEscape ("Question: " + question) << "\"}]}";
    return body;
}

juce::String previousAnswerText (const juce::String& answer)
{
    constexpr std::size_t previousAnswerLimit = 900;
    // Counting code points keeps a multi-byte character whole: 901 become the first 900 plus the
    // cut marker, while exactly 900 stay unchanged.
    const auto codePoints = plain::decodeUtf8 (plain::utf8 (answer));

    if (codePoints.size() <= previousAnswerLimit)
        return answer;

    return plain::toText (plain::encodeUtf8 (std::u32string_view (codePoints).substr (0, previousAnswerLimit))
                          + texts::previousAnswerCut);
}

} // namespace tonvo::prompts
