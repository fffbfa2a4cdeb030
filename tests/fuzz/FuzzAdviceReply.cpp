// The advice service's reply body, as the request thread and the feedback posts read it.
#include "chat/client/AdviceReplies.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using tonvo::chat::AdviceReplies;

    const std::string_view bytes (reinterpret_cast<const char*> (data), size);
    const auto reply = AdviceReplies::parse (bytes);
    const auto answer = AdviceReplies::answerOf (reply);

    for (const int status : { 200, 400, 413, 429, 500 })
        (void) AdviceReplies::failureMessage (status, reply, [] { return juce::String ("saved"); });

    return answer.content.length() < 0 ? 1 : 0;
}
