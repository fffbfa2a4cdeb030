#include "prompts/TextRequestFrame.h"

#include "evidence/wire/RequestBody.h"

namespace tonvo::prompts
{

juce::String buildTextRequestBody (const juce::String& history, const juce::String& prompt,
                                   const juce::String& kind, const juce::String& slots)
{
    juce::String body;
    body.preallocateBytes ((size_t) (history.getNumBytesAsUTF8() + prompt.getNumBytesAsUTF8() * 9 / 8
                                     + slots.getNumBytesAsUTF8() + 160));
    body << "{\"model\":\"" << textRequestModel << "\",\"temperature\":0,\"seed\":42,\"messages\":["
         << history
         << "{\"role\":\"user\",\"content\":\"" << evidence::jsonEscape (prompt) << "\"}]"
         << evidence::writeLegacyTonvoBlock (kind, slots)
         << "}";
    return body;
}

} // namespace tonvo::prompts
